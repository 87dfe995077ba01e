/*
 * Tests the shutdown helpers. WriteRecoveryFile writes numbered copies of a document into the XDG
 * data folder through the document's SaveCopy. TShutdownSignals runs a callback for SIGTERM,
 * SIGHUP and SIGINT, but only later from the event loop. TQuitRequests consumes Quit events sent
 * to the application. IsDisplayConnectionLoss and TDisplayLossGuard sort Qt log messages. The
 * signal and guard classes allow one live instance at a time, and a second construction throws.
 */
#include "unShutdown.h"

#include "cuClasses.h"
#include "testSupport.h"
#include "unFileLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Always reports pending changes, and its SaveNow always throws, so recovery has to go through
// SaveCopy. SaveCopy records each requested name before it may fail, so a test can check that path
// even when nothing was written.
class TFakeDocument : public TShutdownDocument {
public:
  bool ChangesPending() const override { return true; }
  void SaveNow() override { throw EException(QStringLiteral("Disk full")); }
  void SaveCopy(const QString &fileName) override {
    Copies.append(fileName);
    if (FailCopy)
      throw EException(QStringLiteral("Cannot write"));
    WriteFileBytes(fileName, "<Quillnote/>\r\n");
  }
  QStringList Copies;
  bool FailCopy = false;
};

class Recovery : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved so that TearDown can put the caller's value back after each test.
    FSaved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", FHome.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", FSaved); }
  QTemporaryDir FHome;
  QByteArray FSaved;
};

TEST_F(Recovery, WritesNewFilesAndNeverOverwrites) {
  const QString folder = FHome.path() + QLatin1String("/quillnote/");
  QDir().mkpath(folder);
  // The XDG layout keeps the data file in the same folder; it is never touched.
  WriteFileBytes(folder + QLatin1String("QuillnotePortable.qnt"), "data");
  TFakeDocument document;
  // Each call takes the next free number: 1, then 2. Earlier recovery files and the data file stay
  // as they are.
  EXPECT_EQ(WriteRecoveryFile(document, QStringLiteral("QuillnotePortable")), folder + QLatin1String("QuillnotePortableRecovery1.qnt"));
  EXPECT_EQ(WriteRecoveryFile(document, QStringLiteral("QuillnotePortable")), folder + QLatin1String("QuillnotePortableRecovery2.qnt"));
  EXPECT_EQ(ReadFileBytes(folder + QLatin1String("QuillnotePortableRecovery1.qnt")), QByteArray("<Quillnote/>\r\n"));
  EXPECT_EQ(ReadFileBytes(folder + QLatin1String("QuillnotePortable.qnt")), QByteArray("data"));
  // A percent sign in the base name is no placeholder.
  EXPECT_EQ(WriteRecoveryFile(document, QStringLiteral("Q%dn")), folder + QLatin1String("Q_dnRecovery1.qnt"));
}

TEST_F(Recovery, AFailedCopyLeavesNothing) {
  TFakeDocument document;
  document.FailCopy = true;
  EXPECT_THROW(WriteRecoveryFile(document, QStringLiteral("QuillnotePortable")), EException);
  // Copies holds the one path that was attempted; the check below proves that nothing was left at
  // it.
  ASSERT_EQ(document.Copies.size(), 1);
  EXPECT_FALSE(QFile::exists(document.Copies[0]));
}

TEST(ShutdownSignals, ArriveOnTheMainLoopAndTheOldHandlersReturn) {
  QList<int> received;
  {
    TShutdownSignals caught([&](int signal) { received.append(signal); });
    // A second instance while the first is alive throws.
    EXPECT_THROW(TShutdownSignals([](int) {}), EException);
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    std::raise(SIGINT);
    EXPECT_TRUE(received.isEmpty());  // nothing is done inside the handler
    QElapsedTimer timer;
    timer.start();
    // The received signals arrive only here, through processEvents. The two-second bound makes a
    // lost signal fail the test instead of hanging it.
    while (received.size() < 3 && timer.elapsed() < 2000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(received, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
  // Once `caught` is destroyed, SIGTERM is back at its default handler.
  struct sigaction current {};
  ::sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST(QuitRequests, AQuitEventToTheApplicationIsConsumedAndCallsBack) {
  int requests = 0;
  TQuitRequests quit([&requests] { ++requests; });
  QEvent toAnother(QEvent::Quit);
  QObject other;
  // A Quit event sent to any object other than the application instance must not reach the
  // callback.
  QCoreApplication::sendEvent(&other, &toAnother);
  EXPECT_EQ(requests, 0);
  QEvent event(QEvent::Quit);
  // sendEvent returns true because the event was consumed.
  EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &event));
  EXPECT_EQ(requests, 1);
}

TEST(DisplayLoss, IsToldFromQtsLastWordsOnX11AndWayland) {
  struct TCase {
    QtMsgType Type;
    const char *Message;
    bool Loss;
  };
  // Only warning and critical messages count. The same text at debug or info level does not, nor
  // does it after a prefix.
  const TCase cases[] = {
      {QtWarningMsg, "The X11 connection broke (error 1). Did the X11 server die?", true},
      {QtWarningMsg, "The X11 connection broke: I/O error (code 1)", true},
      {QtWarningMsg, "The Wayland connection broke. Did the Wayland compositor die?", true},
      {QtWarningMsg, "The Wayland connection experienced a fatal error: Broken pipe", true},
      {QtCriticalMsg, "The X11 connection broke (error 1). Did the X11 server die?", true},
      {QtDebugMsg, "The X11 connection broke (error 1). Did the X11 server die?", false},
      {QtInfoMsg, "The X11 connection broke (error 1). Did the X11 server die?", false},
      {QtWarningMsg, "QXcbConnection: XCB error: 3 (BadWindow)", false},
      {QtWarningMsg, "Note: The X11 connection broke", false},
      {QtWarningMsg, "", false},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(IsDisplayConnectionLoss(c.Type, QString::fromLatin1(c.Message)), c.Loss) << c.Message;
}

TEST(DisplayLoss, TheGuardPassesOtherMessagesOnAndOnlyOneGuardsAtATime) {
  // Static because only a lambda without captures converts to a QtMessageHandler function pointer;
  // it is cleared in case the test runs again.
  static QStringList passed;
  passed.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext &, const QString &message) { passed.append(message); });
  bool lost = false;
  {
    TDisplayLossGuard guard([&lost] { lost = true; });
    EXPECT_THROW(TDisplayLossGuard([] {}), EException);
    // An ordinary warning is not a loss, so the guard hands it to the handler installed before it.
    qWarning("An ordinary warning");
  }
  qWarning("After the guard");
  qInstallMessageHandler(previous);
  EXPECT_FALSE(lost);
  EXPECT_EQ(passed, (QStringList{"An ordinary warning", "After the guard"}));
}

}  // namespace
