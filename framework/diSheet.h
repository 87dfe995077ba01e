// The sheet: the surface on which one scheme is shown and edited. It owns the root of the visual tree (the
// document root is placed under it), keeps the interaction state of the surface (focus, hover, press,
// marks, caret, read-only and active flags, scroll position, the window's size limits), routes keyboard
// and mouse input to elements, paints through its canvas, batches changes between BeginUpdate and
// EndUpdate and tells its window everything through its clients (TSheetClient).
#pragma once

#include "cuClasses.h"
#include "cuDesktop.h"
#include "cuObservers.h"
#include "cuProps.h"
#include "diVisualElements.h"

#include <QPoint>
#include <QRect>

#include <exception>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class TDropDownList;
struct TDropDownMetrics;
class TKnot;
class TSheetCanvas;
class TSheetSettings;

// What made the sheet ask its window to bring the caret into view.
enum class TBringIntoViewCause : std::uint8_t {
  Change,       // the focus, the caret or the content changed
  ScrollTimer,  // the scroll timer: the pointer stayed still over the window's edge
};

// The sheet's window and whoever else follows the sheet. The sheet calls its clients, newest first, with
// one function per change; each has an empty default, so that a client implements only what it uses.
// Inside an update (BeginUpdate .. EndUpdate) most calls are held back and made once when the update ends,
// in this order: size, focus, caret, bring into view, selection, editability, palette state, repaint of
// everything. A client may call the sheet back from any of them.
class TSheetClient {
public:
  // The content's width or height changed (ContentWidth, ContentHeight).
  virtual void SheetSizeChanged() {}
  // The area, in sheet coordinates, has to be painted again.
  virtual void SheetRepaint(const QRect &area) {}
  // Everything has to be painted again; also sent after a change of the theme.
  virtual void SheetRepaintAll() {}
  virtual void SheetFocusChanged() {}
  // The focused element's own states changed (a format switched on at the caret, say).
  virtual void SheetPaletteStateChanged() {}
  // The mouse cursor the sheet asks for changed (CursorId).
  virtual void SheetCursorChanged() {}
  // The caret's kind or rectangle changed (CaretKind, CaretRect).
  virtual void SheetCaretChanged() {}
  // The element under the pointer changed (Hot).
  virtual void SheetHotChanged() {}
  // OpenDropDown: the window shows its list of DropDown().
  virtual void SheetDropDownOpened() {}
  // The open list changed (items, current, sizes): the window refills it.
  virtual void SheetDropDownChanged() {}
  // The list is gone: the window hides its list.
  virtual void SheetDropDownClosed() {}
  // The selection of the focused element changed.
  virtual void SheetSelectionChanged() {}
  // What the focused element lets the user edit changed.
  virtual void SheetEditabilityChanged() {}
  // The window scrolls the caret into view.
  virtual void SheetBringIntoView(TBringIntoViewCause cause) {}
  virtual void SheetReadOnlyChanged() {}
  virtual void SheetActiveChanged() {}
  // The scroll position the sheet asks for changed (ScreenPos).
  virtual void SheetScreenPosChanged() {}

protected:
  ~TSheetClient() = default;
};

// The kinds of call to TSheetClient, for a notice held back during an update.
enum class TSheetNotification : std::uint8_t {
  SizeChanged,
  Repaint,
  FocusChanged,
  PaletteStateChanged,
  CursorChanged,
  CaretChanged,
  HotChanged,
  DropDownOpened,
  DropDownChanged,
  DropDownClosed,
  SelectionChanged,
  EditabilityChanged,
  BringIntoView,
  ReadOnlyChanged,
  ActiveChanged,
  ScreenPosChanged,
};

// One call to the sheet's clients with its arguments.
struct TSheetNotice {
  TSheetNotification Code = TSheetNotification::SizeChanged;
  // Repaint: the area to repaint in sheet coordinates; none repaints everything.
  std::optional<QRect> Area;
  TBringIntoViewCause Cause = TBringIntoViewCause::Change;

  // Makes the call on `client`.
  void Deliver(TSheetClient &client) const;
};

// Actions deferred while an update is open (TSheet::Pending).
enum class TPendingAction : std::uint16_t {
  Repaint = 0x0001,
  Caret = 0x0002,
  Size = 0x0004,
  BringIntoView = 0x0008,
  Selection = 0x0010,
  Focus = 0x0020,
  Palette = 0x0040,
  Editability = 0x0080,
  WidthLimit = 0x0100,
  HeightLimit = 0x0200,
};
Q_DECLARE_FLAGS(TPendingActions, TPendingAction)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPendingActions)

// How a drop-down list closes: with or without taking its choice.
enum class TDropDownClose { Cancel, Accept };

// How TSheet::Replace goes on after the first match: replace every further match, and the direction.
struct TReplaceOptions {
  bool All = false;
  bool Forward = true;
};

// What a search that may wrap around the document found.
enum class TFindOutcome : std::uint8_t {
  NotFound,
  Found,
  // Nothing followed in the search direction; the match lies on the far side of the scope's edge (the
  // search continued from the scope's start, or its end searching backward).
  FoundAfterWrap,
};

// The desktop's interaction metrics the model works with: the longest pause between the clicks of a double
// click, the caret's blink period and how far the pointer moves before a press becomes a drag. The window
// layer sets them from the desktop (TSheet::SetStyle); headless use keeps these defaults.
struct TInteractionStyle {
  int DoubleClickMs = 400;
  int CursorFlashMs = 1000;
  int DragDistance = 10;
};

// What TSheet::MarkElementsByIds found for one identity.
enum class TElementLookup : std::uint8_t {
  Found,           // a visual element, marked
  Missing,         // no element of the scheme has the identity
  NotDisplayable,  // the element is not a visual one
};
struct TElementMarks {
  std::vector<std::pair<std::int32_t, TElementLookup>> Lookups;  // in the order asked
  TVisualElement *First = nullptr;                                // the first element marked
};

// The rooms a realign pass keeps, by element (TSheet::TRealignPass). An open-addressing table whose slots
// carry the generation they were written in: a slot of an older generation counts as empty, so forgetting
// every room is one increment however many a pass kept (attaching each of a pasted table's cells forgets
// them), and keeping a room allocates nothing once the table has grown. Elements are only compared, never
// reached through.
class TKeptRooms {
public:
  std::optional<QSize> Find(const TVisualElement *element) const;
  void Keep(const TVisualElement *element, QSize room);
  // Forgets `element`'s room: another element may come to life at its address.
  void Erase(const TVisualElement *element);
  void ForgetAll();
  // Forgets every room and gives a large table's memory back: what a pass over a large tree kept is not
  // held between passes.
  void Release();

private:
  struct TSlot {
    const TVisualElement *Element = nullptr;  // null in a current slot: an erased room, passed over by probes
    QSize Room;
    std::uint32_t Generation = 0;
  };
  std::size_t Home(const TVisualElement *element) const;
  void Grow();
  // The last room found or kept: an element's layout asks for its room several times in a row, and the
  // table of a large pass lies mostly outside the processor's caches.
  mutable TSlot FLast;
  std::vector<TSlot> FSlots;  // empty or a power of two long
  int FShift = 64;            // 64 - log2(FSlots.size()): the hash's high bits pick the home slot
  std::uint32_t FGeneration = 1;
  std::size_t FUsed = 0;  // slots of the current generation, erased ones included
};

class TSheet : private TPropertyClient {
public:
  // The limits until the window sets them.
  static constexpr std::int32_t NoLimit = 0x3FFFFFFF;
  // The delay of the scroll and delayed-activation timers, in milliseconds.
  static constexpr int TimerDelay = 300;

  // Follows `settings` (not owned; it must outlive the sheet) and makes the canvas and the root. The
  // timers are made from the installed clock (cuDesktop.h) when they first start; without an installed
  // clock (headless tools, which run no event loop) they do not run at all.
  explicit TSheet(TSheetSettings &settings);
  // Stops following the settings and frees the root (detach the document root first), the canvas and the timers.
  ~TSheet();
  TSheet(const TSheet &) = delete;
  TSheet &operator=(const TSheet &) = delete;

  // Clients are not owned: each removes itself before it goes (TObservers).
  void AddClient(TSheetClient &client) { FClients.Add(client); }
  void RemoveClient(TSheetClient &client) { FClients.Remove(client); }

  TSheetSettings &Settings() const { return FSettings; }
  TSheetCanvas &Canvas() const { return *FCanvas; }
  TSheetElement *RootElement() const { return FRoot.get(); }
  // The root's first visual child: the document root, or null while none is attached.
  TVisualElement *DocumentRoot() const { return FRoot->FirstVisualChild(); }

  // Nestable. Between the outermost BeginUpdate and EndUpdate requests are recorded in Pending and carried
  // out once at the end, in a fixed order. Pair them through TSheetUpdate.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  TPendingActions Pending() const { return FPending; }
  // Takes back the repaint pending in the outermost update: for its owner, when it knows that what it did
  // changed nothing the view shows (rows laid out below it), since an invalidation inside an update
  // repaints everything. Requests of others inside the same update are dropped with it.
  void DropPendingRepaint() { FPending &= ~TPendingActions(TPendingAction::Repaint); }

  TVisualElement *Focused() const { return FFocused; }
  TVisualElement *Hot() const { return FHot; }
  TVisualElement *Pressed() const { return FPressed; }
  // Moves the keyboard focus (null: none). Focusing reveals the element while RevealOnFocus is set; an
  // element that stays hidden is not focused. Clears the marks unless the new element is marked.
  void SetFocus(TVisualElement *element);
  void SetHot(TVisualElement *element);
  void SetPressed(TVisualElement *element);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);
  // The sheet's window has the input focus.
  bool Active() const { return FActive; }
  void SetActive(bool active);
  QPoint ScreenPos() const { return FScreenPos; }
  void SetScreenPos(int x, int y);
  std::int32_t LimitWidth() const { return FLimitWidth; }
  std::int32_t LimitHeight() const { return FLimitHeight; }
  void SetLimits(std::int32_t width, std::int32_t height);

  // A realign pass: the realign of a subtree from the sheet's limits, settings or attachment. A pass changes
  // sizes and positions, never what a room depends on (the tree, the limits, the theme, the elements'
  // options), so while one runs each element keeps the room its parent gave it (TVisualElement::
  // RoomFromParent) instead of asking every ancestor again: a tree of depth d is laid out in d steps, not d
  // squared. Nestable; every pass starts with rooms forgotten. Whatever changes a room's inputs while a pass
  // runs calls ForgetRooms.
  class TRealignPass {
  public:
    explicit TRealignPass(TSheet &sheet) : FSheet(sheet) {
      ++FSheet.FRealignPasses;
      FSheet.ForgetRooms();
    }
    ~TRealignPass() {
      if (--FSheet.FRealignPasses == 0)
        FSheet.FRooms.Release();
    }
    TRealignPass(const TRealignPass &) = delete;
    TRealignPass &operator=(const TRealignPass &) = delete;

  private:
    TSheet &FSheet;
  };
  // The room kept for `element` in the running pass, or none (none at all outside a pass).
  std::optional<QSize> KeptRoom(const TVisualElement *element) const;
  // Keeps `room` for `element` until the pass's rooms are forgotten; nothing outside a pass.
  void KeepRoom(const TVisualElement *element, QSize room);
  void ForgetRooms();
  // The stamp of the rooms elements keep in themselves (TVisualElement::OwnRoom) during the running pass,
  // or 0 outside a pass. Every forgetting takes a new stamp, never used before by any sheet of the
  // process, so a room kept in an earlier pass or under another sheet never passes for current.
  std::uint64_t RoomStamp() const { return FRealignPasses > 0 ? FRoomStamp : 0; }
  const TInteractionStyle &Style() const { return FStyle; }
  void SetStyle(const TInteractionStyle &style) { FStyle = style; }
  // Where the window shows a rectangle of content coordinates: the screen position of its top-left corner,
  // for placing popups. The window that shows the sheet installs the callback while it is attached (an
  // empty one removes it); without one the sheet is shown nowhere and the answer is absent.
  using TContentToScreen = std::function<QPoint(const QRect &)>;
  void SetContentToScreen(TContentToScreen callback) { FContentToScreen = std::move(callback); }
  std::optional<QPoint> ContentToScreen(const QRect &rect) const {
    return FContentToScreen ? std::optional(FContentToScreen(rect)) : std::nullopt;
  }
  bool RevealOnFocus() const { return FRevealOnFocus; }
  void SetRevealOnFocus(bool reveal) { FRevealOnFocus = reveal; }

  TCaretKind CaretKind() const { return FCaretKind; }
  QRect CaretRect() const { return FCaretRect; }
  int CursorId() const { return FCursorId; }
  QPoint MousePoint() const { return FMousePoint; }

  // Marks (found elements, drawn with the mark skin).
  const std::vector<TVisualElement *> &Marked() const { return FMarked; }
  void SetMarked(TVisualElement *element, bool marked);
  void ClearMarks();
  // Replaces the marks by the elements of `scheme` with these identities (the log's links), in order, and
  // answers for each identity what was found; the first marked element is where the view goes.
  TElementMarks MarkElementsByIds(const TScheme &scheme, const std::vector<std::int32_t> &ids);

  // Activates the element after TimerDelay; while one is pending, the timer restarts and the new request
  // is ignored. Focusing away or hiding the element cancels it.
  void DelayActivation(TVisualElement *element);
  TVisualElement *DelayedActivation() const { return FDelayedActivation; }
  // Forgets the pending activation (a menu of the window opened over the sheet, say).
  void CancelDelayedActivation();

  // Input from the window; points in sheet coordinates. A key or character set to 0 was consumed.
  void KeyDown(int &key, Qt::KeyboardModifiers shift);
  void KeyPress(char16_t &ch);
  void KeyUp(int &key, Qt::KeyboardModifiers shift);
  void MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift, TClickKind click);
  // A press with its place in a click series (1 single, 2 double, 3 triple, 4 quadruple; the window counts
  // them): MouseDown with TClickKind::Double for 2, while PressClicks answers `clicks`.
  void MousePress(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift, int clicks);
  // The click count of the press being delivered: as MousePress gave it, else 2 for a double click and 1.
  int PressClicks() const { return FPressClicks; }
  // The keyboard modifiers of the last key pressed or released: those of the keystroke whose character
  // KeyPress delivers.
  Qt::KeyboardModifiers KeyModifiers() const { return FKeyModifiers; }
  // Text of the desktop's input method for the focused element (InputMethodText).
  void InputMethod(const QString &commit, const QString &preedit);
  void MouseMove(const QPoint &point, Qt::KeyboardModifiers shift);
  void MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift);
  // The root's HitTestDeep with Self | Children | Deep and the `extra` flags (Selected: selected elements
  // may be hit; Transparent: mouse-transparent elements may be hit).
  TVisualElement *HitTest(const QPoint &point, THitTestFlags extra);

  // Paints `rect` (sheet coordinates) through the canvas and copies it to `deviceContext` (null copies
  // nothing) at the rect's place: the root element, the caret frame unless NoCaret, then the focused
  // element's overlay unless NoOverlay. Adds Inactive while the sheet is not active. A window's painter
  // over its raster image is painted in place, without the copy (TCustomSheetCanvas::BeginPaint). A device
  // of more than one pixel per sheet pixel (a dense screen) is drawn on through its painter instead
  // (TCustomSheetCanvas::BeginVectorPaint), so that text, carets and selections are as sharp as its own.
  void Paint(QPainter *deviceContext, const QRect &rect, TPaintFlags flags);
  // Paints `rect` (sheet coordinates) onto `painter` as drawing (text as text, pictures as images; a
  // printer's or a PDF's painter), through the painter's transform from sheet coordinates, clipped to the
  // rect: the root element, never the caret nor the overlay (TCustomSheetCanvas::BeginVectorPaint).
  void PaintVector(QPainter &painter, const QRect &rect, TPaintFlags flags);
  // The focused element's PaintOverlay with the origin at its place and the clip to its client area.
  void PaintOverlay(QPainter &deviceContext);

  std::int32_t ContentWidth() const;
  std::int32_t ContentHeight() const;

  // View state in the "SheetData" knot: the focused element by pre-order index in its whole element tree
  // and class name, its focus data, and the scroll position.
  void SaveSession(TKnot &knot);
  void LoadSession(TKnot &knot);

  // Search walks (diFind.h; defined in diFind.cpp). Find asks the focused element, and then each element
  // it names, for the next match in the direction (TVisualElement::FindFocusTarget) and gives each named
  // element the focus, until one selects a match (true) or none is named (false). Without a focused
  // element it answers false at once. The walk runs under the wait cursor, in one scheme group and one
  // update, with RevealOnFocus off; at its end RevealOnFocus is restored and, when it was on, the focused
  // element is revealed, and the window is asked to bring the focus into view. The caller reports a
  // failure (TFindData::NotFound).
  bool Find(TFindMode mode, const TFindData &findData, TFindDirection direction);
  // Find Next as a person expects it: Find(mode), and when no match follows in the direction, the walk
  // continues once from the scope's edge (its start forward, its end backward; the sheet's document root
  // without a scope). When no match is found anywhere the focus and the selection go back to where they
  // were. The caller reports NotFound and may say that the search wrapped.
  TFindOutcome FindAround(TFindMode mode, const TFindData &findData, TFindDirection direction);
  // In a read-only sheet only beeps (and answers NotFound). Otherwise, in one scheme group (so one undo
  // step) and one update:
  // - with options.All, the walk starts at the scope's edge in the direction and every match of the whole
  //   scope is replaced (Find(TFindMode::Replace), then Find(TFindMode::AfterReplace) until none is left), wherever the
  //   caret stood; the count is reported (string sidReplacementsMade), NotFound only when there was none;
  // - without All, FindAround(TFindMode::Replace) selects the nearest match, the selection included, whose element
  //   replaces it (ITextElement), and FindAround(TFindMode::AfterReplace) selects the next one; NotFound when either
  //   finds nothing. The answer tells whether the selection of the next match wrapped.
  TFindOutcome Replace(const TFindData &findData, const QString &replaceText, TReplaceOptions options);

  // Drop-down lists. OpenDropDown closes any open list without accepting, takes `list`, marks it shown,
  // plays "diClassesDropDownSound" and tells SheetDropDownOpened. CloseDropDown forgets the list, plays
  // "diClassesValueSound" when accepting, tells SheetDropDownClosed, runs the list's Apply when accepting and
  // frees the list; nothing happens without an open list. Moving the focus closes it without accepting.
  // While one is open: Return closes it accepting when it CanAccept (and is used up either way), Escape
  // closes it without accepting, and Space toggles the current item's expansion when it has children.
  TDropDownList *DropDown() const { return FDropDown.get(); }
  void OpenDropDown(std::unique_ptr<TDropDownList> list);
  void CloseDropDown(TDropDownClose how);
  // The list's measures from this sheet's canvas: its value font and line height, the 12-pixel image list.
  TDropDownMetrics DropDownMetrics() const;
  // Called by the open list when it changed: tells SheetDropDownChanged.
  void DropDownChanged();

  // Plays the framework's WAV resource of that name while the sounds setting is on; a request while
  // another sound plays is dropped, and a missing resource plays nothing.
  void PlaySound(const QString &resourceName);

  // Asks whether the left mouse button is held down (the scroll timer waits while it is); the desktop's
  // button state by default.
  void SetLeftButtonQuery(std::function<bool()> query) { FLeftButtonDown = std::move(query); }
  bool ScrollTimerActive() const;

  // Called by elements.
  void InvalidateRect(const QRect &rect);  // sheet coordinates
  void InvalidateAll();
  void SizeChanged();
  void UpdateCaret();
  void UpdateCursor();
  void SelectionChanged(TVisualElement *element);
  void EditabilityChanged(TVisualElement *element);
  void PaletteStateChanged(TVisualElement *element);
  void ForgetElement(TVisualElement *element);
  void BringIntoView();
  // A visible element became hidden: the sheet stops hovering and focusing it and cancels the delayed
  // activation of it or a descendant.
  void ElementHidden(TVisualElement *element);

private:
  // The search loop of Find without its brackets: asks the focused element and each element named next.
  bool Walk(TFindMode mode, const TFindData &findData, bool forward);
  // Focuses the first focusable element of the search scope in the direction, with the caret at its edge
  // (the text start forward, the text end backward); false when the scope holds nothing focusable.
  bool FocusScopeEdge(const TFindData &findData, bool forward);
  // Walk, and when it finds nothing, Walk once more from the scope's edge; restores the focus and its
  // selection when that finds nothing either.
  TFindOutcome WalkAround(TFindMode mode, const TFindData &findData, bool forward);
  // The settings changed: the fonts are reloaded, the tree realigned and everything repainted.
  void PropertyChanged(TProperty &settings) override;
  void ScrollTimerFired();
  void ActivationTimerFired();
  // Moves the focus from `hidden`, the focused element that has just become hidden, to the nearest place
  // still shown; no focus when there is none.
  void FocusNearestVisible(TVisualElement *hidden);
  void DeliverMouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift, TClickKind click);
  // The update pending flag or the notification at once.
  void Request(TPendingAction pending, const TSheetNotice &notice);
  void Send(const TSheetNotice &notice);
  // (Re)starts the timer with TimerDelay, making it from the installed clock on first use; without a
  // clock nothing starts.
  void StartTimer(std::unique_ptr<TTimer> &timer, TTimerMode mode, void (TSheet::*fired)());

  TSheetSettings &FSettings;
  TObservers<TSheetClient> FClients;
  std::unique_ptr<TSheetCanvas> FCanvas;
  std::unique_ptr<TDropDownList> FDropDown;  // the open drop-down list, owned while open
  TNodePtr<TSheetElement> FRoot;
  bool FReadOnly = false;
  bool FActive = false;
  bool FRevealOnFocus = true;
  TInteractionStyle FStyle;
  TContentToScreen FContentToScreen;
  TCaretKind FCaretKind = TCaretKind::None;
  QRect FCaretRect;
  int FCursorId = 0;
  TVisualElement *FPressed = nullptr;
  TVisualElement *FFocused = nullptr;
  TVisualElement *FHot = nullptr;
  QPoint FMousePoint;
  int FPressClicks = 1;
  Qt::KeyboardModifiers FKeyModifiers;
  std::vector<TVisualElement *> FMarked;
  int FUpdateCount = 0;
  int FRealignPasses = 0;
  // The rooms kept during the running pass, by element; an element that leaves the sheet leaves them.
  TKeptRooms FRooms;
  std::uint64_t FRoomStamp = 0;
  TPendingActions FPending;
  QPoint FScreenPos;
  std::int32_t FLimitWidth = NoLimit;
  std::int32_t FLimitHeight = NoLimit;
  TVisualElement *FDelayedActivation = nullptr;
  std::unique_ptr<TTimer> FActivationTimer;
  std::unique_ptr<TTimer> FScrollTimer;
  std::function<bool()> FLeftButtonDown;
};

// RAII bracket of BeginUpdate and EndUpdate (closed also when an exception leaves the scope); nothing for
// a null sheet.
class TSheetUpdate {
public:
  explicit TSheetUpdate(TSheet *sheet) : FSheet(sheet), FExceptions(std::uncaught_exceptions()) {
    if (FSheet)
      FSheet->BeginUpdate();
  }
  // A failure of EndUpdate's notifications passes on, unless the scope is left by another exception.
  ~TSheetUpdate() noexcept(false) {
    if (!FSheet)
      return;
    if (std::uncaught_exceptions() == FExceptions) {
      FSheet->EndUpdate();
      return;
    }
    try {
      FSheet->EndUpdate();
    } catch (...) {
    }
  }
  TSheetUpdate(const TSheetUpdate &) = delete;
  TSheetUpdate &operator=(const TSheetUpdate &) = delete;

private:
  TSheet *FSheet;
  int FExceptions;
};
