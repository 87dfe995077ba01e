// Visual elements: every element that occupies a rectangle of a sheet. An element has a position and size
// in its visual parent, lives in a visual tree separate from the ownership tree, paints itself through the
// sheet canvas, answers hit tests, receives input from its sheet (diSheet.h), can take the focus, can be
// disabled, selected, marked and hidden, and shows its validation problems with a floating sign.
// Also here: the panel that sizes itself to its children, the sheet's own root element, the messages sign
// and the element that keeps knots no kind accepted.
#pragma once

#include "diClasses.h"
#include "diFind.h"
#include "diPaintFlags.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <Qt>

#include <utility>
#include <vector>

#include <cstdint>

class TSchemePaletteItem;
struct TPaletteItemState;

// An element's place and size in its visual parent, and how far its bottom reaches below the text
// baseline when it stands in a line of text.
struct TElementBox {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Descent = 0;
  bool operator==(const TElementBox &) const = default;
  // The same box with another size, or at another place.
  TElementBox Sized(std::int32_t width, std::int32_t height) const {
    return {.Left = Left, .Top = Top, .Width = width, .Height = height, .Descent = Descent};
  }
  TElementBox MovedTo(std::int32_t left, std::int32_t top) const {
    return {.Left = left, .Top = top, .Width = Width, .Height = Height, .Descent = Descent};
  }
};

// The room an element keeps in itself for the running realign pass (TVisualElement::OwnRoom): current
// while its stamp is the sheet's RoomStamp.
struct TOwnRoom {
  QSize Room;
  std::uint64_t Stamp = 0;
};

// Whether a mouse press is the second of a double click.
enum class TClickKind : std::uint8_t { Single, Double };

// The caret the sheet shows for its focused element (TVisualElement::GetCaret): none, a frame around the
// caret rectangle, a double frame, or the text caret.
enum class TCaretKind { None = 0, Frame = 1, DoubleFrame = 2, Text = 3 };

// Visual options (TVisualElement::VisualOptions), fixed by each kind's constructor.
enum class TVisualOption : std::uint16_t {
  CanDisable = 0x0001,  // the Disabled command applies and "Disabled" is filed
  Pressable = 0x0002,
  Focusable = 0x0004,
  CanPaste = 0x0008,
  CanSelectAll = 0x0010,
  Floating = 0x0020,  // "Left"/"Top" are filed
  MouseTransparent = 0x0040,
  ReadOnly = 0x0080,
  HasDropDown = 0x0100,        // the element opens a list (drop-down elements)
  NoDropDownOnFocus = 0x0200,  // the list is not opened by "DropDownOnFocusNew"
  SelectsChildren = 0x0800,
  LogSign = 0x1000,  // left out of a text's clipboard copy
  AutoHide = 0x2000,
};
Q_DECLARE_FLAGS(TVisualOptions, TVisualOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVisualOptions)

// Visual states (TVisualElement::VisualState).
enum class TVisualState : std::uint16_t {
  Visible = 0x0001,  // effective
  DisabledOwn = 0x0002,
  Disabled = 0x0004,  // effective: own, or the visual parent's effective
  SelectedOwn = 0x0008,
  Selected = 0x0010,  // effective
  ChildSelectionUpdate = 0x0020,
  ChildSelectionChanged = 0x0040,
  ExternalEditing = 0x0080,
  BeingFocused = 0x0100,  // set by the sheet while it focuses the element
  RepaintOnActivation = 0x0200,
  PlacedByParent = 0x0400,  // Left and Top are the visual parent's ChildPlace (SetPlacedByParent)
};
Q_DECLARE_FLAGS(TVisualStates, TVisualState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVisualStates)

// Hit-test flags (TVisualElement::HitTestDeep): the element itself may be returned, look into children,
// children also look into theirs, effectively selected elements may be hit, mouse-transparent elements
// may be hit.
enum class THitTestFlag : std::uint32_t {
  Self = 0x01,
  Children = 0x02,
  Deep = 0x04,
  Selected = 0x08,
  Transparent = 0x10,
};
Q_DECLARE_FLAGS(THitTestFlags, THitTestFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(THitTestFlags)

// What changed before a Realign (TVisualElement::Realign): the element was attached to or detached from a
// sheet, the sheet's settings changed, the available height or width changed. All false: a plain
// re-layout of what the element holds.
struct TRealignOptions {
  bool SheetChanged = false;
  bool SettingsChanged = false;
  bool HeightChanged = false;
  bool WidthChanged = false;
};

// A direction of keyboard navigation: along a row (Horizontal) or a column, forward or backward.
struct TNavigation {
  bool Horizontal = false;
  bool Forward = true;
};

// How a search for a focusable element walks (FindFocusable, FindNextFocusable): the direction, whether
// disabled elements are passed over and whether hidden ones are.
struct TFocusSearch {
  bool Horizontal = false;
  bool Forward = true;
  bool SkipDisabled = false;
  bool VisibleOnly = false;
  TNavigation Direction() const { return {.Horizontal = Horizontal, .Forward = Forward}; }
};

class QObject;
class QPainter;
class TCustomSheetCanvas;
class TMessagesSignElement;
class TSheet;

// The accepted classes a container collects once for all the children of one load.
struct TAcceptedClasses {
  bool Collected = false;
  TElementClassList Classes;
};

class TVisualElement : public TElement {
  QN_ELEMENT_CLASS(TVisualElement)
public:
  TVisualElement() = default;
  TVisualElement(const TVisualElement &) = delete;
  TVisualElement &operator=(const TVisualElement &) = delete;

  std::int32_t Left() const { return Place().x(); }
  std::int32_t Top() const { return Place().y(); }
  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  // How far the bottom reaches below the text baseline when the element stands in a line of text.
  std::int32_t Descent() const { return FDescent; }
  QRect BoundsRect() const { return QRect(Place(), QSize(FWidth, FHeight)); }
  TElementBox Box() const {
    const QPoint place = Place();
    return {.Left = place.x(), .Top = place.y(), .Width = FWidth, .Height = FHeight, .Descent = FDescent};
  }
  // Where the element stands in its parent: its own place, or while it is placed by its parent (see
  // SetPlacedByParent) the place the parent gives it.
  QPoint Place() const {
    if (HasState(TVisualState::PlacedByParent) && FVisualParent)
      return FVisualParent->ChildPlace(*this);
    return {FLeft, FTop};
  }
  // While on, the element's place is asked of its visual parent (ChildPlace) whenever it is read, instead
  // of being stored: a parent that places many children in lines (a table's cells in columns and rows)
  // moves them all by moving its lines, touching none of them. The element then repaints and tells
  // about moves only when its size changes (SetBounds); the parent invalidates the area it moved and runs
  // its own PositionChanged. Taking the element out of its parent turns it off, keeping the last place.
  QRect ClientRect() const { return QRect(0, 0, FWidth, FHeight); }
  // Stores the box and, when any of its values changed, invalidates the old and the new area, tells the
  // element (PositionChanged when it moved, BoundsChanged last), its visual parent (ChildBoundsChanged)
  // and, for the sheet's root, the sheet. Answers whether any changed.
  bool SetBounds(const TElementBox &box);
  void SetPlacedByParent(bool placed);

  TVisualStates VisualState() const { return FVisualState; }
  TVisualOptions VisualOptions() const { return FVisualOptions; }
  bool HasVisualOption(TVisualOption option) const { return FVisualOptions.testFlag(option); }
  // Stores the options; recomputes visibility when AutoHide changed and tells the sheet when IsReadOnly
  // changed.
  void SetVisualOptions(TVisualOptions options);
  bool IsDisabledOwn() const { return HasState(TVisualState::DisabledOwn); }
  // Sets the element's own disabled state directly (no operation) and recomputes the effective state of
  // the element and its visual descendants.
  void SetDisabled(bool disabled);
  // TVisualOption::ReadOnly, or the sheet is read-only, or the scheme is read-only.
  bool IsReadOnly() const;
  // Not validated while effectively disabled.
  bool CanCheck() override { return !IsDisabled(); }

  // Filing of a container's free children. SaveChild answers the child's new knot under `knot` (named by
  // its type name), or null when the child is not filed. LoadChild creates the element for `knot` inside
  // this container before `before`: the first accepted class whose type name equals the (mapped) knot
  // name, else GetUnacceptedClass; below the loader's nesting cap always the latter, which keeps the whole
  // knot as text. An element whose load raises is freed and the error passes on. A knot whose name cannot
  // be written (IsWritableKnotName) gets no element: it is reported as left out and null is answered.
  TKnot *SaveChild(TSchemeSaver &filer, TVisualElement *child, TKnot &knot);
  TElement *LoadChild(TSchemeLoader &filer, TKnot &knot, TElement *before, TAcceptedClasses &accepted);

  // False for a child left out by the filer's options: TFilerOption::SkipDisabled and disabled by itself,
  // TFilerOption::SkipComments and TElementOption::Comment, TFilerOption::SkipUnaccepted and
  // TElementOption::Unaccepted.
  virtual bool ShouldSaveChild(TSchemeFiler &filer, TVisualElement *child);
  // The name a child knot is looked up by; the base gives the knot's own name.
  virtual void MapLegacyName(TSchemeFiler &filer, TKnot &knot, QString &name);
  // The class of elements that keep knots this container does not accept.
  virtual const TElementClass &GetUnacceptedClass();

  // Palette hooks (diPalette). ExecutePaletteItem runs `item` for `target` (this element, or one that
  // hands its commands to this one) with the new checked state and answers whether it was handled; the
  // base handles the Disabled item when the element has TVisualOption::CanDisable, changing its own disabled state by
  // an undoable operation when the state differs. GetPaletteItems adds the items the element offers: the
  // base adds the Disabled
  // item with TVisualOption::CanDisable, then the element items of the accepted classes. GetPaletteItemState answers
  // whether an item is enabled and checked on this element: the base checks the Disabled item while the
  // element is disabled by itself. AdjustGroupPaletteItems receives the commands common to a group
  // selection of the element's children; the base keeps them. TunePaletteItem adjusts how an item is shown
  // on the element: a part asks its owner's TunePartPaletteItem, others change nothing.
  virtual bool ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state);
  virtual void GetPaletteItems(TPaletteItemList &list);
  virtual void GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state);
  virtual void AdjustGroupPaletteItems(TPaletteItemList &list) {}
  virtual void TunePaletteItem(TPaletteItem &item, TPaletteItemTune &tune);

  // The framework's share, then "Disabled" (with TVisualOption::CanDisable) and "Left"/"Top" (with
  // TVisualOption::Floating, unless the filer has TFilerOption::NoPositions).
  void Load(TSchemeLoader &filer, TKnot &knot) override;
  void Save(TSchemeSaver &filer, TKnot &knot) override;

  // ------------------------------------------------------------------------------------------------------
  // The visual tree. It is separate from the ownership tree: an element is placed in a visual parent with
  // SetVisualParent, and belongs to the sheet of that parent's tree (set for the whole subtree at once).
  TSheet *Sheet() const { return FSheet; }
  TVisualElement *VisualParent() const { return FVisualParent; }
  TVisualElement *FirstVisualChild() const { return FFirstVisualChild; }
  TVisualElement *LastVisualChild() const { return FLastVisualChild; }
  TVisualElement *NextVisualSibling() const { return FNextVisualSibling; }
  TVisualElement *PreviousVisualSibling() const { return FPreviousVisualSibling; }
  int VisualChildCount() const { return FVisualChildCount; }
  // Counting from the first child; null past the end.
  TVisualElement *VisualChildren(int index) const;
  TVisualElement *FirstVisibleChild() const;
  TVisualElement *LastVisibleChild() const;
  TVisualElement *NextVisibleSibling() const;
  // The link fields of the visual sibling list, for the list algorithms of cuClasses.
  struct VisualLinks;
  // SetVisualParentAt(parent, none).
  void SetVisualParent(TVisualElement *parent) { SetVisualParentAt(parent, nullptr); }

  // Coordinates: ToParent adds Left and Top; ToSheet and FromSheet apply that along the whole visual
  // parent chain (up to and including the sheet's root element).
  QPoint ToParent(const QPoint &point) const { return point + Place(); }
  QPoint FromParent(const QPoint &point) const { return point - Place(); }
  QPoint ToSheet(const QPoint &point) const;
  QPoint FromSheet(const QPoint &point) const;

  // Asks the sheet to repaint the element's paint rectangle, or `rect` (own coordinates) within it.
  // Nothing without a sheet, while hidden or destroying; while the sheet updates, one full repaint at its
  // end takes the place of every invalidation.
  void Invalidate();
  void InvalidateRect(const QRect &rect);

  // The deepest element at `point` (own coordinates) that the flags allow, topmost children first; null
  // when there is none.
  TVisualElement *HitTestDeep(const QPoint &point, THitTestFlags flags);

  // Answers about the element's sheet: focused, pressed, hovered.
  bool IsFocused() const;
  bool IsPressed() const;
  bool IsHot() const;
  bool IsVisible() const { return HasState(TVisualState::Visible); }
  bool IsDisabled() const { return HasState(TVisualState::Disabled); }
  bool IsSelectedOwn() const { return HasState(TVisualState::SelectedOwn); }
  bool IsSelected() const { return HasState(TVisualState::Selected); }
  bool IsMarked() const { return State() & TElementState::Marked; }
  bool IsExternalEditing() const { return HasState(TVisualState::ExternalEditing); }
  bool IsBeingFocused() const { return HasState(TVisualState::BeingFocused); }
  bool HasState(TVisualState state) const { return FVisualState.testFlag(state); }

  // Creates and executes the undoable operation that sets the own disabled state.
  void ChangeDisabled(bool disabled);
  void SetSelected(bool selected);
  // Marked elements are drawn with the mark skin and listed by the sheet; marking reveals the element.
  void SetMarked(bool marked);
  void SetExternalEditing(bool editing);
  void SetRepaintOnActivation(bool repaint);
  void SetBeingFocused(bool beingFocused);
  // SetBeingFocused(true) for the lifetime of the scope, false at its end.
  class TBeingFocusedScope {
  public:
    explicit TBeingFocusedScope(TVisualElement &element) : FElement(element) { FElement.SetBeingFocused(true); }
    ~TBeingFocusedScope() { FElement.SetBeingFocused(false); }
    TBeingFocusedScope(const TBeingFocusedScope &) = delete;
    TBeingFocusedScope &operator=(const TBeingFocusedScope &) = delete;

  private:
    TVisualElement &FElement;
  };
  // True makes this element the sheet's pressed one; false releases it when it is.
  void SetPressed(bool pressed);
  void FocusIfNotFocused();
  // Shows every hidden element from this one up the navigation parent chain.
  void Reveal();

  // Recompute an effective state and react when it changed.
  void UpdateDisabled();
  void UpdateSelected();
  void UpdateVisible();
  // While a child-selection update is open, children's selection changes are collected into one report.
  // Pair them through TChildSelectionScope.
  void BeginChildSelection();
  void EndChildSelection();
  using TChildSelectionScope =
      TPairScope<TVisualElement, &TVisualElement::BeginChildSelection, &TVisualElement::EndChildSelection>;

  // The full paint of the element in its visual parent's coordinates: its own drawing, its children, and
  // the overlays of its states (one disabled overlay for a whole disabled subtree, external editing, the
  // mark unless printing).
  void PaintElement(TCustomSheetCanvas &canvas, TPaintFlags flags);
  // Creates, moves or frees the messages sign as the element's problems, visibility and place require.
  void UpdateMessagesSign();
  // The sign that shows the element's problems, or null; owned by the sheet's root element.
  TMessagesSignElement *MessagesSign() const { return FMessagesSign; }

  // ------------------------------------------------------------------------------------------------------
  // Virtual operations of visual elements (the hooks kinds override); see each one's contract.

  // Called last by SetBounds.
  virtual void BoundsChanged(const QRect &oldRect, std::int32_t oldDescent) {}
  // False hides a child (a collapsed container's content).
  virtual bool IsChildShown(TVisualElement *child) { return true; }
  virtual bool ComputeDisabled();
  virtual bool ComputeSelected();
  virtual bool ComputeVisible();
  // On the old and the new pressed element.
  virtual void PressedChanged() {}
  virtual void ChildBoundsChanged(TVisualElement *child, const QRect &oldRect, std::int32_t oldDescent) {}
  // The place of a child placed by this element (SetPlacedByParent); the base answers the child's own.
  virtual QPoint ChildPlace(const TVisualElement &child) const { return {child.FLeft, child.FTop}; }
  virtual void ChildDisabledChanged(TVisualElement *child) {}
  virtual void ChildVisibleChanged(TVisualElement *child) {}
  // A child's own selection changed (null: several, at the end of a child-selection update).
  virtual void ChildSelectedChanged(TVisualElement *child);
  virtual void DisabledChanged() { UpdateDisabled(); }
  // The point (own coordinates) hits the element: inside the client rectangle shrunk by GetHitInsets.
  virtual bool HitTest(const QPoint &point);
  virtual bool Paste() { return false; }
  virtual void ExternalEditingChanged() {}
  // After the sheet's focus moved, on the old and the new element.
  virtual void FocusChanged();
  // Before the sheet's focus moves, on both.
  virtual void FocusChanging();
  // The caret the sheet shows for the focused element, in own coordinates.
  virtual void GetCaret(TCaretKind &kind, QRect &rect);
  // True: the element is repainted whenever the sheet's window gains or loses activation while focused.
  virtual bool CaretNeedsActivation() { return false; }
  // The skin Field's margins; zero without a sheet.
  virtual void GetMargins(QMargins &margins);
  virtual void GetHitInsets(QMargins &insets) { insets = {}; }
  virtual void GetPadding(QMargins &padding) { padding = {}; }
  virtual void GetPaintRect(QRect &rect) { rect = ClientRect(); }
  // The next child in navigation order after `current` (the first or last with none).
  virtual TVisualElement *NextVisualChild(TVisualElement *current, TNavigation direction);
  // The visual parent, but none for the sheet's root element.
  virtual TVisualElement *NavigationParent();
  // Link and unlink a visual child, attaching it to this element's sheet or detaching it.
  virtual void InsertVisualChild(TVisualElement *child, TVisualElement *before);
  virtual void RemoveVisualChild(TVisualElement *child);
  virtual void MoveVisualChild(TVisualElement *child, TVisualElement *before);
  virtual void EffectiveDisabledChanged();
  virtual void EffectiveSelectedChanged() { PropagateSelected(); }
  virtual void VisibleChanged();
  // Makes a hidden child visible (a collapsed container expands).
  virtual void ShowChild(TVisualElement *child) {}
  virtual void PaintChild(TCustomSheetCanvas &canvas, TPaintFlags flags, TVisualElement *child);
  // Every visible child whose bounds meet the canvas clip.
  virtual void PaintChildren(TCustomSheetCanvas &canvas, TPaintFlags flags);
  // The kind's own drawing, in own coordinates.
  virtual void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {}
  virtual void PaintDisabled(TCustomSheetCanvas &canvas);
  virtual void PaintExternalEditing(TCustomSheetCanvas &canvas);
  virtual void PaintMark(TCustomSheetCanvas &canvas);
  // Left or Top of the element changed: the messages signs of its subtree and the caret of a focused
  // element inside follow.
  virtual void PositionChanged();
  virtual void ActivationChanged() {}
  virtual bool VisualChildNotification(TVisualElement *child, int code, TNotifyArg p, TNotifyArg &result) {
    return false;
  }
  virtual void SelectedChanged() { UpdateSelected(); }
  // Layout: children first (all of them when attached, detached or the settings changed, else the visible
  // ones), then the element's own check and its messages sign. Kinds compute their size after calling it.
  virtual void Realign(const TRealignOptions &options);
  // The sheet forgets the subtree (focus, hover, press, marks, delayed activation); signs are freed.
  virtual void DetachFromSheet();
  virtual void PropagateDisabled();
  virtual void PropagateSelected();
  virtual void PropagateVisible();
  virtual void VisualParentChanged();
  // Escape while the element is pressed.
  virtual void CancelMode() {}
  virtual bool CanDelete() { return false; }
  virtual bool CanCopyText() { return false; }
  virtual bool CanCopy() { return false; }
  virtual bool CanPaste();
  virtual void Delete() {}
  virtual void CopyText() {}
  virtual void Copy() {}
  // The mouse cursor at `point` (own coordinates); 0 is the default arrow.
  virtual int GetCursor(const QPoint &point) { return 0; }
  // Files dropped on the window while the element is focused; false lets the window beep.
  virtual bool DropFiles(const QStringList &fileNames) { return false; }
  // Focuses the first focusable element inside.
  virtual void Activate();
  // The first element, this one or inside it in the search's direction, that can take the focus.
  virtual bool FindFocusable(const TFocusSearch &search, TVisualElement *&out);
  virtual void GetHint(QString &text);
  // The room `child` may take; the sheet's root answers the sheet's limits.
  virtual void GetAvailableSize(TVisualElement *child, QSize &size);
  // The room the visual parent gives this element (unlimited without a parent), kept for the rest of the
  // sheet's realign pass (TSheet::TRealignPass). Ask this instead of the parent's GetAvailableSize.
  QSize RoomFromParent();
  // Where the element keeps RoomFromParent's answer itself, or null (the base) to have the sheet keep it.
  // An element that comes by the thousand under one parent and asks for its room many times in each
  // layout (a table's cell) keeps its own: the answer is then read from the element being laid out
  // rather than from the sheet's table, which a large pass spreads beyond the processor's caches.
  virtual TOwnRoom *OwnRoom() { return nullptr; }
  // The next element to focus from this one; `fromChild` receives the element of the starting chain whose
  // navigation parent is the result (null when the result is no ancestor).
  virtual TVisualElement *FindNextFocusable(const TFocusSearch &search, TVisualElement *&fromChild);
  // One step of a search walk (diFind.h, TSheet::Find): answers true when the element holds the next
  // match in the direction, has selected it and taken the focus. Otherwise `next` names the element to
  // visit next (none ends the walk) and `fromChild` the child of `next` the walk leaves, as
  // FindNextFocusable gives them. The base holds no text: `next` is FindNextFocusable({.Horizontal = true,
  // .Forward in the direction, .SkipDisabled and .VisibleOnly of the find data}, fromChild), replaced by none
  // when it lies outside the find data's Scope.
  virtual bool FindFocusTarget(TFindMode mode, const TFindData &findData, TVisualElement *&fromChild,
                               TVisualElement *&next, TFindDirection direction);
  // Keyboard input from the sheet; setting the key (character) to 0 consumes it.
  virtual void KeyDown(int &key, Qt::KeyboardModifiers shift) {}
  virtual void KeyPress(char16_t &ch) {}
  virtual void KeyUp(int &key, Qt::KeyboardModifiers shift) {}
  // Text from the desktop's input method: `commit` is typed text, `preedit` the composition in progress
  // (empty when none), shown at the caret until committed.
  virtual void InputMethodText(const QString &commit, const QString &preedit) {}
  virtual void Click() {}
  virtual void DoubleClick() {}
  // Mouse input from the sheet, points in own coordinates.
  virtual void MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                         TClickKind click);
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void MouseMove(const QPoint &point, Qt::KeyboardModifiers shift) {}
  virtual void MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift);
  // Drawing over the finished window picture while focused; origin and clip are the element's.
  virtual void PaintOverlay(QPainter &deviceContext) {}
  // Printing: adds to `spans` the vertical stretches [first, second) of sheet rows, in sheet coordinates,
  // that a page must not end inside: rows of text, pictures, signs. The base gives those of its visible
  // visual children and, without any, its own bounds; an element whose children stand side by side or
  // that lays out text itself answers its own. A container's frame is not kept together: it may run on
  // over the next page.
  virtual void CollectUnbreakable(std::vector<std::pair<std::int32_t, std::int32_t>> &spans);
  // A text from which SetFocus can restore the exact focus place.
  virtual void GetFocusData(QString &text) { text.clear(); }
  // The sheet row at `sheetY` named so that ViewAnchorY finds it again after the document is loaded anew,
  // for an element whose rows above may not be laid out then (only estimated); empty when the y will do.
  virtual QString ViewAnchor(int sheetY) { return {}; }
  // The sheet y of a row named by ViewAnchor, as the rows now stand; none when the element cannot tell.
  virtual std::optional<int> ViewAnchorY(const QString &anchor) { return std::nullopt; }
  virtual void SelectAll() {}
  // The sheet focuses this element. Kinds place their caret from the focus data, the point (a press,
  // own coordinates), the child the focus leaves or, with none of these, the direction.
  virtual void SetFocus(TNavigation direction, const QString &focusData, TVisualElement *fromChild,
                        const QPoint *point);
  // Places the element in `parent`'s visual children before `before` (at the end when null); a null
  // parent takes it out of its visual parent.
  virtual void SetVisualParentAt(TVisualElement *parent, TVisualElement *before);

  void FilledChanged() override;
  void MessagesChanged() override;

protected:
  // For constructors: the visual options, stored without the reactions of SetVisualOptions.
  void InitVisualOptions(TVisualOptions options) { FVisualOptions = options; }
  // Leaves the scheme first (the element is marked destroying, so nothing below recomputes states or
  // invalidates the dying subtree), then takes the element out of its visual parent, detaches its visual
  // children (last first; they are not freed) and frees its messages sign.
  void Freeing() override;

private:
  friend class TMessagesSignElement;
  friend class TSheet;
  // Sets the sheet on the whole visual subtree.
  void SetSheetDeep(TSheet *sheet);
  // Attaches a child that was just linked in (or detaches one just unlinked) when its sheet differs.
  void AttachChild(TVisualElement *child, TSheet *sheet);
  void SetStateBit(TVisualState bit, bool on);
  void PlaceMessagesSign();

  TSheet *FSheet = nullptr;
  TVisualElement *FVisualParent = nullptr;
  TVisualElement *FFirstVisualChild = nullptr;
  TVisualElement *FLastVisualChild = nullptr;
  TVisualElement *FNextVisualSibling = nullptr;
  TVisualElement *FPreviousVisualSibling = nullptr;
  TMessagesSignElement *FMessagesSign = nullptr;
  // Every element of a document carries these (a sign in a long text among them), so the small fields
  // sit together without padding between them; the room RoomFromParent keeps during a realign pass is
  // held by the sheet, for the few elements that ask.
  int FVisualChildCount = 0;
  std::int32_t FLeft = 0;
  std::int32_t FTop = 0;
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  std::int32_t FDescent = 3;
  TVisualStates FVisualState = TVisualState::Visible;
  TVisualOptions FVisualOptions;
};

// A container whose size follows its visible children: the greatest right and bottom edges plus the right
// and bottom padding (a size that comes out 0 keeps the current one). The children stand at positions of
// their own. The size is computed once per Realign and kept up incrementally as single children change;
// painting finds the children that meet the clip by binary search while they are ordered by Top.
class TPanelElement : public TVisualElement {
  QN_ELEMENT_CLASS(TPanelElement)
public:
  TPanelElement() = default;

  void Realign(const TRealignOptions &options) override;
  // Own available size less the padding.
  void GetAvailableSize(TVisualElement *child, QSize &size) override;
  void PaintChildren(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  void InsertVisualChild(TVisualElement *child, TVisualElement *before) override;
  void RemoveVisualChild(TVisualElement *child) override;
  void MoveVisualChild(TVisualElement *child, TVisualElement *before) override;
  void ChildBoundsChanged(TVisualElement *child, const QRect &oldRect, std::int32_t oldDescent) override;
  void ChildVisibleChanged(TVisualElement *child) override;
  void VisibleChanged() override;

  // How many times the edges were counted from every child: a child leaving an edge that others still
  // reach costs no scan, so that laying out many children stays linear.
  int EdgeScans() const { return FEdgeScans; }

protected:
  // Recomputes the size from every visible child and applies it.
  void UpdateSize();

private:
  // The greatest right (or bottom) edge of the visible children, at least 0, and how many of them reach
  // it: a child that leaves the edge costs a scan of all children only when it was the last one there,
  // so that children moving one after another (a text full of inline elements laid out) stay linear.
  struct TEdge {
    std::int32_t Max = 0;
    int Count = 0;
    void Add(std::int32_t edge);
    void Remove(std::int32_t edge);
    bool Stale() const { return Max > 0 && Count == 0; }
  };
  // Counts the edges of every visible child again.
  void RescanEdges();
  void AddEdges(const QRect &bounds);
  // Takes a child's edges out; a stale maximum is counted again.
  void RemoveEdges(const QRect &bounds);
  void ApplySize();
  // The paint index: the children in visual order with the running maximum of their bottom edges, and
  // whether their tops never decrease. Rebuilt on the next paint after any child moved or changed.
  void BuildPaintIndex();

  TEdge FRight, FBottom;
  int FEdgeScans = 0;
  bool FRealigning = false;
  bool FIndexValid = false;
  bool FOrderedByTop = false;
  std::vector<TVisualElement *> FIndex;
  std::vector<std::int32_t> FIndexMaxBottom;
};

// The root of a sheet's visual tree: a panel that draws the skin Sheet and hands the sheet its
// invalidations, its size and its limits.
class TSheetElement : public TPanelElement {
  QN_ELEMENT_CLASS(TSheetElement)
public:
  TSheetElement() = default;

  // The sheet's limits.
  void GetAvailableSize(TVisualElement *child, QSize &size) override;
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
};

// The small floating sign that shows an element's problems: a part of the sheet's root element, placed
// just above the top-left of its element, transient and mouse transparent. Freeing it clears its
// element's reference.
class TMessagesSignElement : public TVisualElement {
  QN_ELEMENT_CLASS(TMessagesSignElement)
public:
  TMessagesSignElement();

  // The element whose messages it shows; not owned.
  TVisualElement *Element() const { return FElement; }
  // Its size is the cut of the skin ErrorSign.
  void Realign(const TRealignOptions &options) override;
  // A sign has no children and no sign of its own: a move only moves the caret, when it has the focus.
  // (Each signed element's sign moves with it, so this runs once per signed element a layout moves.)
  void PositionChanged() override;
  // ErrorSign for an element with an error, NeedValueSign otherwise.
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  // "• " and each message's text, one per line.
  void GetHint(QString &text) override;

protected:
  void Freeing() override;

private:
  friend class TVisualElement;
  TVisualElement *FElement = nullptr;
};

// An element whose knot no kind accepted where it stood. It keeps the knot's complete text, writes it back
// unchanged (a snapshot wraps it in an "Unaccepted" knot) and reports itself as an error.
class TElement_Unaccepted : public TVisualElement {
  QN_ELEMENT_CLASS(TElement_Unaccepted)
public:
  TElement_Unaccepted();

  // The stored text, one entry per line, and the name of its knot.
  const QStringList &Lines() const { return FLines; }
  const QString &KnotName() const { return FKnotName; }

  bool IsFilled() override { return true; }
  void CheckValue() override;
  void Load(TSchemeLoader &filer, TKnot &knot) override;
  void Save(TSchemeSaver &filer, TKnot &knot) override;

  // The lines as displayed: tabs as 8 spaces, lines over 100 characters cut to 100 ending in "...".
  static QString DisplayLine(const QString &line);
  // Its display: the skin Unaccepted over the bounds, the lines in the fixed font inside the skin's
  // padding; sized to them.
  void Realign(const TRealignOptions &options) override;
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;

private:
  void UpdateSize();

  QStringList FLines;
  QString FKnotName;
};
