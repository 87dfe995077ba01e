#include "diSheetInput.h"

#include "cuUndoRedo.h"
#include "diCustomElements.h"
#include "diSheet.h"
#include "diTableInteractive.h"
#include "diTextorElement.h"
#include "diSheetSettings.h"
#include "testFakes.h"
#include "testKinds.h"

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------------------------------------
// The click series

struct TPress {
  Qt::MouseButton Button;
  QPoint At;
  qint64 Time;
  TClickFlags Expected;
  int Count;
};

void PlaySeries(const std::vector<TPress> &presses) {
  TClickSeries series;
  const TInteractionStyle style{.DoubleClickMs = 500, .DragDistance = 4};
  for (size_t i = 0; i < presses.size(); ++i) {
    const TPress &p = presses[i];
    EXPECT_EQ(series.Press(p.Button, p.At, p.Time, style), p.Expected) << "press " << i;
    EXPECT_EQ(series.Count(), p.Count) << "press " << i;
  }
}

constexpr auto L = Qt::LeftButton, R = Qt::RightButton;
const TClickFlags None, Dbl(TClickFlag::Double), Tri(TClickFlag::Triple), Quad(TClickFlag::Quadruple);

TEST(ClickSeries, QuickPressesCountTwoThreeFourAndTheFifthCarriesNoFlag) {
  PlaySeries({{L, {10, 10}, 1000, None, 0},
              {L, {10, 10}, 1100, Dbl, 2},
              {L, {11, 9}, 1200, Tri, 3},
              {L, {10, 10}, 1300, Quad, 4},
              {L, {10, 10}, 1400, None, 5},
              {L, {10, 10}, 1500, None, 6}});
}

TEST(ClickSeries, TimeDistanceAndOtherButtonsEndTheSeries) {
  // The double-click time is a bound that is not reached: 499 ms continues, 500 ms starts anew.
  PlaySeries({{L, {0, 0}, 0, None, 0}, {L, {0, 0}, 499, Dbl, 2}, {L, {0, 0}, 999, None, 0}});
  // Four pixels away still counts; five in x or in y does not.
  PlaySeries({{L, {0, 0}, 0, None, 0}, {L, {4, -4}, 10, Dbl, 2}, {L, {9, -4}, 20, None, 0}});
  PlaySeries({{L, {0, 0}, 0, None, 0}, {L, {0, 5}, 10, None, 0}});
  // A right press between two left presses restarts the series: the next left press is a first one.
  PlaySeries({{L, {0, 0}, 0, None, 0}, {R, {0, 0}, 10, None, 0}, {L, {0, 0}, 20, None, 0}, {L, {0, 0}, 30, Dbl, 2}});
}

// ---------------------------------------------------------------------------------------------------------
// The shortcut table and the beep keys

TEST(ShortcutTable, KeysAndModifiersGiveTheirCommands) {
  using C = TEditCommand;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, none = Qt::NoModifier;
  struct TCase {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    std::optional<TEditCommand> Command;
  } cases[] = {
      {Qt::Key_Insert, shift, C::Paste},       {Qt::Key_Insert, ctrl, C::Copy},
      {Qt::Key_Insert, ctrl | shift, C::Paste}, {Qt::Key_Insert, none, std::nullopt},
      {Qt::Key_Delete, shift, C::Cut},         {Qt::Key_Delete, none, C::Delete},
      {Qt::Key_C, ctrl, C::Copy},              {Qt::Key_C, none, std::nullopt},
      {Qt::Key_A, ctrl, C::SelectAll},         {Qt::Key_V, ctrl, C::Paste},
      {Qt::Key_X, ctrl, C::Cut},               {Qt::Key_Y, ctrl, C::Redo},
      {Qt::Key_Z, ctrl, C::Undo},              {Qt::Key_Z, ctrl | shift, C::Redo},
      {Qt::Key_Z, shift, std::nullopt},        {Qt::Key_B, ctrl, std::nullopt},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(ShortcutCommand(c.Key, c.Modifiers), c.Command) << c.Key << " " << int(c.Modifiers);
  for (int key : {Qt::Key_Backspace, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home,
                  Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Delete})
    EXPECT_TRUE(BeepsWhenUnused(key)) << key;
  // Enter's character always goes on to the text (it splits the paragraph); the character route beeps.
  for (int key : {Qt::Key_A, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_F3, Qt::Key_Insert, Qt::Key_Return})
    EXPECT_FALSE(BeepsWhenUnused(key)) << key;
}

// The keys a menu shows beside a command are keys the table really gives it, so the menus cannot promise
// a shortcut that does something else. Copy as Text has a shortcut of its own outside the table.
TEST(SheetInput, MenusShowTheKeysOfTheShortcutTable) {
  for (TEditCommand command : {TEditCommand::Undo, TEditCommand::Redo, TEditCommand::Cut, TEditCommand::Copy,
                               TEditCommand::Paste, TEditCommand::Delete, TEditCommand::SelectAll}) {
    const QList<QKeySequence> keys = CommandShortcuts(command);
    ASSERT_FALSE(keys.isEmpty()) << int(command);
    for (const QKeySequence &sequence : keys) {
      const QKeyCombination key = sequence[0];
      EXPECT_EQ(ShortcutCommand(key.key(), key.keyboardModifiers()), command) << sequence.toString().toStdString();
    }
  }
  EXPECT_EQ(CommandShortcuts(TEditCommand::CopyText), QList{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
}

TEST(CommandCaption, TheOperationNameFollowsTheBaseUnlessItIsEmpty) {
  EXPECT_EQ(CommandCaption(QStringLiteral("Undo"), QStringLiteral("Typing")), QStringLiteral("Undo: Typing"));
  EXPECT_EQ(CommandCaption(QStringLiteral("Redo"), QString()), QStringLiteral("Redo"));
  // An accelerator marked in parentheses stays at the end.
  EXPECT_EQ(CommandCaption(QStringLiteral("元に戻す(&U)"), QStringLiteral("入力")), QStringLiteral("元に戻す: 入力(&U)"));
  EXPECT_EQ(CommandCaption(QStringLiteral("(&R) x"), QStringLiteral("y")), QStringLiteral("(&R) x: y"));
}

// ---------------------------------------------------------------------------------------------------------
// Scrolling

TEST(ScrollArithmetic, TheCaretKeepsThirtyPixelsLeftAndRightButNoneAboveOrBelow) {
  const QSize client(200, 100);
  const QRect caret(0, 0, 1, 16);
  struct TCase {
    QPoint From;
    QRect Caret;
    TCaretMargin Margin;
    QPoint To;
  } cases[] = {
      // Right of the view: the caret's right edge plus 30 ends the view.
      {{0, 0}, caret.translated(300, 0), TCaretMargin::Sides, {300 + 1 + 30 - 200, 0}},
      {{0, 0}, caret.translated(300, 0), TCaretMargin::None, {300 + 1 - 200, 0}},
      // Left of the view: 30 pixels stay left of it.
      {{250, 0}, caret.translated(100, 0), TCaretMargin::Sides, {70, 0}},
      // Inside the view with room to spare: nothing moves.
      {{0, 0}, caret.translated(100, 40), TCaretMargin::Sides, {0, 0}},
      // Below: its bottom ends the view, no margin; above: its top starts it.
      {{0, 0}, caret.translated(50, 300), TCaretMargin::Sides, {0, 316 - 100}},
      {{0, 200}, caret.translated(50, 120), TCaretMargin::Sides, {0, 120}},
      // Taller than the view: its top wins.
      {{0, 0}, QRect(50, 300, 1, 150), TCaretMargin::None, {0, 300}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(ScrollCaretIntoView(c.From, client, c.Caret, c.Margin), c.To) << c.Caret.x() << "," << c.Caret.y();
}

TEST(ScrollArithmetic, APageStepMovesTheViewWithTheCaretWhenItWasInView) {
  const QSize client(200, 100);
  const QRect before(10, 50, 1, 16), after(10, 150, 1, 16);
  // In view at y 50 - 0: the view follows by 100, so the caret stays 50 pixels below its top.
  EXPECT_EQ(ScrollWithCaret({0, 0}, {0, 66}, client, before, after), QPoint(0, 100));
  EXPECT_EQ(ScrollWithCaret({0, 100}, {0, 0}, client, after, before), QPoint(0, 0));
  // Out of view before, or no caret: the position that showed it stays.
  EXPECT_EQ(ScrollWithCaret({0, 300}, {0, 66}, client, before, after), QPoint(0, 66));
  EXPECT_EQ(ScrollWithCaret({0, 0}, {0, 66}, client, QRect(), after), QPoint(0, 66));
}

TEST(ScrollArithmetic, PositionsStayBetweenZeroAndExtentMinusClient) {
  EXPECT_EQ(ClampScroll({50, 900}, {1000, 1000}, {200, 200}), QPoint(50, 800));
  EXPECT_EQ(ClampScroll({-5, 10}, {100, 100}, {200, 200}), QPoint(0, 0));
  EXPECT_EQ(ScrollRectIntoView({0, 0}, {100, 100}, QRect(150, 20, 30, 30)), QPoint(80, 0));
  EXPECT_EQ(ScrollRectIntoView({0, 500}, {100, 100}, QRect(10, 20, 300, 300)), QPoint(10, 20));
}

// ---------------------------------------------------------------------------------------------------------
// The keyboard route and the commands on a sheet

class SheetInputTest : public ::testing::Test {
protected:
  SheetInputTest() {
    Scheme.SetUndoRedo(&UndoRedo);
    Doc()->SetVisualParent(Sheet->RootElement());
    Panel = AddTestPanel(&Scheme, Doc(), 0, 0, 50, 20);
    Panel->SetVisualOptions(TVisualOption::Focusable);
    Input.SetSheet(&Scheme, Sheet.get());
  }
  ~SheetInputTest() override { Doc()->SetVisualParent(nullptr); }
  TElement_TestPanel *Doc() { return static_cast<TElement_TestPanel *>(Scheme.Root()); }

  // An operation that changes nothing; `flags` says whether it counts as a change of the document.
  class TMark : public TOperation {
  public:
    TMark(TOperationFlags flags, QString caption) : FFlags(flags), FCaption(std::move(caption)) {}
    TOperationFlags GetFlags() const override { return FFlags; }
    QString GetCaption() const override { return FCaption; }

  protected:
    void DoStep() override {}
    void UndoStep() override {}

  private:
    TOperationFlags FFlags;
    QString FCaption;
  };

  TFakeDesktop Desktop;
  TUndoRedo UndoRedo;
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TScheme Scheme{&TElement_TestPanel::Class(), QStringLiteral("Quillnote")};
  std::unique_ptr<TSheet> Sheet = std::make_unique<TSheet>(*Settings);
  TElement_TestPanel *Panel = nullptr;
  TSheetInput Input;
};

TEST_F(SheetInputTest, ListenersComeFirstAndAgainAfterTheSheetAndUnusedNavigationKeysBeep) {
  QStringList heard;
  Input.Listeners.KeyDown = [&](int &key, Qt::KeyboardModifiers) {
    heard.append(QString::number(key));
    if (key == Qt::Key_F2)
      key = 0;
  };
  Sheet->SetFocus(Panel);
  // Consumed by the first listener call: the element never sees it.
  EXPECT_TRUE(Input.KeyDown(Qt::Key_F2, Qt::NoModifier));
  EXPECT_EQ(heard, QStringList{QString::number(Qt::Key_F2)});
  EXPECT_TRUE(Panel->Input.isEmpty());
  // The element, then the listener a second time.
  heard.clear();
  EXPECT_FALSE(Input.KeyDown(Qt::Key_F7, Qt::NoModifier));
  EXPECT_EQ(heard, QStringList({QString::number(Qt::Key_F7), QString::number(Qt::Key_F7)}));
  EXPECT_EQ(Panel->Input, QStringList{QStringLiteral("down %1").arg(Qt::Key_F7)});
  EXPECT_EQ(Desktop.Ui.Beeps, 0);
  // An unused Home beeps once; Enter is the test element's own key and does not.
  EXPECT_TRUE(Input.KeyDown(Qt::Key_Home, Qt::NoModifier));
  EXPECT_EQ(Desktop.Ui.Beeps, 1);
  EXPECT_TRUE(Input.KeyDown(Qt::Key_Return, Qt::NoModifier));
  EXPECT_EQ(Desktop.Ui.Beeps, 1);
  // A printable character the element takes is not beeped at; without a focused element it is.
  Input.KeyPress(u'x');
  EXPECT_EQ(Desktop.Ui.Beeps, 2);  // the test element records but does not consume characters
  Sheet->SetFocus(nullptr);
  Input.KeyPress(u'\x01');  // control characters are used up by the sheet
  EXPECT_EQ(Desktop.Ui.Beeps, 2);
}

TEST_F(SheetInputTest, AnAltCharacterGoesToTheListenerAloneAndIsNeverTyped) {
  QString heard;
  Input.Listeners.KeyPress = [&](char16_t &ch) {
    heard += QChar(ch);
    if (ch == u'p')
      ch = 0;
  };
  Sheet->SetFocus(Panel);
  EXPECT_TRUE(Input.SystemCharacter(u'p'));
  EXPECT_FALSE(Input.SystemCharacter(u'q'));
  EXPECT_EQ(heard, QStringLiteral("pq"));
  EXPECT_TRUE(Panel->Input.isEmpty());  // the element saw neither
  EXPECT_EQ(Desktop.Ui.Beeps, 0);
  EXPECT_TRUE(TSheetInput::IsSystemKey(Qt::AltModifier));
  EXPECT_TRUE(TSheetInput::IsSystemKey(Qt::AltModifier | Qt::ShiftModifier));
  EXPECT_FALSE(TSheetInput::IsSystemKey(Qt::AltModifier | Qt::ControlModifier));
  EXPECT_FALSE(TSheetInput::IsSystemKey(Qt::AltModifier | Qt::GroupSwitchModifier));
  EXPECT_FALSE(TSheetInput::IsSystemKey(Qt::ShiftModifier));
}

TEST_F(SheetInputTest, UndoAndRedoShortcutsRunTheEngineWithTheirCaptions) {
  EXPECT_FALSE(Input.CommandEnabled(TEditCommand::Undo));
  UndoRedo.Execute(TNodePtr<TOperation>(new TMark(TOperationFlag::ChangesData, QStringLiteral("Typing"))));
  EXPECT_TRUE(Input.CommandEnabled(TEditCommand::Undo));
  EXPECT_EQ(Input.Caption(TEditCommand::Undo), QStringLiteral("&Undo: Typing"));
  EXPECT_EQ(Input.Caption(TEditCommand::Redo), QStringLiteral("Re&do"));
  EXPECT_TRUE(Input.KeyDown(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_EQ(UndoRedo.UndoCount(), 0);
  EXPECT_EQ(UndoRedo.RedoCount(), 1);
  EXPECT_TRUE(Input.KeyDown(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(UndoRedo.UndoCount(), 1);
  Input.KeyDown(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Input.KeyDown(Qt::Key_Y, Qt::ControlModifier));
  EXPECT_EQ(UndoRedo.UndoCount(), 1);
  // Nothing to redo: Ctrl+Y is not used, and no beep (Y is no navigation key).
  EXPECT_FALSE(Input.KeyDown(Qt::Key_Y, Qt::ControlModifier));
  EXPECT_EQ(Desktop.Ui.Beeps, 0);
}

TEST_F(SheetInputTest, AReadOnlySheetUndoesOnlyWhatLeavesTheDocumentAlone) {
  UndoRedo.Execute(TNodePtr<TOperation>(new TMark({}, QStringLiteral("Collapse"))));
  Sheet->SetReadOnly(true);
  EXPECT_TRUE(Input.CommandEnabled(TEditCommand::Undo));
  UndoRedo.Execute(TNodePtr<TOperation>(new TMark(TOperationFlag::ChangesData, QStringLiteral("Typing"))));
  EXPECT_FALSE(Input.CommandEnabled(TEditCommand::Undo));
  Sheet->SetReadOnly(false);
  EXPECT_TRUE(Input.CommandEnabled(TEditCommand::Undo));
}

TEST_F(SheetInputTest, WithoutASheetNothingIsRoutedOrEnabled) {
  Input.SetSheet(nullptr, nullptr);
  EXPECT_FALSE(Input.KeyDown(Qt::Key_Home, Qt::NoModifier));
  EXPECT_EQ(Desktop.Ui.Beeps, 0);
  for (int c = 0; c <= int(TEditCommand::SelectAll); ++c)
    EXPECT_FALSE(Input.CommandEnabled(TEditCommand(c))) << c;
  EXPECT_EQ(Input.MouseDown({1, 1}, {1, 1}, Qt::LeftButton, Qt::NoModifier, 0), TClickFlags());
}

TEST_F(SheetInputTest, EachPressReachesTheSheetWithItsPlaceInTheSeries) {
  Sheet->SetStyle({.DoubleClickMs = 500, .DragDistance = 4});
  std::vector<int> clicks;
  for (qint64 t : {1000, 1100, 1200, 1300, 1400}) {
    Input.MouseDown({5, 5}, {5, 5}, Qt::LeftButton, Qt::NoModifier, t);
    clicks.push_back(Sheet->PressClicks());
  }
  EXPECT_EQ(clicks, (std::vector<int>{1, 2, 3, 4, 1}));
}

TEST(SheetCursor, EachCursorIdHasItsShape) {
  const std::pair<int, TPointerCursor> cases[] = {
      {0, Qt::ArrowCursor},
      {crTextorFieldBeam, Qt::IBeamCursor},
      {crTextorContainerTextBeam, Qt::IBeamCursor},
      {crTextorFieldDropDownBeam, Qt::IBeamCursor},
      {crTextorHand, Qt::PointingHandCursor},
      {crExpandButton, Qt::PointingHandCursor},
      {crTextorDragMove, Qt::DragMoveCursor},
      {crTextorDragCopy, Qt::DragCopyCursor},
      {crTextorNoDrop, Qt::ForbiddenCursor},
      {crTableColumnsBeam, TDrawnCursor::TableColumnsBeam},
      {crTableRowsBeam, TDrawnCursor::TableRowsBeam},
  };
  for (const auto &[id, cursor] : cases)
    EXPECT_TRUE(SheetCursor(id) == cursor) << id;
}

TEST_F(SheetInputTest, AHintIsOfferedOncePerElementEntered) {
  TElement_TestPanel *other = AddTestPanel(&Scheme, Doc(), 0, 30, 50, 20);
  Panel->Hint = QStringLiteral("panel");
  other->Hint = QStringLiteral("other");
  EXPECT_EQ(Input.HintAt({5, 5}, TSheetInput::THints::On), QStringLiteral("panel"));
  EXPECT_EQ(Input.HintAt({6, 5}, TSheetInput::THints::On), std::nullopt);
  EXPECT_EQ(Input.HintAt({5, 40}, TSheetInput::THints::On), QStringLiteral("other"));
  EXPECT_EQ(Input.HintAt({5, 5}, TSheetInput::THints::On), QStringLiteral("panel"));
  // Leaving the surface forgets the element: coming back offers its hint again.
  Input.MouseLeave();
  EXPECT_EQ(Input.HintAt({5, 5}, TSheetInput::THints::On), QStringLiteral("panel"));
  EXPECT_EQ(Input.HintAt({5, 40}, TSheetInput::THints::Off), std::nullopt);
  other->Hint.clear();
  EXPECT_EQ(Input.HintAt({5, 40}, TSheetInput::THints::On), QString());
}

}  // namespace
