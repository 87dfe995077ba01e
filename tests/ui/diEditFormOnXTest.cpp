// The edit form in a real window on an X server of the test's own (Xvfb), driven with xdotool as a user
// drives it, and checked through the state the host window reports (tests/ui/host) and through screenshots.
// Set QN_SCREENSHOT_DIR to keep the screenshots (import -window root) for looking at them.
#include "cuLocalization.h"
#include "cuStrings.h"
#include "diFind.h"
#include "testFakes.h"
#include "testSheetKeys.h"
#include "testSupport.h"
#include "testXServer.h"
#include "uiTestDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kStartTimeout = 20000;  // the sanitizer build starts slowly

// Typing into text and the replacement of a selection come with the text interaction; until then the
// tests that need them are skipped. Both probes run the real kinds headless.
bool TypingIntoTextWorks() {
  TFakeDesktop desktop;
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QStringLiteral("Sheet")));
  TShownDocument document(QString(), *settings);
  document.Sheet->SetFocus(&document.Schemes.Root());
  SendKeyPress(*document.Sheet, u'x');
  return document.Schemes.Root().Textor().Text().contains(u'x');
}
bool ReplacingTextWorks() {
  TFakeDesktop desktop;
  TPlainDocumentSchemes schemes = OpenPlainDocument(QString());
  return dynamic_cast<ITextElement *>(&schemes.Root()) != nullptr;
}

class EditFormOnX : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *tool : {"Xvfb", "xdotool", "import"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(FDir.isValid());
  }
  void TearDown() override {
    if (FHost) {
      FHost->terminate();
      if (!FHost->waitForFinished(5000))
        FHost->kill();
      FHost->waitForFinished(2000);
    }
  }

  // Starts an X server with that screen and the host over `file` (with the environment's additions) on it,
  // and waits for its window and state.
  void Start(const QByteArray &file, const QStringList &environmentAdditions = {},
             const QString &screen = QStringLiteral("1280x800x24")) {
    FServer = std::make_unique<TXServer>(screen);
    ASSERT_FALSE(FServer->Display().isEmpty()) << "Xvfb did not start";
    const QString document = FDir.filePath(QStringLiteral("doc.qnt"));
    WriteFileBytes(document, file);
    FState = FDir.filePath(QStringLiteral("state.txt"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FServer->Display());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
    for (const QString &addition : environmentAdditions)
      environment.insert(addition.section(QLatin1Char('='), 0, 0), addition.section(QLatin1Char('='), 1));
    FHost = std::make_unique<QProcess>();
    FHost->setProcessEnvironment(environment);
    FHost->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FHost->start(QStringLiteral(QN_UIHOST_PATH), {document, FState});
    ASSERT_TRUE(FHost->waitForStarted(5000));
    ASSERT_TRUE(TXServer::Eventually(
        [&] {
          FWindow = FServer->Tool(QStringLiteral("xdotool"),
                                  {"search", "--onlyvisible", "--name", "^Quillnote test host$"})
                        .section(QLatin1Char('\n'), 0, 0);
          return !FWindow.isEmpty() && !State().isEmpty();
        },
        kStartTimeout))
        << "the host window did not come";
    FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", FWindow});
    ASSERT_TRUE(Becomes(QStringLiteral("focus"), QStringLiteral("1")));
  }

  QMap<QString, QString> State() const {
    QMap<QString, QString> state;
    QFile file(FState);
    if (!file.open(QIODevice::ReadOnly))
      return state;
    for (const QByteArray &line : file.readAll().split('\n'))
      if (const int eq = line.indexOf('='); eq > 0)
        state.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    return state;
  }
  // Waits until the state's `key` reads `value`.
  bool Becomes(const QString &key, const QString &value, int ms = 5000) {
    return TXServer::Eventually([&] { return State().value(key) == value; }, ms);
  }
  QRect StateRect(const QString &key) const {
    const QStringList v = State().value(key).split(QLatin1Char(','));
    return v.size() == 4 ? QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()) : QRect();
  }
  void Keys(const QStringList &keys) {
    FServer->Tool(QStringLiteral("xdotool"), QStringList{"key", "--delay", "60"} + keys);
  }
  // Moves the pointer there (mousemove --sync would wait for ever when it is there already) and clicks.
  void Click(const QPoint &at, int button = 1) {
    FServer->Tool(QStringLiteral("xdotool"),
                  {"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.1", "click",
                   QString::number(button)});
  }
  // A click into the document focuses its root (the caret goes to the end of the text beside the point);
  // answers whether the palette then offers the root's Star.
  bool FocusTheRoot() {
    Click(StateRect(QStringLiteral("surface")).center());
    return TXServer::Eventually([&] { return State().contains(QStringLiteral("button.Star")); });
  }
  // A screenshot of the whole screen, kept when QN_SCREENSHOT_DIR names a folder.
  void Shot(const QString &name) {
    const QString folder = qEnvironmentVariable("QN_SCREENSHOT_DIR");
    if (folder.isEmpty())
      return;
    QDir().mkpath(folder);
    QThread::msleep(300);  // the last paint reaches the screen
    FServer->Tool(QStringLiteral("import"), {"-window", "root", folder + QLatin1Char('/') + name + ".png"}, 15000);
  }

  std::unique_ptr<TXServer> FServer;
  std::unique_ptr<QProcess> FHost;
  QTemporaryDir FDir;
  QString FState;
  QString FWindow;
};

TEST_F(EditFormOnX, AShortDocumentShowsTheVerticalBarDisabledAndNoHorizontalOne) {
  Start(LinesDocument(1, QStringLiteral("A short note")));
  EXPECT_EQ(State().value(QStringLiteral("vbar")), QStringLiteral("1,0"));
  EXPECT_EQ(State().value(QStringLiteral("hbar")), QStringLiteral("0"));
  EXPECT_EQ(State().value(QStringLiteral("log")), QStringLiteral("0"));
  Shot(QStringLiteral("short"));
}

TEST_F(EditFormOnX, ALongDocumentScrollsTwentySixPixelsANotch) {
  Start(LinesDocument(300, QStringLiteral("Line"), QStringLiteral(" of a long document")));
  EXPECT_EQ(State().value(QStringLiteral("vbar")), QStringLiteral("1,1"));
  const QRect surface = StateRect(QStringLiteral("surface"));
  Click(surface.center(), 5);
  EXPECT_TRUE(Becomes(QStringLiteral("scroll"), QStringLiteral("0,26")));
  for (int i = 0; i < 3; ++i)
    Click(surface.center(), 5);
  EXPECT_TRUE(Becomes(QStringLiteral("scroll"), QStringLiteral("0,104")));
  Click(surface.center(), 4);
  EXPECT_TRUE(Becomes(QStringLiteral("scroll"), QStringLiteral("0,78")));
  Shot(QStringLiteral("long"));
}

TEST_F(EditFormOnX, TheLogPaneAppearsForADamagedDocumentAndTheClearButtonClosesIt) {
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"What was kept of a damaged file\"/><Chars Val");
  ASSERT_EQ(State().value(QStringLiteral("log")), QStringLiteral("1"));
  Shot(QStringLiteral("log"));
  Click(StateRect(QStringLiteral("logbutton")).center());
  EXPECT_TRUE(Becomes(QStringLiteral("log"), QStringLiteral("0")));
}

TEST_F(EditFormOnX, FindWalksTheMatchesFromTheKeyboard) {
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"An apple, a pear and another apple.\"/><Br/>"
        "<Chars Value=\"Apples again.\"/></Quillnote>");
  Keys({"ctrl+f"});
  ASSERT_TRUE(Becomes(QStringLiteral("finddialog"), QStringLiteral("1")));
  const QString dialog = FServer->Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Find$"})
                             .section(QLatin1Char('\n'), 0, 0);
  ASSERT_FALSE(dialog.isEmpty());
  FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", dialog});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "apple"});
  Keys({"Return"});
  EXPECT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("0,3,0,8")));
  Shot(QStringLiteral("selection"));
  Keys({"Return"});
  EXPECT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("0,29,0,34")));
  Keys({"Return"});
  EXPECT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("1,0,1,5")));
  // Past the last match the search goes on from the start and the dialog says so; no box.
  Keys({"Return"});
  EXPECT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("0,3,0,8")));
  EXPECT_TRUE(Becomes(QStringLiteral("findnote"), LoadString(sidSearchWrappedToStart)));
  EXPECT_TRUE(State().value(QStringLiteral("boxes")).isEmpty());
  Shot(QStringLiteral("find-wrapped"));
  FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", dialog});  // taken back from the screenshot
  Keys({"Return"});
  EXPECT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("0,29,0,34")));
  EXPECT_TRUE(Becomes(QStringLiteral("findnote"), QString()));
  // Up: back to the first match, then on from the end to the last one.
  FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", dialog});
  // Alt+U chooses Up; Alt+N takes the focus back to the text, where Return always reaches Find Next.
  Keys({"alt+u"});
  Keys({"alt+n"});
  ASSERT_TRUE(Becomes(QStringLiteral("keyboard"), QStringLiteral("FindDialog/QLineEdit")))
      << State().value(QStringLiteral("keyboard")).toStdString();
  Keys({"Return"});
  EXPECT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("0,3,0,8")));
  Keys({"Return"});
  EXPECT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("1,0,1,5")));
  EXPECT_TRUE(Becomes(QStringLiteral("findnote"), LoadString(sidSearchWrappedToEnd)));
  // A text found nowhere: the box, and the selection stays.
  Keys({"alt+n", "ctrl+a"});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "plum"});
  Keys({"Return"});
  EXPECT_TRUE(TXServer::Eventually([&] { return State().value(QStringLiteral("boxes")).contains("plum"); }));
  EXPECT_EQ(State().value(QStringLiteral("selection")), QStringLiteral("1,0,1,5"));
  Keys({"Escape"});
  EXPECT_TRUE(Becomes(QStringLiteral("finddialog"), QStringLiteral("0")));
  FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", FWindow});
  EXPECT_TRUE(Becomes(QStringLiteral("focus"), QStringLiteral("1")));
  Shot(QStringLiteral("selection-focused"));
}

TEST_F(EditFormOnX, AtScaleTwoTheWindowLaysOutInLogicalPixels) {
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Twice the pixels, the same layout\"/><Chars Val",
        {QStringLiteral("QT_SCALE_FACTOR=2")}, QStringLiteral("1700x1300x24"));
  EXPECT_EQ(State().value(QStringLiteral("log")), QStringLiteral("1"));
  EXPECT_EQ(State().value(QStringLiteral("vbar")).left(1), QStringLiteral("1"));
  // 800 logical pixels wide, less the vertical bar.
  const int width = State().value(QStringLiteral("client")).section(QLatin1Char(','), 0, 0).toInt();
  EXPECT_GT(width, 740);
  EXPECT_LT(width, 800);
  Shot(QStringLiteral("scale2"));
}

TEST_F(EditFormOnX, TypedKeysArriveAsTextAndTheEditShortcutsRunTheirCommands) {
  if (!TypingIntoTextWorks())
    GTEST_SKIP() << "typing into text comes with the text interaction";
  Start(LinesDocument(1, QStringLiteral("Start")));
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(200, 12));
  Keys({"ctrl+End"});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", " typed"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 typed")));
  EXPECT_FALSE(StateRect(QStringLiteral("caret")).isEmpty());
  Keys({"ctrl+z"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1")));
  Keys({"ctrl+shift+z"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 typed")));
  Keys({"ctrl+z", "ctrl+y"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 typed")));
  Shot(QStringLiteral("typed"));
}

TEST_F(EditFormOnX, CutCopyAndPasteShortcutsGoThroughTheClipboard) {
  if (!TypingIntoTextWorks())
    GTEST_SKIP() << "typing into text comes with the text interaction";
  const bool xclip = !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty();
  const auto clipboard = [&](const char *selection) {
    return FServer->Tool(QStringLiteral("xclip"), {"-o", "-selection", selection});
  };
  Start(LinesDocument(1, QStringLiteral("Start")));
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(200, 12));
  Keys({"ctrl+End"});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", " typed"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 typed")));
  // Select the last word, cut it, paste it back, copy and paste it once more.
  Keys({"ctrl+shift+Left", "shift+Delete"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 ")));
  if (xclip)
    EXPECT_EQ(clipboard("clipboard"), QStringLiteral("typed"));
  Keys({"shift+Insert"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 typed")));
  Keys({"ctrl+shift+Left", "ctrl+Insert", "End", "shift+Insert"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 typedtyped")));
  // The same with Ctrl+X, Ctrl+C and Ctrl+V.
  Keys({"ctrl+shift+Left", "ctrl+x"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 ")));
  Keys({"ctrl+v", "ctrl+v"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 typedtypedtypedtyped")));
  Keys({"Home", "shift+Right", "ctrl+c", "End", "ctrl+v"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 typedtypedtypedtypedS")));
  if (xclip)
    EXPECT_EQ(clipboard("clipboard"), QStringLiteral("S"));
  // A selection made with the mouse is the primary selection, which a middle click pastes where it points.
  const QRect surface = StateRect(QStringLiteral("surface"));
  FServer->Tool(QStringLiteral("xdotool"), {"mousemove", QString::number(surface.left() + 12),
                                            QString::number(surface.top() + 12), "sleep", "0.1", "click",
                                            "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(TXServer::Eventually([&] { return State().value(QStringLiteral("selection")).startsWith("0,0,0,"); }));
  if (xclip)
    EXPECT_TRUE(TXServer::Eventually([&] { return clipboard("primary") == QStringLiteral("Start"); }));
  Shot(QStringLiteral("primary-selection"));
  Click(surface.topLeft() + QPoint(surface.width() - 40, 12), 2);
  EXPECT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1 typedtypedtypedtypedSStart ")));
}

TEST_F(EditFormOnX, TheCaretIsKeptInViewWithThirtyPixelsBesideIt) {
  if (!TypingIntoTextWorks())
    GTEST_SKIP() << "the caret of text comes with the text interaction";
  // Text wraps to the window, but an element of no kind is as wide as its stored line (cut to a hundred
  // characters of the fixed font), which makes the document wider than the 800-pixel window. The first line
  // ends in a comment, a text of its own.
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Wide\"/><Comment><Chars Value=\"x\"/></Comment><Br/>"
        "<Wide Value=\"" + QByteArray(120, 'w') + "\"/><Br/><Chars Value=\"The end\"/></Quillnote>");
  ASSERT_EQ(State().value(QStringLiteral("hbar")), QStringLiteral("1"));
  const int client = State().value(QStringLiteral("client")).section(',', 0, 0).toInt();
  const auto scrollX = [&] { return State().value(QStringLiteral("scroll")).section(',', 0, 0).toInt(); };
  const auto caret = [&] { return StateRect(QStringLiteral("caret")); };
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(12, 12));
  // After the wide element the view shows the caret (keys bring it into view without a margin; the focus
  // the click gave is brought into view with one, when its timer fires, which may come after the keys).
  Keys({"Down", "End"});
  ASSERT_TRUE(TXServer::Eventually([&] {
    return scrollX() > 0 && caret().x() + caret().width() <= scrollX() + client && caret().x() > client;
  })) << scrollX() << " " << caret().x() << " " << client;
  const int scrolled = std::min(scrollX(), caret().x() + caret().width() - client);
  // Up to the end of the first line, still in view; Left enters the comment. A new focus is brought into
  // view once the pointer rests, now with 30 pixels kept before the caret.
  Keys({"Up"});
  ASSERT_TRUE(TXServer::Eventually([&] { return caret().y() < 12; }));
  const int lineEnd = caret().x();
  Keys({"Left"});
  ASSERT_TRUE(TXServer::Eventually([&] { return caret().x() < lineEnd; }));
  const int left = caret().x();
  ASSERT_LT(left - 30, scrolled) << "the comment's caret must stand within 30 pixels of the view's left edge";
  ASSERT_GT(left - 30, 0);
  EXPECT_TRUE(TXServer::Eventually([&] { return scrollX() == left - 30; })) << scrollX() << " " << left;
  Shot(QStringLiteral("caret-margin"));
  // Back in the document's text at the line start: the whole first column shows again.
  Keys({"Right", "Home"});
  EXPECT_TRUE(TXServer::Eventually([&] { return caret().x() < left && scrollX() <= caret().x(); }))
      << scrollX() << " " << caret().x();
}

// A shopping list with nested frames (one collapsed, one empty) and comments, one of them in a frame.
const QByteArray kFramesDocument =
    "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Shopping list\"/><Br/><Star/>"
    "<Chars Value=\" for the weekend \"/><Comment><Chars Value=\"Check the fridge first\"/></Comment><Br/>"
    "<LogicFrame><Caption><Chars Value=\"Groceries\"/></Caption><Content><Chars Value=\"Milk\"/><Br/>"
    "<Chars Value=\"Bread \"/><Comment><Chars Value=\"wholemeal\"/></Comment><Br/>"
    "<LogicFrame><Caption><Chars Value=\"Fruit\"/></Caption><Content><Chars Value=\"Apples\"/><Br/>"
    "<Chars Value=\"Pears\"/></Content></LogicFrame><Br/>"
    "<LogicFrame Expanded=\"0\"><Caption><Chars Value=\"Drinks\"/></Caption><Content>"
    "<Chars Value=\"Water\"/></Content></LogicFrame></Content></LogicFrame><Br/>"
    "<LogicFrame><Caption><Chars Value=\"Empty\"/></Caption></LogicFrame><Br/>"
    "<Chars Value=\"The end.\"/></Quillnote>";

TEST_F(EditFormOnX, TheFramesShortcutsCollapseAndExpandEveryFrameAsOneUndoStep) {
  Start(kFramesDocument);
  ASSERT_EQ(State().value(QStringLiteral("frames")), QStringLiteral("++-+"));
  Shot(QStringLiteral("frames-expanded"));
  Keys({"ctrl+shift+j"});
  ASSERT_TRUE(Becomes(QStringLiteral("frames"), QStringLiteral("----")));
  EXPECT_EQ(State().value(QStringLiteral("undo")), QStringLiteral("1"));
  Shot(QStringLiteral("frames-collapsed"));
  Keys({"ctrl+z"});
  ASSERT_TRUE(Becomes(QStringLiteral("frames"), QStringLiteral("++-+")));
  // The frames with content open, the empty one closes.
  Keys({"ctrl+shift+k"});
  ASSERT_TRUE(Becomes(QStringLiteral("frames"), QStringLiteral("+++-")));
  Keys({"ctrl+shift+l"});
  ASSERT_TRUE(Becomes(QStringLiteral("frames"), QStringLiteral("++++")));
  EXPECT_EQ(State().value(QStringLiteral("undo")), QStringLiteral("2"));
  // Focused with the caret in the first line, then unfocused while the find dialog has the focus.
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(300, 12));
  Shot(QStringLiteral("frames-focused"));
  FServer->Tool(QStringLiteral("xdotool"), {"key", "ctrl+f"});
  ASSERT_TRUE(Becomes(QStringLiteral("finddialog"), QStringLiteral("1")));
  Shot(QStringLiteral("frames-unfocused"));
}

// A comment in the first line, a frame on the second, a last line.
const QByteArray kEdgesDocument =
    "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Shopping \"/><Comment><Chars Value=\"note\"/></Comment>"
    "<Chars Value=\" list\"/><Br/><LogicFrame><Caption><Chars Value=\"Groceries\"/></Caption><Content>"
    "<Chars Value=\"Milk\"/></Content></LogicFrame><Br/><Chars Value=\"The end.\"/></Quillnote>";

TEST_F(EditFormOnX, ArrowsLeaveElementsAtOnceAndCtrlEndAndCollapsingAllKeepTheKeysInTheDocument) {
  if (!TypingIntoTextWorks())
    GTEST_SKIP() << "typing into text comes with the text interaction";
  Start(kEdgesDocument);
  const auto focused = [&] { return State().value(QStringLiteral("focused")); };
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(12, 12));
  ASSERT_TRUE(TXServer::Eventually([&] { return focused().startsWith(QStringLiteral("TPlainRoot")); }));
  // Into the comment by keyboard, to its end, and one Right out of it again.
  Keys({"ctrl+Home"});
  for (int i = 0; i < 10; ++i)
    Keys({"Right"});
  ASSERT_TRUE(Becomes(QStringLiteral("focused"), QStringLiteral("TElement_Comment:note")));
  Keys({"End", "Right"});
  ASSERT_TRUE(TXServer::Eventually([&] { return focused().startsWith(QStringLiteral("TPlainRoot")); }))
      << focused().toStdString();
  // From the last line up to the frame, over its button into the caption, to its end and one Right on into
  // the content.
  Keys({"ctrl+End", "Home", "Up", "Right", "Right"});
  ASSERT_TRUE(Becomes(QStringLiteral("focused"), QStringLiteral("TLogicFrameCaptionField:Groceries")));
  Keys({"End", "Right"});
  ASSERT_TRUE(Becomes(QStringLiteral("focused"), QStringLiteral("TLogicFrameContentContainer:Milk")));
  Shot(QStringLiteral("edges-content"));
  // Collapsing every frame from there gives the keys to the frame's caption.
  Keys({"ctrl+shift+j"});
  ASSERT_TRUE(Becomes(QStringLiteral("frames"), QStringLiteral("-")));
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "!"});
  EXPECT_TRUE(Becomes(QStringLiteral("focused"), QStringLiteral("TLogicFrameCaptionField:Groceries!")));
  Shot(QStringLiteral("edges-collapsed"));
  // Ctrl+End from the caption goes to the end of the whole document.
  Keys({"ctrl+End"});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "?"});
  EXPECT_TRUE(TXServer::Eventually([&] { return State().value(QStringLiteral("text")).endsWith("The end.?"); }))
      << State().value(QStringLiteral("text")).toStdString();
  EXPECT_EQ(State().value(QStringLiteral("focus")), QStringLiteral("1"));
}

TEST_F(EditFormOnX, ATripleClickSelectsTheParagraph) {
  if (!TypingIntoTextWorks())
    GTEST_SKIP() << "selecting text comes with the text interaction";
  Start(LinesDocument(3, QStringLiteral("Line"), QStringLiteral(" of several words")));
  const QRect surface = StateRect(QStringLiteral("surface"));
  FServer->Tool(QStringLiteral("xdotool"), {"mousemove", QString::number(surface.left() + 40),
                                            QString::number(surface.top() + 12), "sleep", "0.1", "click",
                                            "--repeat", "3", "--delay", "80", "1"});
  EXPECT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("0,0,1,0")))
      << State().value(QStringLiteral("selection")).toStdString();
  Shot(QStringLiteral("triple-click"));
}

TEST_F(EditFormOnX, PageDownAndPageUpMoveTheCaretAndTheViewByAPage) {
  if (!TypingIntoTextWorks())
    GTEST_SKIP() << "the caret of text comes with the text interaction";
  Start(LinesDocument(300, QStringLiteral("Line")));
  const auto caret = [&] { return StateRect(QStringLiteral("caret")); };
  const auto scrollY = [&] { return State().value(QStringLiteral("scroll")).section(',', 1, 1).toInt(); };
  const int client = State().value(QStringLiteral("client")).section(',', 1, 1).toInt();
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(12, 12));
  Keys({"ctrl+Home"});
  ASSERT_TRUE(TXServer::Eventually([&] { return !caret().isEmpty() && caret().y() < 20 && scrollY() == 0; }));
  const int inView = caret().y();
  Keys({"Next"});
  ASSERT_TRUE(TXServer::Eventually([&] { return caret().y() > client * 3 / 4; })) << caret().y();
  // The view went along: the caret stands where it stood in the window.
  EXPECT_TRUE(TXServer::Eventually([&] { return caret().y() - scrollY() == inView; }))
      << caret().y() << " " << scrollY();
  Keys({"shift+Next"});
  EXPECT_TRUE(TXServer::Eventually([&] {
    const QStringList s = State().value(QStringLiteral("selection")).split(',');
    return s.size() == 4 && s[0] != s[2];
  })) << State().value(QStringLiteral("selection")).toStdString();
  Shot(QStringLiteral("page-down"));
  Keys({"Prior", "Prior", "Prior"});
  EXPECT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("0,0,0,0")));
  EXPECT_TRUE(TXServer::Eventually([&] { return scrollY() == 0; }));
}

TEST_F(EditFormOnX, AltWithALetterTypesNothing) {
  if (!TypingIntoTextWorks())
    GTEST_SKIP() << "typing into text comes with the text interaction";
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Keys\"/></Quillnote>");
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(200, 12));
  Keys({"ctrl+End", "alt+q", "alt+shift+w"});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", " typed"});
  EXPECT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Keys typed")))
      << State().value(QStringLiteral("text")).toStdString();
}

TEST_F(EditFormOnX, ReplaceAllReportsItsCountAndUndoesInOneStep) {
  if (!ReplacingTextWorks())
    GTEST_SKIP() << "replacing a selection in text comes with the text interaction's edit operations";
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"one two one two one\"/></Quillnote>");
  Keys({"ctrl+h"});
  ASSERT_TRUE(Becomes(QStringLiteral("replacedialog"), QStringLiteral("1")));
  const QString dialog = FServer->Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Replace$"})
                             .section(QLatin1Char('\n'), 0, 0);
  FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", dialog});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "one"});
  Keys({"Tab"});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "three"});
  Keys({"alt+a"});
  ASSERT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("three two three two three")));
  EXPECT_TRUE(State().value(QStringLiteral("boxes")).contains(QStringLiteral("3")));
  EXPECT_EQ(State().value(QStringLiteral("undo")), QStringLiteral("1"));
  Keys({"Escape"});
  FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", FWindow});
  Keys({"ctrl+z"});
  EXPECT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("one two one two one")));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The palette strip above the document

namespace {
// The screen rectangle of the palette button reported under that name.
QRect PaletteButton(const QMap<QString, QString> &state, const QString &name) {
  const QStringList v = state.value(QStringLiteral("button.") + name).split(QLatin1Char(','));
  return v.size() == 6 ? QRect(v[2].toInt(), v[3].toInt(), v[4].toInt(), v[5].toInt()) : QRect();
}
QString PaletteShortcut(const QMap<QString, QString> &state, const QString &name) {
  return state.value(QStringLiteral("button.") + name).section(QLatin1Char(','), 0, 0);
}
}  // namespace


TEST_F(EditFormOnX, AClickOnStarInsertsAStarAtTheCaretAsOneUndoStep) {
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Stars: \"/></Quillnote>");
  ASSERT_TRUE(FocusTheRoot()) << "the palette shows no Star";
  Shot(QStringLiteral("palette-root"));
  const QString undo = State().value(QStringLiteral("undo"));
  Click(PaletteButton(State(), QStringLiteral("Star")).center());
  EXPECT_TRUE(Becomes(QStringLiteral("stars"), QStringLiteral("1")));
  EXPECT_EQ(State().value(QStringLiteral("undo")).toInt(), undo.toInt() + 1);
  // The document kept the keyboard focus; one undo takes the star away.
  EXPECT_EQ(State().value(QStringLiteral("focus")), QStringLiteral("1"));
  Keys({"ctrl+z"});
  EXPECT_TRUE(Becomes(QStringLiteral("stars"), QStringLiteral("0")));
}

TEST_F(EditFormOnX, HoldingCtrlShowsTheShortcutLabelsAndAShortcutRunsItsItem) {
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Signs by keyboard: \"/></Quillnote>");
  ASSERT_TRUE(FocusTheRoot()) << "the palette shows no Star";
  const QString star = PaletteShortcut(State(), QStringLiteral("Star"));
  ASSERT_EQ(star.size(), 1);
  FServer->Tool(QStringLiteral("xdotool"), {"keydown", "Control_L"});
  EXPECT_TRUE(TXServer::Eventually([&] { return State().value(QStringLiteral("labels")).contains(star); }))
      << "no labels while Ctrl is held";
  Shot(QStringLiteral("palette-labels"));
  FServer->Tool(QStringLiteral("xdotool"), {"key", star.toLower()});
  EXPECT_TRUE(Becomes(QStringLiteral("stars"), QStringLiteral("1")));
  FServer->Tool(QStringLiteral("xdotool"), {"keyup", "Control_L"});
  EXPECT_TRUE(Becomes(QStringLiteral("labels"), QString()));
}

TEST_F(EditFormOnX, ANarrowWindowTakesTheCaptionsAway) {
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"A narrow window\"/></Quillnote>");
  ASSERT_TRUE(FocusTheRoot()) << "the palette shows no Star";
  const QRect wide = PaletteButton(State(), QStringLiteral("Logic Frame"));
  FServer->Tool(QStringLiteral("xdotool"), {"windowsize", "--sync", FWindow, "140", "400"});
  EXPECT_TRUE(TXServer::Eventually(
      [&] { return PaletteButton(State(), QStringLiteral("Logic Frame")).width() < wide.width(); }))
      << "Logic Frame kept its caption in a narrow window";
  Shot(QStringLiteral("palette-narrow"));
}

TEST_F(EditFormOnX, ALargeFontMakesTheStripTaller) {
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Large font\"/></Quillnote>",
        {QStringLiteral("QN_HOST_PALETTE_POINTS=16")});
  ASSERT_TRUE(FocusTheRoot()) << "the palette shows no Star";
  const QRect star = PaletteButton(State(), QStringLiteral("Star"));
  EXPECT_GT(star.height(), 20);
  // The buttons stay in columns of three: the third sign sits two rows below the first.
  EXPECT_EQ(PaletteButton(State(), QStringLiteral("Information")).top() + 2 * star.height(), star.top());
  Shot(QStringLiteral("palette-large-font"));
}

namespace {

// The row band of a rectangle: does `frame` cover any part of the rows of `caret`?
bool CoversRow(const QRect &frame, const QRect &caret) {
  return frame.top() <= caret.bottom() && frame.bottom() >= caret.top();
}

}  // namespace

TEST_F(EditFormOnX, ReplaceAllReplacesEveryMatchOfTheDocumentAsOneUndoStep) {
  if (!ReplacingTextWorks())
    GTEST_SKIP() << "replacing text comes with the text interaction";
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"milk first \"/><Comment><Chars Value=\"more milk\"/>"
        "</Comment><Br/><LogicFrame Expanded=\"0\"><Caption><Chars Value=\"milk\"/></Caption><Content>"
        "<Chars Value=\"Milk\"/></Content></LogicFrame><Br/><Chars Value=\"last milk, then the end\"/></Quillnote>");
  Click(StateRect(QStringLiteral("surface")).center());
  Keys({"ctrl+End"});  // the caret after the last match
  const QString before = State().value(QStringLiteral("alltext"));
  const QString undoBefore = State().value(QStringLiteral("undo"));
  Keys({"ctrl+h"});
  ASSERT_TRUE(Becomes(QStringLiteral("replacedialog"), QStringLiteral("1")));
  const QString dialog = FServer->Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Replace$"})
                             .section(QLatin1Char('\n'), 0, 0);
  ASSERT_FALSE(dialog.isEmpty());
  FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", dialog});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "milk"});
  Keys({"Tab"});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "tea"});
  Keys({"alt+a"});
  ASSERT_TRUE(TXServer::Eventually([&] { return State().value(QStringLiteral("boxes")).contains("replacements"); }))
      << State().value(QStringLiteral("boxes")).toStdString();
  EXPECT_EQ(State().value(QStringLiteral("boxes")), QStringLiteral("The program has made 5\u00A0replacements."));
  const QString after = State().value(QStringLiteral("alltext"));
  EXPECT_FALSE(after.contains(QStringLiteral("milk"), Qt::CaseInsensitive)) << after.toStdString();
  EXPECT_EQ(after.count(QStringLiteral("tea")), 5) << after.toStdString();
  EXPECT_EQ(State().value(QStringLiteral("undo")).toInt(), undoBefore.toInt() + 1);
  Shot(QStringLiteral("replace-all"));
  Keys({"Escape"});
  ASSERT_TRUE(Becomes(QStringLiteral("replacedialog"), QStringLiteral("0")));
  FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", FWindow});
  Keys({"ctrl+z"});
  EXPECT_TRUE(Becomes(QStringLiteral("alltext"), before)) << State().value(QStringLiteral("alltext")).toStdString();
}

TEST_F(EditFormOnX, TheFindDialogMovesOffTheMatchItSelected) {
  Start(LinesDocument(30, QStringLiteral("Line"), QStringLiteral(" of plain text")) );
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(40, 12));
  Keys({"ctrl+Home"});
  Keys({"ctrl+f"});
  ASSERT_TRUE(Becomes(QStringLiteral("finddialog"), QStringLiteral("1")));
  const QString dialog = FServer->Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Find$"})
                             .section(QLatin1Char('\n'), 0, 0);
  ASSERT_FALSE(dialog.isEmpty());
  // The dialog over the first lines of the document, where the first match is.
  const QRect surface = StateRect(QStringLiteral("surface"));
  FServer->Tool(QStringLiteral("xdotool"), {"windowmove", "--sync", dialog, QString::number(surface.left() + 20),
                                            QString::number(surface.top())});
  ASSERT_TRUE(TXServer::Eventually([&] { return StateRect(QStringLiteral("findframe")).top() <= surface.top() + 2; }))
      << State().value(QStringLiteral("findframe")).toStdString();
  FServer->Tool(QStringLiteral("xdotool"), {"windowfocus", "--sync", dialog});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "Line 1 "});
  Keys({"Return"});
  ASSERT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("0,0,0,7")));
  const QRect caret = StateRect(QStringLiteral("caretscreen"));
  ASSERT_FALSE(caret.isEmpty());
  EXPECT_TRUE(TXServer::Eventually([&] { return !CoversRow(StateRect(QStringLiteral("findframe")), caret); }))
      << "dialog " << State().value(QStringLiteral("findframe")).toStdString() << ", caret "
      << State().value(QStringLiteral("caretscreen")).toStdString();
  Shot(QStringLiteral("find-moved-aside"));
  // A match the dialog does not cover leaves it where it is.
  const QRect placed = StateRect(QStringLiteral("findframe"));
  Keys({"ctrl+a"});
  FServer->Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", "Line 29 "});
  Keys({"Return"});
  ASSERT_TRUE(Becomes(QStringLiteral("selection"), QStringLiteral("28,0,28,8")));
  if (!CoversRow(placed, StateRect(QStringLiteral("caretscreen"))))
    EXPECT_EQ(StateRect(QStringLiteral("findframe")), placed);
}

TEST_F(EditFormOnX, OtherProgramsReadTheSignsAndTheCommentOfACopy) {
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
    GTEST_SKIP() << "xclip is not installed";
  if (!TypingIntoTextWorks())
    GTEST_SKIP() << "copying comes with the text interaction";
  Start("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Signs\"/><Star/><Information/><Question/><Important/>"
        "<Stop/><Ready/><Chars Value=\" end\"/><Br/><Chars Value=\"Text\"/><Comment><Chars Value=\"Kommentartext\"/>"
        "</Comment><Chars Value=\"Dies\"/><Br/><LogicFrame><Caption><Chars Value=\"Frame title\"/></Caption>"
        "<Content><Chars Value=\"inside\"/></Content></LogicFrame><Br/><Chars Value=\"after\"/></Quillnote>");
  const auto clipboard = [&](const QStringList &more = {}) {
    return FServer->Tool(QStringLiteral("xclip"), QStringList{"-o", "-selection", "clipboard"} + more);
  };
  const QString expected = QStringLiteral(
      "Signs \u2605 \u2139 \u2047 \u26A0 \u2716 \u2714 end\nText [Kommentartext] Dies\nFrame title\ninside\nafter");
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(300, 8));
  Keys({"ctrl+a", "ctrl+c"});
  EXPECT_TRUE(TXServer::Eventually([&] { return clipboard() == expected; })) << clipboard().toStdString();
  // Our own type still carries the whole content.
  EXPECT_TRUE(clipboard({"-t", "application/x-loom-content"}).contains(QStringLiteral("<Comment")));
  Keys({"ctrl+shift+c"});
  EXPECT_TRUE(TXServer::Eventually([&] { return clipboard() == expected; })) << clipboard().toStdString();
  EXPECT_FALSE(clipboard({"-t", "TARGETS"}).contains(QStringLiteral("application/x-loom-content")));
}

TEST_F(EditFormOnX, AClipboardOfHtmlOnlyPastesItsTextAndAnEmptyOneBeeps) {
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
    GTEST_SKIP() << "xclip is not installed";
  if (!TypingIntoTextWorks())
    GTEST_SKIP() << "pasting comes with the text interaction";
  Start(LinesDocument(1, QStringLiteral("Start")));
  Click(StateRect(QStringLiteral("surface")).topLeft() + QPoint(300, 12));
  Keys({"ctrl+End"});
  // xclip serves the selection from the background until another program takes it.
  const auto offer = [&](const QString &type, const QByteArray &data) {
    const QString file = FDir.filePath(QStringLiteral("clip.data"));
    WriteFileBytes(file, data);
    FServer->Tool(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-i", file});
    return TXServer::Eventually([&] {
      return FServer->Tool(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", "TARGETS"}).contains(type);
    });
  };
  ASSERT_TRUE(offer(QStringLiteral("text/html"),
                    "<html><body><!--StartFragment--><p>From <b>the</b> browser &amp; co</p>"
                    "<script>alert(1)</script><p>second</p><img src=\"http://example.invalid/x.png\"></body></html>"));
  Keys({"ctrl+v"});
  EXPECT_TRUE(Becomes(QStringLiteral("text"), QStringLiteral("Start 1From the browser & co\\r\\nsecond")))
      << State().value(QStringLiteral("text")).toStdString();
  ASSERT_TRUE(offer(QStringLiteral("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///home/u/c\r\n"));
  Keys({"ctrl+v"});
  EXPECT_TRUE(TXServer::Eventually([&] {
    return State().value(QStringLiteral("text")).endsWith(QStringLiteral("second/tmp/a b.txt\\r\\n/home/u/c"));
  })) << State().value(QStringLiteral("text")).toStdString();
  // Plain text of another program is pasted as it is.
  ASSERT_TRUE(offer(QStringLiteral("UTF8_STRING"), "|plain"));
  Keys({"ctrl+v"});
  EXPECT_TRUE(TXServer::Eventually([&] {
    return State().value(QStringLiteral("text")).endsWith(QStringLiteral("/home/u/c|plain"));
  })) << State().value(QStringLiteral("text")).toStdString();
  const int beeps = State().value(QStringLiteral("beeps")).toInt();
  ASSERT_TRUE(offer(QStringLiteral("application/x-unknown"), "nothing to take"));
  Keys({"ctrl+v"});
  EXPECT_TRUE(Becomes(QStringLiteral("beeps"), QString::number(beeps + 1)));
  Shot(QStringLiteral("pasted-html"));
}

