// What the sheet form decides, without a widget: the keyboard route (listeners, the sheet, the shortcut
// table, the listeners again, the beep), the series of clicks, the edit commands with their enabling rules
// and captions, the hints offered once per element, and the scroll arithmetic of the surface. The form
// (diSheetForm.h) translates Qt's events into these calls and paints; tests drive this class against a
// sheet with a headless canvas.
#pragma once

#include "cuDesktop.h"

#include <QFlags>
#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class TScheme;
class TSheet;
class TVisualElement;
struct TInteractionStyle;

enum class TClickFlag : quint8 { Double = 0x01, Triple = 0x02, Quadruple = 0x04 };
Q_DECLARE_FLAGS(TClickFlags, TClickFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TClickFlags)

// Counts quick presses of the left button at one place: 0 for a press that starts a series, then 2, 3,
// 4, 5, ... A press of another button forgets the series, so the next left press starts a new one.
class TClickSeries {
public:
  // A press at `screenPos` (desktop coordinates) at `timeMs` (the clock's reading); answers the flag of
  // its count: Double for 2, Triple for 3, Quadruple for 4, none otherwise. A series ends when at least
  // the style's double-click time passed, or the pointer moved further than its drag distance in x or y.
  TClickFlags Press(Qt::MouseButton button, const QPoint &screenPos, qint64 timeMs, const TInteractionStyle &style);
  int Count() const { return FCount; }

private:
  std::optional<qint64> FLastTime;  // of the last left press; absent before it or after another button
  QPoint FLastPos;
  int FCount = 0;
};

// The commands of the edit actions (the sheet form's action list and its context menu).
enum class TEditCommand { Undo, Redo, Cut, Copy, CopyText, Paste, Delete, SelectAll };

// The command the shortcut table gives a key with these modifiers, if any.
std::optional<TEditCommand> ShortcutCommand(int key, Qt::KeyboardModifiers modifiers);
// The keys of the shortcut table that give `command`, the usual one first, for menus to show.
QList<QKeySequence> CommandShortcuts(TEditCommand command);
// A key that sounds the beep when nothing used it (Backspace, paging, Home, End, arrows, Delete). Enter is
// not among them: its character always follows it to the character route, which beeps when unused.
bool BeepsWhenUnused(int key);

// "%1: %2" of the base caption and the operation's caption ("&Undo: Typing"; "元に戻す: 入力(&U)" where the
// accelerator is marked in parentheses at the end); the base alone for an empty operation caption.
QString CommandCaption(const QString &base, const QString &operationCaption);

// Listeners set by the owner of the form; a listener consumes a key or character by setting it to 0.
struct TSheetKeyListeners {
  std::function<void(int &key, Qt::KeyboardModifiers modifiers)> KeyDown;
  std::function<void(char16_t &ch)> KeyPress;
  std::function<void(int &key, Qt::KeyboardModifiers modifiers)> KeyUp;
};

// A place in the document's text that the view keeps at its top when the text is laid out anew (a window
// of another width wraps it differently): the text position that starts the row at the view's top, and how
// far the view's top lies below that row's top.
struct TViewAnchor {
  std::int32_t Index = 0, Offset = 0;  // the text coordinates of the position
  int Below = 0;
};

class TSheetInput {
public:
  // Both may be null (no sheet attached: input is ignored and the commands are disabled). Neither is
  // owned; the form clears them (SetSheet) before they go away.
  void SetSheet(TScheme *scheme, TSheet *sheet);
  TSheet *Sheet() const { return FSheet; }
  TScheme *Scheme() const { return FScheme; }

  TSheetKeyListeners Listeners;

  // The keyboard route of a key press; answers true when something used the key (the beep for an unused
  // navigation key counts as the end of the route, so it answers true too). A key that was not used
  // may still bring a character (KeyPress).
  bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
  // The route of a character: the sheet, then the listener, then the beep when nothing used it.
  void KeyPress(char16_t ch);
  // The character of a key pressed with Alt (a menu's letter, say): only the listener sees it. It is never
  // typed; answers whether the listener used it, else the window's menus may take the key.
  bool SystemCharacter(char16_t ch);
  // A key with these modifiers types no text: Alt without Ctrl (Ctrl+Alt is AltGr on some keyboards and
  // types characters).
  static bool IsSystemKey(Qt::KeyboardModifiers modifiers);
  void KeyUp(int key, Qt::KeyboardModifiers modifiers);
  // Text of the desktop's input method: `commit` is typed as one piece, `preedit` (the composition in
  // progress, empty when none) is shown at the caret until committed. Nothing without a sheet.
  void InputMethod(const QString &commit, const QString &preedit);

  // Mouse input, points in content coordinates; a press also needs its desktop position for the series,
  // which follows the sheet's interaction style. Answers the flags the press carried to the sheet.
  TClickFlags MouseDown(const QPoint &point, const QPoint &screenPoint, Qt::MouseButton button,
                        Qt::KeyboardModifiers modifiers, qint64 timeMs);
  void MouseMove(const QPoint &point, Qt::KeyboardModifiers modifiers);
  void MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  // The pointer left the surface: the hinted element is forgotten and the sheet sees the point (-1, -1).
  void MouseLeave();

  // The hint for the pointer at `point` (content coordinates). Absent while the pointer stays over the
  // element whose hint was last offered (a hint is offered once per element entered), while an element
  // is pressed and when hints are off; otherwise the hint of the element entered, empty when it has none
  // (any hint shown is then hidden).
  enum class THints : std::uint8_t { Off, On };
  std::optional<QString> HintAt(const QPoint &point, THints hints);

  bool CommandEnabled(TEditCommand command) const;
  // Runs the command when it is enabled; answers whether it ran. Paste beeps when the element refuses.
  bool Execute(TEditCommand command);
  // The caption of Undo and Redo with the next operation's name; the plain caption for the others.
  QString Caption(TEditCommand command) const;

  // Tab keys go to the sheet: the focused element is a text that takes tab characters.
  bool WantsTab() const;

  // The anchor of a view whose top is at `top` (content coordinates) in the document's text, the sheet's
  // top element; none without a sheet, when that element is no text or the top lies outside it.
  std::optional<TViewAnchor> TopAnchor(int top) const;
  // The view top that shows `anchor` at the view's top again in the text as it is laid out now; none when
  // the place is no longer in the text.
  std::optional<int> AnchorTop(const TViewAnchor &anchor) const;

private:
  bool RunShortcut(int key, Qt::KeyboardModifiers modifiers);

  TScheme *FScheme = nullptr;
  TSheet *FSheet = nullptr;
  TClickSeries FClicks;
  const TVisualElement *FHinted = nullptr;  // compared only, never dereferenced
};

// The pointer cursor of a sheet cursor id (TVisualElement::GetCursor): the desktop's text beams, hand over
// links and buttons, drag and no-drop cursors; the program's own beams across a table's column and row
// gaps; the arrow for 0 and every id without a cursor of its own.
TPointerCursor SheetCursor(int id);

// Scroll arithmetic of the surface, per axis: positions run from 0 to extent - client (0 when the
// content is smaller than the client area).
QPoint ClampScroll(const QPoint &position, const QSize &extent, const QSize &client);
// The margin kept left and right of the caret when it is scrolled into view with margin.
constexpr int CaretViewMargin = 30;
// Whether a caret scrolled into view keeps CaretViewMargin to its left and right (Sides) or none.
enum class TCaretMargin : std::uint8_t { None, Sides };
// The position that shows `caret` (content coordinates) in a client area of `client` from `position`,
// keeping the margin `margin` asks for to its left and right; vertically the caret's top stays in view
// when it is taller than the client area. Not clamped.
QPoint ScrollCaretIntoView(const QPoint &position, const QSize &client, const QRect &caret, TCaretMargin margin);
// The position after a page step moved the caret from `before` to `after` (content coordinates) and
// scrolled from `from` to `position` to show it: the view moves with the caret by the same amount, so the
// caret keeps its place in the view, when it was in view before; else `position`. Not clamped.
QPoint ScrollWithCaret(const QPoint &from, const QPoint &position, const QSize &client, const QRect &before,
                       const QRect &after);
// The position that shows `rect`, its top-left corner winning when it does not fit. Not clamped.
QPoint ScrollRectIntoView(const QPoint &position, const QSize &client, const QRect &rect);
