// The strip the palette window shows, as a value: groups and buttons in weight order, the buttons' kinds,
// shortcuts, captions and menus, the enabling rule of menu buttons, and a click's run on the element.
#include "diPaletteStrip.h"

#include "cuStrings.h"
#include "diVisualElements.h"

#include <gtest/gtest.h>

namespace {

// Sub-commands "First" and "Second" with values "1" and "2"; records the values run.
class TStripSubItem : public TSubExecutablePaletteItem {
public:
  using TSubExecutablePaletteItem::TSubExecutablePaletteItem;
  QStringList Ran;
  void ExecuteSubCommand(TVisualElement &, const QString &text) override { Ran << text; }
  void GetSubCommands(TVisualElement &, QStringList &captions, QStringList &values) override {
    captions = {QStringLiteral("First"), QStringLiteral("Second")};
    values = {QStringLiteral("1"), QStringLiteral("2")};
  }
};

// A private palette of two groups: the light one holds a small toggle, a large menu with two entries (the
// second starting a column) and a split sub-executable item; the heavy one a lettered radio item and an
// item without caption.
struct TStripPalette {
  TNodePtr<TPalette> Tree = MakeNode<TPalette>();
  TPaletteGroup *Light = CreatePaletteGroup(*Tree, sidGroupOptions, 10);
  TPaletteGroup *Heavy = CreatePaletteGroup(*Tree, sidGroupActions, 20);
  TSchemePaletteItem *Toggle = CreatePaletteItem(
      *Light,
      {.Options = TPaletteItemOption::Toggle, .Image = 2, .Caption = sidItemBold, .Weight = 30});
  TPaletteItem *Menu = CreatePaletteItem<TPaletteItem>(
      *Light,
      {.Options = TPaletteItemOption::Menu | TPaletteItemOption::LargeImage, .Image = 1,
       .Description = sidItemOtherHint, .Caption = sidItemOther, .Weight = 20});
  TSchemePaletteItem *Entry1 = CreatePaletteItem(
      *Menu,
      {.Options = TPaletteItemOption::Radio, .Image = 3, .Description = sidItemItalicHint, .Caption = sidItemItalic,
       .Weight = 2});
  TSchemePaletteItem *Entry2 = CreatePaletteItem(
      *Menu,
      {.Options = TPaletteItemOption::NewColumn, .Caption = sidItemUnderline, .Weight = 1});
  TStripSubItem *Split = CreatePaletteItem<TStripSubItem>(
      *Light,
      {.Options = TPaletteItemOption::Split | TPaletteItemOption::Menu | TPaletteItemOption::LargeImage, .Image = 4,
       .Caption = sidItemSeries, .Weight = 10});
  TSchemePaletteItem *Radio = CreatePaletteItem(
      *Heavy,
      {.Options = TPaletteItemOption::Radio, .Image = 5, .Caption = sidItemTable, .Weight = 5});
  TSchemePaletteItem *Bare = CreatePaletteItem(
      *Heavy,
      {.Options = TPaletteItemOption::NoCaption, .Image = 6, .Caption = sidItemDescription, .Weight = 9});
  TStripPalette() { Radio->SetShortcut(QStringLiteral("t")); }
};

TStripPalette &Items() {
  static TStripPalette items;
  return items;
}

// Offers every item of the private palette (sub-items as well, as element items are) and records its runs.
class TElement_StripOffers : public TVisualElement {
  QN_ELEMENT_CLASS(TElement_StripOffers)
public:
  void GetPaletteItems(TPaletteItemList &list) override {
    const TStripPalette &t = Items();
    for (TPaletteItem *item : std::initializer_list<TPaletteItem *>{t.Toggle, t.Menu, t.Entry1, t.Entry2, t.Split,
                                                                    t.Radio, t.Bare})
      AddPaletteItem(list, item);
  }
  void GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) override {
    state.Enabled = &item != Items().Entry2;
  }
  bool ExecutePaletteItem(TVisualElement &, TSchemePaletteItem &item, TPaletteCheck state) override {
    Ran.push_back({&item, state == TPaletteCheck::On});
    return true;
  }
  std::vector<std::pair<TSchemePaletteItem *, bool>> Ran;
};
QN_DEFINE_ELEMENT_CLASS(TElement_StripOffers, TVisualElement)

class PaletteStrip : public ::testing::Test {
protected:
  TScheme Scheme{&TElement_StripOffers::Class(), QStringLiteral("Quillnote")};
  TElement_StripOffers &Element = static_cast<TElement_StripOffers &>(*Scheme.Root());
  TStripPalette &T = Items();
};

}  // namespace

TEST_F(PaletteStrip, GroupsAndButtonsComeByWeightWithTheirKindsShortcutsAndCaptions) {
  const TPaletteStrip strip = BuildPaletteStrip(*T.Tree, &Element, {.Captions = true});
  EXPECT_EQ(strip.Scope, TPaletteScope::Focused);
  ASSERT_EQ(strip.Groups.size(), 2u);
  EXPECT_EQ(strip.Groups[0].Group, T.Heavy);
  EXPECT_EQ(strip.Groups[1].Group, T.Light);
  EXPECT_EQ(strip.ButtonCount(), 6u);

  const struct {
    std::size_t Group, Button;
    TPaletteItem *Item;
    TPaletteButtonKind Kind;
    const char *Shortcut;
    bool Caption, Executes, Checkable, Exclusive, HasMenu;
    int Image;
    std::size_t MenuEntries;
  } cases[] = {
      {0, 0, T.Bare, TPaletteButtonKind::Small, "1", false, true, false, false, false, 6, 0},
      {0, 1, T.Radio, TPaletteButtonKind::Small, "T", true, true, true, true, false, 5, 0},
      {1, 0, T.Toggle, TPaletteButtonKind::Small, "3", true, true, true, false, false, 2, 0},
      {1, 1, T.Menu, TPaletteButtonKind::Large, "4", true, false, false, false, true, 1, 2},
      // A split item: an executing image part without caption or menu, then the caption part with both.
      {1, 2, T.Split, TPaletteButtonKind::ImagePart, "5", false, true, false, false, false, 4, 0},
      {1, 3, T.Split, TPaletteButtonKind::CaptionPart, "6", true, false, false, false, true, -1, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Shortcut);
    ASSERT_LT(c.Button, strip.Groups[c.Group].Buttons.size());
    const TPaletteStripButton &b = strip.Groups[c.Group].Buttons[c.Button];
    EXPECT_EQ(b.Item, c.Item);
    EXPECT_EQ(b.Kind, c.Kind);
    EXPECT_EQ(b.Shortcut, QLatin1String(c.Shortcut));
    EXPECT_EQ(b.CaptionShown, c.Caption);
    EXPECT_EQ(b.Executes, c.Executes);
    EXPECT_EQ(b.Checkable, c.Checkable);
    EXPECT_EQ(b.Exclusive, c.Exclusive);
    EXPECT_EQ(b.HasMenu, c.HasMenu);
    EXPECT_EQ(b.Image, c.Image);
    EXPECT_EQ(b.Menu.size(), c.MenuEntries);
  }
  // Without captions no button shows one; without an element the strip is empty.
  for (const TPaletteStripGroup &group : BuildPaletteStrip(*T.Tree, &Element, {.Captions = false}).Groups)
    for (const TPaletteStripButton &b : group.Buttons)
      EXPECT_FALSE(b.CaptionShown);
  EXPECT_TRUE(BuildPaletteStrip(*T.Tree, nullptr, {}).Groups.empty());
}

TEST_F(PaletteStrip, MenusHoldTheSubItemsOrTheSubCommands) {
  const TPaletteStrip strip = BuildPaletteStrip(*T.Tree, &Element, {});
  const std::vector<TPaletteMenuEntry> &menu = strip.Groups[1].Buttons[1].Menu;
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].Item, T.Entry1);
  EXPECT_EQ(menu[0].Caption, QStringLiteral("Italic"));
  EXPECT_EQ(menu[0].Description, T.Entry1->Description());
  EXPECT_TRUE(menu[0].Checkable);
  EXPECT_FALSE(menu[0].SeparatorBefore);
  EXPECT_EQ(menu[0].Image, 3);
  EXPECT_EQ(menu[1].Item, T.Entry2);
  EXPECT_FALSE(menu[1].Checkable);
  EXPECT_TRUE(menu[1].SeparatorBefore);

  const std::vector<TPaletteMenuEntry> &commands = strip.Groups[1].Buttons[3].Menu;
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].Item, nullptr);
  EXPECT_EQ(commands[1].Caption, QStringLiteral("Second"));
  EXPECT_EQ(commands[1].Value, QStringLiteral("2"));
}

TEST_F(PaletteStrip, StatesAndTheEnablingOfMenuButtons) {
  EXPECT_EQ(PaletteStateTarget(&Element, TPaletteScope::Focused), &Element);
  EXPECT_EQ(PaletteStateTarget(&Element, TPaletteScope::SelectedChildren), &Element);  // no selected child
  EXPECT_EQ(PaletteStateTarget(nullptr, TPaletteScope::SelectedChildren), nullptr);
  EXPECT_FALSE(PaletteButtonState(nullptr, *T.Toggle).Enabled);
  EXPECT_TRUE(PaletteButtonState(&Element, *T.Toggle).Enabled);
  EXPECT_FALSE(PaletteButtonState(&Element, *T.Entry2).Enabled);

  const struct {
    TPaletteItem *Item;
    bool ItemEnabled, AnyEntry, Enabled;
  } cases[] = {
      {T.Menu, false, true, true},   // a plain item follows its entries alone
      {T.Menu, true, false, false},
      {T.Split, false, true, false},  // an executing item also needs its own state
      {T.Split, true, true, true},
      {T.Split, true, false, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PaletteMenuButtonEnabled(*c.Item, {.ItemEnabled = c.ItemEnabled, .AnyEntryEnabled = c.AnyEntry}),
              c.Enabled)
        << c.ItemEnabled << c.AnyEntry;
}

TEST_F(PaletteStrip, ARunExecutesTheItemOrItsSubCommandOnTheElement) {
  ExecutePaletteRun(&Element, TPaletteScope::Focused, *T.Toggle, {.State = TPaletteCheck::On});
  ExecutePaletteRun(&Element, TPaletteScope::Focused, *T.Split, {.SubCommand = QStringLiteral("2")});
  // Neither a plain item, nor a sub-command of an item without them, nor a run without element does a thing.
  ExecutePaletteRun(&Element, TPaletteScope::Focused, *T.Menu, {});
  ExecutePaletteRun(&Element, TPaletteScope::Focused, *T.Toggle, {.SubCommand = QStringLiteral("x")});
  ExecutePaletteRun(nullptr, TPaletteScope::Focused, *T.Toggle, {});
  ASSERT_EQ(Element.Ran.size(), 1u);
  EXPECT_EQ(Element.Ran[0], std::make_pair(static_cast<TSchemePaletteItem *>(T.Toggle), true));
  EXPECT_EQ(T.Split->Ran, QStringList({"2"}));
  T.Split->Ran.clear();
}
