// The textor interaction: the controller that turns keys and mouse actions into caret moves, selections
// and edit requests on one textor. A textor element creates one while it has the keyboard focus and frees
// it when it loses it; the element passes its input on with points in textor coordinates (its padding
// subtracted). The interaction never edits the text: it asks its host, which makes every change an
// undoable edit.
//
// Positions held here belong to the textor and may go stale when the text changes; every change is
// followed by a layout, after which the host calls AfterLayout, which applies the selection an edit left
// pending or else re-reads the current one from its coordinates.
#pragma once

#include "diTextor.h"

#include <QFlags>
#include <QPoint>
#include <QRect>
#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

class TCustomSheetCanvas;

// Options of an interaction, set by its element (numeric values as the framework defines them).
enum class TInteractiveOption : std::uint16_t {
  ShowParagraphEnds = 0x0008,   // selected paragraph ends are painted
  LinkCursor = 0x0010,          // the cursor over a link is the hand
  DoubleClickLinks = 0x0020,    // a double click on a link activates it; the cursor over a link is the hand
  CtrlEnterLinks = 0x0040,      // Ctrl+Enter on a link activates it
  TextContent = 0x0200,         // the element allows text (chooses the text beam)
  InlineElements = 0x0400,      // the element allows inline elements (chooses the text beam)
  DropDown = 0x0800,            // a drop-down element (chooses the text beam)
  ParagraphBreaks = 0x1000,     // the element allows paragraph breaks (chooses the text beam)
};
Q_DECLARE_FLAGS(TInteractiveOptions, TInteractiveOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TInteractiveOptions)

enum class TInteractiveMode : std::uint8_t { Idle = 0, Selecting = 1 };

// Cursor kinds of an interaction; TextorCursorId maps them to the cursor ids of diTextorElement.h.
enum class TTextorCursor : std::uint8_t {
  FieldBeam = 0,
  FieldElementsBeam = 1,
  FieldDropDownBeam = 2,
  ContainerBeam = 3,
  ContainerTextBeam = 4,
  LeftZone = 5,
  Arrow = 7,
  DragMove = 8,
  DragCopy = 9,
  NoDrop = 10,
  Hand = 11,
};

// What a mouse press brings: the button, the keyboard modifiers and the place of the press in a series of
// clicks (1 single, 2 double, 3 triple, 4 quadruple; later presses of a series count as single).
struct TMousePress {
  Qt::MouseButton Button = Qt::LeftButton;
  Qt::KeyboardModifiers Modifiers;
  int Clicks = 1;
};

// The element side of an interaction. Every call comes while the interaction is inside one of its input
// or caret operations; the host must not free the interaction during them.
class ITextorInteractiveHost {
public:
  virtual void CaretMoved() = 0;
  virtual void SelectionChanged() = 0;
  virtual void ModeChanged() = 0;
  virtual void CursorChanged() = 0;
  // Activate the link of the character at `position`.
  virtual void ActivateLink(const TTextPosition &position) = 0;
  // Replace the selection with `text` as an edit (typing), or with none delete it.
  virtual void RequestReplace(const std::optional<QString> &text) = 0;
  // The text may be changed now (the element is not read-only).
  virtual bool CanEdit() = 0;
  // The height of the view the text is shown in, in pixels: the step of Page Up and Page Down (0: no view,
  // the keys are not used).
  virtual int PageHeight() = 0;

protected:
  ~ITextorInteractiveHost() = default;
};

// What a key did: whether it was consumed, and an inline element to which the focus moves (Left or Right
// into a focusable inline element). The caller moves the focus after the interaction returned, since
// moving it frees the interaction.
struct TKeyResult {
  bool Consumed = false;
  TVisualElement *FocusTarget = nullptr;
  bool FocusForward = true;
};

// Which end of a selected range takes the caret; the anchor goes to the other end.
enum class TSelectionCaret : std::uint8_t { AtEnd, AtStart };

class TTextorInteractive {
public:
  // The textor and the host are not owned and outlive the interaction. The caret starts at the text
  // start with an empty selection.
  TTextorInteractive(TTextor &textor, ITextorInteractiveHost &host);
  virtual ~TTextorInteractive() = default;
  TTextorInteractive(const TTextorInteractive &) = delete;
  TTextorInteractive &operator=(const TTextorInteractive &) = delete;

  TTextor &Textor() const { return FTextor; }
  TInteractiveOptions Options() const { return FOptions; }
  void SetOptions(TInteractiveOptions options) { FOptions = options; }
  int CaretWidth() const { return FCaretWidth; }
  void SetCaretWidth(int width) { FCaretWidth = std::max(1, width); }
  TInteractiveMode Mode() const { return FMode; }
  TTextorCursor Cursor() const { return FCursor; }

  // Caret and selection. The caret stands at the moving end after every selection by mouse and keys; at
  // a wrap point, where one position ends a row and starts the next, CaretAtRowEnd tells on which of the
  // two rows it is drawn.
  const TTextPosition &Caret() const { return FCaret; }
  const TTextPosition &Anchor() const { return FAnchor; }
  const TTextPosition &MovingEnd() const { return FMovingEnd; }
  bool CaretAtRowEnd() const { return FCaretAtRowEnd; }
  TTextor::TRowRef CaretRow() const;
  // Stores the caret (drawn at a wrap point on the row on `side` of it), the moving end
  // and the anchor; tells the host CaretMoved when the caret or its row changed, SelectionChanged when
  // the selection changed as a set (swapping its ends, or one empty selection for another, is no change).
  // Answers whether anything changed.
  bool SetCaret(const TTextPosition &caret, TWrapSide side, const TTextPosition &movingEnd,
                const TTextPosition &anchor);
  // Moves the caret to `position`. The anchor becomes the position (no Extend), stays (Extend with a
  // selection), or becomes the old caret (Extend without).
  struct TMoveOptions {
    bool Extend = false;
  };
  bool MoveCaret(const TTextPosition &position, TWrapSide side, TMoveOptions options);
  // The caret at `position` with an empty selection, on the next row at a wrap point.
  void PlaceCaret(const TTextPosition &position);
  // Caret and moving end at the range's end (or start), the anchor at the other end; the caret on the
  // first row holding it.
  void Select(const TTextRange &range, TSelectionCaret caret = TSelectionCaret::AtEnd);
  void SelectAll() { Select(FTextor.WholeRange()); }
  void Collapse() { SetCaret(FCaret, FCaretAtRowEnd ? TWrapSide::Earlier : TWrapSide::Later, FCaret, FCaret); }
  TTextRange Selection() const;
  bool HasSelection() const { return !(FAnchor == FMovingEnd); }
  QString SelectedText() const { return FTextor.RangeText(Selection()); }
  TTextCoordinateRange SelectionCoordinates() const { return FTextor.RangeToCoordinates(Selection()); }
  // The attributes typed text takes: those before the caret (the attribute slot of the portion holding
  // the character before it, else of the portion at it, else the paragraph's text slot; may be null).
  TTextAttributes *InsertionAttributes() const;
  QRect CaretRect() const { return FTextor.CaretRect(CaretRow(), FCaret, FCaretWidth); }
  // PositionAtPoint with clamping and the nearest flag (during a mouse selection with the press and the
  // current point, so that a drag takes in an inline element 40 pixels inside it), then MoveCaret.
  void PlaceCaretAt(const QPoint &point, TMoveOptions options);

  // Input. KeyDown acts only while idle; a key it consumes goes no further. Page Up and Page Down move the
  // caret a view's height (the host's PageHeight) up or down at the same x, to the text's start or end
  // from its first or last row.
  TKeyResult KeyDown(int key, Qt::KeyboardModifiers modifiers);
  // A typed character, with the keyboard modifiers of its keystroke: consumed when sent as typing.
  bool KeyPress(char16_t ch, Qt::KeyboardModifiers modifiers);
  void MouseDown(const QPoint &point, const TMousePress &press);
  void MouseMove(const QPoint &point);
  void MouseUp(const QPoint &point, Qt::MouseButton button);
  void CancelMode();
  // Draws the text; with a selection and TTextDrawFlag::Selected in `flags` the selection is drawn selected (its
  // paragraph ends with ShowParagraphEnds) and the rest unselected, else everything unselected.
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags) const;

  // The coordinates of the caret, anchor and moving end as last set; they survive changes of the text.
  TTextCoordinates CaretCoordinates() const { return FCaretAt; }
  // Re-reads the caret and the selection from their coordinates after the text changed under them (the
  // caret to the text start when they no longer convert), without telling the host.
  void Revalidate();

protected:
  ITextorInteractiveHost &Host() const { return FHost; }

private:
  void SetMode(TInteractiveMode mode);
  void UpdateCursor();
  // The link attributes' portion at `point` (textor coordinates), when the point hits a link character.
  TPortion *LinkAt(const QPoint &point) const;
  TKeyResult MoveKey(int key, Qt::KeyboardModifiers modifiers);
  TKeyResult DeleteKey(TTextDirection direction);
  TKeyResult CtrlEnter();

  TTextor &FTextor;
  ITextorInteractiveHost &FHost;
  TInteractiveOptions FOptions;
  int FCaretWidth = 1;
  TInteractiveMode FMode = TInteractiveMode::Idle;
  TTextorCursor FCursor = TTextorCursor::ContainerTextBeam;
  QPoint FDownPoint, FMousePoint;
  TTextPosition FCaret, FAnchor, FMovingEnd;
  TTextCoordinates FCaretAt, FAnchorAt, FMovingEndAt;
  bool FCaretAtRowEnd = false;
};

// The interaction of a textor element: adds the selection to restore after the next layout, which edits
// and their undo set and the element's AfterLayout applies.
class TSchemeTextorInteractive : public TTextorInteractive {
public:
  using TTextorInteractive::TTextorInteractive;

  // A range to select after the next layout, the caret at the given end.
  void SetPendingSelection(const TTextCoordinateRange &range, TSelectionCaret caret = TSelectionCaret::AtEnd);
  // The caret alone at `at` after the next layout.
  void SetPendingCaret(const TTextCoordinates &at);
  bool HasPendingSelection() const { return FPending.has_value(); }
  // Applies the pending selection (the caret to the text start when it no longer converts) and clears
  // it, or without one re-reads the current selection. Answers whether a pending selection was applied.
  bool ApplyPendingSelection();

private:
  struct TPendingSelection {
    TTextCoordinateRange Range;
    TSelectionCaret Caret = TSelectionCaret::AtEnd;
    bool IsRange = false;
  };
  std::optional<TPendingSelection> FPending;
};

// The cursor id (crTextor..., diTextorElement.h; 0 for the arrow) of a cursor kind.
int TextorCursorId(TTextorCursor cursor);
