/*
 * Keeps one process-wide tree of palette groups and items, works out which items an element or a
 * selection offers, and runs a chosen item. GetOfferedItems collects an element's items;
 * GetGroupPaletteItems intersects them over a selection; GetPaletteFor picks group or single mode
 * and drops items by option. GetPaletteItemDisplayState combines the element's report with option
 * rules, and the Execute functions play the item's sound through a sheet before calling ExecuteOn
 * or ExecuteOnList. The tree and the framework's pointers into it are built together on the first
 * call to Palette or FrameworkPalette.
 */
#include "diPalette.h"

#include "cuLocalization.h"
#include "diClassesImages.h"
#include "diElementOperations.h"
#include "diSheet.h"
#include "diVisualElements.h"

#include <algorithm>

// A linear search keeps duplicates out, so an item keeps the position of its first addition.
void AddPaletteItem(TPaletteItemList &list, TPaletteItem *item) {
  if (!ContainsPaletteItem(list, item))
    list.push_back(item);
}

// Compares pointers only, so two distinct items with equal captions and options both count.
bool ContainsPaletteItem(const TPaletteItemList &list, const TPaletteItem *item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

namespace {
// Id 0 means no string, so nothing is loaded for it.
QString TextOf(int id) { return id ? LoadString(id) : QString(); }
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The tree

QString TPaletteNode::Caption() const { return TextOf(FCaptionId); }

// The radio group comes from the Radio flag alone: 1 with it, 0 without.
TPaletteItem::TPaletteItem(const TPaletteItemSetup &setup)
    : TPaletteNode(setup.Caption, setup.Weight), FDescriptionId(setup.Description), FTune(setup.Options),
      FRadioGroup(setup.Options.testFlag(TPaletteItemOption::Radio) ? 1 : 0) {
  // Runs in the body, after FTune is set, because SetImage reads LargeImage from it.
  SetImage(setup.Image);
}

QString TPaletteItem::Description() const { return TextOf(FDescriptionId); }

// The options choose the list: image 5 with LargeImage gives small -1, large 5; without it, small
// 5, large -1; image -1 leaves both at -1.
void TPaletteItem::SetImage(int image) {
  const bool large = FTune.testFlag(TPaletteItemOption::LargeImage);
  FSmallImage = large ? -1 : image;
  FLargeImage = large ? image : -1;
}

// Climbs past owning items so that a sub-item reaches its group; the root is no group, so a
// detached chain ends in null.
TPaletteGroup *TPaletteItem::Group() const {
  for (TNode *n = Owner(); n; n = n->Owner())
    if (auto *group = dynamic_cast<TPaletteGroup *>(n))
      return group;
  return nullptr;
}

// Replaces the -1 pair the base set with the default command image, in the cell of the list
// LargeImage chooses.
TSchemePaletteItem::TSchemePaletteItem(const TPaletteItemSetup &setup) : TPaletteItem(setup) {
  if (setup.Image < 0)
    SetImage(setup.Options.testFlag(TPaletteItemOption::LargeImage) ? ClassesImages().Large : ClassesImages().Small);
}

bool TSchemePaletteItem::ExecuteOn(TVisualElement &element, TPaletteCheck state) {
  // The update lives to the end of the call, so ExecutePaletteItem runs inside it; with
  // NoSheetUpdate it is given null instead of the sheet.
  TSheetUpdate update(HasOption(TPaletteItemOption::NoSheetUpdate) ? nullptr : element.Sheet());
  return element.ExecutePaletteItem(element, *this, state);
}

namespace {
// The palette window asks only the first selected element whether an item is enabled, so a run over a
// selection applies the whole display rule to each element: a command that changes the document never
// reaches a read-only one, and an always-disabled item none.
bool ReportsEnabled(TVisualElement &element, TPaletteItem &item) {
  return GetPaletteItemDisplayState(element, item).Enabled;
}
}  // namespace

// Elements the display rule disables are skipped silently, and each ExecuteOn answer is discarded.
void TSchemePaletteItem::ExecuteOnList(const TVisualElementList &elements, TPaletteCheck state) {
  for (TVisualElement *element : elements)
    if (ReportsEnabled(*element, *this))
      ExecuteOn(*element, state);
}

QString TSchemePaletteItem::GetSoundName(TPaletteCheck) const { return QStringLiteral("diClassesItemSound"); }

namespace {
// The setup is taken by value, so the caller's copy is untouched; the flags are ORed in, keeping
// any already given.
TPaletteItemSetup InsertingSetup(TPaletteItemSetup setup) {
  setup.Options |= TPaletteItemOption::SingleOnly | TPaletteItemOption::ChangesDocument;
  return setup;
}
}  // namespace

// Keeps only the address of the class, which must outlive the item.
TElementPaletteItem::TElementPaletteItem(const TPaletteItemSetup &setup, const TElementClass &elementClass)
    : TSchemePaletteItem(InsertingSetup(setup)), FElementClass(&elementClass) {}

QString TElementPaletteItem::GetSoundName(TPaletteCheck) const { return QStringLiteral("diClassesElementSound"); }

void TSubExecutablePaletteItem::ExecuteSubCommand(TVisualElement &, const QString &) {}

// Same filter as ExecuteOnList, with the same text handed to each element.
void TSubExecutablePaletteItem::ExecuteSubOnList(const TVisualElementList &elements, const QString &text) {
  for (TVisualElement *element : elements)
    if (ReportsEnabled(*element, *this))
      ExecuteSubCommand(*element, text);
}

QString TDisablePaletteItem::GetSoundName(TPaletteCheck) const { return QStringLiteral("diClassesDisableSound"); }

TElementPaletteItem *TPalette::FindElementItem(const TElementClass &elementClass) const {
  // NextInTree(this) keeps the walk inside this palette; the match is by address of the class.
  for (TNode *n = FirstChild(); n; n = n->NextInTree(this))
    if (auto *item = dynamic_cast<TElementPaletteItem *>(n); item && &item->ElementClass() == &elementClass)
      return item;
  return nullptr;
}

namespace {
// Adds the items under `node` that insert one of `classes`; answers whether any was added.
bool AddElementItemsBelow(const TNode &node, const TElementClassList &classes, TPaletteItemList &list) {
  bool added = false;
  for (TNode *n = node.FirstChild(); n; n = n->Next()) {
    // Children of groups and items are items, since CreatePaletteItem only attaches TPaletteItem
    // kinds.
    auto *item = static_cast<TPaletteItem *>(n);
    // The position is taken before recursing, so a parent inserted there lands ahead of its
    // sub-items: with at = 3, sub-item E is appended at 3, then menu M is inserted at 3, giving M,
    // E.
    const std::size_t at = list.size();
    const bool below = AddElementItemsBelow(*item, classes, list);
    const auto *elementItem = dynamic_cast<TElementPaletteItem *>(item);
    const bool accepted = elementItem && std::find(classes.begin(), classes.end(),
                                                   &elementItem->ElementClass()) != classes.end();
    if (!below && !accepted)
      continue;
    // An item already in the list is not inserted again but still counts as added, so its parent
    // is pulled in too.
    if (!ContainsPaletteItem(list, item))
      list.insert(list.begin() + std::ptrdiff_t(at), item);
    added = true;
  }
  return added;
}
}  // namespace

// Groups themselves are never added; the list is not cleared, so new items follow what the caller
// put there.
void TPalette::AddElementItems(const TElementClassList &classes, TPaletteItemList &list) const {
  for (TNode *group = FirstChild(); group; group = group->Next())
    AddElementItemsBelow(*group, classes, list);
}

// ---------------------------------------------------------------------------------------------------------
// The process-wide palette and the framework's part of it

namespace {

// The tree owns every node through SetOwner; Framework holds non-owning pointers into it.
struct TProcessPalette {
  TNodePtr<TPalette> Root = MakeNode<TPalette>();
  TFrameworkPalette Framework{};

  TProcessPalette() {
    TPalette &p = *Root;
    TFrameworkPalette &f = Framework;
    f.Actions = CreatePaletteGroup(p, sidGroupActions, 1000);
    f.Options = CreatePaletteGroup(p, sidGroupOptions, 800);
    f.Insert = CreatePaletteGroup(p, sidGroupInsert, 700);
    f.State = CreatePaletteGroup(p, sidGroupState, 150);
    f.Additional = CreatePaletteGroup(p, sidGroupAdditional, 100);
    // Both Other menus share these options and the same caption and hint.
    const auto otherMenu = TPaletteItemOption::LargeImage | TPaletteItemOption::NoCaption | TPaletteItemOption::Menu;
    f.InsertOther = CreatePaletteItem<TPaletteItem>(
        *f.Insert,
        {.Options = otherMenu, .Description = sidItemOtherHint, .Caption = sidItemOther, .Weight = 10});
    f.AdditionalOther = CreatePaletteItem<TPaletteItem>(
        *f.Additional,
        {.Options = otherMenu, .Description = sidItemOtherHint, .Caption = sidItemOther, .Weight = 10});
    f.Disable = CreatePaletteItem<TDisablePaletteItem>(
        *f.State,
        {.Options = TPaletteItemOption::GroupOnly | TPaletteItemOption::ChangesDocument |
                    TPaletteItemOption::LargeImage | TPaletteItemOption::Toggle,
         .Image = ClassesImages().Large + 1, .Description = sidItemDisabledHint, .Caption = sidItemDisabled,
         .Weight = 10});
    // Set after creation because the setup carries no shortcut.
    f.Disable->SetShortcut(QStringLiteral("D"));
  }
};

TProcessPalette &ProcessPalette() {
  // A function-local static: built once on first use, with initialisation the language makes
  // thread-safe, and destroyed at exit.
  static TProcessPalette palette;
  return palette;
}

}  // namespace

TPalette &Palette() { return *ProcessPalette().Root; }

const TFrameworkPalette &FrameworkPalette() { return ProcessPalette().Framework; }

TPaletteGroup *CreatePaletteGroup(TPalette &palette, int captionId, std::int32_t weight) {
  // TNodePtr holds the group until SetOwner attaches it; release then leaves it to the tree, and
  // the returned pointer does not own it.
  TNodePtr<TPaletteGroup> group(new TPaletteGroup(captionId, weight));
  group->SetOwner(&palette);
  return group.release();
}

// ---------------------------------------------------------------------------------------------------------
// Offered items, display and execution

void GetOfferedItems(TVisualElement &element, TPaletteItemList &list) {
  // The element's own items come first, then the owner's; the list is neither cleared nor
  // deduplicated here.
  element.GetPaletteItems(list);
  if (element.IsPart())
    if (TElement *owner = element.OwnerElement())
      owner->GetPartPaletteItems(&element, list);
}

namespace {

void RemoveWithOption(TPaletteItemList &list, TPaletteItemOption option) {
  // Keeps the order of the remaining items.
  std::erase_if(list, [option](const TPaletteItem *item) { return item->HasOption(option); });
}

// Drops the items with sub-items none of which is in the list, until none is left to drop (dropping a
// sub-item that has sub-items of its own can empty its parent in turn).
void RemoveEmptyMenus(TPaletteItemList &list) {
  // An item without sub-items is never dropped here, whatever the list holds.
  auto empty = [&list](const TPaletteItem *item) {
    if (!item->HasSubItems())
      return false;
    for (TNode *n = item->FirstChild(); n; n = n->Next())
      if (ContainsPaletteItem(list, static_cast<TPaletteItem *>(n)))
        return false;
    return true;
  };
  // Repeats until a pass removes nothing: if A's only sub-item B has only sub-item C, which is
  // missing, B goes first and A on a later pass.
  while (std::erase_if(list, empty) > 0) {
  }
}

}  // namespace

bool GetGroupPaletteItems(const TVisualElementList &selected, TPaletteItemList &list) {
  list.clear();
  bool groupMode = false;
  bool first = true;
  // The last selected child sets the result and its order.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    TPaletteItemList offered;
    GetOfferedItems(**it, offered);
    RemoveWithOption(offered, TPaletteItemOption::SingleOnly);
    // Becomes true with the first child that still offers something after SingleOnly items are
    // dropped.
    groupMode = groupMode || !offered.empty();
    if (first) {
      list = std::move(offered);
      first = false;
    } else {
      // Keeps the result's own order, dropping what this child does not offer; a child offering
      // nothing empties it for good.
      std::erase_if(list, [&offered](const TPaletteItem *item) { return !ContainsPaletteItem(offered, item); });
      // Applied only from the second child on, so one selected child keeps its NotForSeveral
      // items.
      RemoveWithOption(list, TPaletteItemOption::NotForSeveral);
    }
    RemoveEmptyMenus(list);
    // Once empty the result cannot grow back and the mode is already decided, so later children
    // need no visit.
    if (list.empty() && groupMode)
      break;
  }
  return groupMode;
}

bool GetPaletteFor(TVisualElement &element, const TVisualElementList &selected, TPaletteItemList &list) {
  list.clear();
  // GetGroupPaletteItems is called only for a SelectsChildren element with a non-empty selection.
  const bool groupMode = (element.VisualOptions() & TVisualOption::SelectsChildren) && !selected.empty() &&
                         GetGroupPaletteItems(selected, list);
  if (groupMode) {
    element.AdjustGroupPaletteItems(list);
  } else {
    list.clear();
    GetOfferedItems(element, list);
    RemoveWithOption(list, TPaletteItemOption::GroupOnly);
  }
  return groupMode;
}

TVisualElementList SelectedVisualChildren(const TVisualElement &element) {
  TVisualElementList selected;
  // Uses each child's own selection state, in visual order.
  for (TVisualElement *c = element.FirstVisualChild(); c; c = c->NextVisualSibling())
    if (c->IsSelectedOwn())
      selected.push_back(c);
  return selected;
}

bool GetPaletteFor(TVisualElement &element, TPaletteItemList &list) {
  // An element without SelectsChildren gets an empty selection and so its own items.
  const TVisualElementList selected =
      element.VisualOptions() & TVisualOption::SelectsChildren ? SelectedVisualChildren(element) : TVisualElementList();
  return GetPaletteFor(element, selected, list);
}

TPaletteItemState GetPaletteItemDisplayState(TVisualElement &target, TPaletteItem &item) {
  TPaletteItemState state;
  // The element answers first; the option rules below can only turn Enabled off and never touch
  // Checked.
  target.GetPaletteItemState(item, state);
  if (item.HasOption(TPaletteItemOption::AlwaysDisabled) ||
      (item.HasOption(TPaletteItemOption::ChangesDocument) && target.IsReadOnly()))
    state.Enabled = false;
  return state;
}

TPaletteItemTune GetPaletteItemTune(TVisualElement &element, TPaletteItem &item) {
  TPaletteItemTune tune;
  // Filled from the item first, so TunePaletteItem sees the defaults and changes only this copy.
  tune.Group = item.ParentNode();
  tune.Caption = item.Caption();
  tune.SmallImage = item.SmallImage();
  tune.LargeImage = item.LargeImage();
  tune.Options = item.Tune();
  tune.RadioGroup = item.RadioGroup();
  tune.Shortcut = item.Shortcut();
  element.TunePaletteItem(item, tune);
  return tune;
}

namespace {
void PlayItemSound(TVisualElement *element, TSchemePaletteItem &item, TPaletteCheck state) {
  // No sound for a null element (an empty selection) or one without a sheet.
  if (element && element->Sheet())
    element->Sheet()->PlaySound(item.GetSoundName(state));
}

// One sheet update (unless the item says otherwise) and one undo group around a group selection's run.
class TGroupRun {
public:
  // Members initialise in declaration order, so FUpdate and FGroup can read FFirst; an empty
  // selection gives both null, and the scheme comes from the first child only.
  TGroupRun(const TVisualElementList &selected, TSchemePaletteItem &item)
      : FFirst(selected.empty() ? nullptr : selected.front()),
        FUpdate(FFirst && !item.HasOption(TPaletteItemOption::NoSheetUpdate) ? FFirst->Sheet() : nullptr),
        FGroup(FFirst ? FFirst->Scheme() : nullptr, QString()) {}
  TVisualElement *First() const { return FFirst; }

private:
  TVisualElement *FFirst;
  TSheetUpdate FUpdate;
  TSchemeGroup FGroup;
};
}  // namespace

void ExecutePaletteItemOn(TVisualElement &element, TSchemePaletteItem &item, TPaletteCheck state) {
  // The sound plays before the item runs.
  PlayItemSound(&element, item, state);
  item.ExecuteOn(element, state);
}

void ExecutePaletteItemOnGroup(const TVisualElementList &selected, TSchemePaletteItem &item, TPaletteCheck state) {
  // The run lives to the end of the function, so the sound and every element's execution happen
  // inside it.
  TGroupRun run(selected, item);
  PlayItemSound(run.First(), item, state);
  item.ExecuteOnList(selected, state);
}

void ExecutePaletteSubCommandOn(TVisualElement &element, TSubExecutablePaletteItem &item, const QString &text) {
  // Sub-commands play the item's sound for the Off state.
  PlayItemSound(&element, item, TPaletteCheck::Off);
  item.ExecuteSubCommand(element, text);
}

void ExecutePaletteSubCommandOnGroup(const TVisualElementList &selected, TSubExecutablePaletteItem &item,
                                     const QString &text) {
  TGroupRun run(selected, item);
  PlayItemSound(run.First(), item, TPaletteCheck::Off);
  item.ExecuteSubOnList(selected, text);
}
