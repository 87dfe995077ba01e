/*
 * Implements the visual elements of a sheet. Children are kept in a list linked through sibling
 * pointers. Changes of bounds and repaint requests travel up, parent by parent, to the sheet. The
 * effective disabled, selected and visible states are computed from an element's own bits and its
 * parent's, and are pushed down to children only where they change. Panels track their children's
 * right and bottom edges to size themselves, and keep a paint index so children outside the clip
 * are skipped. Messages signs are children of the sheet's root, placed beside the element that has
 * problems; unaccepted elements keep unknown knots as lines of text and write them back.
 */
#include "diVisualElements.h"

#include "cuLocalization.h"
#include "diCanvas.h"
#include "diElementOperations.h"
#include "diFiling.h"
#include "diPalette.h"
#include "diSheet.h"

#include <algorithm>
#include <climits>

QN_DEFINE_ELEMENT_CLASS(TVisualElement, TElement)
QN_DEFINE_ELEMENT_CLASS(TPanelElement, TVisualElement)
QN_DEFINE_ELEMENT_CLASS(TSheetElement, TPanelElement)
QN_DEFINE_ELEMENT_CLASS(TMessagesSignElement, TVisualElement)
QN_DEFINE_ELEMENT_CLASS(TElement_Unaccepted, TVisualElement)

namespace {
// These give one past the last pixel (x plus width), unlike QRect::right(), which is one less; the
// panel's edges and clip tests count with this exclusive form.
std::int32_t RightOf(const QRect &r) { return r.x() + r.width(); }
std::int32_t BottomOf(const QRect &r) { return r.y() + r.height(); }
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TVisualElement

struct TVisualElement::VisualLinks {
  // Lets the generic TBidirectionalList read and relink the visual sibling pointers through these
  // four functions.
  static TVisualElement *Next(const TVisualElement *e) { return e->FNextVisualSibling; }
  static TVisualElement *Previous(const TVisualElement *e) { return e->FPreviousVisualSibling; }
  static void SetNext(TVisualElement *e, TVisualElement *v) { e->FNextVisualSibling = v; }
  static void SetPrevious(TVisualElement *e, TVisualElement *v) { e->FPreviousVisualSibling = v; }
};
using TVisualChildren = TBidirectionalList<TVisualElement, TVisualElement::VisualLinks>;

bool TVisualElement::SetBounds(const TElementBox &box) {
  const auto [left, top, width, height, descent] = box;
  // An unchanged box changes nothing and answers false, so callers may set the same bounds again
  // cheaply.
  if (box == Box())
    return false;
  const QRect oldRect = BoundsRect();
  const std::int32_t oldDescent = FDescent;
  // Invalidated once before and once after the fields change: the first call repaints the old
  // area, the second the new one.
  Invalidate();
  FLeft = left;
  FTop = top;
  FDescent = descent;
  FHeight = height;
  FWidth = width;
  Invalidate();
  // Only a change of left or top counts as a move; a change of size alone does not call
  // PositionChanged.
  if (oldRect.topLeft() != QPoint(left, top))
    PositionChanged();
  // The parent gets the old rectangle and descent, so that it can take back the edges it counted
  // for them (TPanelElement::ChildBoundsChanged).
  if (FVisualParent)
    FVisualParent->ChildBoundsChanged(this, oldRect, oldDescent);
  // Only the root element's size is the sheet's content size, so only the root tells the sheet.
  if (FSheet && FSheet->RootElement() == this)
    FSheet->SizeChanged();
  BoundsChanged(oldRect, oldDescent);
  return true;
}

void TVisualElement::SetPlacedByParent(bool placed) {
  if (placed == HasState(TVisualState::PlacedByParent))
    return;
  // Place is read while the old state still holds and stored as the element's own left and top, so
  // the stored position is where the element stood when the bit switched.
  const QPoint place = Place();
  FLeft = place.x();
  FTop = place.y();
  SetStateBit(TVisualState::PlacedByParent, placed);
}

void TVisualElement::SetStateBit(TVisualState bit, bool on) { FVisualState.setFlag(bit, on); }

void TVisualElement::SetDisabled(bool disabled) {
  if (disabled == IsDisabledOwn())
    return;
  SetStateBit(TVisualState::DisabledOwn, disabled);
  DisabledChanged();
  // Without a sheet there is no window to tell about editability or palette state.
  if (!FSheet)
    return;
  // A selected child of a group-selecting container is edited through the container.
  TVisualElement *reported = this;
  if (FVisualParent && (FVisualParent->FVisualOptions & TVisualOption::SelectsChildren) && IsSelected())
    reported = FVisualParent;
  FSheet->EditabilityChanged(reported);
  FSheet->PaletteStateChanged(reported);
}

bool TVisualElement::IsReadOnly() const {
  // Read-only when any of three holds: the element's own ReadOnly option, the sheet's read-only
  // flag, or the scheme's.
  return (FVisualOptions & TVisualOption::ReadOnly) || (FSheet && FSheet->ReadOnly()) ||
         (Scheme() && Scheme()->ReadOnly());
}

void TVisualElement::ChangeDisabled(bool disabled) {
  // Unlike SetDisabled, the change is made by executing a disable operation on the scheme, with no
  // message refresh.
  auto op = MakeNode<TVisualElementDisableOperation>(this, TMessageRefresh::None);
  op->NewDisabled = disabled;
  TSchemeOperation::Execute(std::move(op));
}

void TVisualElement::SetSelected(bool selected) {
  if (selected == IsSelectedOwn())
    return;
  SetStateBit(TVisualState::SelectedOwn, selected);
  SelectedChanged();
  // The parent decides what to report: inside a child-selection bracket it only records the change
  // (ChildSelectedChanged).
  if (FVisualParent)
    FVisualParent->ChildSelectedChanged(this);
}

void TVisualElement::SetMarked(bool marked) {
  // On a sheet, the sheet's mark list decides; the state flag is set directly only for an element
  // that is on no sheet.
  if (FSheet) {
    FSheet->SetMarked(this, marked);
    return;
  }
  if (marked == IsMarked())
    return;
  SetStateFlag(TElementState::Marked, marked);
}

void TVisualElement::SetExternalEditing(bool editing) {
  if (editing == IsExternalEditing())
    return;
  SetStateBit(TVisualState::ExternalEditing, editing);
  ExternalEditingChanged();
  // Repainted so that the external-editing skin drawn by PaintElement appears or disappears.
  Invalidate();
}

void TVisualElement::SetRepaintOnActivation(bool repaint) { SetStateBit(TVisualState::RepaintOnActivation, repaint); }

void TVisualElement::SetBeingFocused(bool beingFocused) { SetStateBit(TVisualState::BeingFocused, beingFocused); }

void TVisualElement::SetVisualOptions(TVisualOptions options) {
  if (options == FVisualOptions)
    return;
  const TVisualOptions old = FVisualOptions;
  // The read-only answer is taken before the options change, so editability is reported only when
  // that answer really changes.
  const bool wasReadOnly = IsReadOnly();
  FVisualOptions = options;
  // ComputeVisible reads the AutoHide option, so toggling it recomputes visibility.
  if ((old ^ options) & TVisualOption::AutoHide)
    UpdateVisible();
  if (FSheet && IsReadOnly() != wasReadOnly)
    FSheet->EditabilityChanged(this);
}

void TVisualElement::SetPressed(bool pressed) {
  if (!FSheet)
    return;
  // Releasing clears the sheet's pressed element only when it is this one, so that another
  // element's press is left alone.
  if (pressed)
    FSheet->SetPressed(this);
  else if (IsPressed())
    FSheet->SetPressed(nullptr);
}

void TVisualElement::FocusIfNotFocused() {
  if (!IsFocused())
    SetFocus({.Horizontal = true}, QString(), nullptr, nullptr);
}

void TVisualElement::Reveal() {
  // One update and one scheme group around the walk, so that showing several hidden ancestors
  // repaints once and forms one group.
  TSheetUpdate update(FSheet);
  TSchemeGroup group(Scheme(), QString());
  // Walks from this element up through its navigation parents; each hidden one asks its parent to
  // show it, the innermost first.
  for (TVisualElement *e = this; e; e = e->NavigationParent())
    if (!e->IsVisible())
      if (TVisualElement *parent = e->NavigationParent())
        parent->ShowChild(e);
}

// Each of these is false for an element on no sheet.
bool TVisualElement::IsFocused() const { return FSheet && FSheet->Focused() == this; }
bool TVisualElement::IsPressed() const { return FSheet && FSheet->Pressed() == this; }
bool TVisualElement::IsHot() const { return FSheet && FSheet->Hot() == this; }

// ---------------------------------------------------------------------------------------------------------
// The visual tree

TVisualElement *TVisualElement::VisualChildren(int index) const {
  // A negative index answers null; otherwise the list is walked index links from the first child.
  return index < 0 ? nullptr : TVisualChildren::Walk(FFirstVisualChild, index);
}

TVisualElement *TVisualElement::FirstVisibleChild() const {
  TVisualElement *c = FFirstVisualChild;
  // Hidden children are skipped; null when every child is hidden or there are none.
  while (c && !c->IsVisible())
    c = c->FNextVisualSibling;
  return c;
}

TVisualElement *TVisualElement::LastVisibleChild() const {
  TVisualElement *c = FLastVisualChild;
  while (c && !c->IsVisible())
    c = c->FPreviousVisualSibling;
  return c;
}

TVisualElement *TVisualElement::NextVisibleSibling() const {
  TVisualElement *c = FNextVisualSibling;
  while (c && !c->IsVisible())
    c = c->FNextVisualSibling;
  return c;
}

QPoint TVisualElement::ToSheet(const QPoint &point) const {
  QPoint p = point;
  // Each level converts by its own place, the top-most element included, so the result is in the
  // coordinates of the sheet.
  for (const TVisualElement *e = this; e; e = e->FVisualParent)
    p = e->ToParent(p);
  return p;
}

QPoint TVisualElement::FromSheet(const QPoint &point) const {
  QPoint p = point;
  for (const TVisualElement *e = this; e; e = e->FVisualParent)
    p = e->FromParent(p);
  return p;
}

void TVisualElement::SetSheetDeep(TSheet *sheet) {
  // Sets the sheet on the whole subtree, recursively, so its depth is the tree's.
  FSheet = sheet;
  for (TVisualElement *c = FFirstVisualChild; c; c = c->FNextVisualSibling)
    c->SetSheetDeep(sheet);
}

void TVisualElement::AttachChild(TVisualElement *child, TSheet *sheet) {
  // A child already on this sheet is left as it is: no detach, no realign.
  if (child->FSheet == sheet)
    return;
  // Leaving another sheet first frees its messages signs and lets that sheet forget its elements
  // (DetachFromSheet).
  if (child->FSheet)
    child->DetachFromSheet();
  child->SetSheetDeep(sheet);
  if (sheet) {
    // Joining a sheet realigns the whole subtree with every cause set, inside one update and one
    // realign pass, so kept rooms serve its layout and repaints are batched.
    TSheetUpdate update(sheet);
    const TSheet::TRealignPass pass(*sheet);
    child->Realign({.SheetChanged = true, .SettingsChanged = true, .HeightChanged = true, .WidthChanged = true});
  } else {
    // Leaving the sheet realigns with SheetChanged alone, with no pass: there is no sheet to keep
    // rooms.
    child->Realign({.SheetChanged = true});
  }
}

void TVisualElement::SetVisualParentAt(TVisualElement *parent, TVisualElement *before) {
  if (parent == FVisualParent) {
    // Nothing to do when detached, already placed just before `before`, or asked to go before
    // itself.
    if (!parent || before == FNextVisualSibling || before == this)
      return;
    // A reorder under the same parent only relinks and repaints; the element stays attached and is
    // not realigned.
    parent->MoveVisualChild(this, before);
    Invalidate();
    return;
  }
  if (TVisualElement *old = FVisualParent) {
    // The place the parent gave is kept first, so that the old area reads it without asking the parent again.
    SetPlacedByParent(false);
    const QRect oldArea = BoundsRect();
    // The old area is invalidated through the old parent after the unlinking, in that parent's
    // coordinates.
    old->RemoveVisualChild(this);
    FVisualParent = nullptr;
    old->InvalidateRect(oldArea);
  }
  FVisualParent = parent;
  if (parent) {
    parent->InsertVisualChild(this, before);
    Invalidate();
  }
  // A new parent may change the effective disabled, selected and visible states, so all three are
  // recomputed.
  VisualParentChanged();
}

void TVisualElement::InsertVisualChild(TVisualElement *child, TVisualElement *before) {
  // A `before` that is not one of this element's children is taken as null: the child goes to the
  // end.
  if (before && before->FVisualParent != this)
    before = nullptr;
  TVisualChildren::InsertBefore(FFirstVisualChild, FLastVisualChild, child, before);
  ++FVisualChildCount;
  child->FVisualParent = this;
  if (FSheet)
    FSheet->ForgetRooms();  // the child's subtree may keep rooms from another parent
  // The child takes this element's sheet, or leaves its sheet when this element has none.
  AttachChild(child, FSheet);
}

void TVisualElement::RemoveVisualChild(TVisualElement *child) {
  // The sheet is taken first: rooms are forgotten before the child leaves, and a selected child of
  // a group-selecting container reports the container's selection as changed.
  TSheet *sheet = FSheet;
  if (sheet)
    sheet->ForgetRooms();
  // Detached from the sheet while still linked, then unlinked.
  AttachChild(child, nullptr);
  TVisualChildren::Remove(FFirstVisualChild, FLastVisualChild, child);
  --FVisualChildCount;
  if (sheet && (FVisualOptions & TVisualOption::SelectsChildren) && child->IsSelected())
    sheet->SelectionChanged(this);
}

void TVisualElement::MoveVisualChild(TVisualElement *child, TVisualElement *before) {
  // A foreign `before` again means the end; only the order changes, with no attach, realign or
  // count change.
  if (before && before->FVisualParent != this)
    before = nullptr;
  TVisualChildren::Remove(FFirstVisualChild, FLastVisualChild, child);
  TVisualChildren::InsertBefore(FFirstVisualChild, FLastVisualChild, child, before);
}

void TVisualElement::Freeing() {
  // Marked destroying first, so that nothing below recomputes states or invalidates the dying subtree.
  TElement::Freeing();
  SetVisualParentAt(nullptr, nullptr);
  // Each SetVisualParentAt unlinks that last child, so the loop ends when none is left; children
  // go from last to first.
  while (TVisualElement *c = FLastVisualChild)
    c->SetVisualParentAt(nullptr, nullptr);
  if (FMessagesSign)
    FMessagesSign->Free();
}

void TVisualElement::DetachFromSheet() {
  // The sign lives under the sheet's root, not under this element, so it is freed here; the sheet
  // then forgets this element, and every descendant follows.
  if (FMessagesSign)
    FMessagesSign->Free();
  if (FSheet)
    FSheet->ForgetElement(this);
  for (TVisualElement *c = FFirstVisualChild; c; c = c->FNextVisualSibling)
    c->DetachFromSheet();
}

// ---------------------------------------------------------------------------------------------------------
// Invalidation and hit tests

void TVisualElement::Invalidate() {
  QRect paint;
  // The whole paint rectangle, which GetPaintRect gives in this element's coordinates.
  GetPaintRect(paint);
  InvalidateRect(paint);
}

void TVisualElement::InvalidateRect(const QRect &rect) {
  // Destroying, sheet-less and hidden elements invalidate nothing.
  if (IsDestroying() || !FSheet || !IsVisible())
    return;
  // Inside an update any invalidation becomes a repaint of everything (which DropPendingRepaint
  // can take back).
  if (FSheet->Updating()) {
    FSheet->InvalidateAll();
    return;
  }
  QRect paint;
  GetPaintRect(paint);
  // Clipped to this element's paint area and moved into the parent's coordinates; an element that
  // is neither the root nor has a parent repaints nothing. Example: rect (0,0,10,10) at place
  // (5,20) reaches the parent as (5,20,10,10).
  const QRect r = rect.intersected(paint);
  if (r.isEmpty())
    return;
  const QRect inParent = r.translated(Place());
  if (FVisualParent)
    FVisualParent->InvalidateRect(inParent);
  else if (FSheet->RootElement() == this)
    FSheet->InvalidateRect(inParent);
}

TVisualElement *TVisualElement::HitTestDeep(const QPoint &point, THitTestFlags flags) {
  // Selected elements are skipped unless Selected is asked, mouse-transparent ones unless
  // Transparent is asked, and a point outside HitTest ends the search for the whole subtree.
  if ((!(flags & THitTestFlag::Selected) && IsSelected()) ||
      (!(flags & THitTestFlag::Transparent) && (FVisualOptions & TVisualOption::MouseTransparent)) || !HitTest(point))
    return nullptr;
  if (flags & THitTestFlag::Children) {
    // Children may always answer themselves; without Deep they do not search their own children,
    // so the test goes one level down.
    THitTestFlags childFlags = flags | THitTestFlag::Self;
    if (!(flags & THitTestFlag::Deep))
      childFlags &= ~THitTestFlags(THitTestFlag::Children);
    // From last child to first: a later child is painted over an earlier one, so it is hit first.
    // The point is converted into each child's coordinates.
    for (TVisualElement *c = FLastVisualChild; c; c = c->FPreviousVisualSibling)
      if (c->IsVisible())
        if (TVisualElement *hit = c->HitTestDeep(c->FromParent(point), childFlags))
          return hit;
  }
  // Without Self, only a descendant can be the answer; a point over this element alone gives null.
  return (flags & THitTestFlag::Self) ? this : nullptr;
}

bool TVisualElement::HitTest(const QPoint &point) {
  QMargins insets;
  GetHitInsets(insets);
  // A point must lie inside the client rectangle and inside that rectangle shrunk by the hit
  // insets.
  return ClientRect().contains(point) && ClientRect().marginsRemoved(insets).contains(point);
}

// ---------------------------------------------------------------------------------------------------------
// Effective states

bool TVisualElement::ComputeDisabled() { return IsDisabledOwn() || (FVisualParent && FVisualParent->IsDisabled()); }

// An element is selected when its own bit is set or when its parent is selected, so selecting a
// container selects its whole subtree.
bool TVisualElement::ComputeSelected() { return IsSelectedOwn() || (FVisualParent && FVisualParent->IsSelected()); }

bool TVisualElement::ComputeVisible() {
  // Top-level elements are visible; others need a visible parent that shows them (IsChildShown).
  bool visible = !FVisualParent || (FVisualParent->IsVisible() && FVisualParent->IsChildShown(this));
  if (visible && (FVisualOptions & TVisualOption::AutoHide))
    visible = (Options() & TElementOption::Checked) && (IsFilledState() || IsBeingFocused() || IsFocused());
  return visible;
}

void TVisualElement::UpdateDisabled() {
  // While destroying, the effective states are frozen, so a dying subtree neither notifies nor
  // repaints.
  if (IsDestroying())
    return;
  // Only a real change sets the bit, notifies and repaints; the recursion through children stops
  // where nothing changes.
  const bool disabled = ComputeDisabled();
  if (disabled == IsDisabled())
    return;
  SetStateBit(TVisualState::Disabled, disabled);
  EffectiveDisabledChanged();
  Invalidate();
}

void TVisualElement::UpdateSelected() {
  if (IsDestroying())
    return;
  const bool selected = ComputeSelected();
  if (selected == IsSelected())
    return;
  SetStateBit(TVisualState::Selected, selected);
  EffectiveSelectedChanged();
}

void TVisualElement::UpdateVisible() {
  if (IsDestroying())
    return;
  const bool visible = ComputeVisible();
  if (visible == IsVisible())
    return;
  // The area is repainted on both sides of the change: a hidden element invalidates nothing.
  if (!visible)
    Invalidate();
  SetStateBit(TVisualState::Visible, visible);
  if (visible)
    Invalidate();
  VisibleChanged();
}

void TVisualElement::EffectiveDisabledChanged() {
  if (FVisualParent)
    FVisualParent->ChildDisabledChanged(this);
  // Children recompute their own state from the new one; a checked element is validated again.
  PropagateDisabled();
  if (Options() & TElementOption::Checked)
    Validate();
}

void TVisualElement::VisibleChanged() {
  if (FVisualParent)
    FVisualParent->ChildVisibleChanged(this);
  PropagateVisible();
  // The sign needs a visible element, so it is created or freed here; a hidden element also stops
  // being hovered or focused in the sheet.
  UpdateMessagesSign();
  if (!IsVisible() && FSheet)
    FSheet->ElementHidden(this);
}

void TVisualElement::PropagateDisabled() {
  // Each child recomputes; only those that change go on to their own children.
  for (TVisualElement *c = FFirstVisualChild; c; c = c->FNextVisualSibling)
    c->UpdateDisabled();
}

void TVisualElement::PropagateSelected() {
  for (TVisualElement *c = FFirstVisualChild; c; c = c->FNextVisualSibling)
    c->UpdateSelected();
}

void TVisualElement::PropagateVisible() {
  for (TVisualElement *c = FFirstVisualChild; c; c = c->FNextVisualSibling)
    c->UpdateVisible();
}

void TVisualElement::VisualParentChanged() {
  UpdateDisabled();
  UpdateSelected();
  UpdateVisible();
}

void TVisualElement::ChildSelectedChanged(TVisualElement *child) {
  // Inside BeginChildSelection .. EndChildSelection a change is only recorded, so many children
  // changing give one report at the end.
  if (FVisualState & TVisualState::ChildSelectionUpdate)
    FVisualState |= TVisualState::ChildSelectionChanged;
  else if ((FVisualOptions & TVisualOption::SelectsChildren) && FSheet)
    FSheet->SelectionChanged(this);
}

void TVisualElement::BeginChildSelection() { FVisualState |= TVisualState::ChildSelectionUpdate; }

void TVisualElement::EndChildSelection() {
  const bool changed = FVisualState & TVisualState::ChildSelectionChanged;
  // Both bits are cleared before reporting, so the report reaches the sheet instead of being
  // recorded again.
  FVisualState &= ~(TVisualState::ChildSelectionUpdate | TVisualState::ChildSelectionChanged);
  if (changed)
    ChildSelectedChanged(nullptr);
}

void TVisualElement::FilledChanged() {
  TElement::FilledChanged();
  UpdateMessagesSign();
  // Filled state is one of the conditions of an auto-hiding element's visibility.
  if (FVisualOptions & TVisualOption::AutoHide)
    UpdateVisible();
}

void TVisualElement::MessagesChanged() {
  TElement::MessagesChanged();
  UpdateMessagesSign();
}

// ---------------------------------------------------------------------------------------------------------
// Focus and navigation

void TVisualElement::FocusChanged() {
  // Focus is one of the conditions of an auto-hiding element's visibility.
  if (FVisualOptions & TVisualOption::AutoHide)
    UpdateVisible();
}

void TVisualElement::FocusChanging() {
  if (FVisualState & TVisualState::RepaintOnActivation)
    ActivationChanged();
}

void TVisualElement::GetCaret(TCaretKind &kind, QRect &rect) {
  // The base element shows no caret.
  kind = TCaretKind::None;
  rect = QRect();
}

void TVisualElement::GetMargins(QMargins &margins) {
  // The field skin's margins from the sheet's canvas; none while the element is on no sheet.
  margins = FSheet ? FSheet->Canvas().SkinMargins(TSheetThemeElement::Field) : QMargins();
}

TVisualElement *TVisualElement::NextVisualChild(TVisualElement *current, TNavigation direction) {
  // With no current child the walk starts at the first child going forward, at the last going
  // backward.
  if (!current)
    return direction.Forward ? FFirstVisualChild : FLastVisualChild;
  return direction.Forward ? current->FNextVisualSibling : current->FPreviousVisualSibling;
}

TVisualElement *TVisualElement::NavigationParent() {
  // The sheet's root is no navigation parent: navigation stops at the elements directly under it,
  // the document root and the messages signs.
  if (FVisualParent && FSheet && FVisualParent == FSheet->RootElement())
    return nullptr;
  return FVisualParent;
}

void TVisualElement::Activate() {
  TVisualElement *target = nullptr;
  // Finds the first visible focusable element of this subtree, in forward horizontal order;
  // nothing happens when there is none.
  if (!FindFocusable({.Horizontal = true, .Forward = true, .VisibleOnly = true}, target))
    return;
  // Another target is activated rather than focused, so its own Activate decides what it does.
  if (target == this)
    FocusIfNotFocused();
  else
    target->Activate();
}

bool TVisualElement::FindFocusable(const TFocusSearch &search, TVisualElement *&out) {
  // Depth-first and pre-order: this element is taken before any child, and children follow the
  // search's direction.
  if (HasVisualOption(TVisualOption::Focusable) && (!search.VisibleOnly || IsVisible()) &&
      (!search.SkipDisabled || !IsDisabled())) {
    out = this;
    return true;
  }
  for (TVisualElement *c = NextVisualChild(nullptr, search.Direction()); c; c = NextVisualChild(c, search.Direction()))
    if (c->FindFocusable(search, out))
      return true;
  return false;
}

TVisualElement *TVisualElement::FindNextFocusable(const TFocusSearch &search, TVisualElement *&fromChild) {
  fromChild = nullptr;
  // Goes up one level at a time and searches the siblings after the current element in the
  // direction; null once the navigation parents run out.
  for (TVisualElement *current = this;;) {
    TVisualElement *parent = current->NavigationParent();
    if (!parent)
      return nullptr;
    // A focusable ancestor is answered with the child the search came from, so that it can move
    // among its own children.
    if (parent->FVisualOptions & TVisualOption::Focusable) {
      fromChild = current;
      return parent;
    }
    for (TVisualElement *c = parent->NextVisualChild(current, search.Direction()); c;
         c = parent->NextVisualChild(c, search.Direction())) {
      TVisualElement *found = nullptr;
      if (c->FindFocusable(search, found))
        return found;
    }
    current = parent;
  }
}

void TVisualElement::SetFocus(TNavigation direction, const QString &focusData, TVisualElement *fromChild,
                              const QPoint *point) {
  // The base ignores the direction, focus data, child and point: it only moves the sheet's focus.
  if (FSheet)
    FSheet->SetFocus(this);
}

void TVisualElement::GetHint(QString &text) {
  text.clear();
  // A part takes its hint from its owner element.
  if (IsPart())
    if (TElement *owner = OwnerElement())
      owner->GetPartHint(this, text);
}

// The base ignores which child asks: every child gets this element's own room.
void TVisualElement::GetAvailableSize(TVisualElement *child, QSize &size) { size = RoomFromParent(); }

QSize TVisualElement::RoomFromParent() {
  // An element without a parent has an unbounded room.
  if (!FVisualParent)
    return QSize(INT_MAX, INT_MAX);
  // An element that keeps a room in itself uses only that slot; the others use the sheet's table.
  // Outside a pass the stamp is 0, so an own room is neither read nor written, and the table
  // answers nothing.
  TOwnRoom *own = FSheet ? OwnRoom() : nullptr;
  // Taken before the parent is asked: a room the asking forgot is kept already out of date.
  const std::uint64_t stamp = own ? FSheet->RoomStamp() : 0;
  if (own) {
    // Example: in a pass with stamp 7 the first call asks the parent and keeps the room with 7;
    // later calls answer it; after ForgetRooms the stamp changes and the parent is asked again.
    if (stamp != 0 && own->Stamp == stamp)
      return own->Room;
  } else if (FSheet) {
    if (const std::optional<QSize> kept = FSheet->KeptRoom(this))
      return *kept;
  }
  QSize size(INT_MAX, INT_MAX);
  FVisualParent->GetAvailableSize(this, size);
  if (own) {
    if (stamp != 0)
      *own = {.Room = size, .Stamp = stamp};
  } else if (FSheet) {
    FSheet->KeepRoom(this, size);
  }
  return size;
}

// The CanPaste option alone is not enough: a read-only element never pastes.
bool TVisualElement::CanPaste() { return (FVisualOptions & TVisualOption::CanPaste) && !IsReadOnly(); }

// ---------------------------------------------------------------------------------------------------------
// Input

void TVisualElement::MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                               TClickKind click) {
  // A double click goes to DoubleClick alone, whatever the button.
  if (click == TClickKind::Double) {
    DoubleClick();
    return;
  }
  // A left press on a pressable element focuses it when it is focusable, giving the point, and
  // makes it the pressed element.
  if (button == Qt::LeftButton && (FVisualOptions & TVisualOption::Pressable)) {
    if ((FVisualOptions & TVisualOption::Focusable) && !IsFocused())
      SetFocus({.Horizontal = true}, QString(), nullptr, &point);
    SetPressed(true);
    return;
  }
  // Other presses travel up the parents, with the point converted into each parent's coordinates.
  if (FVisualParent)
    FVisualParent->MouseDown(ToParent(point), button, shift, click);
}

void TVisualElement::MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift) {
  // Only a left release on the pressed element counts; the click happens only when the pointer is
  // still over it, so releasing elsewhere cancels the click.
  if (button != Qt::LeftButton || !IsPressed())
    return;
  SetPressed(false);
  if (HitTest(point))
    Click();
}

// ---------------------------------------------------------------------------------------------------------
// Painting and layout

void TVisualElement::PaintElement(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  const QPoint place = Place();
  // The canvas's origin moves to this element's place, and the guard below moves it back even when
  // painting throws.
  canvas.Translate(place.x(), place.y());
  struct TUntranslate {
    TCustomSheetCanvas &Canvas;
    QPoint By;
    ~TUntranslate() { Canvas.Translate(-By.x(), -By.y()); }
  } untranslate{canvas, place};
  Paint(canvas, flags);
  PaintChildren(canvas, flags);
  // The disabled overlay is drawn only on the top-most disabled element, so nested disabled
  // elements are not darkened twice.
  if (IsDisabled() && !(FVisualParent && FVisualParent->IsDisabled()))
    PaintDisabled(canvas);
  if (IsExternalEditing())
    PaintExternalEditing(canvas);
  // Marks never print.
  if (IsMarked() && !(flags & TPaintFlag::Printing))
    PaintMark(canvas);
}

void TVisualElement::PaintChild(TCustomSheetCanvas &canvas, TPaintFlags flags, TVisualElement *child) {
  child->PaintElement(canvas, flags);
}

void TVisualElement::PaintChildren(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  for (TVisualElement *c = FFirstVisualChild; c; c = c->FNextVisualSibling)
    if (c->IsVisible() && canvas.IsVisible(c->BoundsRect()))
      PaintChild(canvas, flags, c);
}

void TVisualElement::CollectUnbreakable(std::vector<std::pair<std::int32_t, std::int32_t>> &spans) {
  // A leaf adds its vertical span in sheet coordinates, top inclusive, bottom exclusive; a leaf of
  // zero height adds none. Example: a leaf at sheet y 120 with height 30 adds (120, 150).
  if (!FFirstVisualChild) {
    const std::int32_t top = ToSheet(QPoint(0, 0)).y();
    if (FHeight > 0)
      spans.emplace_back(top, top + FHeight);
    return;
  }
  // A container adds only what its visible children add, never its own span.
  for (TVisualElement *c = FFirstVisualChild; c; c = c->FNextVisualSibling)
    if (c->IsVisible())
      c->CollectUnbreakable(spans);
}

void TVisualElement::PaintDisabled(TCustomSheetCanvas &canvas) { canvas.DrawDisabledOverlay(ClientRect()); }

void TVisualElement::PaintExternalEditing(TCustomSheetCanvas &canvas) {
  canvas.DrawSkin(TSheetThemeElement::ExternalEditingMode, ClientRect());
}

void TVisualElement::PaintMark(TCustomSheetCanvas &canvas) {
  canvas.DrawSkin(TSheetThemeElement::Mark, ClientRect());
}

namespace {
// Whether any element of the sheet shows a messages sign (the signs are children of the sheet's root).
bool HasMessagesSigns(const TSheet &sheet) {
  // Checks the root's direct children, so the cost grows with the number of elements under the
  // root.
  for (TVisualElement *c = sheet.RootElement()->FirstVisualChild(); c; c = c->NextVisualSibling())
    if (dynamic_cast<TMessagesSignElement *>(c))
      return true;
  return false;
}
}  // namespace

void TVisualElement::PositionChanged() {
  if (!FSheet)
    return;
  // Only messages signs and the caret follow a move. Without any sign, the caret is the one thing left,
  // found by walking up from the focused element instead of down the whole subtree: a move near the top
  // of a deep tree then costs its depth, not its size.
  if (!HasMessagesSigns(*FSheet)) {
    for (TVisualElement *e = FSheet->Focused(); e; e = e->FVisualParent)
      if (e == this) {
        FSheet->UpdateCaret();
        break;
      }
    return;
  }
  // Pre-order over the subtree without recursion: its depth comes from the file.
  bool focusInside = false;
  for (TVisualElement *e = this; e;) {
    e->PlaceMessagesSign();
    focusInside = focusInside || e->IsFocused();
    if (e->FFirstVisualChild) {
      e = e->FFirstVisualChild;
      continue;
    }
    // Climbs until an element with a next sibling is found, or back to the start, which ends the
    // walk.
    while (e != this && !e->FNextVisualSibling)
      e = e->FVisualParent;
    e = e == this ? nullptr : e->FNextVisualSibling;
  }
  if (focusInside)
    FSheet->UpdateCaret();
}

void TVisualElement::Realign(const TRealignOptions &options) {
  // On a change of sheet or settings hidden children are realigned too; otherwise only visible
  // ones.
  const bool all = options.SheetChanged || options.SettingsChanged;
  for (TVisualElement *c = FFirstVisualChild; c; c = c->FNextVisualSibling)
    if (all || c->IsVisible())
      c->Realign(options);
  // Checked elements that already have messages are checked again after such a change.
  if (all && (Options() & TElementOption::Checked) && Messages())
    Check();
  UpdateMessagesSign();
}

// ---------------------------------------------------------------------------------------------------------
// The messages sign

void TVisualElement::UpdateMessagesSign() {
  // A sign is wanted only on a visible, checked element that is not being destroyed, is on a sheet
  // and has problems; otherwise any sign is freed.
  const bool wanted = !IsDestroying() && (Options() & TElementOption::Checked) && FSheet && IsVisible() && !HasNoProblems();
  if (!wanted) {
    if (FMessagesSign)
      FMessagesSign->Free();
    return;
  }
  if (FMessagesSign) {
    // An existing sign is repainted, since its image depends on the kind of messages.
    FMessagesSign->Invalidate();
  } else {
    TSheetElement *root = FSheet->RootElement();
    auto *sign = CreatePart<TMessagesSignElement>(root);
    sign->FElement = this;
    FMessagesSign = sign;
    // Sized and placed before it joins the root, so that the root never counts it at a spot it leaves
    // at once (a text with thousands of signed elements would rescan the root's children each time).
    const QSize size = FSheet->Canvas().SkinSize(TSheetThemeElement::ErrorSign);
    sign->SetBounds({.Left = 0, .Top = 0, .Width = size.width(), .Height = size.height(), .Descent = 0});
    PlaceMessagesSign();
    sign->SetVisualParent(root);
  }
  // Placed again for the existing sign, since the element may have moved.
  PlaceMessagesSign();
}

void TVisualElement::PlaceMessagesSign() {
  if (!FMessagesSign || !FSheet)
    return;
  TVisualElement *sign = FMessagesSign;
  const std::int32_t h = sign->Height();
  // The sign's centre goes one pixel above the element's top-left corner, converted into the
  // root's coordinates.
  QPoint at = FSheet->RootElement()->FromSheet(ToSheet(QPoint(0, -(h / 2) - 1)));
  // The sign never goes higher than a quarter of its height above the root's top. Example: height
  // 16 and an element at root y 0 give -9, kept at -4; at y 100 it stays at 91.
  at.setY(std::max(at.y(), -(h / 4)));
  sign->SetBounds({.Left = at.x(), .Top = at.y(), .Width = sign->Width(), .Height = h, .Descent = sign->Descent()});
}

bool TVisualElement::ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) {
  // Only the Disable item of an element that can be disabled is handled here; anything else
  // answers false so that others may handle it.
  if (&item != FrameworkPalette().Disable || !(FVisualOptions & TVisualOption::CanDisable))
    return false;
  const bool disabled = state == TPaletteCheck::On;
  // The operation runs only when the state really changes, but the item counts as handled either
  // way.
  if (disabled != IsDisabledOwn())
    ChangeDisabled(disabled);
  return true;
}

void TVisualElement::GetPaletteItems(TPaletteItemList &list) {
  // The Disable item comes first, then the items for the child classes this element accepts.
  if (FVisualOptions & TVisualOption::CanDisable)
    AddPaletteItem(list, FrameworkPalette().Disable);
  TElementClassList classes;
  CollectAcceptedClasses(classes);
  Palette().AddElementItems(classes, list);
}

void TVisualElement::GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) {
  // The check mark shows the element's own disabled bit, not the one inherited from a parent.
  if (&item == FrameworkPalette().Disable)
    state.Checked = IsDisabledOwn();
}

void TVisualElement::TunePaletteItem(TPaletteItem &item, TPaletteItemTune &tune) {
  // A part lets its owner element tune the item.
  if (IsPart())
    if (TElement *owner = OwnerElement())
      owner->TunePartPaletteItem(this, item, tune);
}

bool TVisualElement::ShouldSaveChild(TSchemeFiler &filer, TVisualElement *child) {
  // Each filer option can leave out one kind of child: disabled ones, comments or unaccepted ones.
  if (filer.HasOption(TFilerOption::SkipDisabled) && child->IsDisabledOwn())
    return false;
  if (filer.HasOption(TFilerOption::SkipComments) && (child->Options() & TElementOption::Comment))
    return false;
  return !(filer.HasOption(TFilerOption::SkipUnaccepted) && (child->Options() & TElementOption::Unaccepted));
}

// The base maps no legacy names: the knot's name is the class name.
void TVisualElement::MapLegacyName(TSchemeFiler &filer, TKnot &knot, QString &name) { name = knot.Name(); }

const TElementClass &TVisualElement::GetUnacceptedClass() { return TElement_Unaccepted::Class(); }

TKnot *TVisualElement::SaveChild(TSchemeSaver &filer, TVisualElement *child, TKnot &knot) {
  if (!ShouldSaveChild(filer, child))
    return nullptr;
  if (filer.HasOption(TFilerOption::AskEachElement) && child->ExcludeFromFiling(filer, knot))
    return nullptr;
  // The child's knot is named by its class's type name, which LoadChild matches when reading.
  TKnot *childKnot = knot.AddChild(child->GetClass().TypeName());
  child->Save(filer, *childKnot);
  return childKnot;
}

TElement *TVisualElement::LoadChild(TSchemeLoader &filer, TKnot &knot, TElement *before,
                                    TAcceptedClasses &accepted) {
  // A knot whose name cannot be written would make the saved text unreadable: it is left out.
  if (!IsWritableKnotName(knot.Name(), TKnotLevel::Child)) {
    filer.LeaveOut(knot);
    return nullptr;
  }
  const TElementClass *elementClass = nullptr;
  // Past the nesting cap the knot is kept whole as text, so that no document can exhaust the stack.
  if (filer.FNesting < TSchemeLoader::MaxNesting) {
    // The accepted classes are collected at most once per `accepted`, however many children are
    // loaded with it.
    if (!accepted.Collected) {
      CollectAcceptedClasses(accepted.Classes);
      accepted.Collected = true;
    }
    QString name;
    MapLegacyName(filer, knot, name);
    for (const TElementClass *c : accepted.Classes)
      if (c->TypeName() == name) {
        elementClass = c;
        break;
      }
  }
  // A knot whose name matches no accepted class, or any knot past the nesting cap, loads as an
  // unaccepted element that keeps the knot's text.
  if (!elementClass)
    elementClass = &GetUnacceptedClass();
  knot.SetAccessed(true);  // loading an element from it reads it
  TElement *element = CreateElement(*elementClass, Scheme(), this, before);
  // The nesting count is raised only for the child's own load and falls back when it ends, even by
  // an exception.
  const TNestingScope nesting(filer.FNesting);
  try {
    element->Load(filer, knot);
  } catch (...) {
    element->Free();  // a half-loaded element does not stay in the tree
    throw;
  }
  return element;
}

void TVisualElement::Load(TSchemeLoader &filer, TKnot &knot) {
  TElement::Load(filer, knot);
  // The disabled state is read only for elements that can be disabled; a missing value means
  // enabled.
  if (FVisualOptions & TVisualOption::CanDisable)
    SetDisabled(knot.ReadBool(QStringLiteral("Disabled"), false));
  // Only floating elements keep their own position in the file, and only when the filer does not
  // skip positions.
  if ((FVisualOptions & TVisualOption::Floating) && !filer.HasOption(TFilerOption::NoPositions))
    SetBounds(
        Box().MovedTo(knot.ReadInt(QStringLiteral("Left"), 0, 0, 0), knot.ReadInt(QStringLiteral("Top"), 0, 0, 0)));
}

void TVisualElement::Save(TSchemeSaver &filer, TKnot &knot) {
  TElement::Save(filer, knot);
  // Only a disabled state is written, so the enabled default leaves no value in the knot.
  if (IsDisabledOwn())
    knot.WriteBool(QStringLiteral("Disabled"), true);
  if ((FVisualOptions & TVisualOption::Floating) && !filer.HasOption(TFilerOption::NoPositions)) {
    knot.WriteInt(QStringLiteral("Left"), FLeft);
    knot.WriteInt(QStringLiteral("Top"), FTop);
  }
}

// ---------------------------------------------------------------------------------------------------------
// TPanelElement

void TPanelElement::Realign(const TRealignOptions &options) {
  // The children's size changes during their realign are not followed one by one: the size is computed
  // once at the end.
  {
    // The flag is restored when the scope ends, also by an exception, before UpdateSize computes
    // the size.
    const TValueScope realigning(FRealigning, true);
    TVisualElement::Realign(options);
  }
  UpdateSize();
}

void TPanelElement::GetAvailableSize(TVisualElement *child, QSize &size) {
  // The base ignores the child, so this gives the panel's own room, less its padding. Example: a
  // room of 800 x 600 with padding 10 on every side gives 780 x 580.
  TVisualElement::GetAvailableSize(this, size);
  QMargins padding;
  GetPadding(padding);
  size = QSize(size.width() - padding.left() - padding.right(), size.height() - padding.top() - padding.bottom());
}

void TPanelElement::TEdge::Add(std::int32_t edge) {
  // Keeps the largest edge and how many children reach it. Example: edges 50, 80 and 80 give Max
  // 80 and Count 2.
  if (edge > Max) {
    Max = edge;
    Count = 1;
  } else if (edge == Max) {
    ++Count;
  }
}

void TPanelElement::TEdge::Remove(std::int32_t edge) {
  // Only the removal of the largest edge changes anything: its count falls, and smaller edges are
  // not tracked.
  if (edge == Max && Count > 0)
    --Count;
}

void TPanelElement::RescanEdges() {
  // A count of the rescans: each one walks every child.
  ++FEdgeScans;
  FRight = {};
  FBottom = {};
  // Only visible children count towards the edges.
  for (TVisualElement *c = FirstVisualChild(); c; c = c->NextVisualSibling())
    if (c->IsVisible())
      AddEdges(c->BoundsRect());
}

void TPanelElement::AddEdges(const QRect &bounds) {
  FRight.Add(RightOf(bounds));
  FBottom.Add(BottomOf(bounds));
}

void TPanelElement::RemoveEdges(const QRect &bounds) {
  FRight.Remove(RightOf(bounds));
  FBottom.Remove(BottomOf(bounds));
  // When the largest edge may no longer be reached (Stale), the edges are counted again from all
  // children.
  if (FRight.Stale() || FBottom.Stale())
    RescanEdges();
}

void TPanelElement::ApplySize() {
  // Skipped while realigning (the realign ends with UpdateSize) and while destroying.
  if (FRealigning || IsDestroying())
    return;
  QMargins padding;
  GetPadding(padding);
  // The size is the farthest right and bottom edges plus the right and bottom padding; an axis
  // with no edge beyond 0 keeps the current size. Example: a right edge of 200 and right padding 8
  // give a width of 208.
  std::int32_t width = FRight.Max > 0 ? FRight.Max + padding.right() : 0;
  std::int32_t height = FBottom.Max > 0 ? FBottom.Max + padding.bottom() : 0;
  if (width == 0)
    width = Width();
  if (height == 0)
    height = Height();
  SetBounds(Box().Sized(width, height));
}

void TPanelElement::UpdateSize() {
  RescanEdges();
  ApplySize();
}

void TPanelElement::InsertVisualChild(TVisualElement *child, TVisualElement *before) {
  // Counted before it joins: attaching it to the sheet re-sizes it, and ChildBoundsChanged then moves
  // edges that must already be counted.
  if (child->IsVisible())
    AddEdges(child->BoundsRect());
  TVisualElement::InsertVisualChild(child, before);
  // Any change of the children makes the paint index out of date; it is rebuilt at the next paint.
  FIndexValid = false;
  if (child->IsVisible())
    ApplySize();
}

void TPanelElement::RemoveVisualChild(TVisualElement *child) {
  TVisualElement::RemoveVisualChild(child);
  FIndexValid = false;
  if (child->IsVisible() && !IsDestroying()) {
    // The edges are taken back with the child's bounds as they still are; a dying panel does not
    // re-size.
    RemoveEdges(child->BoundsRect());
    ApplySize();
  }
}

void TPanelElement::MoveVisualChild(TVisualElement *child, TVisualElement *before) {
  TVisualElement::MoveVisualChild(child, before);
  FIndexValid = false;
}

void TPanelElement::ChildBoundsChanged(TVisualElement *child, const QRect &oldRect, std::int32_t oldDescent) {
  FIndexValid = false;
  // Changes during a realign and of hidden children are not followed; UpdateSize or a later rescan
  // counts them.
  if (FRealigning || !child->IsVisible())
    return;
  // The edges follow every change, so that they stay right; the panel re-sizes only when the child's size
  // changed (its own layout moves children without re-sizing on each move).
  const QRect now = child->BoundsRect();
  // The new edges are added before the old are taken back: a child that is the only one at the
  // maximum and keeps its right edge while moving down makes the count go 1, 2, 1, with no rescan;
  // removing first would drop it to 0 and force one.
  AddEdges(now);
  RemoveEdges(oldRect);
  if (oldRect.size() != now.size())
    ApplySize();
}

void TPanelElement::ChildVisibleChanged(TVisualElement *child) {
  TVisualElement::ChildVisibleChanged(child);
  // During a realign the final UpdateSize counts the edges instead.
  if (FRealigning)
    return;
  const QRect bounds = child->BoundsRect();
  if (child->IsVisible())
    AddEdges(bounds);
  else
    RemoveEdges(bounds);
  ApplySize();
}

void TPanelElement::VisibleChanged() {
  TVisualElement::VisibleChanged();
  // While the panel was hidden its children were hidden too, so their changes were not followed:
  // the edges are counted again when it shows.
  if (IsVisible())
    UpdateSize();
}

void TPanelElement::BuildPaintIndex() {
  FIndex.clear();
  FIndexMaxBottom.clear();
  // Every child goes into the index in list order, hidden ones included.
  FIndex.reserve(size_t(VisualChildCount()));
  FIndexMaxBottom.reserve(size_t(VisualChildCount()));
  FOrderedByTop = true;
  std::int32_t maxBottom = INT_MIN;
  for (TVisualElement *c = FirstVisualChild(); c; c = c->NextVisualSibling()) {
    // The index can skip children only when tops never fall along the list.
    if (!FIndex.empty() && c->Top() < FIndex.back()->Top())
      FOrderedByTop = false;
    // The running maximum of the bottoms never falls, so it can be searched by halving.
    maxBottom = std::max(maxBottom, BottomOf(c->BoundsRect()));
    FIndex.push_back(c);
    FIndexMaxBottom.push_back(maxBottom);
  }
  FIndexValid = true;
}

void TPanelElement::PaintChildren(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  if (!FIndexValid)
    BuildPaintIndex();
  if (!FOrderedByTop) {
    TVisualElement::PaintChildren(canvas, flags);
    return;
  }
  // Children before the first one whose running bottom passes the clip's top all end above the clip;
  // from there on, the first child that starts below the clip ends the walk, as all later ones do too.
  const QRect clip = canvas.ClipRect();
  const std::int32_t clipTop = clip.y(), clipBottom = BottomOf(clip);
  // The first child whose running bottom lies beyond the clip's top; bottoms are exclusive, so a
  // bottom equal to the top ends above. Example: running bottoms 40, 90, 90, 150 and a clip top of
  // 90 start at the fourth child.
  const auto first = std::upper_bound(FIndexMaxBottom.begin(), FIndexMaxBottom.end(), clipTop);
  for (size_t i = size_t(first - FIndexMaxBottom.begin()); i < FIndex.size(); ++i) {
    TVisualElement *c = FIndex[i];
    if (c->Top() >= clipBottom)
      break;
    if (c->IsVisible() && canvas.IsVisible(c->BoundsRect()))
      PaintChild(canvas, flags, c);
  }
}

// ---------------------------------------------------------------------------------------------------------
// TSheetElement

void TSheetElement::GetAvailableSize(TVisualElement *child, QSize &size) {
  // The root's children get the sheet's limits, NoLimit until the window sets them; without a
  // sheet, an unbounded room.
  if (Sheet())
    size = QSize(Sheet()->LimitWidth(), Sheet()->LimitHeight());
  else
    size = QSize(INT_MAX, INT_MAX);
}

void TSheetElement::Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  // The root paints only the sheet skin behind everything.
  canvas.DrawSkin(TSheetThemeElement::Sheet, ClientRect());
}

// ---------------------------------------------------------------------------------------------------------
// TMessagesSignElement

TMessagesSignElement::TMessagesSignElement() {
  // A sign is transient and mouse-transparent, so presses over it reach the elements beneath.
  InitOptions(TElementOption::Transient);
  InitVisualOptions(TVisualOption::MouseTransparent);
}

void TMessagesSignElement::Freeing() {
  // The links between the sign and its element are cleared in both directions before the base
  // frees the sign.
  if (FElement) {
    FElement->FMessagesSign = nullptr;
    FElement = nullptr;
  }
  TVisualElement::Freeing();
}

void TMessagesSignElement::Realign(const TRealignOptions &options) {
  TVisualElement::Realign(options);
  // Only a change of sheet or settings can change the skin's size; the sign then takes it and is
  // placed again beside its element.
  if (!(options.SheetChanged || options.SettingsChanged) || !Sheet())
    return;
  const QSize size = Sheet()->Canvas().SkinSize(TSheetThemeElement::ErrorSign);
  SetBounds(Box().Sized(size.width(), size.height()));
  if (FElement)
    FElement->PlaceMessagesSign();
}

void TMessagesSignElement::PositionChanged() {
  // Unlike the base, a move of a sign places no signs: only the caret follows when the sign has
  // the focus.
  if (IsFocused())
    Sheet()->UpdateCaret();
}

void TMessagesSignElement::Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  // The error sign shows when any message is an error; otherwise the sign for a missing value.
  const bool error = FElement && FElement->Messages() && FElement->Messages()->HasKind(TElementMessageKind::Error);
  canvas.DrawSkinImage(error ? TSheetThemeElement::ErrorSign : TSheetThemeElement::NeedValueSign, QPoint(0, 0));
}

void TMessagesSignElement::GetHint(QString &text) {
  text.clear();
  const TElementMessages *messages = FElement ? FElement->Messages() : nullptr;
  if (!messages)
    return;
  // One bulleted line per message, joined by CR LF.
  for (int i = 0; i < messages->Count(); ++i) {
    if (i > 0)
      text += QStringLiteral("\r\n");
    text += QStringLiteral("\u2022 ") + TElementMessages::MessageText(*messages->Items(i));
  }
}

// ---------------------------------------------------------------------------------------------------------
// TElement_Unaccepted

TElement_Unaccepted::TElement_Unaccepted() { InitOptions(TElementOption::Unaccepted | TElementOption::Checked); }

void TElement_Unaccepted::CheckValue() {
  // The unknown knots of a file mostly share one name, and every element is checked when it loads and
  // again when it is shown: the message is made once for each name and language, and each check adds a
  // copy that links to this element.
  struct TLastMessage {
    TLanguageId Language = 0, Fallback = 0;
    QString Name;
    std::unique_ptr<TElementMessage> Message;
  };
  // The cache is shared by every unaccepted element, keyed by the language, the fallback language
  // and the knot name.
  static TLastMessage last;
  const TLocalization &localization = Localization();
  if (!last.Message || last.Language != localization.Language() ||
      last.Fallback != localization.FallbackLanguage() || last.Name != FKnotName) {
    last.Language = localization.Language();
    last.Fallback = localization.FallbackLanguage();
    last.Name = FKnotName;
    TElementMessages made;
    const QString text = FormatString(sidUnsupportedElement, {TElementMessages::CleanArgument(FKnotName)});
    last.Message = std::make_unique<TElementMessage>(*made.AddElementMessage(TElementMessageKind::Error, text, QString()));
  }
  // Each check adds its own copy, with each element part pointing at this element's ID.
  auto message = std::make_unique<TElementMessage>(*last.Message);
  for (TElementMessagePart &part : message->Parts)
    if (part.PartKind == TMessagePart::Element)
      part.Data = QString::number(ID());
  GetMessages().Add(std::move(message));
}

void TElement_Unaccepted::Load(TSchemeLoader &filer, TKnot &knot) {
  TVisualElement::Load(filer, knot);
  TKnot *source = &knot;
  // A snapshot keeps the content as the first child of a knot named "Unaccepted", as Save writes
  // it.
  if (filer.Mode() == TFilerMode::Snapshot && knot.Name() == QLatin1String("Unaccepted"))
    source = knot.FirstChild();
  if (source) {
    filer.DropUnwritableNames(*source);
    // The unknown knots of a file mostly write as one text: the lines of the last text are kept, and an
    // element whose knot writes the same text shares them (no split, and one copy of the lines in memory).
    struct TLastLines {
      QString Text;
      QStringList Lines;
    };
    // The cache is shared by every unaccepted element; an element whose knot gives the cached text
    // shares its list of lines.
    static TLastLines last;
    const QString text = source->GetText();
    if (text != last.Text) {
      // Every line the writer makes ends in CR LF; most unknown knots are a single line.
      QStringView body(text);
      // One trailing CR LF is dropped, then the text is split at each CR LF. Example: "a\r\nb\r\n"
      // gives the two lines "a" and "b".
      if (body.endsWith(u"\r\n"))
        body.chop(2);
      QStringList lines;
      for (qsizetype at = 0;;) {
        const qsizetype end = body.indexOf(u"\r\n", at);
        lines.append(body.sliced(at, (end < 0 ? body.size() : end) - at).toString());
        if (end < 0)
          break;
        at = end + 2;
      }
      last.Text = text;
      last.Lines = std::move(lines);
    }
    FLines = last.Lines;
    FKnotName = source->Name();
    // The whole knot counts as read, so that none of it is reported as unused.
    source->SetAccessedDeep(true);
  }
  // Validated and sized as soon as it loads, since it carries an error message for its unknown
  // name.
  Validate();
  UpdateSize();
}

QString TElement_Unaccepted::DisplayLine(const QString &line) {
  // Short lines without tabs are shown as they are; tabs become eight spaces, and a line longer
  // than 100 characters shows its first 97 and "...", 100 in all.
  if (line.size() <= 100 && !line.contains(QLatin1Char('\t')))
    return line;
  QString shown = line;
  shown.replace(QLatin1Char('\t'), QString(8, QLatin1Char(' ')));
  if (shown.size() > 100)
    shown = shown.left(97) + QLatin1String("...");
  return shown;
}

void TElement_Unaccepted::Realign(const TRealignOptions &options) {
  TVisualElement::Realign(options);
  // The size depends on the canvas's fixed font, so it changes with the sheet or the settings.
  if (options.SheetChanged || options.SettingsChanged)
    UpdateSize();
}

void TElement_Unaccepted::UpdateSize() {
  if (!Sheet())
    return;
  TSheetCanvas &canvas = Sheet()->Canvas();
  const int lineHeight = canvas.FixedLineHeight();
  const QMargins padding = canvas.SkinPadding(TSheetThemeElement::Unaccepted);
  // The width is that of the widest shown line, and the height counts lines up to the last line
  // that is not empty. Example: lines "x", an empty one, "y" and another empty one count 3.
  int width = 0, lines = 0;
  for (int i = 0; i < FLines.size(); ++i)
    if (!FLines.at(i).isEmpty()) {
      width = std::max(width, canvas.FixedTextWidth(DisplayLine(FLines.at(i))));
      lines = i + 1;
    }
  // With no lines, one line of two thirds of a line height in width is shown.
  if (FLines.isEmpty()) {
    lines = 1;
    width = lineHeight * 2 / 3;
  }
  SetBounds(Box().Sized(width + padding.left() + padding.right(),
                        lines * lineHeight + padding.top() + padding.bottom()));
}

void TElement_Unaccepted::Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  canvas.DrawSkin(TSheetThemeElement::Unaccepted, ClientRect());
  const int lineHeight = canvas.FixedLineHeight();
  const QMargins padding = canvas.SkinPadding(TSheetThemeElement::Unaccepted);
  const TColor color = canvas.Theme().Fonts(TSheetThemeFont::Fixed).Color;
  for (int i = 0; i < FLines.size(); ++i) {
    const int y = padding.top() + i * lineHeight;
    // Only lines whose rows lie in the visible area are drawn.
    if (canvas.IsVisible(QRect(0, y, Width(), lineHeight)))
      canvas.TextOutFixed(padding.left(), y, color, DisplayLine(FLines.at(i)));
  }
}

void TElement_Unaccepted::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  // A snapshot writes the content into an unnamed child knot, which Load reads back as the first
  // child.
  TKnot *target = filer.Mode() == TFilerMode::Snapshot ? knot.AddChild(QString()) : &knot;
  if (FLines.isEmpty())
    return;
  const auto text = [this] { return FLines.size() == 1 ? FLines.front() : FLines.join(QStringLiteral("\r\n")); };
  // The text is written back as the knot it parses into. The unknown knots of a file mostly share one
  // text: it is parsed once, and each save copies that tree, which is what parsing it again would build
  // (a whole text leaves no error state; a damaged one, or one read without decoding, is parsed here).
  // Elements loaded from knots of one text share their lines, so the comparison is mostly that of two
  // pointers.
  struct TLastParse {
    QStringList Lines;
    TNodePtr<TKnot> Tree;
  };
  static TLastParse last;
  // A knot with raw values is parsed directly each time, without the cached tree.
  if (target->Options() & koRawValues) {
    target->ParseString(text());
    return;
  }
  // The cache is shared by every unaccepted element, keyed by the lines.
  if (!last.Tree || last.Lines != FLines) {
    last.Tree = MakeNode<TKnot>();
    last.Tree->ParseString(text());
    last.Lines = FLines;
  }
  // A tree with a parse error is not copied: the text is parsed again into the target itself.
  if (last.Tree->HasParseError())
    target->ParseString(text());
  else
    target->Assign(*last.Tree);
}
