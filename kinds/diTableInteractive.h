// The caret and selection of a focused table: a caret between two columns or two rows, and a selection
// of whole columns or rows. The controller turns keys and mouse gestures into caret moves, selections,
// deletion requests and focus hand-overs to cells; the table it serves (its host) answers the questions
// about the grid and carries out what the controller reports.
#pragma once

#include <QPoint>
#include <Qt>

#include <cstdint>

class TVisualElement;

enum class TTableOrientation : std::uint8_t { Columns = 0, Rows = 1 };

// How a point finds the boundary between columns or rows (TCustomTableElement::BoundaryAt): only in a gap
// (Exact), or the closer boundary of the column or row it is in (Nearest).
enum class TBoundaryPick : std::uint8_t { Exact, Nearest };

// What changed about the table caret the host is told of: its place (Moved) or only its width.
enum class TTableCaretChange : std::uint8_t { WidthOnly, Moved };

// Where the caret goes when the orientation switches: before the first column or row, or after the last.
enum class TTableCaretEnd : std::uint8_t { Start, End };

// Cursor ids of tables; the window layer draws them (a beam across columns, a beam across rows).
constexpr int crTableColumnsBeam = 30;
constexpr int crTableRowsBeam = 31;

// What the controller asks of its table and tells it.
class ITableInteractiveHost {
public:
  // The table may be changed (not read-only).
  virtual bool CanEdit() = 0;
  // The cell at (column, row), indices clamped to the last column and row; null for an empty table.
  virtual TVisualElement *CellAt(int column, int row) = 0;
  // The number of columns or rows.
  virtual int IndexCount(TTableOrientation orientation) = 0;
  // The boundary at a point (TCustomTableElement::BoundaryAt).
  virtual int BoundaryAtPoint(const QPoint &point, TTableOrientation orientation, TBoundaryPick pick) = 0;
  // The caret moved or only its width changed.
  virtual void CaretChanged(TTableCaretChange change) = 0;
  virtual void SelectionChanged() = 0;
  virtual void MouseModeChanged() = 0;
  virtual void CursorChanged() = 0;
  virtual void OrientationChanged() = 0;
  // The user asked to delete the selected columns or rows.
  virtual void DeleteRequested() = 0;

protected:
  ~ITableInteractiveHost() = default;
};

// How the caret is set: plain clears the selection, keep leaves it, extend grows it from the old caret.
enum class TTableCaretMode : std::uint8_t { Plain, Keep, Extend };
// The pointer's look over the table: idle over a column gap or a row gap, or while selecting.
enum class TTableCursorState : std::uint8_t {
  Default = 0,
  ColumnsBeam = 1,
  RowsBeam = 2,
  SelectingColumns = 4,
  SelectingRows = 5,
};
// Which orientations a caret placed at a point may take.
enum class TTableOrientations : std::uint8_t { Columns = 1, Rows = 2, Both = 3 };

class TSchemeTableInteractive {
public:
  TSchemeTableInteractive(ITableInteractiveHost &host, int caretWidth) : FHost(host), FCaretWidth(caretWidth) {}

  TTableOrientation Orientation() const { return FOrientation; }
  int Caret() const { return FCaret; }
  int Anchor() const { return FAnchor; }
  int End() const { return FEnd; }
  int SelectionLow() const { return FAnchor < FEnd ? FAnchor : FEnd; }
  int SelectionHigh() const { return FAnchor < FEnd ? FEnd : FAnchor; }
  bool HasSelection() const { return FAnchor != FEnd; }
  int CrossIndex() const { return FCrossIndex; }
  void SetCrossIndex(int index) { FCrossIndex = index; }
  int CaretWidth() const { return FCaretWidth; }
  bool Selecting() const { return FMouseMode != 0; }
  TTableCursorState CursorState() const { return FCursorState; }
  // The cursor id of the state: a beam across columns or rows, or 0 (the default arrow).
  int CursorId() const;

  // Answers whether anything changed; tells the host what did.
  bool SetCaret(int index, TTableCaretMode mode);
  // Switches orientation (caret at 0, or at the count for End; no selection).
  void SwitchOrientation(TTableOrientation orientation, TTableCaretEnd end);
  // The selection [low, high) with the caret at high, in the current orientation.
  void Select(int low, int high);
  bool CaretAtPoint(const QPoint &point, TTableOrientations allowed, TTableCaretMode mode);

  // Keyboard; a used key is set to 0. A key handing the focus to a cell answers that cell in `focusCell`
  // with `enterAtEnd` telling where the caret enters.
  struct TCellFocus {
    TVisualElement *Cell = nullptr;
    bool Horizontal = true;
    bool Forward = true;
  };
  void KeyDown(int &key, Qt::KeyboardModifiers shift, TCellFocus &focusCell);
  void MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift);
  void MouseMove(const QPoint &point);
  void MouseUp(Qt::MouseButton button);
  void CancelMode();
  void SelectAll();

private:
  void SetCursorState(TTableCursorState state);
  void UpdateIdleCursor();
  bool MoveCaretBy(int delta, Qt::KeyboardModifiers shift);

  ITableInteractiveHost &FHost;
  TTableOrientation FOrientation = TTableOrientation::Columns;
  int FCaret = 0, FAnchor = 0, FEnd = 0;
  int FCrossIndex = 0;
  int FCaretWidth = 1;
  QPoint FPoint;
  int FMouseMode = 0;
  TTableCursorState FCursorState = TTableCursorState::Default;
};
