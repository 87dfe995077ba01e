/*
 * Turns input into caret and selection changes on one textor. Every caret move ends in SetCaret,
 * which stores the caret, the moving end and the anchor, caches their coordinates and tells the
 * host what changed. KeyDown passes keys on to DeleteKey, CtrlEnter or MoveKey. MouseDown places
 * the caret or selects a word or paragraph and starts the Selecting mode, MouseMove extends the
 * selection while that mode lasts, and MouseUp ends it. After the text changes, Revalidate and
 * ApplyPendingSelection rebuild the positions from the cached coordinates.
 */
#include "diTextorInteractive.h"

#include "diTextorElement.h"
#include "diVisualElements.h"

namespace {
// Null and element portions are never links; only a Hyperlink link kind counts.
bool IsLinkPortion(const TPortion *portion) {
  return portion && portion->Kind() != TPortionKind::Element && portion->Attributes().LinkKind() == TLinkKind::Hyperlink;
}

// The inline element that can take the focus searching into `portion` from the given side, or null.
TVisualElement *FocusableInline(TPortion *portion, TTextDirection direction) {
  const bool forward = direction == TTextDirection::Forward;
  if (!portion || portion->Kind() != TPortionKind::Element)
    return nullptr;
  TVisualElement *element = static_cast<TElementPortion *>(portion)->Element();
  TVisualElement *found = nullptr;
  // FindFocusable fills `found` and answers whether it found a target, searching horizontally in
  // the key's direction among visible elements only.
  if (element && element->FindFocusable({.Horizontal = true, .Forward = forward, .VisibleOnly = true}, found))
    return found;
  return nullptr;
}
}  // namespace

int TextorCursorId(TTextorCursor cursor) {
  switch (cursor) {
  case TTextorCursor::FieldBeam: return crTextorFieldBeam;
  case TTextorCursor::FieldElementsBeam: return crTextorFieldElementsBeam;
  case TTextorCursor::FieldDropDownBeam: return crTextorFieldDropDownBeam;
  case TTextorCursor::ContainerBeam: return crTextorContainerBeam;
  case TTextorCursor::ContainerTextBeam: return crTextorContainerTextBeam;
  case TTextorCursor::LeftZone: return crTextorLeftZone;
  case TTextorCursor::DragMove: return crTextorDragMove;
  case TTextorCursor::DragCopy: return crTextorDragCopy;
  case TTextorCursor::Hand: return crTextorHand;
  case TTextorCursor::NoDrop: return crTextorNoDrop;
  case TTextorCursor::Arrow: return 0;
  }
  // Reached only for a value with no enumerator, such as 6, which maps to 0 like the arrow.
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Caret and selection

TTextorInteractive::TTextorInteractive(TTextor &textor, ITextorInteractiveHost &host)
    : FTextor(textor), FHost(host), FCaret(textor.TextStart()), FAnchor(FCaret), FMovingEnd(FCaret) {}

// At a wrap point FCaretAtRowEnd picks the earlier row, the one the caret is drawn at the end of.
TTextor::TRowRef TTextorInteractive::CaretRow() const { return FTextor.RowOfPosition(FCaret, FCaretAtRowEnd ? TWrapSide::Earlier : TWrapSide::Later); }

TTextRange TTextorInteractive::Selection() const {
  // The ends are ordered by IsBefore, so after Shift+Left the moving end becomes the start and the
  // anchor the end.
  return FTextor.IsBefore(FMovingEnd, FAnchor) ? TTextRange{FMovingEnd, FAnchor} : TTextRange{FAnchor, FMovingEnd};
}

bool TTextorInteractive::SetCaret(const TTextPosition &caret, TWrapSide side, const TTextPosition &movingEnd,
                                  const TTextPosition &anchor) {
  bool atRowEnd = side == TWrapSide::Earlier;
  // The row-end choice exists only at a wrap point; anywhere else both choices draw the caret on the same
  // row, and keeping the flag there would count a later flip of it as a move, which uses up a key that
  // should have left the text (Right at the text end after End, say).
  if (atRowEnd && FTextor.RowOfPosition(caret, TWrapSide::Later) == FTextor.RowOfPosition(caret, TWrapSide::Earlier))
    atRowEnd = false;
  // A flip of the wrap side alone counts as a caret move, since the caret is drawn on another row.
  const bool caretChanged = !(caret == FCaret) || atRowEnd != FCaretAtRowEnd;
  const bool wasEmpty = FAnchor == FMovingEnd, isEmpty = anchor == movingEnd;
  // Two empty selections are equal whatever their positions, and the same two ends in swapped
  // roles are the same set.
  const bool selectionChanged =
      !(wasEmpty && isEmpty) && !((anchor == FAnchor && movingEnd == FMovingEnd) ||
                                  (anchor == FMovingEnd && movingEnd == FAnchor));
  FCaret = caret;
  FCaretAtRowEnd = atRowEnd;
  FMovingEnd = movingEnd;
  FAnchor = anchor;
  // The coordinates are what Revalidate reads back after an edit; an end equal to the caret reuses
  // its coordinates instead of converting again.
  FCaretAt = FTextor.PositionToCoordinates(caret);
  FMovingEndAt = movingEnd == caret ? FCaretAt : FTextor.PositionToCoordinates(movingEnd);
  FAnchorAt = anchor == caret ? FCaretAt : FTextor.PositionToCoordinates(anchor);
  // The host is told only after every field is stored, so its callbacks read the new state.
  if (caretChanged)
    FHost.CaretMoved();
  if (selectionChanged)
    FHost.SelectionChanged();
  return caretChanged || selectionChanged;
}

bool TTextorInteractive::MoveCaret(const TTextPosition &position, TWrapSide side, TMoveOptions options) {
  TTextPosition anchor = FAnchor;
  // Example with Extend: caret at 5 and no selection, Shift+Right to 6 gives anchor 5 and the
  // selection 5..6; a further Shift+Right keeps anchor 5.
  if (!options.Extend)
    anchor = position;
  else if (!HasSelection())
    anchor = FCaret;
  return SetCaret(position, side, position, anchor);
}

namespace {
// Whether the caret at `position` on `row` is drawn at that row's end (matters only at a wrap point).
bool AtEndOf(const TTextor::TRowRef &row, const TTextPosition &position) {
  // The last row's end is the paragraph end, not a wrap point, so it always answers false there.
  return row.Index + 1 < row.Paragraph->Rows().size() && position == row.Row().End();
}
}  // namespace

void TTextorInteractive::PlaceCaret(const TTextPosition &position) {
  // The later side, which SetCaret keeps anyway away from wrap points.
  SetCaret(position, TWrapSide::Later, position, position);
}

void TTextorInteractive::Select(const TTextRange &range, TSelectionCaret at) {
  const bool caretAtStart = at == TSelectionCaret::AtStart;
  const TTextPosition &caret = caretAtStart ? range.Start : range.End;
  const TTextPosition &anchor = caretAtStart ? range.End : range.Start;
  // The earlier side keeps a caret at a wrap point on the row it ends; SetCaret drops the choice
  // elsewhere.
  SetCaret(caret, TWrapSide::Earlier, caret, anchor);
}

TTextAttributes *TTextorInteractive::InsertionAttributes() const {
  // The portion holding the character before the caret wins, so text typed after a run takes that
  // run's attributes.
  if (std::optional<std::pair<int, TTextPosition>> before = FTextor.CharBefore(FCaret))
    return before->second.Portion->OwnAttributes();
  if (FCaret.Portion)
    return FCaret.Portion->OwnAttributes();
  return FCaret.Paragraph->OwnTextAttributes();
}

void TTextorInteractive::PlaceCaretAt(const QPoint &point, TMoveOptions options) {
  // During a drag, the press and current points go to PositionAtX so that it can decide about
  // inline elements.
  const bool dragging = FMode == TInteractiveMode::Selecting;
  std::optional<TTextor::TRowRef> row = FTextor.RowAtY(point.y(), TRowPick::Nearest);
  // With no row at that y the caret stays where it is.
  if (!row)
    return;
  const TTextor::THit hit = FTextor.PositionAtX(*row, point.x(), TCellPick::NearestBoundary, dragging ? &FDownPoint : nullptr,
                                                dragging ? &FMousePoint : nullptr);
  // A hit at the end of a wrapped row keeps the caret drawn on that row.
  MoveCaret(hit.Position, AtEndOf(*row, hit.Position) ? TWrapSide::Earlier : TWrapSide::Later, options);
}

void TTextorInteractive::Revalidate() {
  const auto resolve = [&](const TTextCoordinates &at) { return FTextor.CoordinatesToPosition(at); };
  std::optional<TTextPosition> caret = resolve(FCaretAt), anchor = resolve(FAnchorAt), moving = resolve(FMovingEndAt);
  // If any of the three no longer converts, all three go to the text start together, so no
  // selection is left half stale.
  if (!caret || !anchor || !moving) {
    caret = anchor = moving = FTextor.TextStart();
    FCaretAtRowEnd = false;
  }
  FCaret = *caret;
  FAnchor = *anchor;
  FMovingEnd = *moving;
  // The coordinates are recomputed from the positions found, not copied from the old ones.
  FCaretAt = FTextor.PositionToCoordinates(FCaret);
  FAnchorAt = FTextor.PositionToCoordinates(FAnchor);
  FMovingEndAt = FTextor.PositionToCoordinates(FMovingEnd);
}

// ---------------------------------------------------------------------------------------------------------
// Keys

TKeyResult TTextorInteractive::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Keys are ignored during a mouse selection and pass on unconsumed.
  if (FMode != TInteractiveMode::Idle)
    return {};
  switch (key) {
  case Qt::Key_Backspace:
    return DeleteKey(TTextDirection::Backward);
  case Qt::Key_Delete:
    // Shift+Delete over a selection is the sheet's Cut: the selection must reach the clipboard, so the
    // key passes on. Without a selection there is nothing to cut and it deletes like Delete.
    if ((modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier) && HasSelection())
      return {};
    return DeleteKey(TTextDirection::Forward);
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return (modifiers & Qt::ControlModifier) ? CtrlEnter() : TKeyResult{};
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    return MoveKey(key, modifiers);
  default:
    return {};
  }
}

TKeyResult TTextorInteractive::DeleteKey(TTextDirection direction) {
  // A read-only element leaves the key unconsumed.
  if (!FHost.CanEdit())
    return {};
  const bool forward = direction == TTextDirection::Forward;
  // Without a selection one position in the key's direction is selected first, so the replace
  // below always has a range to delete.
  if (!HasSelection()) {
    if (FTextor.AtTextEdge(FCaret, direction))
      return {};
    const TTextPosition other = forward ? FTextor.NextPosition(FCaret) : FTextor.PreviousPosition(FCaret);
    Select(forward ? TTextRange{FCaret, other} : TTextRange{other, FCaret},
           forward ? TSelectionCaret::AtStart : TSelectionCaret::AtEnd);
  }
  // No text means deletion of the current selection.
  FHost.RequestReplace(std::nullopt);
  return {.Consumed = true};
}

TKeyResult TTextorInteractive::CtrlEnter() {
  if (!(FOptions & TInteractiveOption::CtrlEnterLinks))
    return {};
  // The portion at the caret is used when it is a link; otherwise, at a portion boundary, the link
  // just before the caret.
  if (IsLinkPortion(FCaret.Portion)) {
    FHost.ActivateLink(FCaret);
  } else if (FCaret.Offset == 0) {
    TPortion *previous = FCaret.Portion ? FCaret.Portion->Previous() : FCaret.Paragraph->LastPortion();
    if (!IsLinkPortion(previous))
      return {};
    // The last character of the previous portion: a link portion of length 3 gives offset 2.
    FHost.ActivateLink({FCaret.Paragraph, previous, previous->Length() - 1});
  } else {
    // Inside a non-link run nothing is activated.
    return {};
  }
  return {.Consumed = true};
}

TKeyResult TTextorInteractive::MoveKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
  TTextPosition target = FCaret;
  // Left unset, the caret goes to the later row at a wrap point.
  std::optional<bool> atRowEnd;  // the row the caret goes to, when the key decides it
  switch (key) {
  case Qt::Key_Home:
    if (ctrl) {
      target = FTextor.TextStart();
    } else {
      // CaretRow honours the wrap side, so Home goes to the start of the row the caret is drawn
      // on.
      const TTextor::TRowRef row = CaretRow();
      target = row.Row().Start();
      atRowEnd = false;
    }
    break;
  case Qt::Key_End:
    if (ctrl) {
      target = FTextor.TextEnd();
    } else {
      const TTextor::TRowRef row = CaretRow();
      target = row.Row().End();
      // The row end of a wrapped row is also the next row's start; the flag keeps the caret on
      // this row.
      atRowEnd = true;
    }
    break;
  case Qt::Key_Left:
    if (ctrl) {
      // Stepping back first makes a caret already at a word start go on to the previous word's
      // start.
      if (!FTextor.AtTextEdge(FCaret, TTextDirection::Backward))
        target = FTextor.WordStartBefore(FTextor.PreviousPosition(FCaret));
    } else {
      // A portion ending at the caret exists only at offset 0; inside a run there is none.
      TPortion *before =
          FCaret.Offset == 0 ? (FCaret.Portion ? FCaret.Portion->Previous() : FCaret.Paragraph->LastPortion()) : nullptr;
      // With Shift the caret does not enter the element, so the selection extends over it instead.
      if (!shift)
        if (TVisualElement *inside = FocusableInline(before, TTextDirection::Backward))
          return {.Consumed = true, .FocusTarget = inside, .FocusForward = false};
      target = FTextor.PreviousPosition(FCaret);
    }
    break;
  case Qt::Key_Right:
    if (ctrl) {
      target = FTextor.WordEndAfter(FCaret);
      // When WordEndAfter does not move, one position forward is taken so that the key still
      // moves.
      if (target == FCaret)
        target = FTextor.NextPosition(FCaret);
    } else {
      if (!shift && FCaret.Offset == 0)
        if (TVisualElement *inside = FocusableInline(FCaret.Portion, TTextDirection::Forward))
          return {.Consumed = true, .FocusTarget = inside, .FocusForward = true};
      target = FTextor.NextPosition(FCaret);
    }
    break;
  case Qt::Key_Up:
  case Qt::Key_Down: {
    // Ctrl+Up and Ctrl+Down are not handled here and pass on.
    if (ctrl)
      return {};
    const TTextor::TRowRef row = CaretRow();
    const bool up = key == Qt::Key_Up;
    const bool firstRow = row.Index == 0 && !row.Paragraph->Previous();
    const bool lastRow = row.Index + 1 == row.Paragraph->Rows().size() && !row.Paragraph->Next();
    // On the text's first row Up, or on its last row Down, is left unconsumed so the key can leave
    // the text.
    if (up ? firstRow : lastRow)
      return {};
    const QRect caret = CaretRect();
    // The probe is one pixel above or below the caret rectangle at its centre x: a caret with top
    // 20 probes y 19.
    const QPoint point(caret.center().x(), up ? caret.top() - 1 : caret.bottom() + 1);
    std::optional<TTextor::TRowRef> hitRow = FTextor.RowAtY(point.y(), TRowPick::Nearest);
    const TTextor::THit hit = FTextor.PositionAtX(*hitRow, point.x(), TCellPick::NearestBoundary);
    target = hit.Position;
    // As with a click, a hit at the end of a wrapped row keeps the caret on that row.
    atRowEnd = AtEndOf(*hitRow, target);
    break;
  }
  case Qt::Key_PageUp:
  case Qt::Key_PageDown: {
    const int page = FHost.PageHeight();
    // A non-positive page height means there is no view and the key passes on.
    if (ctrl || page <= 0)
      return {};
    const bool up = key == Qt::Key_PageUp;
    const QRect caret = CaretRect();
    const TTextor::TRowRef row = CaretRow();
    // The probe is one page height from the caret centre, and the nearest row there is taken.
    std::optional<TTextor::TRowRef> hitRow = FTextor.RowAtY(caret.center().y() + (up ? -page : page), TRowPick::Nearest);
    if (*hitRow == row) {
      // No row a page away: the text's first or last row holds the caret, which goes to the text's edge.
      target = up ? FTextor.TextStart() : FTextor.TextEnd();
      break;
    }
    // The caret keeps its x.
    target = FTextor.PositionAtX(*hitRow, caret.center().x(), TCellPick::NearestBoundary).Position;
    atRowEnd = AtEndOf(*hitRow, target);
    break;
  }
  default:
    return {};
  }
  const TWrapSide side = atRowEnd && *atRowEnd ? TWrapSide::Earlier : TWrapSide::Later;
  const bool changed = MoveCaret(target, side, {.Extend = shift});
  // A key that moves nothing is not consumed and passes on.
  return {.Consumed = changed};
}

bool TTextorInteractive::KeyPress(char16_t ch, Qt::KeyboardModifiers modifiers) {
  // Typing needs the idle mode and an editable element.
  if (FMode != TInteractiveMode::Idle || !FHost.CanEdit())
    return false;
  // Ctrl makes a shortcut, unless Alt or AltGr is down as well: AltGr (Ctrl+Alt on some keyboards) types
  // characters such as '@', '{' and the euro sign on many layouts.
  const bool shortcut =
      (modifiers & Qt::ControlModifier) && !(modifiers & (Qt::AltModifier | Qt::GroupSwitchModifier));
  if (ch == u'\r' || ch == u'\n') {
    if (shortcut || !FTextor.ParagraphBreaksAllowed())
      return false;
    // Both CR and LF become the paragraph break '\r'.
    ch = u'\r';
  } else if (ch == u'\t') {
    if (shortcut || !FTextor.TabsAllowed())
      return false;
  } else if (ch < 0x20 || shortcut) {
    return false;
  }
  // The typed character replaces the selection, or is inserted at the caret when the selection is
  // empty.
  FHost.RequestReplace(QString(QChar(ch)));
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Mouse

TPortion *TTextorInteractive::LinkAt(const QPoint &point) const {
  std::optional<TTextor::THit> hit = FTextor.PositionAtPoint(point, {});
  // Inside is required so that a point beside the text never counts as over a link.
  if (!hit || !hit->Inside)
    return nullptr;
  return IsLinkPortion(hit->Position.Portion) ? hit->Position.Portion : nullptr;
}

void TTextorInteractive::MouseDown(const QPoint &point, const TMousePress &press) {
  // A press first ends any earlier drag.
  SetMode(TInteractiveMode::Idle);
  FMousePoint = FDownPoint = point;
  // Other buttons only record the points.
  if (press.Button != Qt::LeftButton)
    return;
  if (press.Clicks == 2) {
    if (FOptions & TInteractiveOption::DoubleClickLinks) {
      std::optional<TTextor::THit> hit = FTextor.PositionAtPoint(point, {});
      if (hit && hit->Inside && IsLinkPortion(hit->Position.Portion)) {
        FHost.ActivateLink(hit->Position);
        return;
      }
    }
    // Clamp makes the point map to a position even outside the text.
    std::optional<TTextor::THit> hit = FTextor.PositionAtPoint(point, {.Clamp = true});
    const TTextPosition at = hit->Position;
    TTextPosition start = FTextor.WordStartBefore(at), end = FTextor.WordEndAfter(at);
    // Between words start equals end, and the single position after the point is selected instead.
    if (start == end)
      end = FTextor.NextPosition(at);
    Select({start, end});
    return;
  }
  if (press.Clicks == 3) {
    std::optional<TTextor::THit> hit = FTextor.PositionAtPoint(point, {.Clamp = true});
    TParagraph *paragraph = hit->Position.Paragraph;
    // The range reaches one position past the paragraph end, so the paragraph break is selected
    // too.
    Select({paragraph->Start(), FTextor.NextPosition(paragraph->End())});
    return;
  }
  // Any other click count, single or quadruple, places the caret; Shift extends the selection.
  PlaceCaretAt(point, {.Extend = bool(press.Modifiers & Qt::ShiftModifier)});
  // The mode is set after placing, so the press itself is placed without the drag points.
  SetMode(TInteractiveMode::Selecting);
}

void TTextorInteractive::MouseMove(const QPoint &point) {
  FMousePoint = point;
  // While idle a move only refreshes the cursor; while selecting it extends the selection.
  if (FMode == TInteractiveMode::Idle)
    UpdateCursor();
  else
    PlaceCaretAt(point, {.Extend = true});
}

void TTextorInteractive::MouseUp(const QPoint &point, Qt::MouseButton button) {
  FMousePoint = point;
  // Only the left button's release ends the drag.
  if (button == Qt::LeftButton)
    SetMode(TInteractiveMode::Idle);
}

void TTextorInteractive::CancelMode() { SetMode(TInteractiveMode::Idle); }

void TTextorInteractive::SetMode(TInteractiveMode mode) {
  if (mode != FMode) {
    FMode = mode;
    // The host hears of the mode only when it really changes, but the cursor is refreshed on every
    // call.
    FHost.ModeChanged();
  }
  UpdateCursor();
}

void TTextorInteractive::UpdateCursor() {
  TTextorCursor cursor;
  // The order of the checks sets precedence: the hand over a link, then the drop-down beam, then
  // the field beams without paragraph breaks, then the container beams.
  if ((FOptions & (TInteractiveOption::DoubleClickLinks | TInteractiveOption::LinkCursor)) && LinkAt(FMousePoint))
    cursor = TTextorCursor::Hand;
  else if (FOptions & TInteractiveOption::DropDown)
    cursor = TTextorCursor::FieldDropDownBeam;
  else if (!(FOptions & TInteractiveOption::ParagraphBreaks))
    cursor = (FOptions & TInteractiveOption::InlineElements) ? TTextorCursor::FieldElementsBeam
                                                              : TTextorCursor::FieldBeam;
  else
    cursor = (FOptions & TInteractiveOption::TextContent) ? TTextorCursor::ContainerTextBeam
                                                           : TTextorCursor::ContainerBeam;
  if (cursor != FCursor) {
    FCursor = cursor;
    // The host is told only when the cursor kind changes.
    FHost.CursorChanged();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Painting

void TTextorInteractive::Paint(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags) const {
  const TTextDrawFlags selectionFlags = TTextDrawFlag::Selected | TTextDrawFlag::SecondSelectColor;
  // Without a selection, or when selected drawing is off, the whole text is drawn once with the
  // selection flags cleared.
  if (!HasSelection() || !(flags & TTextDrawFlag::Selected)) {
    FTextor.Draw(canvas, paintState, flags & ~selectionFlags, FTextor.WholeRange(), TParagraphEndSelection::Hidden);
    return;
  }
  const TTextRange selection = Selection();
  // The text before and after the selection is drawn unselected, and the selection in a third draw
  // with the given flags.
  FTextor.Draw(canvas, paintState, flags & ~selectionFlags, {FTextor.TextStart(), selection.Start}, TParagraphEndSelection::Hidden);
  FTextor.Draw(canvas, paintState, flags & ~selectionFlags, {selection.End, FTextor.TextEnd()}, TParagraphEndSelection::Hidden);
  FTextor.Draw(canvas, paintState, flags, selection,
               FOptions & TInteractiveOption::ShowParagraphEnds ? TParagraphEndSelection::Shown
                                                                : TParagraphEndSelection::Hidden);
}

// ---------------------------------------------------------------------------------------------------------
// TSchemeTextorInteractive

void TSchemeTextorInteractive::SetPendingSelection(const TTextCoordinateRange &range, TSelectionCaret caret) {
  // IsRange marks a selection, so Select restores it with the chosen caret end.
  FPending = TPendingSelection{.Range = range, .Caret = caret, .IsRange = true};
}

void TSchemeTextorInteractive::SetPendingCaret(const TTextCoordinates &at) {
  // A caret alone is stored as an empty range at its coordinates.
  FPending = TPendingSelection{.Range = {at.Index, at.Offset, at.Index, at.Offset}, .IsRange = false};
}

bool TSchemeTextorInteractive::ApplyPendingSelection() {
  if (!FPending) {
    // Without a pending selection the current one is re-read from its coordinates.
    Revalidate();
    return false;
  }
  const TPendingSelection pending = *FPending;
  // The pending selection is cleared before it is applied, so it applies only once.
  FPending.reset();
  TTextor &textor = Textor();
  std::optional<TTextRange> range = textor.CoordinatesToRange(pending.Range);
  if (!range)
    PlaceCaret(textor.TextStart());
  else if (pending.IsRange)
    Select(*range, pending.Caret);
  else
    PlaceCaret(range->Start);
  return true;
}
