/*
 * Makes every decision the sheet form needs without touching a widget: it routes keys and
 * characters, counts click series, enables, runs and names the edit commands, offers hints once
 * per element, and does the view-anchor and scroll arithmetic. TSheetInput keeps the attached
 * scheme and sheet for all of these calls. Most entry points do nothing, or answer false or none,
 * while no sheet is attached, so SetSheet comes first. The free functions keep no state and can be
 * called on their own.
 */
#include "diSheetInput.h"

#include "cuDesktop.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUndoRedo.h"
#include "cuUtils.h"
#include "diClasses.h"
#include "diCustomElements.h"
#include "diSheet.h"
#include "diTableInteractive.h"
#include "diTextorElement.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

// Time and distance are measured from the previous press, not the first one of the series. With
// DoubleClickMs 500, presses at 0, 300 and 700 ms give counts 0, 2 and 3; a press at 1300 ms
// starts over at 0.
TClickFlags TClickSeries::Press(Qt::MouseButton button, const QPoint &screenPos, qint64 timeMs,
                                const TInteractionStyle &style) {
  // Clearing FLastTime makes the next left press a start, wherever and whenever it happens.
  if (button != Qt::LeftButton) {
    FCount = 0;
    FLastTime.reset();
    return {};
  }
  const bool continues = FLastTime && std::abs(screenPos.x() - FLastPos.x()) <= style.DragDistance &&
                         std::abs(screenPos.y() - FLastPos.y()) <= style.DragDistance &&
                         timeMs - *FLastTime < style.DoubleClickMs;
  // 0 already stands for the first press, so a continuing press goes straight to 2. Past 4 the
  // count keeps growing but carries no flag.
  FCount = !continues ? 0 : FCount == 0 ? 2 : FCount + 1;
  FLastPos = screenPos;
  FLastTime = timeMs;
  switch (FCount) {
  case 2:
    return TClickFlag::Double;
  case 3:
    return TClickFlag::Triple;
  case 4:
    return TClickFlag::Quadruple;
  default:
    return {};
  }
}

// Only Shift and Ctrl are tested, so other modifiers held with them, Alt say, don't change the
// answer.
std::optional<TEditCommand> ShortcutCommand(int key, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier, ctrl = modifiers & Qt::ControlModifier;
  switch (key) {
  // Shift is tested before Ctrl, so Ctrl+Shift+Insert gives Paste.
  case Qt::Key_Insert:
    if (shift)
      return TEditCommand::Paste;
    if (ctrl)
      return TEditCommand::Copy;
    return {};
  // Ctrl is not tested here, so Ctrl+Delete also gives Delete.
  case Qt::Key_Delete:
    return shift ? TEditCommand::Cut : TEditCommand::Delete;
  case Qt::Key_C:
    return ctrl ? std::optional(TEditCommand::Copy) : std::nullopt;
  case Qt::Key_A:
    return ctrl ? std::optional(TEditCommand::SelectAll) : std::nullopt;
  case Qt::Key_V:
    return ctrl ? std::optional(TEditCommand::Paste) : std::nullopt;
  case Qt::Key_X:
    return ctrl ? std::optional(TEditCommand::Cut) : std::nullopt;
  case Qt::Key_Y:
    return ctrl ? std::optional(TEditCommand::Redo) : std::nullopt;
  case Qt::Key_Z:
    if (!ctrl)
      return {};
    return shift ? TEditCommand::Redo : TEditCommand::Undo;
  default:
    return {};
  }
}

QList<QKeySequence> CommandShortcuts(TEditCommand command) {
  switch (command) {
  case TEditCommand::Undo:
    return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
  case TEditCommand::Redo:
    return {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
  case TEditCommand::Cut:
    return {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)};
  case TEditCommand::Copy:
    return {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)};
  case TEditCommand::Paste:
    return {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)};
  case TEditCommand::Delete:
    return {QKeySequence(Qt::Key_Delete)};
  case TEditCommand::SelectAll:
    return {QKeySequence(Qt::CTRL | Qt::Key_A)};
  case TEditCommand::CopyText:
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)};
  }
  return {};
}

bool BeepsWhenUnused(int key) {
  switch (key) {
  case Qt::Key_Backspace:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_End:
  case Qt::Key_Home:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Delete:
    return true;
  default:
    return false;
  }
}

// Example: base "&Redo" with operation "Delete" gives "&Redo: Delete".
QString CommandCaption(const QString &base, const QString &operationCaption) {
  if (operationCaption.isEmpty())
    return base;
  // Languages that mark the accelerator by a letter in parentheses after the caption ("元に戻す(&U)") keep
  // that mark at the very end, where menus of those languages show it.
  static const QRegularExpression trailingMark(QStringLiteral("\\(&[^)]\\)$"));
  // The pattern is an opening parenthesis, an ampersand, one character that is not a closing
  // parenthesis, then the closing parenthesis, and only at the very end of the base. A mark
  // anywhere else stays where it is.
  const QRegularExpressionMatch mark = trailingMark.match(base);
  // The base is cut just before the mark, the operation caption follows the colon, and the
  // captured mark ends the string.
  if (mark.hasMatch())
    return QStringLiteral("%1: %2%3").arg(base.left(mark.capturedStart()), operationCaption, mark.captured());
  return QStringLiteral("%1: %2").arg(base, operationCaption);
}

void TSheetInput::SetSheet(TScheme *scheme, TSheet *sheet) {
  FScheme = scheme;
  FSheet = sheet;
  // FHinted points into the old sheet. Clearing it stops an element of the new sheet that happens
  // to share that address from having its hint held back.
  FHinted = nullptr;
}

// The key is a local copy that any step may clear. Once it is 0 the later steps skip it and the
// answer is true.
bool TSheetInput::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // This first listener call runs even without a sheet. With no sheet attached, the answer is true
  // only when the listener cleared the key.
  if (Listeners.KeyDown && key)
    Listeners.KeyDown(key, modifiers);
  if (!key)
    return true;
  if (!FSheet)
    return false;
  FSheet->KeyDown(key, modifiers);
  // A shortcut counts as used only when its command was enabled and ran. A disabled command lets
  // the key go on to the listener and the beep.
  if (key && RunShortcut(key, modifiers))
    key = 0;
  if (key && Listeners.KeyDown)
    Listeners.KeyDown(key, modifiers);
  if (key && BeepsWhenUnused(key)) {
    UserInterface().Beep();
    key = 0;
  }
  return key == 0;
}

void TSheetInput::KeyPress(char16_t ch) {
  if (!FSheet)
    return;
  FSheet->KeyPress(ch);
  // Each later step runs only while the character is still nonzero, so whatever clears it ends the
  // route before the beep.
  if (ch && Listeners.KeyPress)
    Listeners.KeyPress(ch);
  if (ch)
    UserInterface().Beep();
}

bool TSheetInput::SystemCharacter(char16_t ch) {
  if (!FSheet)
    return false;
  if (ch && Listeners.KeyPress)
    Listeners.KeyPress(ch);
  return ch == 0;
}

// Example: Alt+F answers true. Ctrl+Alt+F, and Alt with the group switch, answer false.
bool TSheetInput::IsSystemKey(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::AltModifier) && !(modifiers & (Qt::ControlModifier | Qt::GroupSwitchModifier));
}

void TSheetInput::InputMethod(const QString &commit, const QString &preedit) {
  if (FSheet)
    FSheet->InputMethod(commit, preedit);
}

// The listener sees a release only when the sheet left the key nonzero. A release never beeps.
void TSheetInput::KeyUp(int key, Qt::KeyboardModifiers modifiers) {
  if (!FSheet)
    return;
  FSheet->KeyUp(key, modifiers);
  if (key && Listeners.KeyUp)
    Listeners.KeyUp(key, modifiers);
}

bool TSheetInput::RunShortcut(int key, Qt::KeyboardModifiers modifiers) {
  const std::optional<TEditCommand> command = ShortcutCommand(key, modifiers);
  return command && Execute(*command);
}

TClickFlags TSheetInput::MouseDown(const QPoint &point, const QPoint &screenPoint, Qt::MouseButton button,
                                   Qt::KeyboardModifiers modifiers, qint64 timeMs) {
  if (!FSheet)
    return {};
  // The series is counted before the sheet sees the press, using the attached sheet's interaction
  // style for the time and distance limits.
  const TClickFlags flags = FClicks.Press(button, screenPoint, timeMs, FSheet->Style());
  // The place in the series reaches the elements whole: a triple click selects a paragraph.
  const int clicks = flags.testFlag(TClickFlag::Double)      ? 2
                     : flags.testFlag(TClickFlag::Triple)    ? 3
                     : flags.testFlag(TClickFlag::Quadruple) ? 4
                                                             : 1;
  // A press that starts a series, a fifth or later quick press, and any other button all reach the
  // sheet as 1.
  FSheet->MousePress(point, button, modifiers, clicks);
  return flags;
}

void TSheetInput::MouseMove(const QPoint &point, Qt::KeyboardModifiers modifiers) {
  if (FSheet)
    FSheet->MouseMove(point, modifiers);
}

void TSheetInput::MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (FSheet)
    FSheet->MouseUp(point, button, modifiers);
}

void TSheetInput::MouseLeave() {
  FHinted = nullptr;
  if (FSheet)
    FSheet->MouseMove(QPoint(-1, -1), Qt::NoModifier);
}

std::optional<QString> TSheetInput::HintAt(const QPoint &point, THints hints) {
  // These early answers leave FHinted as it is. An element entered while pressed or while hints
  // are off is therefore still offered later, once a call gets past this check.
  if (!FSheet || FSheet->Pressed() || hints == THints::Off)
    return std::nullopt;
  TVisualElement *element = FSheet->HitTest(point, THitTestFlag::Selected);
  // Leaving an element for empty space gives an empty string once, because null differs from
  // FHinted, and that hides the shown hint. Further moves over empty space give none.
  if (element == FHinted)
    return std::nullopt;
  FHinted = element;
  QString text;
  if (element)
    element->GetHint(text);
  return text;
}

bool TSheetInput::CommandEnabled(TEditCommand command) const {
  if (!FSheet)
    return false;
  TVisualElement *focused = FSheet->Focused();
  switch (command) {
  case TEditCommand::Undo:
  case TEditCommand::Redo: {
    // Without a scheme or an undo engine, both commands stay disabled.
    TUndoRedo *engine = FScheme ? FScheme->UndoRedo() : nullptr;
    if (!engine)
      return false;
    const bool undo = command == TEditCommand::Undo;
    if (undo ? !engine->CanUndo() : !engine->CanRedo())
      return false;
    // A read-only sheet still takes back what changes only the view (a collapsed frame, say).
    const TOperation *next = undo ? engine->NextUndo() : engine->NextRedo();
    return !FSheet->ReadOnly() || !(next->GetFlags() & TOperationFlag::ChangesData);
  }
  case TEditCommand::Cut:
    // Cut copies and then deletes, so it needs both.
    return focused && focused->CanCopy() && focused->CanDelete();
  case TEditCommand::Copy:
    return focused && focused->CanCopy();
  case TEditCommand::CopyText:
    return focused && focused->CanCopyText();
  case TEditCommand::Paste:
    return focused && focused->CanPaste();
  case TEditCommand::Delete:
    return focused && focused->CanDelete();
  case TEditCommand::SelectAll:
    return focused && focused->VisualOptions().testFlag(TVisualOption::CanSelectAll);
  }
  return false;
}

bool TSheetInput::Execute(TEditCommand command) {
  // Passing this check guarantees what the switch relies on: a sheet, a focused element for the
  // element commands, and a scheme with an undo engine for Undo and Redo.
  if (!CommandEnabled(command))
    return false;
  TVisualElement *focused = FSheet->Focused();
  switch (command) {
  case TEditCommand::Undo: {
    const TSheetUpdate update(FSheet);
    FScheme->UndoRedo()->Undo();
    break;
  }
  case TEditCommand::Redo: {
    const TSheetUpdate update(FSheet);
    FScheme->UndoRedo()->Redo();
    break;
  }
  case TEditCommand::Cut:
    // Copy comes first so the content reaches the clipboard before Delete removes it.
    focused->Copy();
    focused->Delete();
    break;
  case TEditCommand::Copy:
    focused->Copy();
    break;
  case TEditCommand::CopyText:
    focused->CopyText();
    break;
  case TEditCommand::Paste: {
    bool pasted;
    {
      // The wait cursor covers only the paste, so it is gone before the beep sounds.
      const TWaitCursor wait;
      pasted = focused->Paste();
    }
    if (!pasted)
      UserInterface().Beep();
    break;
  }
  case TEditCommand::Delete:
    focused->Delete();
    break;
  case TEditCommand::SelectAll:
    focused->SelectAll();
    break;
  }
  // The answer is true whenever the command was enabled, even when Paste was refused and beeped.
  return true;
}

QString TSheetInput::Caption(TEditCommand command) const {
  switch (command) {
  case TEditCommand::Undo:
  case TEditCommand::Redo: {
    const bool undo = command == TEditCommand::Undo;
    const QString base = LoadString(undo ? sidEditUndo : sidEditRedo);
    TUndoRedo *engine = FScheme ? FScheme->UndoRedo() : nullptr;
    // With no engine, or nothing to take back or redo, the base caption is shown alone.
    if (!engine || (undo ? !engine->CanUndo() : !engine->CanRedo()))
      return base;
    return CommandCaption(base, (undo ? engine->NextUndo() : engine->NextRedo())->GetCaption());
  }
  case TEditCommand::Cut:
    return LoadString(sidEditCut);
  case TEditCommand::Copy:
    return LoadString(sidEditCopy);
  case TEditCommand::CopyText:
    return LoadString(sidEditCopyText);
  case TEditCommand::Paste:
    return LoadString(sidEditPaste);
  case TEditCommand::Delete:
    return LoadString(sidEditDelete);
  case TEditCommand::SelectAll:
    return LoadString(sidEditSelectAll);
  }
  return {};
}

bool TSheetInput::WantsTab() const {
  if (!FSheet)
    return false;
  // The cast gives null when nothing is focused or the focused element is not a text, and Tab then
  // stays away from the sheet.
  auto *text = dynamic_cast<const TTextorElement *>(FSheet->Focused());
  return text && text->Textor().TabsAllowed();
}

TPointerCursor SheetCursor(int id) {
  switch (id) {
  case crTextorFieldBeam:
  case crTextorFieldElementsBeam:
  case crTextorFieldDropDownBeam:
  case crTextorContainerBeam:
  case crTextorContainerTextBeam:
    return Qt::IBeamCursor;
  case crTextorHand:
  case crExpandButton:
    return Qt::PointingHandCursor;
  case crTextorDragMove:
    return Qt::DragMoveCursor;
  case crTextorDragCopy:
    return Qt::DragCopyCursor;
  case crTextorNoDrop:
    return Qt::ForbiddenCursor;
  // The desktop has no cursor for a caret between columns or rows: the program draws these.
  case crTableColumnsBeam:
    return TDrawnCursor::TableColumnsBeam;
  case crTableRowsBeam:
    return TDrawnCursor::TableRowsBeam;
  default:
    return Qt::ArrowCursor;
  }
}

namespace {
// The sheet's top element when it is a text, with the sheet point of its text's origin (its padding
// inside its place).
TTextorElement *DocumentText(TSheet *sheet, QPoint &origin) {
  // Only the root element's first visual child is considered. `origin` is written only when a
  // visible text is found.
  TVisualElement *top = sheet ? sheet->RootElement()->FirstVisualChild() : nullptr;
  auto *text = dynamic_cast<TTextorElement *>(top);
  if (!text || !text->IsVisible())
    return nullptr;
  QMargins padding;
  text->GetPadding(padding);
  // The padding's top-left corner, turned into sheet coordinates, is where the text's own row
  // coordinates begin.
  origin = text->ToSheet(QPoint(padding.left(), padding.top()));
  return text;
}
}  // namespace

std::optional<TViewAnchor> TSheetInput::TopAnchor(int top) const {
  QPoint origin;
  TTextorElement *text = DocumentText(FSheet, origin);
  // A top at or above the text's origin lies above the first row, so there is no row to anchor to.
  if (!text || top <= origin.y())
    return std::nullopt;
  TTextor &textor = text->Textor();
  // The y is measured from the text's origin. When TRowPick::Exact finds no row, no anchor is
  // made.
  const std::optional<TTextor::TRowRef> row = textor.RowAtY(top - origin.y(), TRowPick::Exact);
  if (!row)
    return std::nullopt;
  const TTextPosition start = row->Row().Start();
  const TTextCoordinates at = textor.PositionToCoordinates(start);
  const int rowTop = origin.y() + textor.CaretRect(*row, start, 1).top();
  // Example: origin y 10, top 250 and the row's caret top at 232 in text coordinates give a row
  // top of 242 and Below 8.
  return TViewAnchor{.Index = at.Index, .Offset = at.Offset, .Below = top - rowTop};
}

std::optional<int> TSheetInput::AnchorTop(const TViewAnchor &anchor) const {
  QPoint origin;
  TTextorElement *text = DocumentText(FSheet, origin);
  if (!text)
    return std::nullopt;
  TTextor &textor = text->Textor();
  const std::optional<TTextPosition> at = textor.CoordinatesToPosition({anchor.Index, anchor.Offset});
  if (!at)
    return std::nullopt;
  // The anchored position starts a row, so at a wrap point it is taken with the later row, the one
  // it starts.
  const TTextor::TRowRef row = textor.RowOfPosition(*at, TWrapSide::Later);
  // The same sum under the new layout: with the row now at 400 in text coordinates, origin y 10
  // and Below 8, the view top becomes 418.
  return origin.y() + textor.CaretRect(row, *at, 1).top() + anchor.Below;
}

// Example: extent height 1000 with client height 300 allows y from 0 to 700. Extent height 200
// gives an upper bound of max(0, -100) = 0, so y is always 0.
QPoint ClampScroll(const QPoint &position, const QSize &extent, const QSize &client) {
  return QPoint(std::clamp(position.x(), 0, std::max(0, extent.width() - client.width())),
                std::clamp(position.y(), 0, std::max(0, extent.height() - client.height())));
}

QPoint ScrollCaretIntoView(const QPoint &position, const QSize &client, const QRect &caret, TCaretMargin margin) {
  const int m = margin == TCaretMargin::Sides ? CaretViewMargin : 0;
  const int w = client.width(), h = client.height();
  const int left = caret.left(), right = caret.left() + caret.width();
  const int top = caret.top(), bottom = caret.top() + caret.height();
  int x = position.x(), y = position.y();
  // The right edge is handled before the left, so the left side wins when the caret and its
  // margins are wider than the view. Example: width 400, margin 30, caret at x 500 with width 1,
  // from x 0: 400 < 531, so x becomes 131.
  if (x + w < right + m)
    x = right + m - w;
  if (left - m < x)
    x = left - m;
  // Example: height 300 and a caret at y 800 with height 20, from y 0: fit is min(1100, 820) =
  // 820, so y becomes 520. topLimit max(800, 520) = 800 leaves it there.
  const int fit = std::min(top + h, bottom);
  if (y + h < fit)
    y = fit - h;
  const int topLimit = std::max(top, bottom - h);
  if (topLimit < y)
    y = topLimit;
  return QPoint(x, y);
}

QPoint ScrollWithCaret(const QPoint &from, const QPoint &position, const QSize &client, const QRect &before,
                       const QRect &after) {
  // An empty rectangle means there was no caret. A caret that was not wholly in view before also
  // keeps the plain position.
  if (before.isEmpty() || after.isEmpty() || !QRect(from, client).contains(before))
    return position;
  // Only y follows the caret; x comes from `position`. Example: from y 1000, a caret top moving
  // from 1100 to 1400 gives y 1300, so the caret stays 100 pixels below the view's top.
  return QPoint(position.x(), from.y() + after.top() - before.top());
}

QPoint ScrollRectIntoView(const QPoint &position, const QSize &client, const QRect &rect) {
  int x = position.x(), y = position.y();
  const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
  // The right and bottom edges are handled before the left and top ones, which is why the top-left
  // corner wins for a rectangle larger than the view.
  if (x + client.width() < right)
    x = right - client.width();
  if (rect.left() < x)
    x = rect.left();
  if (y + client.height() < bottom)
    y = bottom - client.height();
  if (rect.top() < y)
    y = rect.top();
  return QPoint(x, y);
}
