/*
 * Tests the feed rules as plain functions: application key, web language, page lookup, version
 * comparison and which addresses may be fetched. It then drives TWebCommands against a small HTTP
 * server on the loopback address. The fixture spins the Qt main loop until a command is no longer
 * busy. The fake desktop records message boxes and shell calls and supplies a clock the tests
 * advance, so the deadline is reached without real waiting.
 */
#include "cuWeb.h"

#include "cuClasses.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "testFakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A feed as the maker serves it: web languages, this program's entry and a shared resource page.
QString Feed(const QString &actualVersions, const QString &appKey = QStringLiteral("Quillnote")) {
  // The application element's tag is the key itself, so another key hides this program's entry.
  // Every %lang% in a page is replaced by the web language, and ForumPage holds an address that is
  // not a web address.
  return QStringLiteral(
             "<Feed>"
             "<AppLangToWebLang DefaultWebLang=\"en\">"
             "<Map AppLang=\"DEU\" WebLang=\"de\"/><Map AppLang=\"JPN\" WebLang=\"ja\"/>"
             "</AppLangToWebLang>"
             "<Applications><%1 ActualVersions=\"%2\" DownloadPage=\"https://example.org/%lang%/download\" "
             "HomePage=\"https://example.org/%lang%/\" OnlineHelpPage=\"https://example.org/%lang%/help/%lang%\" "
             "ForumPage=\"javascript:alert(1)\"/></Applications>"
             "<Resources ThemesPage=\"https://example.org/%lang%/themes\"/>"
             "</Feed>")
      .arg(appKey, actualVersions);
}

// Each call builds a new tree, so tests do not share parsed state.
TNodePtr<TKnot> Parsed(const QString &text) {
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  knot->ParseString(text);
  return knot;
}

// The message of the EException that `call` raises; empty when it raises none.
QString Raised(const std::function<void()> &call) {
  try {
    // Exceptions of any other type pass through and fail the test.
    call();
  } catch (const EException &e) {
    return e.Message();
  }
  return {};
}

TEST(FeedRules, ApplicationKeyDropsTheSpacesAndTheEditionWord) {
  EXPECT_EQ(ApplicationKey(QStringLiteral("Quillnote Portable")), QLatin1String("Quillnote"));
  // The running program's own info reduces to the same key, and its version is the build's version
  // string.
  EXPECT_EQ(ReadAppInfo().Key, QLatin1String("Quillnote"));
  EXPECT_EQ(ReadAppInfo().Version, QLatin1String(QN_VERSION));
}

TEST(FeedRules, PagesTakeTheWebLanguageOfTheInterfaceLanguageOrTheDefault) {
  TNodePtr<TKnot> feed = Parsed(Feed(QStringLiteral("1.0")));
  EXPECT_EQ(WebLanguage(*feed, QStringLiteral("DEU")), QLatin1String("de"));
  // Interface-language codes compare case-sensitively, so a lowercase code falls back to
  // DefaultWebLang.
  EXPECT_EQ(WebLanguage(*feed, QStringLiteral("deu")), QLatin1String("en"));  // codes compare exactly
  EXPECT_EQ(WebLanguage(*feed, QStringLiteral("FRA")), QLatin1String("en"));
  // Both occurrences of %lang% are replaced, here by ja.
  EXPECT_EQ(FeedPage(*feed, u"Quillnote"_qs, u"OnlineHelpPage"_qs, u"JPN"_qs),
            QUrl(u"https://example.org/ja/help/ja"_qs));
  EXPECT_EQ(FeedPage(*feed, u"Quillnote"_qs, u"DownloadPage"_qs, u"ITA"_qs), QUrl(u"https://example.org/en/download"_qs));
  EXPECT_EQ(ResourcePage(*feed, u"ThemesPage"_qs, u"DEU"_qs), QUrl(u"https://example.org/de/themes"_qs));
}

TEST(FeedRules, AMissingEntryPageOrWebAddressSaysTheInformationIsNotFound) {
  const QString notFound = LoadString(sidProgramInfoNotFound);
  TNodePtr<TKnot> feed = Parsed(Feed(QStringLiteral("1.0")));
  // A page attribute that is absent, a key with no entry and an empty key all raise the same
  // not-found message.
  EXPECT_EQ(Raised([&] { FeedPage(*feed, u"Quillnote"_qs, u"CommunityPage"_qs, u"DEU"_qs); }), notFound);
  EXPECT_EQ(Raised([&] { FeedPage(*feed, u"Other"_qs, u"HomePage"_qs, u"DEU"_qs); }), notFound);
  EXPECT_EQ(Raised([&] { FeedPage(*feed, u""_qs, u"HomePage"_qs, u"DEU"_qs); }), notFound);
  // Only web pages are handed to the browser.
  EXPECT_EQ(Raised([&] { FeedPage(*feed, u"Quillnote"_qs, u"ForumPage"_qs, u"DEU"_qs); }), notFound);
  EXPECT_EQ(Raised([&] { ResourcePage(*feed, u"IconsPage"_qs, u"DEU"_qs); }), notFound);
  // A truncated document, and a version list of only blanks and commas, both count as having no
  // version information.
  TNodePtr<TKnot> damaged = Parsed(QStringLiteral("<Feed><Applications><Quill"));
  EXPECT_EQ(Raised([&] { ListedVersions(*damaged, u"Quillnote"_qs); }), notFound);
  TNodePtr<TKnot> empty = Parsed(Feed(QStringLiteral(" , ")));
  EXPECT_EQ(Raised([&] { ListedVersions(*empty, u"Quillnote"_qs); }), notFound);
}

TEST(FeedRules, ListedVersionsSplitAtCommasOutsideQuotes) {
  // The parser turns &quot; into quotes, so the third item keeps its inner comma, and the spaces
  // around items are trimmed.
  TNodePtr<TKnot> feed = Parsed(Feed(QStringLiteral(" 1.44 ,1.45,&quot;2.0, beta&quot;")));
  EXPECT_EQ(ListedVersions(*feed, u"Quillnote"_qs), QStringList({"1.44", "1.45", "2.0, beta"}));
}

TEST(FeedRules, TheProgramIsCurrentWhenNoListedVersionIsHigher) {
  struct TCase {
    QStringList Listed;
    QString Own;
    bool Current;
  };
  const TCase cases[] = {
      {{"0.1.0"}, "0.1.0", true},
      {{"0.1.1"}, "0.1.0", false},
      {{"0.0.9", "0.1.0"}, "0.1.0", true},
      {{"1.44", "1.45"}, "1.44", false},    // a newer release besides ours is offered
      {{"1.10"}, "1.9", false},             // numbers, not text: 1.10 is the higher one
      {{"1.9"}, "1.10", true},
      {{"0.1"}, "0.1.0", true},             // the same version written shorter
      {{"0.0.9"}, "0.1.0", true},           // a development build above every release
      {{"soon", ""}, "0.1.0", true},        // items that are no version take no part
      {{"0.1.0.1"}, "0.1.0", false},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(IsCurrentVersion(c.Listed, c.Own), c.Current) << c.Listed.join(u',').toStdString() << " vs " << c.Own.toStdString();
}

TEST(FeedRules, OnlyHttpsIsFetchedAndPlainHttpOnlyFromALoopbackHostWhenAllowed) {
  struct TCase {
    const char *Address;
    TFeedTransport Transport;
    bool Allowed;
  };
  const TCase cases[] = {
      {"https://quillnote.org/feed.xml", TFeedTransport::SecureOnly, true},
      {"http://quillnote.org/feed.xml", TFeedTransport::SecureOnly, false},
      {"http://quillnote.org/feed.xml", TFeedTransport::LoopbackPlainAllowed, false},
      {"http://127.0.0.1:8080/feed.xml", TFeedTransport::SecureOnly, false},
      {"http://127.0.0.1:8080/feed.xml", TFeedTransport::LoopbackPlainAllowed, true},
      {"http://[::1]:8080/feed.xml", TFeedTransport::LoopbackPlainAllowed, true},
      {"http://localhost/feed.xml", TFeedTransport::LoopbackPlainAllowed, true},
      {"http://127.0.0.1.example.org/feed.xml", TFeedTransport::LoopbackPlainAllowed, false},
      {"ftp://127.0.0.1/feed.xml", TFeedTransport::LoopbackPlainAllowed, false},
      {"file:///etc/passwd", TFeedTransport::LoopbackPlainAllowed, false},
      {"https://", TFeedTransport::SecureOnly, false},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(FeedAddressAllowed(QUrl(QString::fromLatin1(c.Address)), c.Transport), c.Allowed) << c.Address;
}

// ---------------------------------------------------------------------------------------------------------
// The commands against a feed served on the loopback address.

// Answers every request with `Body` (or never, with Silent), and counts the requests.
class TFeedServer : public QObject {
public:
  TFeedServer() {
    // With no port given, listen picks a free one, so each fixture gets its own port.
    FServer.listen(QHostAddress::LocalHost);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        // Counted as soon as the connection arrives, before any bytes are read, so a silent server
        // still counts each request.
        ++Requests;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          FRequest += socket->readAll();
          // Request bytes are collected until the blank line that ends the headers, and only then
          // is the fixed answer sent.
          if (Silent || !FRequest.contains("\r\n\r\n"))
            return;
          // Content-Length plus the closing connection let the client take the body as complete.
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\n"
                        "Content-Length: " + QByteArray::number(Body.size()) + "\r\n\r\n" + Body);
          socket->disconnectFromHost();
        });
      }
    });
  }
  // Reads the port that listen chose, so Address is only valid after construction.
  QUrl Address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(FServer.serverPort())); }

  QByteArray Body;
  bool Silent = false;
  int Requests = 0;

private:
  QTcpServer FServer;
  QByteArray FRequest;
};

class WebCommands : public ::testing::Test {
protected:
  // Every test starts with commands aimed at this fixture's server, plain loopback http allowed,
  // and DEU as the interface language, so pages resolve to their de versions.
  WebCommands() { Rebuild(FServer.Address(), TFeedTransport::LoopbackPlainAllowed); }
  void Rebuild(const QUrl &address, TFeedTransport transport) {
    FCommands = std::make_unique<TWebCommands>(&FOwner, TFeedConfig{.Address = address, .Transport = transport},
                                               [] { return QStringLiteral("DEU"); });
  }
  // Runs the main loop until `done` holds; the loopback exchange takes milliseconds, the limit only keeps a
  // broken test from hanging.
  static bool RunUntil(const std::function<bool()> &done) {
    QElapsedTimer limit;
    limit.start();
    // processEvents with a 20 ms cap lets the socket and timer signals run between checks of the
    // condition.
    while (!done() && limit.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  // True once the command has finished, whatever the outcome; false only if the 20-second limit
  // ran out.
  bool Answered() { return RunUntil([this] { return !FCommands->Busy(); }); }
  // The texts of the boxes shown, without the period the message box appends.
  QStringList BoxTexts() const {
    QStringList texts;
    for (const TShownBox &box : FDesktop.Ui.Boxes)
      texts.append(box.Text.endsWith(u'.') ? box.Text.chopped(1) : box.Text);
    return texts;
  }

  // Members are built in declaration order and destroyed in reverse, so the fakes, owner and
  // server exist before the commands are created and outlive them.
  TFakeDesktop FDesktop;
  QWidget FOwner;
  TFeedServer FServer;
  std::unique_ptr<TWebCommands> FCommands;
};

TEST_F(WebCommands, TheLatestVersionIsReportedAsSuch) {
  FServer.Body = Feed(QStringLiteral("0.0.1, " QN_VERSION)).toUtf8();
  FCommands->CheckForUpdates();
  // The fetch is asynchronous: right after the call the command is busy and its progress box is
  // visible.
  EXPECT_TRUE(FCommands->Busy());
  ASSERT_NE(FCommands->ProgressBox(), nullptr);
  EXPECT_TRUE(FCommands->ProgressBox()->isVisible());
  ASSERT_TRUE(Answered());
  EXPECT_EQ(BoxTexts(), QStringList({LoadString(sidLatestVersion)}));
  // The latest version gets a plain information box and opens no page.
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Style, (TMessageBoxStyle{.Icon = TMessageIcon::Information}));
  EXPECT_TRUE(FDesktop.Shell.Calls.isEmpty());
  // The progress box is gone once the command has finished.
  EXPECT_EQ(FCommands->ProgressBox(), nullptr);
}

TEST_F(WebCommands, ANewerVersionOffersTheDownloadPageInTheInterfaceLanguage) {
  FServer.Body = Feed(QStringLiteral(QN_VERSION ", 99.0")).toUtf8();
  FCommands->CheckForUpdates();
  ASSERT_TRUE(Answered());
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  // The message carries the listed-versions text as served and the program's own version.
  EXPECT_EQ(BoxTexts()[0], FormatString(sidNewerVersionAvailable, {QStringLiteral(QN_VERSION ", 99.0"),
                                                                                QStringLiteral(QN_VERSION)}));
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Style,
      (TMessageBoxStyle{.Buttons = TMessageButtons::OkCancel, .Icon = TMessageIcon::Information}));
  // The fake box answers OK unless told otherwise, and OK opens the download page in the web
  // language mapped from DEU.
  EXPECT_EQ(FDesktop.Shell.Calls, QStringList({"address https://example.org/de/download"}));

  // Cancel in the box opens nothing.
  FDesktop.Ui.Answer = TMessageAnswer::Cancel;
  FCommands->CheckForUpdates();
  ASSERT_TRUE(Answered());
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 2);
  EXPECT_EQ(FDesktop.Shell.Calls.size(), 1);
  // The second check fetched the feed again.
  EXPECT_EQ(FServer.Requests, 2);  // nothing is cached
}

TEST_F(WebCommands, AFeedWithoutTheProgramSaysSoForEveryCommand) {
  // The feed lists only another program, so every command ends in a not-found error box and
  // nothing is opened.
  FServer.Body = Feed(QStringLiteral("9.0"), QStringLiteral("OtherProgram")).toUtf8();
  FCommands->CheckForUpdates();
  ASSERT_TRUE(Answered());
  FCommands->OpenAppPage(QString::fromUtf16(kHomePage));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(BoxTexts(), QStringList({LoadString(sidProgramInfoNotFound), LoadString(sidProgramInfoNotFound)}));
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Style, (TMessageBoxStyle{.Icon = TMessageIcon::Error}));
  EXPECT_TRUE(FDesktop.Shell.Calls.isEmpty());
}

TEST_F(WebCommands, PageCommandsOpenTheFeedsPages) {
  FServer.Body = Feed(QStringLiteral("1.0")).toUtf8();
  FCommands->OpenAppPage(QString::fromUtf16(kHomePage));
  ASSERT_TRUE(Answered());
  FCommands->OpenResourcePage(QString::fromUtf16(kThemesPage));
  ASSERT_TRUE(Answered());
  // Both pages use the de web language, and opening a page shows no box.
  EXPECT_EQ(FDesktop.Shell.Calls, QStringList({"address https://example.org/de/", "address https://example.org/de/themes"}));
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
}

TEST_F(WebCommands, AServerThatNeverAnswersIsGivenUpAfterTheDeadline) {
  FServer.Silent = true;
  FCommands->CheckForUpdates();
  ASSERT_TRUE(RunUntil([this] { return FServer.Requests == 1; }));
  // The main loop went on meanwhile (the request reached the server through it); the clock decides.
  FDesktop.Clock.Advance(TWebCommands::DeadlineMs - 1);
  // The request arrived, but one millisecond short of the deadline on the fake clock the command
  // still waits and shows nothing.
  QCoreApplication::processEvents();
  EXPECT_TRUE(FCommands->Busy());
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
  // Reaching the deadline ends the command at once, with no event processing, and shows the
  // no-answer-in-time reason inside the cannot-open message.
  FDesktop.Clock.Advance(1);
  EXPECT_FALSE(FCommands->Busy());
  EXPECT_EQ(BoxTexts(), QStringList({FormatString(sidCannotOpenUrl, {FServer.Address().toDisplayString(),
                                                                     FormatString(sidNoAnswerInTime, {"6"})})}));
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Style, (TMessageBoxStyle{.Icon = TMessageIcon::Error}));
  EXPECT_EQ(FCommands->ProgressBox(), nullptr);
}

TEST_F(WebCommands, CancelGivesUpSilently) {
  FServer.Silent = true;
  FCommands->CheckForUpdates();
  ASSERT_TRUE(RunUntil([this] { return FServer.Requests == 1; }));
  ASSERT_NE(FCommands->ProgressBox(), nullptr);
  // The box's own Cancel button.
  QPushButton *cancel = FCommands->ProgressBox()->findChild<QPushButton *>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), LoadString(sidCancel));
  // Cancelling ends the command at once, so the deadline passing afterwards shows no box and opens
  // nothing.
  cancel->click();
  EXPECT_FALSE(FCommands->Busy());
  FDesktop.Clock.Advance(TWebCommands::DeadlineMs);
  QCoreApplication::processEvents();
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
  EXPECT_TRUE(FDesktop.Shell.Calls.isEmpty());
}

TEST_F(WebCommands, AnAddressWithoutTlsIsNeverFetched) {
  // The same loopback http address is refused under SecureOnly before any connection is made: the
  // command is never busy, and the server sees no request even after events run.
  Rebuild(FServer.Address(), TFeedTransport::SecureOnly);
  FCommands->CheckForUpdates();
  EXPECT_FALSE(FCommands->Busy());
  QCoreApplication::processEvents();
  EXPECT_EQ(FServer.Requests, 0);
  EXPECT_EQ(BoxTexts(), QStringList({FormatString(sidCannotOpenUrl, {FServer.Address().toDisplayString(),
                                                                     LoadString(sidInsecureAddress)})}));
}

TEST_F(WebCommands, AnUnreachableServerReportsTheNetworksReason) {
  // A port that was open a moment ago and is closed now refuses the connection.
  QUrl closed;
  {
    // Closing the scope closes the server, so the port refuses the connection when the command
    // tries it.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    closed = QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(server.serverPort()));
  }
  Rebuild(closed, TFeedTransport::LoopbackPlainAllowed);
  FCommands->OpenAppPage(QString::fromUtf16(kHomePage));
  ASSERT_TRUE(Answered());
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  // The message starts with the address and an empty reason and is longer than that prefix, so the
  // network's own reason follows it.
  EXPECT_TRUE(FDesktop.Ui.Boxes[0].Text.startsWith(FormatString(sidCannotOpenUrl, {closed.toDisplayString(), QString()})))
      << FDesktop.Ui.Boxes[0].Text.toStdString();
  EXPECT_GT(FDesktop.Ui.Boxes[0].Text.size(), FormatString(sidCannotOpenUrl, {closed.toDisplayString(), QString()}).size());
}

}  // namespace
