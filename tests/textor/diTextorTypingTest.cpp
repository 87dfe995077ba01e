// Typing and editing in a textor element, driven through the sheet's key, character and mouse operations
// as the window delivers them: the interaction, the edit operations with their undo merging, and the
// clipboard.
#include "diTextorElement.h"

#include "cuKnot.h"
#include "cuUndoRedo.h"
#include "diCanvas.h"
#include "diFiling.h"
#include "diPalette.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "testFakes.h"
#include "testSheetKeys.h"
#include "testTextKinds.h"

#include <QRandomGenerator>
#include <QRegion>

#include <gtest/gtest.h>

using testkinds::TElement_Star;

namespace {

// Fixture for every test. Members are built in declaration order and destroyed in reverse, so
// Sheet goes first and Desktop last. Settings is built before Sheet, which is given a reference to
// it. Scheme is built before the constructor body hands it pointers to Sink and Undo.
class Typing : public ::testing::Test {
protected:
  // The sheet width given to SetLimits. The wrapped-row test relies on a 200-character paragraph
  // being wider than this.
  static constexpr int Width = 400;

  // Routes the scheme's messages and undo steps into the fixture's own members. It then hangs the
  // test root under the sheet's root element so that the sheet's key, character and mouse
  // operations reach it.
  Typing() {
    Scheme->SetMessages(&Sink);
    Scheme->SetUndoRedo(&Undo);
    // The height stays 0 here. Only the Page Up/Page Down test sets a view height of its own.
    Sheet->SetLimits(Width, 0);
    Root().SetVisualParent(Sheet->RootElement());
  }
  // The destructor body runs before any member is destroyed, so the root is detached while the
  // sheet and scheme both still exist.
  ~Typing() override { Root().SetVisualParent(nullptr); }

  // The static_cast assumes the test scheme's root is a TElement_TestTextRoot; nothing checks
  // this.
  TElement_TestTextRoot &Root() const { return static_cast<TElement_TestTextRoot &>(*Scheme->Root()); }
  TTextor &Text() const { return Root().Textor(); }
  TSchemeTextorInteractive &Interactive() const { return *Root().Interactive(); }
  // Paragraphs appear here joined by "\r\n", as the tests expect; an inline element adds nothing
  // to this text.
  QString Plain() const { return Text().Text(); }

  // Loads document content (the children of the root knot), focuses the root, caret at the text start.
  void Load(const QString &content) {
    // Load may run several times in one test. Each call replaces the whole content, so
    // table-driven loops start every case from a fresh text.
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    knot->ParseString(QStringLiteral("<Quillnote FormatVersion=\"1.1\">") + content + QStringLiteral("</Quillnote>"));
    Scheme->LoadFromKnot(Root(), TFilerMode::Document, *knot);
    // Loading must not count as an edit, so undo counts in every test start at 0.
    Undo.Clear();
    Sheet->SetFocus(&Root());
    // Ctrl+Home puts the caret at {0,0}, the position all the key traces below start from.
    Key(Qt::Key_Home, Qt::ControlModifier);
  }
  // The document's content as the data file keeps it.
  QString Saved() const {
    // Document mode with the save option gives the file text with CRLF line ends and tab
    // indentation, as the failing-edit test compares it.
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    Scheme->SaveToKnot(Root(), TFilerMode::Document, *knot, TFilerOption::DocumentSave);
    return knot->GetText();
  }

  // A key press as the window delivers it: answers whether it was consumed.
  bool Key(int key, Qt::KeyboardModifiers modifiers = {}) { return PressKey(*Sheet, key, modifiers); }
  // Each character as one keystroke: its key down, its character, its key up.
  void Type(const QString &text, Qt::KeyboardModifiers modifiers = {}) { TypeKeys(*Sheet, text, modifiers); }

  TTextCoordinates Caret() const { return Interactive().CaretCoordinates(); }
  TTextCoordinateRange Selection() const { return Interactive().SelectionCoordinates(); }
  static TTextCoordinateRange Range(int a, int b, int c, int d) { return {a, b, c, d}; }

  // The sheet point in the middle of the character cell that starts at `at`, on the row that starts there.
  QPoint PointAt(TTextCoordinates at) const {
    // The coordinates must be valid, because the result is dereferenced without a check.
    const TTextPosition p = *Text().CoordinatesToPosition(at);
    // At a wrap boundary, TWrapSide::Later picks the row that starts at p rather than the one that
    // ends there.
    const TTextor::TRowRef row = Text().RowOfPosition(p, TWrapSide::Later);
    const QRect caret = Text().CaretRect(row, p, 1);
    QMargins padding;
    Root().GetPadding(padding);
    // Two pixels right of the caret's left edge lands inside the cell that starts at `at`, not on
    // its border with the previous cell. The caret rectangle excludes the root's padding, so the
    // padding is added before converting to sheet coordinates.
    return Root().ToSheet(QPoint(caret.left() + 2 + padding.left(), caret.center().y() + padding.top()));
  }
  // Press and release at the same point. A clicks value of 2 or 3 is passed to MousePress as a
  // double or triple click.
  void Click(TTextCoordinates at, int clicks = 1, Qt::KeyboardModifiers modifiers = {}) {
    const QPoint point = PointAt(at);
    Sheet->MousePress(point, Qt::LeftButton, modifiers, clicks);
    Sheet->MouseUp(point, Qt::LeftButton, modifiers);
  }

  // The tests read the clipboard, the shell calls and the clock from this fake. Declared first, it
  // outlives every other member.
  TFakeDesktop Desktop;
  TUndoRedo Undo;
  TElementMessages Sink;
  std::unique_ptr<TScheme> Scheme = NewTestTextScheme();
  // Settings must outlive Sheet, which is constructed from a reference to it.
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  std::unique_ptr<TSheet> Sheet = std::make_unique<TSheet>(*Settings);
};

// ---------------------------------------------------------------------------------------------------------
// Keys and characters

TEST_F(Typing, TypedCharactersGoInAtTheCaretAndEnterSplitsTheParagraph) {
  Load(QStringLiteral("<Chars Value=\"ad\"/>"));
  // The caret goes from {0,0} to {0,1}, between 'a' and 'd', so "bc" goes in there and the caret
  // ends at {0,3}.
  Key(Qt::Key_Right);
  Type(QStringLiteral("bc"));
  EXPECT_EQ(Plain(), QStringLiteral("abcd"));
  EXPECT_EQ(Caret(), (TTextCoordinates{0, 3}));
  // A typed CR splits the paragraph after "abc", and the caret moves to the start of the new
  // paragraph, {1,0}.
  Type(QStringLiteral("\r"));
  EXPECT_EQ(Plain(), QStringLiteral("abc\r\nd"));
  EXPECT_EQ(Caret(), (TTextCoordinates{1, 0}));
  // Backspace at a paragraph start joins the paragraphs again.
  EXPECT_TRUE(Key(Qt::Key_Backspace));
  EXPECT_EQ(Plain(), QStringLiteral("abcd"));
  EXPECT_EQ(Caret(), (TTextCoordinates{0, 3}));
}

// The palette rebuilds on a change of the selection; typing with an empty selection changes none, so its
// hover and hint stay while a person types. Selecting does report.
TEST_F(Typing, TypingReportsNoSelectionChangeAndSelectingDoes) {
  Load(QStringLiteral("<Chars Value=\"ad\"/>"));
  // The client counts selection-change reports and collects repainted areas. A full repaint is
  // stood for by one huge rectangle, so it contains any area.
  struct TSeen : TSheetClient {
    int Changes = 0;
    QRegion Repainted;
    void SheetSelectionChanged() override { ++Changes; }
    void SheetRepaint(const QRect &area) override { Repainted += area; }
    void SheetRepaintAll() override { Repainted += QRect(0, 0, 100000, 100000); }
  } seen;
  int &changes = seen.Changes;
  Sheet->AddClient(seen);
  Key(Qt::Key_Right);
  // Taken before typing: the cell at offset 1 is where "bc" starts to go in.
  const QPoint typedFrom = PointAt({0, 1});
  Type(QStringLiteral("bc"));
  EXPECT_EQ(Plain(), QStringLiteral("abcd"));
  EXPECT_EQ(changes, 0);
  // The typed characters are repainted all the same.
  EXPECT_TRUE(seen.Repainted.contains(QRect(typedFrom, PointAt({0, 3})))) << seen.Repainted.boundingRect().x();
  // From {0,3}, Shift+Left selects "c", and that is the first selection change.
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(changes, 1);
  // Typing over the selection replaces it and collapses it, which is the second change.
  Type(QStringLiteral("C"));
  EXPECT_EQ(Plain(), QStringLiteral("abCd"));
  EXPECT_EQ(changes, 2);
  // Removed before `seen` leaves scope, so the sheet keeps no client that no longer exists.
  Sheet->RemoveClient(seen);
}

TEST_F(Typing, BackspaceAtTheStartAndDeleteAtTheEndAreNotConsumed) {
  Load(QStringLiteral("<Chars Value=\"ab\"/>"));
  // A key that changes and moves nothing is reported as not consumed, so the window can pass it
  // on; such keys record no undo step.
  EXPECT_FALSE(Key(Qt::Key_Backspace));
  EXPECT_FALSE(Key(Qt::Key_Home));  // nothing moves at the text start
  Key(Qt::Key_End);
  EXPECT_FALSE(Key(Qt::Key_Delete));
  EXPECT_EQ(Plain(), QStringLiteral("ab"));
  EXPECT_EQ(Undo.UndoCount(), 0);
  EXPECT_TRUE(Key(Qt::Key_Backspace));
  EXPECT_EQ(Plain(), QStringLiteral("a"));
}

TEST_F(Typing, UpOnTheFirstRowAndDownOnTheLastPassToTheSheet) {
  Load(QStringLiteral("<Chars Value=\"one\"/><Br/><Chars Value=\"two\"/>"));
  // KeyDown is called on the interactive object directly. Its Consumed flag is what lets the sheet
  // pass Up on row 0 and Down on the last row elsewhere.
  EXPECT_FALSE(Interactive().KeyDown(Qt::Key_Up, {}).Consumed);
  EXPECT_TRUE(Interactive().KeyDown(Qt::Key_Down, {}).Consumed);
  EXPECT_FALSE(Interactive().KeyDown(Qt::Key_Down, {}).Consumed);
  // Down from {0,0} kept the caret's x, column 0, on paragraph 1.
  EXPECT_EQ(Caret(), (TTextCoordinates{1, 0}));
}

TEST_F(Typing, CtrlMakesShortcutsButAltGrAndCtrlAltType) {
  struct TCase {
    Qt::KeyboardModifiers Modifiers;
    QString Char;
    bool Types;
  };
  // Each case types one character with the given modifiers. Types says whether the character must
  // end up in the text or be taken as a shortcut.
  const TCase cases[] = {
      {Qt::ControlModifier, QStringLiteral("a"), false},
      {Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("A"), false},
      {Qt::ControlModifier | Qt::AltModifier, QStringLiteral("@"), true},        // AltGr reported as Ctrl+Alt
      {Qt::GroupSwitchModifier, QString(QChar(0x20AC)), true},                   // AltGr+E: the euro sign
      {Qt::ControlModifier | Qt::GroupSwitchModifier, QStringLiteral("{"), true},
      {Qt::ShiftModifier, QStringLiteral("["), true},
      {Qt::ControlModifier, QStringLiteral("\r"), false},
      {Qt::ControlModifier, QStringLiteral("\t"), false},
  };
  for (const TCase &c : cases) {
    Load(QString());
    Type(c.Char, c.Modifiers);
    // The message prints the character and the modifier bits, so a failing case can be told apart.
    EXPECT_EQ(Plain(), c.Types ? c.Char : QString()) << c.Char.toStdString() << " " << int(c.Modifiers);
  }
}

TEST_F(Typing, ShiftArrowsSelectAnInlineElementAsOnePosition) {
  // The star takes exactly one position, offsets 1 to 2, between "a" and "b".
  Load(QStringLiteral("<Chars Value=\"a\"/><Star/><Chars Value=\"b\"/>"));
  auto *star = dynamic_cast<TElement_Star *>(Root().FirstChildElement());
  ASSERT_NE(star, nullptr);
  Key(Qt::Key_Right);
  EXPECT_TRUE(Key(Qt::Key_Right, Qt::ShiftModifier));
  // One Shift+Right from {0,1} covers just the star, which then reports itself selected.
  EXPECT_EQ(Selection(), Range(0, 1, 0, 2));
  EXPECT_TRUE(star->IsSelectedOwn());
  EXPECT_TRUE(Key(Qt::Key_Right, Qt::ShiftModifier));
  EXPECT_EQ(Selection(), Range(0, 1, 0, 3));
  EXPECT_TRUE(Key(Qt::Key_Left, Qt::ShiftModifier));
  EXPECT_TRUE(Key(Qt::Key_Left, Qt::ShiftModifier));
  // Two Shift+Lefts shrink the selection back to empty at {0,1}, and the star is no longer
  // selected.
  EXPECT_EQ(Selection(), Range(0, 1, 0, 1));
  EXPECT_FALSE(star->IsSelectedOwn());
  // Without Shift, Right steps over the star (it takes no focus).
  EXPECT_TRUE(Key(Qt::Key_Right));
  EXPECT_EQ(Caret(), (TTextCoordinates{0, 2}));
}

TEST_F(Typing, EndOnAWrappedRowKeepsTheCaretOnThatRow) {
  QString words;
  // Forty copies of "word " make 200 characters, enough to wrap within Width; the ASSERT below
  // guards that premise.
  for (int i = 0; i < 40; ++i)
    words += QStringLiteral("word ");
  Load(QStringLiteral("<Chars Value=\"%1\"/>").arg(words));
  const TParagraph &p = *Text().FirstParagraph();
  ASSERT_GT(p.Rows().size(), 1u);
  const TRow firstRow = p.Rows()[0];
  EXPECT_TRUE(Key(Qt::Key_End));
  // Row 0's end is the same text position as row 1's start, so only CaretRow and the caret's top
  // show which row the caret is on.
  EXPECT_EQ(Interactive().Caret(), firstRow.End());
  EXPECT_EQ(Interactive().CaretRow().Index, 0u);
  EXPECT_EQ(Interactive().CaretRect().top(), firstRow.Top());
  EXPECT_EQ(Sheet->CaretKind(), TCaretKind::Text);
  // Home from there goes to the start of the same row; End and Right go on to the second row.
  EXPECT_TRUE(Key(Qt::Key_Home));
  EXPECT_EQ(Interactive().Caret(), firstRow.Start());
  Key(Qt::Key_End);
  // After End on row 0, Right moves onto row 1 instead of past a character.
  EXPECT_TRUE(Key(Qt::Key_Right));
  EXPECT_EQ(Interactive().CaretRow().Index, 1u);
}

TEST_F(Typing, PageUpAndPageDownMoveTheCaretAViewsHeightAndExtendWithShift) {
  QString content;
  for (int i = 0; i < 40; ++i)
    content += QStringLiteral("%1<Chars Value=\"line %2\"/>").arg(i ? QStringLiteral("<Br/>") : QString()).arg(i);
  Load(content);
  // Gives the top of the row that starts the given paragraph. The difference between the first two
  // rows is one row's height.
  const auto rowTop = [&](int paragraph) {
    const TTextPosition start = *Text().CoordinatesToPosition({paragraph, 0});
    return Text().CaretRect(Text().RowOfPosition(start, TWrapSide::Later), start, 1).top();
  };
  const int rowHeight = rowTop(1) - rowTop(0);
  ASSERT_GT(rowHeight, 0);
  // A view ten rows high: a page is ten rows, at the caret's x.
  Sheet->SetLimits(Width, 10 * rowHeight);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_TRUE(Key(Qt::Key_PageDown));
  // Two Rights put the caret at column 2. A page of ten rows takes it from paragraph 0 to
  // paragraph 10 at the same x.
  EXPECT_EQ(Caret(), (TTextCoordinates{10, 2}));
  EXPECT_TRUE(Key(Qt::Key_PageDown, Qt::ShiftModifier));
  EXPECT_EQ(Selection(), Range(10, 2, 20, 2));
  EXPECT_TRUE(Key(Qt::Key_PageUp));
  // Page Up without Shift drops the selection and moves from the caret at {20,2} ten rows up to
  // {10,2}.
  EXPECT_EQ(Caret(), (TTextCoordinates{10, 2}));
  EXPECT_FALSE(Interactive().HasSelection());
  // From the first row Page Up goes to the text start, and there it is not used; Page Down from the last
  // row goes to the text end.
  Key(Qt::Key_PageUp);
  EXPECT_TRUE(Key(Qt::Key_PageUp));
  EXPECT_EQ(Caret(), (TTextCoordinates{0, 0}));
  EXPECT_FALSE(Key(Qt::Key_PageUp));
  // From {0,0} the pages go to paragraphs 10, 20 and 30, then stop at 39, the last row, still at
  // column 0.
  for (int i = 0; i < 4; ++i)
    Key(Qt::Key_PageDown);
  EXPECT_EQ(Caret(), (TTextCoordinates{39, 0}));
  EXPECT_TRUE(Key(Qt::Key_PageDown));
  EXPECT_EQ(Caret(), (TTextCoordinates{39, 7}));
  EXPECT_FALSE(Key(Qt::Key_PageDown));
}

TEST_F(Typing, UpAndDownStartFromTheCurrentXWithoutARememberedColumn) {
  Load(QStringLiteral("<Chars Value=\"abcdefgh\"/><Br/><Chars Value=\"ab\"/><Br/><Chars Value=\"abcdefgh\"/>"));
  // End puts the caret at column 8. Down to "ab" can only reach column 2, and the next Down starts
  // from that x, not from column 8.
  Key(Qt::Key_End);
  EXPECT_TRUE(Key(Qt::Key_Down));
  EXPECT_EQ(Caret(), (TTextCoordinates{1, 2}));
  EXPECT_TRUE(Key(Qt::Key_Down));
  EXPECT_EQ(Caret(), (TTextCoordinates{2, 2}));
  EXPECT_TRUE(Key(Qt::Key_Up, Qt::ShiftModifier));
  // The selection runs from the new caret at {1,2} to the anchor at {2,2}.
  EXPECT_EQ(Selection(), Range(1, 2, 2, 2));
}

// ---------------------------------------------------------------------------------------------------------
// Mouse

TEST_F(Typing, DoubleClickSelectsTheWordWithItsSpacesAndTripleClickTheParagraphWithItsBreak) {
  Load(QStringLiteral("<Chars Value=\"one  two\"/><Br/><Chars Value=\"three\"/>"));
  // "one  two" has two spaces. The double-clicked word takes its trailing spaces with it, offsets
  // 0 to 5.
  Click({0, 1}, 2);
  EXPECT_EQ(Selection(), Range(0, 0, 0, 5));
  EXPECT_EQ(Interactive().SelectedText(), QStringLiteral("one  "));
  EXPECT_EQ(Desktop.Clipboard.Selection, QStringLiteral("one  "));  // offered as the primary selection
  Click({0, 5}, 3);
  // The triple click selects from the paragraph start to the start of the next paragraph, so the
  // break is included.
  EXPECT_EQ(Selection(), Range(0, 0, 1, 0));
  Click({1, 2}, 1);
  EXPECT_EQ(Selection(), Range(1, 2, 1, 2));
  // The single click collapses the selection, and the release returns the interaction to Idle.
  EXPECT_EQ(Interactive().Mode(), TInteractiveMode::Idle);
  Click({0, 1}, 1, Qt::ShiftModifier);
  // Shift+click extends from the anchor at {1,2}. The range is ordered, start first, whichever way
  // it was made.
  EXPECT_EQ(Selection(), Range(0, 1, 1, 2));
}

TEST_F(Typing, ADragSelectsAndMiddleClickPastesThePrimarySelectionAsOneEdit) {
  Load(QStringLiteral("<Chars Value=\"abcdef\"/>"));
  // Press without release: the root is in Selecting mode and holds the sheet's pressed element
  // until MouseUp.
  Sheet->MousePress(PointAt({0, 1}), Qt::LeftButton, {}, 1);
  EXPECT_EQ(Interactive().Mode(), TInteractiveMode::Selecting);
  EXPECT_EQ(Sheet->Pressed(), &Root());
  Sheet->MouseMove(PointAt({0, 4}), {});
  Sheet->MouseUp(PointAt({0, 4}), Qt::LeftButton, {});
  EXPECT_EQ(Selection(), Range(0, 1, 0, 4));
  EXPECT_EQ(Sheet->Pressed(), nullptr);
  // Ending a drag offers the selected text, offsets 1 to 4, as the primary selection.
  EXPECT_EQ(Desktop.Clipboard.Selection, QStringLiteral("bcd"));
  Desktop.Clipboard.Selection = QStringLiteral("XY\nZ");
  // A middle press pastes the primary selection at the press point, here {0,5}. Its LF becomes a
  // paragraph break, and the whole paste is one undo step.
  Sheet->MousePress(PointAt({0, 5}), Qt::MiddleButton, {}, 1);
  EXPECT_EQ(Plain(), QStringLiteral("abcdeXY\r\nZf"));
  EXPECT_EQ(Undo.UndoCount(), 1);
  Undo.Undo();
  EXPECT_EQ(Plain(), QStringLiteral("abcdef"));
}

TEST_F(Typing, CtrlEnterAndADoubleClickOnALinkOpenItWhilePlainEnterSplits) {
  Load(QStringLiteral("<Chars Value=\"go http://example.org/x now\"/>"));
  // Six Rights put the caret at offset 6, within the link that starts at offset 3.
  for (int i = 0; i < 6; ++i)
    Key(Qt::Key_Right);
  EXPECT_TRUE(Key(Qt::Key_Return, Qt::ControlModifier));
  ASSERT_EQ(Desktop.Shell.Calls.size(), 1);
  // Opening a link is seen as one shell call naming the link's address.
  EXPECT_EQ(Desktop.Shell.Calls[0], QStringLiteral("address http://example.org/x"));
  // Right after the link's last character counts as on the link.
  Key(Qt::Key_End);
  // From the text end, 27, four Lefts reach 23, the offset just after the link's last character.
  for (int i = 0; i < 4; ++i)
    Key(Qt::Key_Left);
  EXPECT_TRUE(Key(Qt::Key_Return, Qt::ControlModifier));
  EXPECT_EQ(Desktop.Shell.Calls.size(), 2);
  // Offset 24 is past the space behind the link, so Ctrl+Return finds no link there, is not
  // consumed and opens nothing.
  Key(Qt::Key_Right);  // after the space behind the link
  EXPECT_FALSE(Key(Qt::Key_Return, Qt::ControlModifier));
  // Double-clicking on the link opens it; the text stays as it was.
  Click({0, 8}, 2);
  EXPECT_EQ(Desktop.Shell.Calls.size(), 3);
  EXPECT_EQ(Plain(), QStringLiteral("go http://example.org/x now"));
  // A plain Enter is a typed CR: it splits the paragraph.
  Key(Qt::Key_Home);
  Type(QStringLiteral("\r"));
  EXPECT_EQ(Plain(), QStringLiteral("\r\ngo http://example.org/x now"));
}

TEST_F(Typing, InputMethodTextIsTypedTextAndThePreeditStaysOutOfTheDocument) {
  Load(QStringLiteral("<Chars Value=\"ab\"/>"));
  Key(Qt::Key_Right);
  const QRect caret = Sheet->CaretRect();
  // A pre-edit with no commit is shown by the root but kept out of the text.
  Sheet->InputMethod(QString(), QStringLiteral("ni"));
  EXPECT_EQ(Root().PreeditText(), QStringLiteral("ni"));
  EXPECT_EQ(Plain(), QStringLiteral("ab"));
  // The caret rectangle the input method reads is moved past the pre-edit.
  EXPECT_GT(Sheet->CaretRect().left(), caret.left());  // the caret the input method sees follows the pre-edit
  // Each commit is inserted at the caret like typed text and clears the pre-edit. Two commits 300
  // ms apart merge into one step.
  Sheet->InputMethod(QString::fromUtf8("\xE4\xBD\xA0"), QString());
  Desktop.Clock.Advance(300);
  Sheet->InputMethod(QString::fromUtf8("\xE5\xA5\xBD"), QString());
  EXPECT_EQ(Plain(), QString::fromUtf8("a\xE4\xBD\xA0\xE5\xA5\xBD" "b"));
  EXPECT_TRUE(Root().PreeditText().isEmpty());
  EXPECT_EQ(Undo.UndoCount(), 1);  // merged like typing
  EXPECT_EQ(Caret(), (TTextCoordinates{0, 3}));
}

// ---------------------------------------------------------------------------------------------------------
// Undo steps

TEST_F(Typing, KeystrokesWithin800MillisecondsAreOneUndoStep) {
  Load(QString());
  // Gaps of 200 ms keep "a", "b" and "c" in one undo step.
  Type(QStringLiteral("a"));
  Desktop.Clock.Advance(200);
  Type(QStringLiteral("b"));
  Desktop.Clock.Advance(200);
  Type(QStringLiteral("c"));
  EXPECT_EQ(Undo.UndoCount(), 1);
  // A gap of exactly 800 ms is already too long, so "d" starts a second step.
  Desktop.Clock.Advance(800);
  Type(QStringLiteral("d"));
  EXPECT_EQ(Undo.UndoCount(), 2);
  Undo.Undo();
  EXPECT_EQ(Plain(), QStringLiteral("abc"));
  // Undo and redo both leave the caret at the end of the restored text, {0,3}.
  EXPECT_EQ(Caret(), (TTextCoordinates{0, 3}));
  Undo.Undo();
  EXPECT_EQ(Plain(), QString());
  Undo.Redo();
  EXPECT_EQ(Plain(), QStringLiteral("abc"));
  EXPECT_EQ(Caret(), (TTextCoordinates{0, 3}));
}

TEST_F(Typing, ThreeBackspacesUndoAsOneStepInTheirOrderAndThreeDeletesAsThree) {
  Load(QStringLiteral("<Chars Value=\"abcdefgh\"/>"));
  Key(Qt::Key_End);
  // Backspaces at the caret merge into one step that restores "fgh" in order.
  for (int i = 0; i < 3; ++i)
    Key(Qt::Key_Backspace);
  EXPECT_EQ(Plain(), QStringLiteral("abcde"));
  EXPECT_EQ(Undo.UndoCount(), 1);
  Undo.Undo();
  EXPECT_EQ(Plain(), QStringLiteral("abcdefgh"));
  // Undo selects the restored characters, offsets 5 to 8.
  EXPECT_EQ(Selection(), Range(0, 5, 0, 8));  // the restored text is selected
  Key(Qt::Key_Home);
  // Forward deletes are not merged: each one is its own step, so one undo brings back only "c".
  for (int i = 0; i < 3; ++i)
    Key(Qt::Key_Delete);
  EXPECT_EQ(Plain(), QStringLiteral("defgh"));
  EXPECT_EQ(Undo.UndoCount(), 3);
  Undo.Undo();
  EXPECT_EQ(Plain(), QStringLiteral("cdefgh"));
}

TEST_F(Typing, TypingOverASelectionIsAStepOfItsOwn) {
  Load(QStringLiteral("<Chars Value=\"hello\"/>"));
  // Ctrl+Shift+End selects all of "hello".
  Key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
  Type(QStringLiteral("xyz"));
  EXPECT_EQ(Plain(), QStringLiteral("xyz"));
  // The first character, which replaces the selection, is one step. The "yz" that follows is a
  // second.
  EXPECT_EQ(Undo.UndoCount(), 2);
  Undo.Undo();
  EXPECT_EQ(Plain(), QStringLiteral("x"));
  Undo.Undo();
  EXPECT_EQ(Plain(), QStringLiteral("hello"));
  // Undoing the replacement selects the text it brought back.
  EXPECT_EQ(Selection(), Range(0, 0, 0, 5));
}

TEST_F(Typing, TypingInsideALinkStartsANewStep) {
  Load(QStringLiteral("<Chars Value=\"see http://example.org now\"/>"));
  Key(Qt::Key_End);
  Type(QStringLiteral("!"));
  // After "!" the caret is at 27. Five Lefts reach 22, the offset right after the link's last
  // character, which counts as on the link.
  for (int i = 0; i < 5; ++i)
    Key(Qt::Key_Left);
  Type(QStringLiteral("x"));  // inside the link, typed within 800 ms
  // Typing there starts a new step even within the merge window.
  EXPECT_EQ(Undo.UndoCount(), 2);
}

// ---------------------------------------------------------------------------------------------------------
// Clipboard

TEST_F(Typing, CopyingTextGivesPlainTextWithLineFeedsAndCopyingAStarTheRichForm) {
  Load(QStringLiteral("<Chars Value=\"ab\"/><Br/><Chars Value=\"cd\"/><Star/>"));
  Key(Qt::Key_Right);
  // From {0,1}, Shift+Down selects to {1,1}, "b", the break and "c".
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Root().Copy();
  // Paragraph breaks go to the clipboard as a single LF, and text alone offers no rich form.
  EXPECT_EQ(Desktop.Clipboard.PlainText, QStringLiteral("b\nc"));
  EXPECT_TRUE(Desktop.Clipboard.Rich.isEmpty());
  // Extending to the text end takes in the star. The rich form then carries it, while the plain
  // text gains only "d".
  Key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
  Root().Copy();
  EXPECT_TRUE(Desktop.Clipboard.Rich.startsWith(QStringLiteral("<LoomContent FormatVersion=\"1.1\">")))
      << Desktop.Clipboard.Rich.toStdString();
  EXPECT_TRUE(Desktop.Clipboard.Rich.contains(QStringLiteral("<Star")));
  EXPECT_EQ(Desktop.Clipboard.PlainText, QStringLiteral("b\ncd"));
  // CopyText puts the same plain text; the test only checks the plain text it leaves.
  Root().CopyText();
  EXPECT_EQ(Desktop.Clipboard.PlainText, QStringLiteral("b\ncd"));
}

TEST_F(Typing, PastingTheRichFormRecreatesTheStarAndRedoKeepsItsIdentity) {
  Load(QStringLiteral("<Chars Value=\"x\"/><Star/>"));
  // Selects "x" and the star, then copies both.
  Key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
  Root().Copy();
  Key(Qt::Key_End, Qt::ControlModifier);
  ASSERT_TRUE(Root().Paste());
  EXPECT_EQ(Plain(), QStringLiteral("xx"));
  // Alive counts live star elements: the original and the pasted one.
  ASSERT_EQ(TElement_Star::Alive, 2);
  const std::int32_t pastedId = Root().LastChildElement()->ID();
  // x, star, x, star are four positions, so the caret lands at offset 4 after the paste.
  EXPECT_EQ(Selection(), Range(0, 4, 0, 4));
  // Undo destroys the pasted star. Redo brings it back with the same ID, and the scheme can find
  // it by that ID.
  Undo.Undo();
  EXPECT_EQ(TElement_Star::Alive, 1);
  Undo.Redo();
  ASSERT_EQ(TElement_Star::Alive, 2);
  EXPECT_EQ(Root().LastChildElement()->ID(), pastedId);
  EXPECT_NE(Scheme->FindElement(pastedId), nullptr);
}

TEST_F(Typing, PastedTextMayEndItsLinesInAnyWayAndUndoSelectsWhatItReplaced) {
  Load(QStringLiteral("<Chars Value=\"[old]\"/>"));
  Key(Qt::Key_Right);
  // The caret starts at 1, and three Shift+Rights select "old", offsets 1 to 4.
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  // LF, CRLF and lone CR each become one paragraph break.
  Desktop.Clipboard.SetText(QStringLiteral("a\nb\r\nc\rd"));
  ASSERT_TRUE(Root().Paste());
  EXPECT_EQ(Plain(), QStringLiteral("[a\r\nb\r\nc\r\nd]"));
  EXPECT_EQ(Undo.UndoCount(), 1);
  Undo.Undo();
  EXPECT_EQ(Plain(), QStringLiteral("[old]"));
  EXPECT_EQ(Selection(), Range(0, 1, 0, 4));
  // XML that is no rich content is pasted as the text it is; a picture alone pastes nothing yet.
  Desktop.Clipboard.SetText(QStringLiteral("<b>bold</b>"));
  ASSERT_TRUE(Root().Paste());
  EXPECT_EQ(Plain(), QStringLiteral("[<b>bold</b>]"));
  Desktop.Clipboard.SetText(QString());
  // An image alone leaves nothing to paste, so Paste answers false.
  Desktop.Clipboard.Image = QByteArray("\x89PNG", 4);
  EXPECT_FALSE(Root().Paste());
}

TEST_F(Typing, WithoutPlainTextTheTextOfHtmlOrTheFilePathsArePasted) {
  struct Case {
    QString html;
    QStringList files;
    bool pasted;
    QString text;
  } cases[] = {
      {"<p>one &amp; two</p><script>alert(1)</script><img src=\"http://example.org/x.png\"><p>three</p>", {}, true,
       "one & two\r\nthree"},
      {{}, {"/tmp/a b.txt", "/home/u/c"}, true, "/tmp/a b.txt\r\n/home/u/c"},
      {"<p>html wins</p>", {"/tmp/f"}, true, "html wins"},
      {"<script>only()</script>", {}, false, ""},
      {{}, {}, false, ""},
  };
  for (const Case &c : cases) {
    // Each case reloads "[]" with the caret between the brackets and clears the clipboard, so
    // nothing from the previous case remains.
    Load(QStringLiteral("<Chars Value=\"[]\"/>"));
    Key(Qt::Key_Right);
    Desktop.Clipboard.Clear();
    Desktop.Clipboard.HtmlText = c.html;
    Desktop.Clipboard.Files = c.files;
    // The first case keeps the paragraph text with its entity decoded, drops the script and image,
    // and joins paragraphs with a break. Paths are joined the same way. HTML wins over paths, and
    // a clipboard with no text to offer pastes nothing.
    EXPECT_EQ(Root().Paste(), c.pasted) << c.html.toStdString();
    EXPECT_EQ(Plain(), "[" + c.text + "]") << c.html.toStdString();
  }
  // Plain text beside the HTML is what is pasted.
  Load(QStringLiteral("<Chars Value=\"[]\"/>"));
  Key(Qt::Key_Right);
  // When plain text is present, it is used instead of the HTML.
  Desktop.Clipboard.SetText(QStringLiteral("plain"));
  Desktop.Clipboard.HtmlText = QStringLiteral("<b>rich</b>");
  ASSERT_TRUE(Root().Paste());
  EXPECT_EQ(Plain(), QStringLiteral("[plain]"));
}

TEST_F(Typing, AVeryLargePasteIsOneStepAndItsUndoRestoresTheSelection) {
  Load(QStringLiteral("<Chars Value=\"keep[this]keep\"/>"));
  // The caret goes to offset 5, and four Shift+Rights select "this", offsets 5 to 9.
  for (int i = 0; i < 5; ++i)
    Key(Qt::Key_Right);
  for (int i = 0; i < 4; ++i)
    Key(Qt::Key_Right, Qt::ShiftModifier);
  QString big;
  const QString line = QStringLiteral("0123456789 abcdefghij klmnopqrst uvwxyz ABCDEFGHIJ KLMNOPQRST UVWXYZ\n");
  // Whole lines are added until the text reaches 10 MiB of characters, so its size is an exact
  // multiple of the line length.
  while (big.size() < 10 * 1024 * 1024)
    big += line;
  Desktop.Clipboard.SetText(big);
  ASSERT_TRUE(Root().Paste());
  EXPECT_EQ(Undo.UndoCount(), 1);
  // Every line ends in LF. That gives one paragraph per line plus the last one, which holds what
  // followed the selection.
  EXPECT_EQ(Text().ParagraphCount(), int(big.size() / line.size()) + 1);
  Undo.Undo();
  EXPECT_EQ(Plain(), QStringLiteral("keep[this]keep"));
  EXPECT_EQ(Selection(), Range(0, 5, 0, 9));
}

TEST_F(Typing, AFailingEditChangesNothingAndRecordsNothing) {
  Load(QStringLiteral("<Chars Value=\"abc\"/>"));
  // Selects "a", offsets 0 to 1, so a paste would replace it.
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Desktop.Clipboard.SetRichContent(QStringLiteral("<LoomContent FormatVersion=\"1.1\"><Chars Value=\"x\"/><Star/>"
                                                  "<Chars Value=\"y\"/></LoomContent>"),
                                   QStringLiteral("xy"));
  // Makes a star's load throw EException in the middle of the paste. The flag is reset before the
  // checks, so it cannot affect what follows.
  TElement_Star::FailLoad = true;
  EXPECT_THROW(Root().Paste(), EException);
  TElement_Star::FailLoad = false;
  EXPECT_EQ(Plain(), QStringLiteral("abc"));
  // The star created before the failure is gone, and neither the text nor the undo history
  // changed.
  EXPECT_EQ(TElement_Star::Alive, 0);
  EXPECT_EQ(Undo.UndoCount(), 0);
  // The saved file matches the loaded one character for character.
  EXPECT_EQ(Saved(), QStringLiteral("<Quillnote FormatVersion=\"1.1\">\r\n\t<Chars Value=\"abc\"/>\r\n</Quillnote>\r\n"));
}

// ---------------------------------------------------------------------------------------------------------
// Inserting elements

TEST_F(Typing, InsertingAnElementOnAParagraphOfItsOwnSplitsTheParagraphAndLeavesTheCaretAfterIt) {
  // The option is set before Load so that it applies to the loaded text.
  Root().SetTextorOptions(Root().TextorOptions() | TTextorOption::OwnParagraph);
  Load(QStringLiteral("<Chars Value=\"abcd\"/>"));
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  // A palette item for the star class with weight 10. With TPaletteCheck::Off, ExecutePaletteItem
  // performs the insertion.
  TElementPaletteItem item({.Weight = 10}, TElement_Star::Class());
  EXPECT_TRUE(Root().ExecutePaletteItem(Root(), item, TPaletteCheck::Off));
  // The star adds nothing to the plain text, so its own paragraph shows as empty between the two
  // breaks.
  EXPECT_EQ(Plain(), QStringLiteral("ab\r\n\r\ncd"));
  ASSERT_EQ(Text().ParagraphCount(), 3);
  EXPECT_EQ(Text().ParagraphAt(1)->FirstPortion()->Kind(), TPortionKind::Element);
  // The caret ends after the star, at offset 1 of the middle paragraph.
  EXPECT_EQ(Caret(), (TTextCoordinates{1, 1}));
  EXPECT_EQ(Undo.UndoCount(), 1);
  Undo.Undo();
  // One undo removes both breaks and the star, and redo recreates all three paragraphs.
  EXPECT_EQ(Plain(), QStringLiteral("abcd"));
  EXPECT_EQ(TElement_Star::Alive, 0);
  Undo.Redo();
  EXPECT_EQ(TElement_Star::Alive, 1);
  EXPECT_EQ(Text().ParagraphCount(), 3);
}

TEST_F(Typing, InsertingAnElementWithoutTheOptionStaysInTheParagraph) {
  Load(QStringLiteral("<Chars Value=\"abcd\"/>"));
  Key(Qt::Key_Right);
  TElementPaletteItem item({.Weight = 10}, TElement_Star::Class());
  EXPECT_TRUE(Root().ExecutePaletteItem(Root(), item, TPaletteCheck::Off));
  EXPECT_EQ(Text().ParagraphCount(), 1);
  // Inserted at {0,1}, the star takes one position, and the caret moves past it to {0,2}.
  EXPECT_EQ(Caret(), (TTextCoordinates{0, 2}));
}

// ---------------------------------------------------------------------------------------------------------
// Random edits

TEST_F(Typing, RandomEditsUndoAndRedoByteForByte) {
  Load(QStringLiteral("<Chars Value=\"The first line\"/><Br/><Chars Value=\"a \"/><Star/><Chars Value=\" b\"/><Br/>"
                      "<Chars Value=\"last\"/>"));
  // The fixed seed makes every run do the same edits.
  const QString original = Saved();
  QRandomGenerator random(20261213);
  // The saved text after each recorded step, in order: undo must lead back through them.
  std::vector<QString> states{original};
  // The undo count must either grow by one, meaning a new step, or stay the same, meaning merged
  // or nothing recorded. Any other count fails. FAIL() returns only from the lambda.
  const auto record = [&] {
    const int count = Undo.UndoCount();
    const QString now = Saved();
    if (count == int(states.size()))
      states.push_back(now);
    else if (count == int(states.size()) - 1)
      states.back() = now;  // merged into the last step
    else
      FAIL() << "undo count " << count << " after " << states.size() - 1 << " steps";
  };
  for (int step = 0; step < 400; ++step) {
    // 100 ms stays inside the merge window and 1000 ms is outside it, so both merging and new
    // steps occur.
    Desktop.Clock.Advance(random.bounded(2) ? 100 : 1000);
    // There are nine kinds of action. The default branch is reached only for 8.
    switch (random.bounded(9)) {
    case 0:
      // Each keystroke on its own: the first one over a selection is a step of its own.
      for (QChar c : QStringLiteral("xy z")) {
        Type(QString(c));
        record();
      }
      // Each keystroke was already recorded, so the record after the switch is skipped.
      continue;
    case 1:
      Type(QStringLiteral("\r"));
      break;
    case 2:
      Key(Qt::Key_Backspace);
      break;
    case 3:
      Key(Qt::Key_Delete);
      break;
    case 4: {
      static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End};
      Key(keys[random.bounded(6)], random.bounded(2) ? Qt::ShiftModifier : Qt::NoModifier);
      break;
    }
    case 5:
      // Copies what Ctrl+Shift+Right selects, moves Left and pastes the copy at the caret.
      Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
      Root().Copy();
      Key(Qt::Key_Left);
      Root().Paste();
      break;
    case 6:
      // Mixed line ends on the clipboard exercise the paste's conversion to breaks.
      Desktop.Clipboard.SetText(QStringLiteral("p\r\nq\nr"));
      Root().Paste();
      break;
    case 7:
      // An undo must reach the state before the last step byte for byte, and its redo must restore
      // the latest state. The state list therefore stays valid for later steps.
      if (Undo.CanUndo()) {
        const int count = Undo.UndoCount();
        Undo.Undo();
        ASSERT_EQ(Saved(), states[size_t(count - 1)]) << "undo at step " << step;
        Undo.Redo();
        ASSERT_EQ(Saved(), states[size_t(count)]) << "redo at step " << step;
      }
      // Undo followed by redo changes nothing, so there is nothing to record.
      continue;
    default:
      Click({0, 0}, 1);
      break;
    }
    record();
  }
  // All the way back, then forward again.
  while (Undo.CanUndo()) {
    Undo.Undo();
    ASSERT_EQ(Saved(), states[size_t(Undo.UndoCount())]);
  }
  EXPECT_EQ(Saved(), original);
  while (Undo.CanRedo()) {
    Undo.Redo();
    ASSERT_EQ(Saved(), states[size_t(Undo.UndoCount())]);
  }
}

}  // namespace
