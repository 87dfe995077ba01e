/*
 * Turns the palette items offered for a focused element into a strip of groups and buttons, and
 * carries a click back to that element. BuildPaletteStrip reads each item's tune once into a
 * record, sorts items and groups by descending weight, and passes each record to ButtonOf.
 * ButtonOf derives the button's flags, shortcut and image, and asks MenuOf for its entries.
 * PaletteStateTarget and PaletteButtonState give the state a button shows. ExecutePaletteRun sends
 * a click to the element or to its selected children, using the scope the strip was built with.
 */
#include "diPaletteStrip.h"

#include "diVisualElements.h"

#include <algorithm>

namespace {

// An offered item with its tune, read once for the element, so grouping, menus and buttons all use
// the same values.
struct TRecord {
  TPaletteItem *Item;
  TPaletteItemTune Tune;
};

std::vector<TPaletteMenuEntry> MenuOf(TVisualElement &element, const TRecord &record,
                                      const std::vector<TRecord> &records) {
  std::vector<TPaletteMenuEntry> menu;
  // A sub-executable item's menu is its sub-commands alone; values.value(i) yields an empty value
  // where values is shorter than captions.
  if (auto *sub = dynamic_cast<TSubExecutablePaletteItem *>(record.Item)) {
    QStringList captions, values;
    sub->GetSubCommands(element, captions, values);
    for (int i = 0; i < captions.size(); ++i)
      menu.push_back({.Caption = captions[i], .Value = values.value(i)});
    return menu;
  }
  // Otherwise the entries are the records whose group is this item, in the records' order, which
  // is descending weight.
  for (const TRecord &entry : records) {
    if (entry.Tune.Group != record.Item)
      continue;
    const TPaletteItemOptions o = entry.Tune.Options;
    const bool large = o.testFlag(TPaletteItemOption::LargeImage);
    menu.push_back({.Item = entry.Item,
                    .Caption = entry.Tune.Caption,
                    .Description = entry.Item->Description(),
                    .Image = large ? entry.Tune.LargeImage : entry.Tune.SmallImage,
                    .ImageList = large ? TPaletteImageList::Large : TPaletteImageList::Small,
                    .Checkable = o.testFlag(TPaletteItemOption::Toggle) || o.testFlag(TPaletteItemOption::Radio),
                    .SeparatorBefore = o.testFlag(TPaletteItemOption::NewColumn)});
  }
  return menu;
}

TPaletteStripButton ButtonOf(TVisualElement &element, const TRecord &record, const std::vector<TRecord> &records,
                             TPaletteButtonKind kind, std::size_t number, const TPaletteStripOptions &options) {
  const TPaletteItemOptions o = record.Tune.Options;
  const bool imagePart = kind == TPaletteButtonKind::ImagePart;
  const bool captionPart = kind == TPaletteButtonKind::CaptionPart;
  const bool menu = o.testFlag(TPaletteItemOption::Menu);
  TPaletteStripButton button{.Item = record.Item, .Tune = record.Tune, .Kind = kind};
  // The number is counted up before the call, so the third button without a letter gets the
  // shortcut "3".
  button.Shortcut = record.Tune.Shortcut.isEmpty() ? QString::number(number) : record.Tune.Shortcut.toUpper();
  button.CaptionShown = options.Captions && !o.testFlag(TPaletteItemOption::NoCaption) && !imagePart &&
                        !record.Tune.Caption.isEmpty();
  // For a Split Menu item, the image part executes and has no arrow, while the caption part opens
  // the menu (Executes false, HasMenu true).
  button.Executes = imagePart || !menu;
  button.HasMenu = menu && !imagePart;
  button.NewColumn = o.testFlag(TPaletteItemOption::NewColumn);
  // A caption part keeps the defaults, with no image (-1) and never checkable; its image part
  // carries these.
  if (!captionPart) {
    const bool large = o.testFlag(TPaletteItemOption::LargeImage);
    button.ImageList = large ? TPaletteImageList::Large : TPaletteImageList::Small;
    button.Image = large ? record.Tune.LargeImage : record.Tune.SmallImage;
    button.Exclusive = o.testFlag(TPaletteItemOption::Radio);
    button.Checkable = button.Exclusive || o.testFlag(TPaletteItemOption::Toggle);
  }
  // An image part gets no entries, because its caption part shows the menu.
  if (!imagePart)
    button.Menu = MenuOf(element, record, records);
  return button;
}

}  // namespace

std::size_t TPaletteStrip::ButtonCount() const {
  std::size_t count = 0;
  for (const TPaletteStripGroup &group : Groups)
    count += group.Buttons.size();
  return count;
}

TPaletteStrip BuildPaletteStrip(const TPalette &palette, TVisualElement *element, const TPaletteStripOptions &options) {
  TPaletteStrip strip;
  strip.Element = element;
  if (!element)
    return strip;
  TPaletteItemList items;
  // The answer of GetPaletteFor fixes the scope that PaletteStateTarget and ExecutePaletteRun
  // later need.
  strip.Scope = GetPaletteFor(*element, items) ? TPaletteScope::SelectedChildren : TPaletteScope::Focused;
  // stable_sort keeps the offering order among items of equal weight.
  std::stable_sort(items.begin(), items.end(),
                   [](const TPaletteItem *a, const TPaletteItem *b) { return a->Weight() > b->Weight(); });
  std::vector<TRecord> records;
  records.reserve(items.size());
  for (TPaletteItem *item : items)
    records.push_back({item, GetPaletteItemTune(*element, *item)});

  std::vector<TPaletteGroup *> groups;
  // Only the palette's direct children are taken as groups, and a group is kept only if some
  // record names it. A record whose group is an item gets no button of its own and appears only in
  // that item's menu.
  for (TNode *n = palette.FirstChild(); n; n = n->Next()) {
    auto *group = static_cast<TPaletteGroup *>(n);
    if (std::any_of(records.begin(), records.end(), [group](const TRecord &r) { return r.Tune.Group == group; }))
      groups.push_back(group);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const TPaletteGroup *a, const TPaletteGroup *b) { return a->Weight() > b->Weight(); });

  // Numbering runs across all groups, so shortcuts continue from one group into the next; a split
  // item takes two numbers.
  std::size_t number = 0;
  for (TPaletteGroup *group : groups) {
    TPaletteStripGroup &shown = strip.Groups.emplace_back(TPaletteStripGroup{.Group = group});
    for (const TRecord &record : records) {
      if (record.Tune.Group != group)
        continue;
      const TPaletteItemOptions o = record.Tune.Options;
      if (o.testFlag(TPaletteItemOption::Split)) {
        for (TPaletteButtonKind part : {TPaletteButtonKind::ImagePart, TPaletteButtonKind::CaptionPart})
          shown.Buttons.push_back(ButtonOf(*element, record, records, part, ++number, options));
      } else {
        const TPaletteButtonKind kind =
            o.testFlag(TPaletteItemOption::LargeImage) ? TPaletteButtonKind::Large : TPaletteButtonKind::Small;
        shown.Buttons.push_back(ButtonOf(*element, record, records, kind, ++number, options));
      }
    }
  }
  return strip;
}

TVisualElement *PaletteStateTarget(TVisualElement *element, TPaletteScope scope) {
  if (!element || scope == TPaletteScope::Focused)
    return element;
  const TVisualElementList selected = SelectedVisualChildren(*element);
  // With nothing selected, the element's own state is shown.
  return selected.empty() ? element : selected.front();
}

TPaletteItemState PaletteButtonState(TVisualElement *target, TPaletteItem &item) {
  // Without a target, the default state is returned with Enabled cleared.
  return target ? GetPaletteItemDisplayState(*target, item) : TPaletteItemState{.Enabled = false};
}

bool PaletteMenuButtonEnabled(const TPaletteItem &item, TMenuButtonStates states) {
  // A scheme item needs both its own state and one enabled entry; any other item is judged by its
  // entries alone.
  return (states.ItemEnabled || !dynamic_cast<const TSchemePaletteItem *>(&item)) && states.AnyEntryEnabled;
}

void ExecutePaletteRun(TVisualElement *element, TPaletteScope scope, TPaletteItem &item, const TPaletteRun &run) {
  auto *scheme = dynamic_cast<TSchemePaletteItem *>(&item);
  // Only a scheme item executes, and nothing happens without an element.
  if (!element || !scheme)
    return;
  // An element that repaints on activation hears of it first, as before any command of the window.
  if (element->VisualState().testFlag(TVisualState::RepaintOnActivation))
    element->ActivationChanged();
  auto *sub = dynamic_cast<TSubExecutablePaletteItem *>(&item);
  // A sub-command asked of an item that is not sub-executable does nothing.
  if (run.SubCommand && !sub)
    return;
  if (scope == TPaletteScope::SelectedChildren) {
    // The selection is read at click time, not taken from when the strip was built.
    const TVisualElementList selected = SelectedVisualChildren(*element);
    if (run.SubCommand)
      ExecutePaletteSubCommandOnGroup(selected, *sub, *run.SubCommand);
    else
      ExecutePaletteItemOnGroup(selected, *scheme, run.State);
  } else if (run.SubCommand) {
    ExecutePaletteSubCommandOn(*element, *sub, *run.SubCommand);
  } else {
    ExecutePaletteItemOn(*element, *scheme, run.State);
  }
}
