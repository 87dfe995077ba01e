// Titled elements: composite elements whose parts stand in a title of lines (an expand button, a caption
// field, gaps) above a content container. A title writer lists the items; the element measures them with
// collapsing margins and vertical alignment, places them and sizes itself around them. The expand button
// hides the container by leaving it out of the title; the palette command "Collapsed" does the same for
// the focused element.
#pragma once

#include "diCustomElements.h"
#include "diPalette.h"
#include "diTextorElement.h"

#include <QMargins>
#include <QPoint>
#include <QSize>

#include <vector>

// Two adjacent spacings collapse into the larger one, or, when either is negative, their sum (not below 0).
std::int32_t CollapseMargins(std::int32_t a, std::int32_t b);

enum class TTitleItemKind : std::uint8_t { Button = 1, Container = 2, Field = 3, Gap = 4 };
enum class TTitleAlignment : std::uint8_t { Top = 0, Centre = 1, Bottom = 2 };

// One item of a title. The metrics are computed once per title, on first use.
struct TTitleItem {
  TTitleItemKind Kind = TTitleItemKind::Gap;
  bool EndsLine = false;
  TVisualElement *Element = nullptr;  // buttons, containers and fields; not owned
  std::int32_t Value = 0;             // a gap's width
  TTitleAlignment Alignment = TTitleAlignment::Top;
  bool Measured = false;
  std::int32_t Width = 0, Height = 0, ReferenceHeight = 0;
  std::int32_t BoxHeight = 0;  // an element's own height less its negative margins; aligned in the line
  QMargins Margins;            // never negative: negative ones shrink the footprint and move the element
  QPoint Offset;
};

// The ordered items of one title.
class TTitleWriter {
public:
  void AddButton(TVisualElement &button);
  void AddField(TVisualElement &field, TTitleAlignment alignment);
  // A container ends its line.
  void AddContainer(TVisualElement &container);
  void AddGap(std::int32_t width);
  // The last item ends its line.
  void EndLine();

  std::vector<TTitleItem> &Items() { return FItems; }
  bool Lists(const TVisualElement *element) const;

private:
  std::vector<TTitleItem> FItems;
};

class TCustomTitledElement;

// The content container of a titled element: a textor element with the "Container" skin's padding and
// margins whose size, once computed, is stored for its titled owner instead of applied; the owner applies
// it when it arranges.
class TTitledTextContainer : public TTextorElement {
  QN_ELEMENT_CLASS(TTitledTextContainer)
public:
  TTitledTextContainer();

  QSize StoredSize() const { return FStoredSize; }
  std::int32_t StoredDescent() const { return FStoredDescent; }
  // The margins of the "Container" skin.
  void GetMargins(QMargins &margins) override;

protected:
  // Stores the size; the owner arranges when width or height changed.
  void ApplySize(std::int32_t descent, std::int32_t height, std::int32_t width) override;

private:
  QSize FStoredSize;
  std::int32_t FStoredDescent = 0;
};

class TCustomTitledElement : public TCustomDescribedElement {
  QN_ELEMENT_CLASS(TCustomTitledElement)
public:
  bool Arranging() const { return FArranging; }
  // Lays the title out (see the contract at the top of the file); nothing when not on a sheet, while
  // arranging, while being destroyed or while hidden. The membership of the title (which parts are shown)
  // is updated also without a sheet.
  void Arrange();

  // Virtual operations of titled elements.
  virtual void BuildTitle(TTitleWriter &writer) {}
  virtual void ButtonChanged(TExpandButton *button) { Arrange(); }
  virtual TVisualElement *ContentContainer() { return nullptr; }
  virtual QSize MinimumSize() { return {}; }
  virtual void PaintFrame(TCustomSheetCanvas &canvas, const QRect &rect) {}

  // The expand buttons among the parts, in child order.
  std::vector<TExpandButton *> ExpandButtons() const;

  bool IsChildShown(TVisualElement *child) override;
  void ChildBoundsChanged(TVisualElement *child, const QRect &oldRect, std::int32_t oldDescent) override;
  void ChildVisibleChanged(TVisualElement *child) override;
  void FocusChanged() override;
  void GetCaret(TCaretKind &kind, QRect &rect) override;
  void VisibleChanged() override;
  // Expands, by an operation, the button that hides `child`, and shows that button in turn.
  void ShowChild(TVisualElement *child) override;
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  void Realign(const TRealignOptions &options) override;
  void PropagateVisible() override;
  // The parent's room less, on each side, the larger of this element's padding and the child's margin.
  void GetAvailableSize(TVisualElement *child, QSize &size) override;
  // A part's emptiness changes re-evaluate the buttons that control it; a button's change is ButtonChanged.
  bool ChildNotification(TElement *child, int code, TNotifyArg q, TNotifyArg p) override;

private:
  // Membership of the title: the parts the current title lists (the others are hidden).
  void UpdateMembership(TTitleWriter &writer);
  void Measure(TTitleItem &item);

  bool FArranging = false;
  std::vector<const TVisualElement *> FInTitle;
};

// A titled element with an optional expand button of its own (created by the kind) and a skin.
class TTitledElement : public TCustomTitledElement {
  QN_ELEMENT_CLASS(TTitledElement)
public:
  TTitledElement();

  TExpandButton *ExpandButton() const { return FExpandButton; }
  // True without an expand button.
  bool Expanded() const { return !FExpandButton || FExpandButton->Expanded(); }
  // Through the button's operation (undoable); nothing when the state is already so or there is no button.
  void SetExpanded(bool expanded);

  virtual TSheetThemeElement SkinIndex();

  bool ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) override;
  void GetPaletteItems(TPaletteItemList &list) override;
  void GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) override;
  void BuildTitle(TTitleWriter &writer) override;
  void ButtonChanged(TExpandButton *button) override;
  QSize MinimumSize() override;
  void GetPadding(QMargins &padding) override;
  void PaintFrame(TCustomSheetCanvas &canvas, const QRect &rect) override;
  // Focuses the first focusable element inside that is no expand button.
  void Activate() override;
  void GetPartKnotName(TElement *part, TFilerMode mode, QString &name) override;

protected:
  // For the kind's constructor; the button belongs to the element as a part.
  void SetExpandButton(TExpandButton *button) { FExpandButton = button; }

private:
  TExpandButton *FExpandButton = nullptr;  // a part; null when the kind has none
};

// A titled element with a content container, created in Create as the last part and visual child.
class TTitledElementWithContent : public TTitledElement {
  QN_ELEMENT_CLASS(TTitledElementWithContent)
public:
  TTitledTextContainer *Container() const { return FContainer; }
  TVisualElement *ContentContainer() override { return FContainer; }

  virtual const TElementClass &ContainerClass() { return TTitledTextContainer::Class(); }

  void Create() override;
  // Focuses the container directly when it can take the focus.
  void Activate() override;
  void GetPartKnotName(TElement *part, TFilerMode mode, QString &name) override;

private:
  TTitledTextContainer *FContainer = nullptr;  // a part
};

// The palette command "Collapsed" of the "State" group: checked on a collapsed element.
class TCollapsedPaletteItem : public TSchemePaletteItem {
public:
  using TSchemePaletteItem::TSchemePaletteItem;
  // The collapse sound when checking, the expand sound when unchecking.
  QString GetSoundName(TPaletteCheck state) const override;
};

struct TTitledPalette {
  int LargeImages;  // base index of "diTitledLargeImages" in the 32-pixel list
  TSchemePaletteItem *Description;
  TCollapsedPaletteItem *Collapsed;
};
// Registered on first use, after the framework's palette.
const TTitledPalette &TitledPalette();
