/*
 * Lays out an element whose title is a sequence of buttons, fields, gaps and full-width
 * containers, broken into lines inside the element's padding. A subclass's BuildTitle fills a
 * TTitleWriter; Arrange measures each item once, derives each line's height, reference height and
 * outer margins, then walks the lines twice, first to find the natural size and then to place the
 * children, joining neighbouring margins with CollapseMargins. FArranging stops re-entry while
 * children report bounds changes, and makes Measure read the size a content container stored
 * through ApplySize instead of its current bounds. TTitledElement adds an expand button and a
 * "Collapsed" palette toggle; TTitledElementWithContent adds a content container part.
 */
#include "diTitled.h"

#include "cuStrings.h"
#include "diCanvas.h"
#include "diSchemeImages.h"
#include "diSheet.h"
#include "diSheetSettings.h"

#include <algorithm>
#include <climits>

// Two non-negative margins collapse to the larger (4 and 6 give 6); if either is negative they
// add, floored at 0 (6 and -2 give 4, -3 and 1 give 0).
std::int32_t CollapseMargins(std::int32_t a, std::int32_t b) {
  if (a >= 0 && b >= 0)
    return std::max(a, b);
  return std::max(0, a + b);
}

// ---------------------------------------------------------------------------------------------------------
// TTitleWriter

void TTitleWriter::AddButton(TVisualElement &button) {
  // Buttons are always centred on their line.
  FItems.push_back({.Kind = TTitleItemKind::Button, .Element = &button, .Alignment = TTitleAlignment::Centre});
}

void TTitleWriter::AddField(TVisualElement &field, TTitleAlignment alignment) {
  FItems.push_back({.Kind = TTitleItemKind::Field, .Element = &field, .Alignment = alignment});
}

void TTitleWriter::AddContainer(TVisualElement &container) {
  // A container always ends its line, so it is the last item there and can be stretched to the
  // right edge.
  FItems.push_back({.Kind = TTitleItemKind::Container, .EndsLine = true, .Element = &container});
}

void TTitleWriter::AddGap(std::int32_t width) { FItems.push_back({.Kind = TTitleItemKind::Gap, .Value = width}); }

void TTitleWriter::EndLine() {
  // Marks the last item; with no items there is nothing to mark and the call does nothing.
  if (!FItems.empty())
    FItems.back().EndsLine = true;
}

bool TTitleWriter::Lists(const TVisualElement *element) const {
  return std::any_of(FItems.begin(), FItems.end(), [element](const TTitleItem &i) { return i.Element == element; });
}

// ---------------------------------------------------------------------------------------------------------
// TTitledTextContainer

QN_DEFINE_ELEMENT_CLASS(TTitledTextContainer, TTextorElement)

TTitledTextContainer::TTitledTextContainer() { SetTextorOptions(TextorOptions() | TTextorOption::ContainerSkin); }

void TTitledTextContainer::GetMargins(QMargins &margins) {
  margins = Sheet() ? Sheet()->Canvas().SkinMargins(TSheetThemeElement::Container) : QMargins();
}

// The descent is always stored, but the owner is rearranged only when the size changes, and
// Arrange itself returns at once while the owner is arranging.
void TTitledTextContainer::ApplySize(std::int32_t descent, std::int32_t height, std::int32_t width) {
  const QSize size(width, height);
  FStoredDescent = descent;
  if (size == FStoredSize)
    return;
  FStoredSize = size;
  if (auto *owner = dynamic_cast<TCustomTitledElement *>(OwnerElement()))
    owner->Arrange();
}

// ---------------------------------------------------------------------------------------------------------
// TCustomTitledElement

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TCustomTitledElement, TCustomDescribedElement)

namespace {

// The metrics of the items from one item to the next that ends a line.
struct TLineMetrics {
  std::size_t First = 0, End = 0;  // [First, End)
  std::int32_t Height = 0, Reference = 0, TopMargin = 0, BottomMargin = 0;
};

}  // namespace

// Only expand buttons that are parts of this element are collected, in child order.
std::vector<TExpandButton *> TCustomTitledElement::ExpandButtons() const {
  std::vector<TExpandButton *> buttons;
  for (TElement *e = FirstChildElement(); e; e = e->NextElement())
    if (auto *button = dynamic_cast<TExpandButton *>(e); button && e->IsPart())
      buttons.push_back(button);
  return buttons;
}

void TCustomTitledElement::UpdateMembership(TTitleWriter &writer) {
  // The membership list decides which children IsChildShown accepts, so each child re-evaluates
  // its visibility right after it is rebuilt.
  FInTitle.clear();
  for (const TTitleItem &item : writer.Items())
    if (item.Element)
      FInTitle.push_back(item.Element);
  for (TVisualElement *c = FirstVisualChild(); c; c = c->NextVisualSibling())
    c->UpdateVisible();
}

void TCustomTitledElement::Measure(TTitleItem &item) {
  // Each item is measured once per Arrange; the flag keeps repeated calls from shrinking margins
  // again.
  if (item.Measured)
    return;
  item.Measured = true;
  TVisualElement *e = item.Element;
  QMargins m;
  switch (item.Kind) {
  case TTitleItemKind::Button:
    item.Width = e->Width();
    e->GetMargins(m);
    break;
  case TTitleItemKind::Container:
  case TTitleItemKind::Field: {
    auto *container = dynamic_cast<TTitledTextContainer *>(e);
    // While arranging, a container's bounds are about to be overwritten, so the size it last
    // stored is used instead.
    const QSize size = container && FArranging ? container->StoredSize() : e->BoundsRect().size();
    item.Width = size.width();
    item.Height = size.height();
    e->GetMargins(m);
    std::int32_t reference = 0;
    // An element may report a reference height through tenContentHeight; zero means it reported
    // none and the full height is used.
    e->Dispatch(tenContentHeight, reinterpret_cast<TNotifyArg>(&reference));
    item.ReferenceHeight = reference ? reference : item.Height;
    break;
  }
  case TTitleItemKind::Gap:
    item.Width = item.Value;
    break;
  }
  // A negative margin lets the element reach over its neighbours: the element moves left (up) by a
  // negative left (top) margin, and its footprint in the title shrinks by every negative margin, so that
  // a button whose picture has a transparent rim overlaps the items beside it by that rim.
  item.BoxHeight = e ? e->Height() : 0;
  // Example: left margin -3 and right 2 give margins (0, …, 2), an offset of -3 and a width 3
  // smaller.
  auto take = [](int margin, std::int32_t &extent) {
    if (margin >= 0)
      return margin;
    extent += margin;
    return 0;
  };
  std::int32_t horizontal = 0, vertical = 0;
  item.Margins = QMargins(take(m.left(), horizontal), take(m.top(), vertical), take(m.right(), horizontal),
                          take(m.bottom(), vertical));
  item.Offset = QPoint(std::min(0, m.left()), std::min(0, m.top()));
  item.Width = std::max(0, item.Width + horizontal);
  item.BoxHeight = std::max(0, item.BoxHeight + vertical);
  if (item.Kind == TTitleItemKind::Button) {
    // A button stands at least as high as a line of text.
    item.Height = std::max<std::int32_t>(Sheet()->Canvas().ValueLineHeight(), item.BoxHeight);
    item.ReferenceHeight = item.Height;
  } else if (vertical < 0) {
    item.Height = std::max(0, item.Height + vertical);
    item.ReferenceHeight = std::max(0, item.ReferenceHeight + vertical);
  }
}

void TCustomTitledElement::Arrange() {
  // Re-entry comes from children whose bounds change during placement.
  if (FArranging || IsDestroying())
    return;
  TTitleWriter writer;
  BuildTitle(writer);
  TSheetUpdate update(Sheet());
  // FArranging stays true until return, so ApplySize and ChildBoundsChanged calls caused below do
  // not start another Arrange.
  const TValueScope<bool> arranging(FArranging, true);
  UpdateMembership(writer);
  // Membership is updated even without a sheet or when hidden, so children's visibility stays
  // consistent.
  if (!Sheet() || !IsVisible())
    return;
  std::vector<TTitleItem> &items = writer.Items();
  for (TTitleItem &item : items)
    Measure(item);

  std::vector<TLineMetrics> lines;
  for (std::size_t first = 0; first < items.size();) {
    TLineMetrics line{.First = first};
    std::size_t end = first;
    // The end index moves past the item that ends the line; if none does, the line runs to the
    // last item: A, B(ends), C gives [0, 2) and [2, 3).
    while (end < items.size() && !items[end++].EndsLine) {
    }
    line.End = end;
    for (std::size_t i = first; i < end; ++i) {
      line.Height = std::max(line.Height, items[i].Height);
      line.Reference = std::max(line.Reference, items[i].ReferenceHeight);
    }
    bool firstMargin = true;
    for (std::size_t i = first; i < end; ++i) {
      const TTitleItem &item = items[i];
      std::int32_t o = 0;
      // An item with a lower reference height moves down inside the line: centred by half the gap,
      // bottom-aligned to the line's bottom, top-aligned not at all; containers and gaps are
      // always centred. Reference 20, height 10, centred gives 5.
      if (item.ReferenceHeight < line.Reference) {
        const std::int32_t d = line.Reference - item.Height;
        const bool aligned = item.Kind == TTitleItemKind::Button || item.Kind == TTitleItemKind::Field;
        if (!aligned || item.Alignment == TTitleAlignment::Centre)
          o = d / 2;
        else if (item.Alignment == TTitleAlignment::Bottom)
          o = line.Height - item.Height;
      }
      // An item moved down needs that much less space above and more below, so the line's outer
      // margins are the largest of these net values.
      const std::int32_t top = item.Margins.top() - o;
      const std::int32_t bottom = item.Height + o + item.Margins.bottom() - line.Height;
      // The first item seeds the values because they can be negative, and seeding with 0 would
      // drop them.
      line.TopMargin = firstMargin ? top : std::max(line.TopMargin, top);
      line.BottomMargin = firstMargin ? bottom : std::max(line.BottomMargin, bottom);
      firstMargin = false;
    }
    lines.push_back(line);
    first = end;
  }

  QMargins padding;
  GetPadding(padding);
  // The two passes walk alike; the second places the elements.
  QSize size, measured;
  std::int32_t extraHeight = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 only measures; pass 1 repeats the same walk and places elements, since a container's
    // width needs the final size from pass 0.
    std::int32_t y = 0, previousBottom = padding.top(), width = 0;
    for (const TLineMetrics &line : lines) {
      // The padding above joins the first line's top margin, and later the previous line's bottom
      // margin joins the next top margin.
      y += CollapseMargins(previousBottom, line.TopMargin);
      std::int32_t x = 0, previousRight = padding.left();
      for (std::size_t i = line.First; i < line.End; ++i) {
        const TTitleItem &item = items[i];
        x += CollapseMargins(previousRight, item.Margins.left());
        if (pass == 1 && item.Element) {
          TVisualElement *e = item.Element;
          if (item.Kind == TTitleItemKind::Container) {
            auto *container = dynamic_cast<TTitledTextContainer *>(e);
            const QSize stored = container ? container->StoredSize() : e->BoundsRect().size();
            const std::int32_t descent = container ? container->StoredDescent() : e->Descent();
            // Height added by the minimum size goes only to the content container.
            const std::int32_t extra = e == ContentContainer() ? extraHeight : 0;
            // A container stretches to the final right edge less its right margin collapsed with
            // the right padding.
            const std::int32_t w = size.width() - CollapseMargins(item.Margins.right(), padding.right()) - x;
            e->SetBounds(
                {.Left = x, .Top = y, .Width = std::max(0, w), .Height = stored.height() + extra, .Descent = descent});
          } else {
            std::int32_t shift = 0;
            if (item.Alignment == TTitleAlignment::Centre)
              shift = std::max(0, (line.Reference - item.BoxHeight) / 2);
            else if (item.Alignment == TTitleAlignment::Bottom)
              shift = std::max(0, line.Reference - item.BoxHeight);
            // The offset carries a negative left or top margin, so the element reaches over its
            // neighbours.
            e->SetBounds(e->Box().MovedTo(x + item.Offset.x(), y + item.Offset.y() + shift));
          }
        }
        x += item.Width;
        previousRight = item.Margins.right();
      }
      x += CollapseMargins(previousRight, padding.right());
      width = std::max(width, x);
      y += line.Height;
      previousBottom = line.BottomMargin;
    }
    y += CollapseMargins(previousBottom, padding.bottom());
    if (pass == 0) {
      measured = QSize(width, y);
      const QSize minimum = MinimumSize();
      size = measured.expandedTo(minimum);
      // The minimum size comes from the subclass; any height it adds is handed to the content
      // container in pass 1.
      extraHeight = std::max(0, size.height() - measured.height());
    }
  }

  // The descent is the bottom padding plus the value text's descent, or the last visible child's
  // descent plus its collapsed bottom spacing if that is larger.
  std::int32_t descent = padding.bottom();
  if (TSheet *sheet = Sheet())
    descent += sheet->Settings().ValueAttributes().Descent();
  if (TVisualElement *last = LastVisibleChild()) {
    QMargins margins;
    last->GetMargins(margins);
    descent = std::max(descent, CollapseMargins(padding.bottom(), margins.bottom()) + last->Descent());
  }
  SetBounds({.Left = Left(), .Top = Top(), .Width = size.width(), .Height = size.height(), .Descent = descent});
}

bool TCustomTitledElement::IsChildShown(TVisualElement *child) {
  if (!TCustomDescribedElement::IsChildShown(child))
    return false;
  // A child is shown only if the base agrees and it is listed in the title, or it is an AutoHide
  // child being focused.
  if (std::find(FInTitle.begin(), FInTitle.end(), child) != FInTitle.end())
    return true;
  return child->IsBeingFocused() && child->VisualOptions().testFlag(TVisualOption::AutoHide);
}

void TCustomTitledElement::ChildBoundsChanged(TVisualElement *child, const QRect &oldRect,
                                              std::int32_t oldDescent) {
  TCustomDescribedElement::ChildBoundsChanged(child, oldRect, oldDescent);
  if (!child->IsVisible())
    return;
  // A descent change matters only for the last visible child, because it feeds this element's own
  // descent.
  if (oldRect.size() != child->BoundsRect().size() ||
      (oldDescent != child->Descent() && child == LastVisibleChild()))
    Arrange();
}

void TCustomTitledElement::ChildVisibleChanged(TVisualElement *child) {
  TCustomDescribedElement::ChildVisibleChanged(child);
  Arrange();
}

void TCustomTitledElement::FocusChanged() {
  TCustomDescribedElement::FocusChanged();
  Invalidate();
}

void TCustomTitledElement::GetCaret(TCaretKind &kind, QRect &rect) {
  kind = TCaretKind::Frame;
  rect = ClientRect();
}

void TCustomTitledElement::VisibleChanged() {
  TCustomDescribedElement::VisibleChanged();
  Arrange();
}

void TCustomTitledElement::ShowChild(TVisualElement *child) {
  // Every collapsed button controlling the child is expanded; a hidden button is itself shown the
  // same way, recursively.
  for (TExpandButton *button : ExpandButtons()) {
    if (!button->Controls(child) || button->Expanded())
      continue;
    button->SetExpandedByOperation(true);
    if (!button->IsVisible())
      ShowChild(button);
  }
}

void TCustomTitledElement::Paint(TCustomSheetCanvas &canvas, TPaintFlags) { PaintFrame(canvas, ClientRect()); }

void TCustomTitledElement::Realign(const TRealignOptions &options) {
  {
    // The base realign runs with FArranging set so children's changes do not each trigger Arrange;
    // one Arrange follows at the end.
    const TValueScope<bool> arranging(FArranging, true);
    TCustomDescribedElement::Realign(options);
  }
  if (options.SheetChanged && Sheet())
    for (TExpandButton *button : ExpandButtons())
      button->UpdateContentEmpty();
  // The content follows the width of the text around the element, so any realign may change the title.
  Arrange();
}

void TCustomTitledElement::PropagateVisible() {
  TSheetUpdate update(Sheet());
  // As in Realign, the visibility pass runs without arranging on each child change.
  const TValueScope<bool> arranging(FArranging, true);
  TCustomDescribedElement::PropagateVisible();
}

void TCustomTitledElement::GetAvailableSize(TVisualElement *child, QSize &size) {
  // The base is asked for this element's own space; each side then loses the larger of padding and
  // the child's margin, e.g. width 200 with left 4/6 and right 4/0 gives 190. Unlimited values are
  // left as they are.
  TCustomDescribedElement::GetAvailableSize(this, size);
  QMargins padding, margins;
  GetPadding(padding);
  if (child && child != this)
    child->GetMargins(margins);
  const std::int32_t less = std::max(padding.left(), margins.left()) + std::max(padding.right(), margins.right());
  const std::int32_t lessHeight =
      std::max(padding.top(), margins.top()) + std::max(padding.bottom(), margins.bottom());
  if (size.width() < kUnlimitedWidth)
    size.setWidth(std::max(0, size.width() - less));
  if (size.height() < kUnlimitedWidth)
    size.setHeight(std::max(0, size.height() - lessHeight));
}

bool TCustomTitledElement::ChildNotification(TElement *child, int code, TNotifyArg q, TNotifyArg p) {
  const auto notice = TElementNotification(code);
  // An empty-state change refreshes the buttons controlling that child, a filled-state change
  // rearranges, and an expand button change goes to ButtonChanged; the base always sees the
  // notification too.
  if (notice == TElementNotification::EmptyChanged) {
    for (TExpandButton *button : ExpandButtons())
      if (button->Controls(dynamic_cast<TVisualElement *>(child)))
        button->UpdateContentEmpty();
  } else if (notice == TElementNotification::FilledChanged) {
    Arrange();
  } else if (code == cnExpandButtonChanged) {
    if (auto *button = dynamic_cast<TExpandButton *>(child))
      ButtonChanged(button);
  }
  return TCustomDescribedElement::ChildNotification(child, code, q, p);
}

// ---------------------------------------------------------------------------------------------------------
// TTitledElement

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TTitledElement, TCustomTitledElement)

TTitledElement::TTitledElement() { InitVisualOptions(VisualOptions() | TVisualOption::CanDisable); }

void TTitledElement::SetExpanded(bool expanded) {
  // Nothing happens without an expand button or when the state already matches.
  if (FExpandButton && FExpandButton->Expanded() != expanded)
    FExpandButton->SetExpandedByOperation(expanded);
}

TSheetThemeElement TTitledElement::SkinIndex() { return TSheetThemeElement::Element; }

bool TTitledElement::ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) {
  if (&item != TitledPalette().Collapsed)
    return TCustomTitledElement::ExecutePaletteItem(target, item, state);
  // On means collapsed; the state is flipped only when it differs, and the item counts as handled
  // either way.
  const bool collapsed = state == TPaletteCheck::On;
  if (Expanded() == collapsed)
    SetExpanded(!collapsed);
  return true;
}

void TTitledElement::GetPaletteItems(TPaletteItemList &list) {
  // The toggle is offered only when there is an expand button to act on.
  if (FExpandButton)
    AddPaletteItem(list, TitledPalette().Collapsed);
  TCustomTitledElement::GetPaletteItems(list);
}

void TTitledElement::GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) {
  if (&item == TitledPalette().Collapsed)
    state.Checked = !Expanded();
  else
    TCustomTitledElement::GetPaletteItemState(item, state);
}

void TTitledElement::BuildTitle(TTitleWriter &writer) {
  if (FExpandButton)
    writer.AddButton(*FExpandButton);
}

void TTitledElement::ButtonChanged(TExpandButton *button) {
  TCustomTitledElement::ButtonChanged(button);
  TSheet *sheet = Sheet();
  // Only this element's own button matters, and only while the sheet has a focused element whose
  // palette may show the state.
  if (button != FExpandButton || !sheet || !sheet->Focused())
    return;
  // The focused element, one of this element's parts that shows its "Collapsed" state, or the focused
  // container in which this element is selected (its palette shows the state of its selected children).
  TVisualElement *focused = sheet->Focused();
  if (focused == this || (focused->IsPart() && focused->OwnerElement() == this) ||
      (IsSelected() && VisualParent() == focused))
    sheet->PaletteStateChanged(focused);
}

QSize TTitledElement::MinimumSize() {
  if (!Sheet())
    return {};
  const TSheetCanvas &canvas = Sheet()->Canvas();
  // The minimum size is the skin zone of this element's skin index.
  return QSize(canvas.SkinZoneWidth(SkinIndex()), canvas.SkinZoneHeight(SkinIndex()));
}

void TTitledElement::GetPadding(QMargins &padding) {
  padding = Sheet() ? Sheet()->Canvas().SkinPadding(SkinIndex()) : QMargins();
}

void TTitledElement::PaintFrame(TCustomSheetCanvas &canvas, const QRect &rect) { canvas.DrawSkin(SkinIndex(), rect); }

void TTitledElement::Activate() {
  // The first child that yields a focusable element other than an expand button wins; the child
  // itself is focused, or else the found descendant is activated.
  for (TVisualElement *c = FirstVisualChild(); c; c = c->NextVisualSibling()) {
    TVisualElement *found = nullptr;
    if (!c->FindFocusable({.Horizontal = true, .Forward = true, .VisibleOnly = true}, found) || dynamic_cast<TExpandButton *>(found))
      continue;
    if (found == c)
      found->FocusIfNotFocused();
    else
      found->Activate();
    return;
  }
}

void TTitledElement::GetPartKnotName(TElement *part, TFilerMode mode, QString &name) {
  if (part == FExpandButton)
    name = QStringLiteral("Expanded");
  else
    TCustomTitledElement::GetPartKnotName(part, mode, name);
}

// ---------------------------------------------------------------------------------------------------------
// TTitledElementWithContent

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TTitledElementWithContent, TTitledElement)

void TTitledElementWithContent::Create() {
  TTitledElement::Create();
  FContainer = static_cast<TTitledTextContainer *>(CreatePart(ContainerClass(), this, nullptr));
  // The content container is a part made a visual child of this element, so it takes part in the
  // title layout.
  FContainer->SetVisualParent(this);
}

void TTitledElementWithContent::Activate() {
  // A focusable visible container takes the focus directly; otherwise the first focusable child is
  // activated.
  if (FContainer && FContainer->VisualOptions().testFlag(TVisualOption::Focusable) && FContainer->IsVisible())
    FContainer->FocusIfNotFocused();
  else
    TTitledElement::Activate();
}

void TTitledElementWithContent::GetPartKnotName(TElement *part, TFilerMode mode, QString &name) {
  // Names the container part "Content" for the filer; other parts go to the base.
  if (part == FContainer)
    name = QStringLiteral("Content");
  else
    TTitledElement::GetPartKnotName(part, mode, name);
}

// ---------------------------------------------------------------------------------------------------------
// Palette

QString TCollapsedPaletteItem::GetSoundName(TPaletteCheck state) const {
  // On (collapsing) plays the collapse sound, Off the expand sound.
  return state == TPaletteCheck::On ? QStringLiteral("diExpandButtonCollapseSound") : QStringLiteral("diExpandButtonExpandSound");
}

namespace {

TTitledPalette RegisterTitledPalette() {
  const TFrameworkPalette &framework = FrameworkPalette();
  TTitledPalette r{};
  // The image strip holds the Collapsed picture at offset 0 and the Description picture at offset
  // 1.
  r.LargeImages = SchemeLargeImages().AddStrip(QStringLiteral("diTitledLargeImages"));
  using enum TPaletteItemOption;
  r.Description = CreatePaletteItem(
      *framework.Actions,
      {.Options = NotForSeveral | ChangesDocument | LargeImage, .Image = r.LargeImages + 1,
       .Description = sidItemDescriptionHint, .Caption = sidItemDescription, .Weight = 30});
  r.Description->SetShortcut(QStringLiteral("M"));
  r.Collapsed = CreatePaletteItem<TCollapsedPaletteItem>(
      *framework.State,
      {.Options = LargeImage | Toggle, .Image = r.LargeImages + 0, .Description = sidItemCollapsedHint,
       .Caption = sidItemCollapsed, .Weight = 20});
  r.Collapsed->SetShortcut(QStringLiteral("E"));
  return r;
}

}  // namespace

const TTitledPalette &TitledPalette() {
  // The palette items are registered once, on first call; C++ makes this local static's
  // initialisation thread-safe.
  static const TTitledPalette registered = RegisterTitledPalette();
  return registered;
}
