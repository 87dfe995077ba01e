/*
 * Implements the drop-down list model, a tree of items under a hidden root. Every state change
 * goes through Changed, which holds reports back while a TUpdate is open and reports only while
 * the list is shown, counting each report and telling the sheet. Expanding an item goes through
 * ItemExpanded, which collapses its siblings, measures the width again from the visible items and
 * reports once. SetCurrent expands the new item's ancestors inside one update, so all of those
 * changes become a single report.
 */
#include "diDropDown.h"

#include "diSheet.h"

#include <QScopeGuard>

#include <algorithm>

void TDropDownItem::SetExpanded(bool expanded) {
  if (FExpanded == expanded)
    return;
  // Stored before the list is told, because the width measure in ItemExpanded walks VisibleItems,
  // which reads this flag.
  FExpanded = expanded;
  FList.ItemExpanded(*this, expanded);
}

TDropDownList::TDropDownList(TSheet *sheet, TDropDownMetrics metrics, std::function<void(TDropDownList &)> onApply)
    : FSheet(sheet), FMetrics(std::move(metrics)), FOnApply(std::move(onApply)), FRoot(MakeNode<TDropDownItem>(*this)) {}

TDropDownList::~TDropDownList() {
  // Cleared before the tree is freed, so no pointer into the freed items stays behind.
  FCurrent = nullptr;
  FRoot.reset();
}

TDropDownItem &TDropDownList::AddItem(const QString &caption, TDropDownItem *parent) {
  auto *item = new TDropDownItem(*this);
  item->SetCaption(caption);
  // With a null parent the item goes under the invisible root, where it becomes a top-level entry.
  item->SetOwner(parent ? parent : FRoot.get());
  return *item;
}

TDropDownList::TUpdate::~TUpdate() {
  // Only the outermost update reports, and only if a change came in meanwhile. For example, two
  // nested updates with three changes inside give one Changed call and one count.
  if (--FList.FUpdateLock == 0 && FList.FChangePending)
    FList.Changed();
}

void TDropDownList::Changed() {
  if (FUpdateLock > 0) {
    FChangePending = true;
    return;
  }
  // Cleared even while hidden, so a change made while the list is not shown is dropped rather than
  // reported later.
  FChangePending = false;
  if (!FShown)
    return;
  ++FChangeCount;
  if (FSheet)
    FSheet->DropDownChanged();
}

void TDropDownList::SetCurrent(TDropDownItem *item) {
  if (item == FCurrent)
    return;
  const TUpdate update(*this);
  FCurrent = item;
  // Walks up from the parent and stops before the root. Each SetExpanded collapses that ancestor's
  // siblings through ItemExpanded.
  for (TDropDownItem *parent = item ? item->Parent() : nullptr; parent && parent != FRoot.get(); parent = parent->Parent())
    parent->SetExpanded(true);
  Changed();
}

void TDropDownList::ItemExpanded(TDropDownItem &item, bool expanded) {
  // Sibling collapses below come back in here and return at once, so one expand measures and
  // reports only once, not once per sibling.
  if (FExpandGuard > 0)
    return;
  ++FExpandGuard;
  // The guard is released on every exit, including an exception from MeasureWidth.
  const auto guard = qScopeGuard([this] { --FExpandGuard; });
  const TUpdate update(*this);
  if (expanded)
    for (TDropDownItem *sibling = item.Parent() ? item.Parent()->FirstItem() : nullptr; sibling;
         sibling = sibling->NextItem())
      if (sibling != &item)
        sibling->SetExpanded(false);
  MeasureWidth();
  Changed();
}

void TDropDownList::SetAnchorRect(const QRect &rect) {
  if (rect == FAnchorRect)
    return;
  FAnchorRect = rect;
  Changed();
}

void TDropDownList::SetWidth(int width) {
  if (width == FWidth)
    return;
  FWidth = width;
  Changed();
}

void TDropDownList::SetItemHeight(int height) {
  if (height == FItemHeight)
    return;
  FItemHeight = height;
  Changed();
}

// For example, a line height of 10 and an image height of 12 give max(12, 16) = 16.
void TDropDownList::MeasureHeight() { SetItemHeight(std::max(FMetrics.ImageHeight, FMetrics.LineHeight + 6)); }

int TDropDownList::ItemWidth(const TDropDownItem &item) const {
  const int text = FMetrics.TextWidth ? FMetrics.TextWidth(item.ShownCaption()) : 0;
  // For example, an item at depth 2 (indent 20) with a 50-pixel caption and a picture 12 pixels
  // wide gives 20 + 50 + 32 + 16 = 118.
  return item.Indent() + text + 32 + (item.ImageIndex() >= 0 ? FMetrics.ImageWidth + 4 : 0);
}

std::vector<TDropDownItem *> TDropDownList::VisibleItems() const {
  std::vector<TDropDownItem *> items;
  // Pre-order through expanded items only: an explicit stack keeps any depth safe.
  std::vector<TDropDownItem *> pending;
  for (TDropDownItem *child = FRoot->FirstItem(); child; child = child->NextItem())
    pending.push_back(child);
  // Reversed so that the first child is popped first.
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    TDropDownItem *item = pending.back();
    pending.pop_back();
    items.push_back(item);
    if (!item->Expanded())
      continue;
    const std::size_t at = pending.size();
    for (TDropDownItem *child = item->FirstItem(); child; child = child->NextItem())
      pending.push_back(child);
    // Only the slice just pushed is reversed, so an item's children come out in order and before
    // its remaining siblings.
    std::reverse(pending.begin() + qsizetype(at), pending.end());
  }
  return items;
}

void TDropDownList::MeasureWidth() {
  // Stays 0 when no item is visible.
  int width = 0;
  for (const TDropDownItem *item : VisibleItems())
    width = std::max(width, ItemWidth(*item));
  SetWidth(width);
}

void TDropDownList::Apply() {
  if (FOnApply)
    FOnApply(*this);
}
