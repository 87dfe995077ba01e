/*
 * Turns keys and mouse gestures into a caret on a boundary between columns or rows, a selection
 * from anchor to end, and notices to the host. Indices run from 0 to the host's IndexCount,
 * inclusive, because the caret stands on boundaries rather than cells. SetCaret and Select are the
 * two places that write FCaret, FAnchor and FEnd, and they tell the host only what really changed;
 * the key and mouse handlers compute a target and go through them. A drag is tracked by
 * FMouseMode: MouseDown starts it, MouseMove extends it in the locked orientation, and MouseUp or
 * CancelMode ends it and recomputes the idle cursor from the last pointer point.
 */
#include "diTableInteractive.h"

#include <algorithm>

// The idle beam and the active selection of the same orientation share one cursor id; Default
// falls through to 0.
int TSchemeTableInteractive::CursorId() const {
  switch (FCursorState) {
  case TTableCursorState::ColumnsBeam:
  case TTableCursorState::SelectingColumns:
    return crTableColumnsBeam;
  case TTableCursorState::RowsBeam:
  case TTableCursorState::SelectingRows:
    return crTableRowsBeam;
  case TTableCursorState::Default:
    break;
  }
  return 0;
}

bool TSchemeTableInteractive::SetCaret(int index, TTableCaretMode mode) {
  // The old caret and bounds are taken first so the host hears CaretChanged and SelectionChanged
  // only for real differences; the index itself is not clamped here, so callers clamp it.
  const int oldCaret = FCaret, oldLow = SelectionLow(), oldHigh = SelectionHigh();
  switch (mode) {
  case TTableCaretMode::Plain:
    FCaret = FAnchor = FEnd = index;
    break;
  case TTableCaretMode::Keep:
    FCaret = index;
    break;
  case TTableCaretMode::Extend:
    // Without a selection the old caret becomes the anchor; with one the anchor stays, so repeated
    // Shift moves grow or shrink from the same fixed end (anchor 2, caret 2, Extend to 5 gives [2,
    // 5) and both notices).
    if (!HasSelection())
      FAnchor = FCaret;
    FEnd = FCaret = index;
    break;
  }
  const bool caretMoved = FCaret != oldCaret;
  const bool selectionChanged = SelectionLow() != oldLow || SelectionHigh() != oldHigh;
  if (caretMoved)
    FHost.CaretChanged(TTableCaretChange::Moved);
  if (selectionChanged)
    FHost.SelectionChanged();
  return caretMoved || selectionChanged;
}

void TSchemeTableInteractive::SwitchOrientation(TTableOrientation orientation, TTableCaretEnd end) {
  if (orientation == FOrientation)
    return;
  FOrientation = orientation;
  // End puts the caret at the count, the boundary after the last column or row, and the selection
  // collapses; the host hears of the orientation before the caret.
  FCaret = FAnchor = FEnd = end == TTableCaretEnd::End ? FHost.IndexCount(orientation) : 0;
  FHost.OrientationChanged();
  FHost.CaretChanged(TTableCaretChange::Moved);
}

void TSchemeTableInteractive::Select(int low, int high) {
  const int count = FHost.IndexCount(FOrientation);
  // High is clamped at or above low, so reversed input collapses: Select(5, 2) with 8 columns
  // gives [5, 5) with the caret at 5.
  low = std::clamp(low, 0, count);
  high = std::clamp(high, low, count);
  // Both flags are computed before the fields are written, because they compare against the old
  // state.
  const bool changed = low != SelectionLow() || high != SelectionHigh();
  const bool moved = FCaret != high;
  FAnchor = low;
  FEnd = FCaret = high;
  if (moved)
    FHost.CaretChanged(TTableCaretChange::Moved);
  if (changed)
    FHost.SelectionChanged();
}

bool TSchemeTableInteractive::CaretAtPoint(const QPoint &point, TTableOrientations allowed, TTableCaretMode mode) {
  // With both orientations allowed, columns are asked Exact, so only a point in a column gap picks
  // columns and anything else falls to the nearest row boundary; with columns only, Nearest always
  // finds one.
  const bool columns = static_cast<int>(allowed) & static_cast<int>(TTableOrientations::Columns);
  const bool rows = static_cast<int>(allowed) & static_cast<int>(TTableOrientations::Rows);
  TTableOrientation orientation = TTableOrientation::Columns;
  int index = -1;
  if (columns)
    index = FHost.BoundaryAtPoint(point, TTableOrientation::Columns, rows ? TBoundaryPick::Exact : TBoundaryPick::Nearest);
  if (index < 0) {
    if (!rows)
      return false;
    orientation = TTableOrientation::Rows;
    index = FHost.BoundaryAtPoint(point, TTableOrientation::Rows, TBoundaryPick::Nearest);
  }
  // Switching resets the caret to 0 and clears the selection, so an Extend would grow from that
  // reset caret; the mode is forced to Plain instead.
  if (orientation != FOrientation) {
    SwitchOrientation(orientation, TTableCaretEnd::Start);
    mode = TTableCaretMode::Plain;
  }
  return SetCaret(index, mode);
}

bool TSchemeTableInteractive::MoveCaretBy(int delta, Qt::KeyboardModifiers shift) {
  const int target = std::clamp(FCaret + delta, 0, FHost.IndexCount(FOrientation));
  // Shift extends, Ctrl alone collapses the selection at the new caret, and no modifier moves the
  // caret while keeping the selection.
  const TTableCaretMode mode = (shift & Qt::ShiftModifier) ? TTableCaretMode::Extend
                               : (shift & Qt::ControlModifier) ? TTableCaretMode::Plain
                                                               : TTableCaretMode::Keep;
  // At either end the clamped target equals the caret, so nothing is sent and the key stays
  // unused.
  if (target == FCaret)
    return false;
  return SetCaret(target, mode);
}

void TSchemeTableInteractive::KeyDown(int &key, Qt::KeyboardModifiers shift, TCellFocus &focusCell) {
  // Keys are ignored while a mouse drag is running.
  if (FMouseMode != 0)
    return;
  const int count = FHost.IndexCount(FOrientation);
  const bool extend = shift & Qt::ShiftModifier;
  const bool plainArrow = !(shift & (Qt::ShiftModifier | Qt::ControlModifier));
  const bool columns = FOrientation == TTableOrientation::Columns;
  switch (key) {
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    if (!FHost.CanEdit())
      return;
    if (!HasSelection()) {
      // Without a selection, Backspace takes the column or row before the caret and Delete the one
      // after; caret 0 with Backspace gives [0, 0) and the key is left unused.
      const int low = key == Qt::Key_Backspace ? std::max(0, FCaret - 1) : FCaret;
      const int high = key == Qt::Key_Backspace ? FCaret : std::min(count, FCaret + 1);
      if (low >= high)
        return;
      Select(low, high);
    }
    // The host then deletes the selection, whether it was already there or was just made.
    key = 0;
    FHost.DeleteRequested();
    return;
  case Qt::Key_Home:
  case Qt::Key_End:
    // The key counts as used only when the caret or the selection actually changed.
    if (SetCaret(key == Qt::Key_Home ? 0 : count, extend ? TTableCaretMode::Extend : TTableCaretMode::Plain))
      key = 0;
    return;
  default:
    break;
  }
  // Along the orientation the arrows hand the focus to the cell beside the caret, or move the caret;
  // across it they switch the orientation.
  const int back = columns ? Qt::Key_Left : Qt::Key_Up;
  const int forth = columns ? Qt::Key_Right : Qt::Key_Down;
  const int crossBack = columns ? Qt::Key_Up : Qt::Key_Left;
  const int crossForth = columns ? Qt::Key_Down : Qt::Key_Right;
  if (key == back || key == forth) {
    const bool forward = key == forth;
    if (plainArrow) {
      // Forward enters the column or row right after the caret (index FCaret), backward the one
      // before it (FCaret - 1).
      const int index = forward ? FCaret : FCaret - 1;
      const int crossCount = FHost.IndexCount(columns ? TTableOrientation::Rows : TTableOrientation::Columns);
      if (index >= 0 && index < count && crossCount > 0) {
        // The remembered cross index is clamped to the last one, e.g. FCrossIndex 7 with 3 rows
        // uses row 2; CellAt takes (column, row), hence the swapped arguments for rows.
        const int cross = std::min(FCrossIndex, crossCount - 1);
        focusCell.Cell = columns ? FHost.CellAt(index, cross) : FHost.CellAt(cross, index);
        focusCell.Horizontal = columns;
        focusCell.Forward = forward;
        if (focusCell.Cell) {
          key = 0;
          return;
        }
      }
    }
    // Shift or Ctrl arrows, or no cell to enter, fall back to moving the caret.
    if (MoveCaretBy(forward ? 1 : -1, shift))
      key = 0;
    return;
  }
  if (key == crossBack || key == crossForth) {
    // In columns, Down switches to rows with the caret after the last row and Up before the first;
    // in rows, Right and Left do the same for columns.
    SwitchOrientation(columns ? TTableOrientation::Rows : TTableOrientation::Columns,
                      key == crossForth ? TTableCaretEnd::End : TTableCaretEnd::Start);
    key = 0;
  }
}

void TSchemeTableInteractive::SetCursorState(TTableCursorState state) {
  if (state == FCursorState)
    return;
  FCursorState = state;
  FHost.CursorChanged();
}

void TSchemeTableInteractive::UpdateIdleCursor() {
  // Column gaps take precedence over row gaps where both match.
  if (FHost.BoundaryAtPoint(FPoint, TTableOrientation::Columns, TBoundaryPick::Exact) >= 0)
    SetCursorState(TTableCursorState::ColumnsBeam);
  else if (FHost.BoundaryAtPoint(FPoint, TTableOrientation::Rows, TBoundaryPick::Exact) >= 0)
    SetCursorState(TTableCursorState::RowsBeam);
  else
    SetCursorState(TTableCursorState::Default);
}

void TSchemeTableInteractive::MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift) {
  // Any running drag is ended first, and the point is kept even for other buttons so the idle
  // cursor can later be computed from it.
  if (FMouseMode != 0) {
    FMouseMode = 0;
    FHost.MouseModeChanged();
  }
  FPoint = point;
  if (button != Qt::LeftButton)
    return;
  CaretAtPoint(point, TTableOrientations::Both,
               (shift & Qt::ShiftModifier) ? TTableCaretMode::Extend : TTableCaretMode::Plain);
  // The mode and cursor are set after CaretAtPoint so the cursor follows the orientation the click
  // may have switched to.
  FMouseMode = 1;
  FHost.MouseModeChanged();
  SetCursorState(FOrientation == TTableOrientation::Rows ? TTableCursorState::SelectingRows
                                                         : TTableCursorState::SelectingColumns);
}

void TSchemeTableInteractive::MouseMove(const QPoint &point) {
  FPoint = point;
  if (FMouseMode == 0) {
    UpdateIdleCursor();
    return;
  }
  // Only the drag's own orientation is allowed, so CaretAtPoint picks its Nearest boundary and
  // never switches orientation mid-drag.
  CaretAtPoint(point,
               FOrientation == TTableOrientation::Rows ? TTableOrientations::Rows : TTableOrientations::Columns,
               TTableCaretMode::Extend);
}

void TSchemeTableInteractive::MouseUp(Qt::MouseButton button) {
  if (button != Qt::LeftButton || FMouseMode == 0)
    return;
  CancelMode();
}

void TSchemeTableInteractive::CancelMode() {
  if (FMouseMode != 0) {
    FMouseMode = 0;
    FHost.MouseModeChanged();
  }
  // The cursor is recomputed from the last pointer point, since the selecting state no longer
  // applies.
  UpdateIdleCursor();
}

void TSchemeTableInteractive::SelectAll() { Select(0, FHost.IndexCount(FOrientation)); }
