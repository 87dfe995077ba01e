/*
 * Routes keyboard and mouse input from the view to the focused, hot or pressed element of a tree
 * rooted at FRoot, paints that tree through a canvas, and tracks focus, caret, cursor, marks, an
 * open drop-down list and two timers. Changes made while Updating() are collected as pending flags
 * and turned into notices, in a fixed order, by the outermost EndUpdate; outside an update Request
 * sends them at once. Each realign call here is wrapped in a TRealignPass, and element sizes are
 * kept in TKeptRooms only while FRealignPasses is above zero; that table is an open-addressing
 * hash keyed by element address and emptied in bulk by bumping a generation number. Elements that
 * leave or hide must be reported through ForgetElement and ElementHidden, which clear the sheet's
 * pointers to them. Sessions store and restore the focused element and the scroll position in a
 * knot.
 */
#include "diSheet.h"

#include "cuDesktop.h"
#include "cuKnot.h"
#include "diCanvas.h"
#include "diFrameworkResources.h"
#include "diSheetSettings.h"
#include "diSoundSettings.h"
#include "diDropDown.h"
#include "diSchemeImages.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <exception>

// FLeftButtonDown is a callable, not a flag: ScrollTimerFired asks Qt for the global button state
// at the moment the timer fires.
TSheet::TSheet(TSheetSettings &settings)
    : FSettings(settings), FCanvas(std::make_unique<TSheetCanvas>(settings)),
      FLeftButtonDown([] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); }) {
  FRoot.reset(CreateElement<TSheetElement>(nullptr, nullptr));
  FRoot->SetSheetDeep(this);
  {
    // The first full realign runs with every change flag set inside an update, so the notices it
    // raises are flushed together when the block closes.
    TSheetUpdate update(this);
    const TRealignPass pass(*this);
    FRoot->Realign({.SheetChanged = true, .SettingsChanged = true, .HeightChanged = true, .WidthChanged = true});
  }
  // Registered only after the first layout, so a settings change always finds a built and aligned
  // tree.
  FSettings.AddClient(*this);
}

TSheet::~TSheet() {
  // Unregistered first so that no PropertyChanged can realign the tree while it is being torn
  // down.
  FSettings.RemoveClient(*this);
  // An open list goes without a word: nobody is told anything any more, and its choice is not taken.
  FDropDown.reset();
  // The timers' callbacks capture this, so the timers go before the root and the rest of the
  // sheet.
  FActivationTimer.reset();
  FScrollTimer.reset();
  // Freed while RootElement still answers it: elements that leave the sheet on the way ask for it.
  FRoot->Free();
  (void)FRoot.release();
}

// ---------------------------------------------------------------------------------------------------------
// Notifications

void TSheetNotice::Deliver(TSheetClient &client) const {
  // Each code maps to one client callback; a Repaint notice with an Area goes to SheetRepaint for
  // that rectangle, one without to SheetRepaintAll, and BringIntoView passes its Cause along.
  switch (Code) {
  case TSheetNotification::SizeChanged:
    return client.SheetSizeChanged();
  case TSheetNotification::Repaint:
    return Area ? client.SheetRepaint(*Area) : client.SheetRepaintAll();
  case TSheetNotification::FocusChanged:
    return client.SheetFocusChanged();
  case TSheetNotification::PaletteStateChanged:
    return client.SheetPaletteStateChanged();
  case TSheetNotification::CursorChanged:
    return client.SheetCursorChanged();
  case TSheetNotification::CaretChanged:
    return client.SheetCaretChanged();
  case TSheetNotification::HotChanged:
    return client.SheetHotChanged();
  case TSheetNotification::DropDownOpened:
    return client.SheetDropDownOpened();
  case TSheetNotification::DropDownChanged:
    return client.SheetDropDownChanged();
  case TSheetNotification::DropDownClosed:
    return client.SheetDropDownClosed();
  case TSheetNotification::SelectionChanged:
    return client.SheetSelectionChanged();
  case TSheetNotification::EditabilityChanged:
    return client.SheetEditabilityChanged();
  case TSheetNotification::BringIntoView:
    return client.SheetBringIntoView(Cause);
  case TSheetNotification::ReadOnlyChanged:
    return client.SheetReadOnlyChanged();
  case TSheetNotification::ActiveChanged:
    return client.SheetActiveChanged();
  case TSheetNotification::ScreenPosChanged:
    return client.SheetScreenPosChanged();
  }
}

void TSheet::Send(const TSheetNotice &notice) {
  FClients.Notify([&notice](TSheetClient &client) { notice.Deliver(client); });
}

// During an update only the flag is recorded and the notice itself is dropped: EndUpdate builds a
// fresh notice for each flag, so a Repaint requested here comes back as a whole-sheet repaint.
void TSheet::Request(TPendingAction pending, const TSheetNotice &notice) {
  if (Updating())
    FPending |= pending;
  else
    Send(notice);
}

// The timer is created on first use with the mode and handler given then; later calls only restart
// it, so its mode and handler are those of the first call.
void TSheet::StartTimer(std::unique_ptr<TTimer> &timer, TTimerMode mode, void (TSheet::*fired)()) {
  if (!timer) {
    TClock *clock = InstalledClock();
    if (!clock)
      return;  // no event loop runs without a clock: the timer could never fire
    timer = clock->CreateTimer(mode, [this, fired] { (this->*fired)(); });
  }
  timer->Start(TimerDelay);
}

bool TSheet::ScrollTimerActive() const { return FScrollTimer && FScrollTimer->IsActive(); }

void TSheet::EndUpdate() {
  // Only the call that takes FUpdateCount from 1 to 0 flushes; a call at zero does nothing, so an
  // extra EndUpdate cannot drive the count negative.
  if (FUpdateCount == 0 || --FUpdateCount > 0)
    return;
  // Limit changes recorded by SetLimits during the update are realigned first, inside a nesting
  // scope over FUpdateCount, so what the realign requests is pended and flushed by the steps
  // below.
  if (FPending & (TPendingAction::WidthLimit | TPendingAction::HeightLimit)) {
    const bool heightChanged = FPending.testFlag(TPendingAction::HeightLimit);
    const bool widthChanged = FPending.testFlag(TPendingAction::WidthLimit);
    FPending &= ~(TPendingAction::WidthLimit | TPendingAction::HeightLimit);
    const TNestingScope nesting(FUpdateCount);
    const TRealignPass pass(*this);
    FRoot->Realign({.HeightChanged = heightChanged, .WidthChanged = widthChanged});
  }
  // Each flag is cleared before its notification, so that what a client does in turn acts at once.
  auto take = [this](TPendingAction flag, TPendingActions alsoClear = {}) {
    if (!FPending.testFlag(flag))
      return false;
    FPending &= ~(alsoClear | flag);
    return true;
  };
  if (take(TPendingAction::Size))
    Send({.Code = TSheetNotification::SizeChanged});
  // A focus notice stands for selection, palette and editability too: with Focus and Selection
  // both pending, only FocusChanged is sent.
  if (take(TPendingAction::Focus, TPendingAction::Selection | TPendingAction::Palette | TPendingAction::Editability))
    Send({.Code = TSheetNotification::FocusChanged});
  // FUpdateCount is zero here, so UpdateCaret computes the caret at once and sends CaretChanged
  // only if it moved.
  if (take(TPendingAction::Caret))
    UpdateCaret();
  if (take(TPendingAction::BringIntoView))
    Send({.Code = TSheetNotification::BringIntoView});
  // A selection notice likewise covers editability, which is cleared with it.
  if (take(TPendingAction::Selection, TPendingAction::Editability))
    Send({.Code = TSheetNotification::SelectionChanged});
  if (take(TPendingAction::Editability))
    Send({.Code = TSheetNotification::EditabilityChanged});
  if (take(TPendingAction::Palette))
    Send({.Code = TSheetNotification::PaletteStateChanged});
  // A client handler called above may have begun a new update; the repaint then stays pending for
  // that update's end.
  if ((FPending & TPendingAction::Repaint) && !Updating()) {
    FPending &= ~TPendingActions(TPendingAction::Repaint);
    Send({.Code = TSheetNotification::Repaint});
  }
}

void TSheet::InvalidateRect(const QRect &rect) {
  // Inside an update the rectangle is not kept: the flush repaints the whole sheet.
  if (Updating())
    FPending |= TPendingAction::Repaint;
  else
    Send({.Code = TSheetNotification::Repaint, .Area = rect});
}

void TSheet::InvalidateAll() { Request(TPendingAction::Repaint, {.Code = TSheetNotification::Repaint}); }

void TSheet::SizeChanged() { Request(TPendingAction::Size, {.Code = TSheetNotification::SizeChanged}); }

void TSheet::BringIntoView() { Request(TPendingAction::BringIntoView, {.Code = TSheetNotification::BringIntoView}); }

void TSheet::SelectionChanged(TVisualElement *element) {
  if (!element)
    return;
  TVisualElement *parent = element->VisualParent();
  // A change counts only for the focused element itself, or for a selected child of the focused
  // element when that parent has SelectsChildren; any other element's change sends nothing.
  const bool reported =
      element == FFocused || (element->IsSelected() && parent &&
                              (parent->VisualOptions() & TVisualOption::SelectsChildren) && parent == FFocused);
  if (reported)
    Request(TPendingAction::Selection, {.Code = TSheetNotification::SelectionChanged});
}

void TSheet::EditabilityChanged(TVisualElement *element) {
  if (element && element == FFocused)
    Request(TPendingAction::Editability, {.Code = TSheetNotification::EditabilityChanged});
}

void TSheet::PaletteStateChanged(TVisualElement *element) {
  if (element && element == FFocused)
    Request(TPendingAction::Palette, {.Code = TSheetNotification::PaletteStateChanged});
}

// GetCaret answers in the element's coordinates; only the top-left corner is moved into sheet
// coordinates, the size stays. A missing or hidden focus gives no caret.
void TSheet::UpdateCaret() {
  if (Updating()) {
    FPending |= TPendingAction::Caret;
    return;
  }
  TCaretKind kind = TCaretKind::None;
  QRect rect;
  if (FFocused && FFocused->IsVisible()) {
    FFocused->GetCaret(kind, rect);
    rect.moveTopLeft(FFocused->ToSheet(rect.topLeft()));
  }
  // Forcing an empty rectangle for None makes every caretless state compare equal, whatever
  // GetCaret left in rect, so no needless CaretChanged is sent.
  if (kind == TCaretKind::None)
    rect = QRect();
  if (kind == FCaretKind && rect == FCaretRect)
    return;
  FCaretKind = kind;
  FCaretRect = rect;
  Send({.Code = TSheetNotification::CaretChanged});
}

void TSheet::UpdateCursor() {
  // The pressed element owns the cursor for the whole gesture, even when the mouse leaves it; with
  // neither pressed nor hot element the cursor id is 0.
  TVisualElement *target = FPressed ? FPressed : FHot;
  const int cursor = target ? target->GetCursor(target->FromSheet(FMousePoint)) : 0;
  if (cursor == FCursorId)
    return;
  FCursorId = cursor;
  Send({.Code = TSheetNotification::CursorChanged});
}

namespace {
// True when element is ancestor itself or lies anywhere below it on the visual parent chain; a
// null element gives false.
bool IsInside(const TVisualElement *element, const TVisualElement *ancestor) {
  for (; element; element = element->VisualParent())
    if (element == ancestor)
      return true;
  return false;
}
}  // namespace

// Clears every pointer the sheet holds to an element that leaves it. Pressed and hot are cleared
// directly without PressedChanged or MouseLeave calls, while focus goes through SetFocus(nullptr)
// so focus notices and the caret follow.
void TSheet::ForgetElement(TVisualElement *element) {
  FRooms.Erase(element);
  if (FPressed == element)
    FPressed = nullptr;
  if (FHot == element)
    FHot = nullptr;
  if (FFocused == element)
    SetFocus(nullptr);
  if (element->IsMarked()) {
    element->SetStateFlag(TElementState::Marked, false);
    std::erase(FMarked, element);
  }
  if (FDelayedActivation == element)
    CancelDelayedActivation();
}

void TSheet::ElementHidden(TVisualElement *element) {
  // Hot goes through SetHot, so the element gets MouseLeave and clients a HotChanged notice.
  if (FHot == element)
    SetHot(nullptr);
  if (FFocused == element)
    FocusNearestVisible(element);
  // Cancelled when the delayed element is the hidden one or lies inside it.
  if (IsInside(FDelayedActivation, element))
    CancelDelayedActivation();
}

void TSheet::FocusNearestVisible(TVisualElement *hidden) {
  // Keys typed next must reach the document: the focus goes to the nearest ancestor still shown, when it
  // takes the focus itself, or else to the last focusable element shown inside it (a collapsed frame's
  // caption when its content hides), the way Left would reach it from the hidden place. While the hiding
  // spreads down the tree, elements below a hidden one may still carry their visible state, so hidden
  // children are passed over instead of searched.
  const TFocusSearch search{.Horizontal = true, .Forward = false, .VisibleOnly = true};
  // True only when found and every element between it and place are visible and found really lies
  // under place.
  const auto shown = [](TVisualElement *element, TVisualElement *place) {
    for (; element && element != place; element = element->VisualParent())
      if (!element->IsVisible())
        return false;
    return element == place;
  };
  // Walks up from the hidden element's parent; hidden ancestors are skipped, and the first visible
  // one that yields a target gets the focus.
  for (TVisualElement *place = hidden->VisualParent(); place; place = place->VisualParent()) {
    if (!place->IsVisible())
      continue;
    TVisualElement *target = place->HasVisualOption(TVisualOption::Focusable) ? place : nullptr;
    for (TVisualElement *c = place->NextVisualChild(nullptr, search.Direction()); c && !target;
         c = place->NextVisualChild(c, search.Direction())) {
      TVisualElement *found = nullptr;
      if (c->IsVisible() && c->FindFocusable(search, found) && shown(found, place))
        target = found;
    }
    if (!target)
      continue;
    target->SetFocus(search.Direction(), QString(), nullptr, nullptr);
    // When the target's SetFocus leaves the focus on the hidden element, the search goes on with
    // the next ancestor up; with none left the focus is dropped.
    if (FFocused != hidden)
      return;
  }
  SetFocus(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Focus, hover, press, marks

void TSheet::SetFocus(TVisualElement *element) {
  // Focusing the current element, or an element of another sheet, is ignored. The rest runs in an
  // update so every notice it causes is flushed once at the end.
  if (element == FFocused || (element && element->Sheet() != this))
    return;
  TSheetUpdate update(this);
  CloseDropDown(TDropDownClose::Cancel);
  // With FRevealOnFocus the element is revealed (AutoHide ones first recompute their visibility)
  // while it is marked as being focused; if it is still hidden afterwards the focus goes to
  // nothing instead.
  if (element && FRevealOnFocus) {
    {
      const TVisualElement::TBeingFocusedScope beingFocused(*element);
      if (element->HasVisualOption(TVisualOption::AutoHide))
        element->UpdateVisible();
      element->Reveal();
    }
    if (!element->IsVisible())
      element = nullptr;
  }
  // Checked again: the reveal may have turned element into null, and null may already be the
  // focus.
  if (element == FFocused)
    return;
  TVisualElement *old = FFocused;
  // Both elements get FocusChanging before the pointer moves and FocusChanged after, so each
  // handler sees the state it expects.
  if (old)
    old->FocusChanging();
  if (element)
    element->FocusChanging();
  FFocused = element;
  if (old)
    old->FocusChanged();
  if (element)
    element->FocusChanged();
  if (FDelayedActivation && !IsInside(FFocused, FDelayedActivation))
    CancelDelayedActivation();
  // Marks survive only when the new focus is itself one of the marked elements.
  if (!FFocused || !FFocused->IsMarked())
    ClearMarks();
  UpdateCaret();
  // The repeating scroll timer keeps firing while the left button is held and sends a single
  // BringIntoView once it is released.
  if (FFocused)
    StartTimer(FScrollTimer, TTimerMode::Repeating, &TSheet::ScrollTimerFired);
  // Set directly rather than through Request: the update opened above is always active here.
  FPending |= TPendingAction::Focus;
}

void TSheet::SetHot(TVisualElement *element) {
  // The pointer changes before MouseLeave and MouseEnter run, so their handlers already see the
  // new hot element; HotChanged is sent at once, not pended.
  if (element == FHot)
    return;
  TVisualElement *old = FHot;
  FHot = element;
  if (old)
    old->MouseLeave();
  if (element)
    element->MouseEnter();
  Send({.Code = TSheetNotification::HotChanged});
  UpdateCursor();
}

void TSheet::SetPressed(TVisualElement *element) {
  // As in SetHot, both elements are told after FPressed has changed, and the cursor follows the
  // new owner.
  if (element == FPressed)
    return;
  TVisualElement *old = FPressed;
  FPressed = element;
  if (old)
    old->PressedChanged();
  if (element)
    element->PressedChanged();
  UpdateCursor();
}

void TSheet::SetMarked(TVisualElement *element, bool marked) {
  // Null, foreign or unchanged elements are ignored, so FMarked holds each marked element of this
  // sheet once, in marking order.
  if (!element || element->Sheet() != this || element->IsMarked() == marked)
    return;
  element->SetStateFlag(TElementState::Marked, marked);
  if (marked)
    FMarked.push_back(element);
  else
    std::erase(FMarked, element);
  element->Invalidate();
  if (marked)
    element->Reveal();
}

void TSheet::ClearMarks() {
  // Each pass unmarks the front element, which removes it from FMarked, so the list shrinks by one
  // until empty.
  while (!FMarked.empty())
    SetMarked(FMarked.front(), false);
}

// Gives one lookup per id in the given order, duplicates included: Missing when the scheme has no
// such element, NotDisplayable when it is no visual element. First is the first visual element
// found.
TElementMarks TSheet::MarkElementsByIds(const TScheme &scheme, const std::vector<std::int32_t> &ids) {
  ClearMarks();
  TElementMarks marks;
  for (std::int32_t id : ids) {
    TElement *element = scheme.FindElement(id);
    auto *visual = dynamic_cast<TVisualElement *>(element);
    marks.Lookups.emplace_back(id, !element ? TElementLookup::Missing
                                   : visual ? TElementLookup::Found
                                            : TElementLookup::NotDisplayable);
    if (!visual)
      continue;
    SetMarked(visual, true);
    if (!marks.First)
      marks.First = visual;
  }
  return marks;
}

void TSheet::DelayActivation(TVisualElement *element) {
  // While an activation waits, a new call only restarts the timer for the element already waiting:
  // delay A, then B before it fires, and A activates one TimerDelay after the second call.
  if (FDelayedActivation) {
    StartTimer(FActivationTimer, TTimerMode::SingleShot, &TSheet::ActivationTimerFired);
    return;
  }
  if (!element || element->Sheet() != this)
    return;
  FDelayedActivation = element;
  StartTimer(FActivationTimer, TTimerMode::SingleShot, &TSheet::ActivationTimerFired);
}

void TSheet::CancelDelayedActivation() {
  FDelayedActivation = nullptr;
  if (FActivationTimer)
    FActivationTimer->Stop();
}

void TSheet::ActivationTimerFired() {
  // Cleared before Activate runs, so Activate may itself delay a new activation.
  TVisualElement *element = FDelayedActivation;
  CancelDelayedActivation();
  if (element)
    element->Activate();
}

void TSheet::ScrollTimerFired() {
  // While the left button is held (a press that may turn into a drag) the view is not moved.
  if (FLeftButtonDown && FLeftButtonDown())
    return;
  // Stopped only once the button is up, so the repeating timer goes on polling through a press or
  // drag.
  FScrollTimer->Stop();
  Send({.Code = TSheetNotification::BringIntoView, .Cause = TBringIntoViewCause::ScrollTimer});
}

// ---------------------------------------------------------------------------------------------------------
// Flags and limits

void TSheet::SetReadOnly(bool readOnly) {
  if (readOnly == FReadOnly)
    return;
  FReadOnly = readOnly;
  Send({.Code = TSheetNotification::ReadOnlyChanged});
}

void TSheet::SetActive(bool active) {
  if (active == FActive)
    return;
  FActive = active;
  // The focused element is told when its look depends on activation, and repainted when its caret
  // does.
  if (FFocused) {
    if (FFocused->VisualState() & TVisualState::RepaintOnActivation)
      FFocused->ActivationChanged();
    if (FFocused->CaretNeedsActivation())
      FFocused->Invalidate();
  }
  Send({.Code = TSheetNotification::ActiveChanged});
}

void TSheet::SetScreenPos(int x, int y) {
  if (QPoint(x, y) == FScreenPos)
    return;
  FScreenPos = QPoint(x, y);
  Send({.Code = TSheetNotification::ScreenPosChanged});
}

void TSheet::SetLimits(std::int32_t width, std::int32_t height) {
  // Both limits are stored, but only the axes that differ are realigned.
  const bool widthChanged = width != FLimitWidth, heightChanged = height != FLimitHeight;
  if (!widthChanged && !heightChanged)
    return;
  FLimitWidth = width;
  FLimitHeight = height;
  if (Updating()) {
    // Flags are OR'd in, so a width change and a later height change in one update both reach the
    // realign in EndUpdate.
    FPending.setFlag(TPendingAction::WidthLimit, FPending.testFlag(TPendingAction::WidthLimit) || widthChanged);
    FPending.setFlag(TPendingAction::HeightLimit, FPending.testFlag(TPendingAction::HeightLimit) || heightChanged);
    return;
  }
  TSheetUpdate update(this);
  const TRealignPass pass(*this);
  FRoot->Realign({.HeightChanged = heightChanged, .WidthChanged = widthChanged});
}

std::optional<QSize> TSheet::KeptRoom(const TVisualElement *element) const {
  // Answers only during a realign pass; outside one nothing is found, whatever the table holds.
  return FRealignPasses > 0 ? FRooms.Find(element) : std::nullopt;
}

void TSheet::ForgetRooms() {
  // Stamps are shared by the process's sheets, which may live on different threads (a headless export).
  static std::atomic<std::uint64_t> lastStamp{0};
  FRooms.ForgetAll();
  // Stamps start at 1 and each call, on any sheet, takes the next one, so no two calls in the
  // process share a stamp.
  FRoomStamp = lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TSheet::KeepRoom(const TVisualElement *element, QSize room) {
  // Rooms offered outside a realign pass are dropped.
  if (FRealignPasses > 0)
    FRooms.Keep(element, room);
}

// ---------------------------------------------------------------------------------------------------------
// TKeptRooms

namespace {
// Tables up to this many slots stay allocated between passes (a few kilobytes).
constexpr std::size_t kKeptRoomSlots = 256;
}  // namespace

// Takes the top bits of the product: FShift is 64 minus the table's bit count, so a 64-slot table
// has FShift 58 and homes 0 to 63.
std::size_t TKeptRooms::Home(const TVisualElement *element) const {
  // Fibonacci hashing: the multiplication spreads the address's middle bits into the high ones.
  return std::size_t((std::uint64_t(reinterpret_cast<std::uintptr_t>(element)) * 0x9E3779B97F4A7C15ull) >>
                     FShift);
}

std::optional<QSize> TKeptRooms::Find(const TVisualElement *element) const {
  // An empty table returns before Home is used, so FShift needs no meaning then.
  if (FUsed == 0)
    return std::nullopt;
  // A cached hit holds only while its generation is still the current one.
  if (FLast.Element == element && FLast.Generation == FGeneration)
    return FLast.Room;
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t i = Home(element);; i = (i + 1) & mask) {
    const TSlot &slot = FSlots[i];
    // A slot of an older generation was never filled since the last ForgetAll, so the probe chain
    // ends there; erased slots keep the current generation and let the chain pass.
    if (slot.Generation != FGeneration)
      return std::nullopt;
    if (slot.Element == element) {
      FLast = slot;
      return slot.Room;
    }
  }
}

void TKeptRooms::Keep(const TVisualElement *element, QSize room) {
  // Grows before the table is half full, so a stale slot always remains and every probe loop ends.
  // An empty table of size 0 grows on its first Keep.
  if ((FUsed + 1) * 2 > FSlots.size())
    Grow();
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t i = Home(element);; i = (i + 1) & mask) {
    TSlot &slot = FSlots[i];
    // The first stale slot on the chain is taken; an element already present only has its room
    // replaced and FUsed stays.
    if (slot.Generation != FGeneration) {
      slot = {element, room, FGeneration};
      ++FUsed;
      FLast = slot;
      return;
    }
    if (slot.Element == element) {
      slot.Room = room;
      FLast = slot;
      return;
    }
  }
}

void TKeptRooms::Erase(const TVisualElement *element) {
  if (FUsed == 0)
    return;
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t i = Home(element);; i = (i + 1) & mask) {
    TSlot &slot = FSlots[i];
    if (slot.Generation != FGeneration)
      return;
    if (slot.Element == element) {
      // The slot stays as a current-generation entry with a null element and still counts in
      // FUsed, so later probes go past it; FLast is dropped because it may hold this element.
      slot.Element = nullptr;
      FLast = {};
      return;
    }
  }
}

void TKeptRooms::ForgetAll() {
  if (FUsed == 0)
    return;
  FUsed = 0;
  // When the generation wraps to 0, every slot is reset to 0 and counting restarts at 1, so no
  // slot can look current.
  if (++FGeneration == 0) {  // after 2^32 generations the oldest stamps could pass for current ones
    for (TSlot &slot : FSlots)
      slot.Generation = 0;
    FGeneration = 1;
    FLast = {};
  }
}

void TKeptRooms::Release() {
  ForgetAll();
  // Tables above kKeptRoomSlots are freed and FShift goes back to its empty-table value; smaller
  // ones stay for the next pass.
  if (FSlots.size() > kKeptRoomSlots) {
    FSlots = {};
    FShift = 64;
  }
}

void TKeptRooms::Grow() {
  std::vector<TSlot> old;
  old.swap(FSlots);
  std::size_t live = 0;
  // Erased entries are not counted and are not carried over.
  for (const TSlot &slot : old)
    live += slot.Generation == FGeneration && slot.Element;
  std::size_t size = 64;
  int shift = 58;
  // The new size is the smallest power of two from 64 up that is at least four times live plus
  // one: 40 live entries need 164, so 64 becomes 256 with shift 56.
  while (size < (live + 1) * 4) {
    size *= 2;
    --shift;
  }
  FSlots.resize(size);
  FShift = shift;
  const std::uint32_t generation = FGeneration;
  FGeneration = 1;
  FUsed = 0;
  FLast = {};
  // Reinsertion keeps the table at most a quarter full, so these Keep calls never grow it again.
  for (const TSlot &slot : old)
    if (slot.Generation == generation && slot.Element)
      Keep(slot.Element, slot.Room);
}

// The root's right edge in sheet coordinates.
std::int32_t TSheet::ContentWidth() const { return FRoot->Left() + FRoot->Width(); }

std::int32_t TSheet::ContentHeight() const { return FRoot->Top() + FRoot->Height(); }

void TSheet::PropertyChanged(TProperty &) {
  // Fonts are reloaded before the realign because text measures depend on them; the repaint
  // follows after the update has flushed.
  FCanvas->ReloadFonts();
  {
    TSheetUpdate update(this);
    const TRealignPass pass(*this);
    FRoot->Realign({.SettingsChanged = true});
  }
  InvalidateAll();
}

// ---------------------------------------------------------------------------------------------------------
// Input

TVisualElement *TSheet::HitTest(const QPoint &point, THitTestFlags extra) {
  // Self, Children and Deep are always added to the caller's flags; the point is moved into the
  // root's coordinates first.
  const THitTestFlags flags = extra | THitTestFlag::Self | THitTestFlag::Children | THitTestFlag::Deep;
  return FRoot->HitTestDeep(FRoot->FromParent(point), flags);
}

// key is passed by reference and set to 0 when the sheet consumes it, telling the caller the key
// was handled.
void TSheet::KeyDown(int &key, Qt::KeyboardModifiers shift) {
  FKeyModifiers = shift;
  if (FDropDown && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    // Return chooses: a list whose current item cannot be chosen stays open.
    if (FDropDown->CanAccept())
      CloseDropDown(TDropDownClose::Accept);
    // Return is consumed with a list open even when nothing is chosen.
    key = 0;
    return;
  }
  if (key == Qt::Key_Escape && (FPressed || FDropDown)) {
    // Escape closes an open list without its choice and ends the pressed element's gesture.
    CloseDropDown(TDropDownClose::Cancel);
    if (FPressed)
      FPressed->CancelMode();
    key = 0;
    return;
  }
  // Needs Ctrl alone: with Shift as well the modifiers differ and the key goes to the focused
  // element.
  if (FFocused && (key == Qt::Key_Home || key == Qt::Key_End) && shift == Qt::ControlModifier) {
    // Ctrl+Home and Ctrl+End go to the start and end of the whole document from anywhere in it (a frame's
    // content, a comment, a button): the focus moves to the document's top element, which takes the key.
    // With Shift they stay in the focused element, which can only select within itself.
    TVisualElement *document = FRoot->FirstVisualChild();
    if (document && document != FFocused && document->HasVisualOption(TVisualOption::Focusable) &&
        document->IsVisible()) {
      // Entering forward puts the caret at the start, backward at the end.
      document->SetFocus({.Horizontal = true, .Forward = key == Qt::Key_Home}, QString(), nullptr, nullptr);
      if (FFocused == document) {
        key = 0;
        return;
      }
    }
  }
  if (FFocused)
    FFocused->KeyDown(key, shift);
  // Arrow keys the focused element left unconsumed and typed without Shift move the focus to the
  // next focusable element in that direction; with Shift they come back to the caller unchanged.
  if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
    return;
  if (shift & Qt::ShiftModifier)
    return;
  const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
  const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
  key = 0;
  if (!FFocused)
    return;
  TVisualElement *fromChild = nullptr;
  const TFocusSearch search{.Horizontal = horizontal, .Forward = forward, .VisibleOnly = true};
  if (TVisualElement *next = FFocused->FindNextFocusable(search, fromChild))
    next->SetFocus(search.Direction(), QString(), fromChild, nullptr);
}

void TSheet::KeyPress(char16_t &ch) {
  // Space in an open list toggles the current item's expansion when it has children, and is
  // consumed either way.
  if (FDropDown && ch == u' ') {
    if (TDropDownItem *current = FDropDown->Current(); current && current->HasChildren())
      current->SetExpanded(!current->Expanded());
    ch = 0;
    return;
  }
  // Control characters are dropped, except tab and carriage return.
  if (ch < 32 && ch != 9 && ch != 13) {
    ch = 0;
    return;
  }
  if (FFocused)
    FFocused->KeyPress(ch);
}

void TSheet::KeyUp(int &key, Qt::KeyboardModifiers shift) {
  FKeyModifiers = shift;
  if (FFocused)
    FFocused->KeyUp(key, shift);
}

void TSheet::MousePress(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift, int clicks) {
  // The count is stored as given, at least 1, but only exactly 2 is a double click: a triple click
  // is a Single click with FPressClicks 3.
  FPressClicks = std::max(1, clicks);
  DeliverMouseDown(point, button, shift, clicks == 2 ? TClickKind::Double : TClickKind::Single);
}

void TSheet::MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift, TClickKind click) {
  FPressClicks = click == TClickKind::Double ? 2 : 1;
  DeliverMouseDown(point, button, shift, click);
}

void TSheet::InputMethod(const QString &commit, const QString &preedit) {
  if (FFocused)
    FFocused->InputMethodText(commit, preedit);
}

void TSheet::DeliverMouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                              TClickKind click) {
  FMousePoint = point;
  TVisualElement *target;
  // During a press the new button goes to the focused element without a hit test, and the hot
  // element stays.
  if (FPressed) {
    target = FFocused;
  } else {
    target = HitTest(point, THitTestFlag::Selected);
    SetHot(target);
  }
  if (target)
    target->MouseDown(target->FromSheet(point), button, shift, click);
}

void TSheet::MouseMove(const QPoint &point, Qt::KeyboardModifiers shift) {
  FMousePoint = point;
  TVisualElement *target = FPressed;
  // With an element pressed, moves are captured by it and the hot element is not updated.
  if (!target) {
    target = HitTest(point, THitTestFlag::Selected);
    SetHot(target);
  }
  if (target)
    target->MouseMove(target->FromSheet(point), shift);
  // Run after the element's handler, which may have ended the press and so changed the cursor's
  // owner.
  UpdateCursor();
}

void TSheet::MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift) {
  FMousePoint = point;
  // The hot element from the last move or press gets the release, without a new hit test.
  if (TVisualElement *target = FPressed ? FPressed : FHot)
    target->MouseUp(target->FromSheet(point), button, shift);
}

// ---------------------------------------------------------------------------------------------------------
// Painting

void TSheet::Paint(QPainter *deviceContext, const QRect &rect, TPaintFlags flags) {
  if (rect.isEmpty())
    return;
  if (!FActive)
    flags |= TPaintFlag::Inactive;
  if (deviceContext && deviceContext->device() && deviceContext->device()->devicePixelRatio() > 1) {
    // A screen of more than one device pixel per sheet pixel: drawn through the window's painter, so that
    // text, carets and selections take the device's pixels while the layout stays in sheet pixels (an
    // off-screen picture at sheet pixels would be scaled up, blurred).
    {
      const TCustomSheetCanvas::TVectorPaintScope paint(*FCanvas, *deviceContext, rect,
                                                        deviceContext->device()->devicePixelRatio());
      FRoot->PaintElement(*FCanvas, flags);
    }
    // The canvas draws no focus frames on such a painter (paper shows none): the caret frames come here,
    // dotted in the text colour, the dots where x + y is even as in the buffer.
    if (!(flags & TPaintFlag::NoCaret) && (FCaretKind == TCaretKind::Frame || FCaretKind == TCaretKind::DoubleFrame)) {
      const TPainterStateScope state(*deviceContext);
      deviceContext->setClipRect(rect, Qt::IntersectClip);
      const auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0)
          deviceContext->fillRect(QRect(x, y, 1, 1), Qt::black);
      };
      QRect frame = FCaretRect;
      // One ring for Frame, two for DoubleFrame, the second one pixel further in on each side. A
      // 10x4 frame at the origin gives the outer ring plus an inner ring of rows 1 and 2 only,
      // with no side dots.
      for (int i = 0; i < (FCaretKind == TCaretKind::Frame ? 1 : 2) && !frame.isEmpty(); ++i, frame.adjust(1, 1, -1, -1)) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
          dot(x, frame.top());
          // A one-pixel-high ring is not dotted twice on the same row; the same holds for
          // one-pixel-wide columns below.
          if (frame.bottom() != frame.top())
            dot(x, frame.bottom());
        }
        for (int y = frame.top() + 1; y < frame.bottom(); ++y) {
          dot(frame.left(), y);
          if (frame.right() != frame.left())
            dot(frame.right(), y);
        }
      }
    }
  } else {
    TCustomSheetCanvas::TPaintScope paint(*FCanvas, rect, deviceContext);
    FRoot->PaintElement(*FCanvas, flags);
    if (!(flags & TPaintFlag::NoCaret)) {
      if (FCaretKind == TCaretKind::Frame)
        FCanvas->DrawCaretFrame(FCaretRect);
      else if (FCaretKind == TCaretKind::DoubleFrame)
        FCanvas->DrawCaretDoubleFrame(FCaretRect);
    }
    paint.Finish(deviceContext);
  }
  // The overlay is drawn straight on the device after the sheet, and never without a painter.
  if (deviceContext && !(flags & TPaintFlag::NoOverlay))
    PaintOverlay(*deviceContext);
}

// For vector output: the caret and overlay are never drawn, whatever flags the caller passes.
void TSheet::PaintVector(QPainter &painter, const QRect &rect, TPaintFlags flags) {
  if (rect.isEmpty())
    return;
  if (!FActive)
    flags |= TPaintFlag::Inactive;
  const TCustomSheetCanvas::TVectorPaintScope paint(*FCanvas, painter, rect);
  FRoot->PaintElement(*FCanvas, flags | TPaintFlag::NoCaret | TPaintFlag::NoOverlay);
}

void TSheet::PaintOverlay(QPainter &deviceContext) {
  if (!FFocused)
    return;
  const TPainterStateScope state(deviceContext);
  // The overlay works in the focused element's coordinates and is clipped to its client rectangle;
  // the scope restores the painter.
  deviceContext.translate(FFocused->ToSheet(QPoint(0, 0)));
  deviceContext.setClipRect(FFocused->ClientRect(), Qt::IntersectClip);
  FFocused->PaintOverlay(deviceContext);
}

// ---------------------------------------------------------------------------------------------------------
// Session and sounds

void TSheet::SaveSession(TKnot &knot) {
  if (FFocused) {
    // The focus is stored as a tree index plus the class name, so LoadSession can check it finds
    // the same kind of element there.
    knot.WriteInt(QStringLiteral("FocusedElement"), FFocused->TreeIndex());
    knot.WriteStr(QStringLiteral("FocusedElementType"), FFocused->GetClass().ClassName());
    QString data;
    FFocused->GetFocusData(data);
    knot.WriteStr(QStringLiteral("FocusData"), data);
  }
  knot.WriteInt(QStringLiteral("ScreenPosX"), FScreenPos.x());
  knot.WriteInt(QStringLiteral("ScreenPosY"), FScreenPos.y());
  TVisualElement *document = DocumentRoot();
  const QString anchor = document ? document->ViewAnchor(FScreenPos.y()) : QString();
  // An empty anchor is written only to replace one already stored, so no stale anchor is read
  // back.
  if (!anchor.isEmpty() || knot.HasParam(u"ViewAnchor"))
    knot.WriteStr(QStringLiteral("ViewAnchor"), anchor);
}

void TSheet::LoadSession(TKnot &knot) {
  TVisualElement *document = DocumentRoot();
  if (!document)
    return;
  const int index = knot.ReadInt(QStringLiteral("FocusedElement"), -1);
  const QString type = knot.ReadStr(QStringLiteral("FocusedElementType"));
  const QString data = knot.ReadStr(QStringLiteral("FocusData"));
  if (index >= 0) {
    TNode *node = document->Root();
    // Steps index nodes forward from the document's root; any failed check leaves the focus as it
    // is.
    for (int i = 0; node && i < index; ++i)
      node = node->NextInTree();
    auto *element = dynamic_cast<TVisualElement *>(node);
    if (element && element->Sheet() == this && (element->VisualOptions() & TVisualOption::Focusable) &&
        element->IsVisible() && element->GetClass().ClassName() == type)
      element->SetFocus({.Horizontal = true}, data, nullptr, nullptr);
  }
  // The row that stood at the top, where the document can find it: its rows above may be estimates yet.
  const std::optional<int> anchored = document->ViewAnchorY(knot.ReadStr(QStringLiteral("ViewAnchor")));
  // The horizontal position always comes from the knot; the vertical one from the anchor when the
  // document can place it, else from the stored y.
  SetScreenPos(knot.ReadInt(QStringLiteral("ScreenPosX"), 0),
               anchored ? *anchored : knot.ReadInt(QStringLiteral("ScreenPosY"), 0));
}

void TSheet::OpenDropDown(std::unique_ptr<TDropDownList> list) {
  // Any open list is cancelled first; a null list just closes the current one.
  CloseDropDown(TDropDownClose::Cancel);
  if (!list)
    return;
  FDropDown = std::move(list);
  FDropDown->SetShown(true);
  PlaySound(QStringLiteral("diClassesDropDownSound"));
  Send({.Code = TSheetNotification::DropDownOpened});
}

void TSheet::CloseDropDown(TDropDownClose how) {
  if (!FDropDown)
    return;
  // Forgotten first: the notice and the apply handler may open another list or move the focus.
  std::unique_ptr<TDropDownList> list = std::move(FDropDown);
  list->SetShown(false);
  if (how == TDropDownClose::Accept)
    PlaySound(QStringLiteral("diClassesValueSound"));
  Send({.Code = TSheetNotification::DropDownClosed});
  // Apply runs after the closing notice, and the list is destroyed when this returns.
  if (how == TDropDownClose::Accept)
    list->Apply();
}

TDropDownMetrics TSheet::DropDownMetrics() const {
  const TSheetCanvas *canvas = FCanvas.get();
  // The width callback holds the canvas pointer, so it serves only while this sheet's canvas
  // lives.
  return {.TextWidth = [canvas](const QString &text) { return canvas->ValueTextWidth(text); },
          .LineHeight = canvas->ValueLineHeight(),
          .ImageWidth = SchemeCharImages().CellWidth(),
          .ImageHeight = SchemeCharImages().CellHeight()};
}

void TSheet::DropDownChanged() {
  if (FDropDown)
    Send({.Code = TSheetNotification::DropDownChanged});
}

void TSheet::PlaySound(const QString &resourceName) {
  // Nothing plays when sounds are off, the resource cannot be opened, or it is empty.
  if (!SoundSettings().Enabled().Value())
    return;
  QFile file(FrameworkResourcePath(resourceName));
  if (!file.open(QIODevice::ReadOnly))
    return;
  const QByteArray wave = file.readAll();
  if (!wave.isEmpty())
    PlaySoundData(wave);
}
