/*
 * Tests the palette tree. It covers the framework's own groups and items, item images, options and
 * sounds, and finding element items by class. It then registers a set of small test element kinds
 * in the process-wide palette and checks several things with them: what each element offers, what
 * GetPaletteFor shows for a focused element or a group selection, the displayed enabled and
 * checked states, how an item is shown, and execution on one element or a group. TestItems
 * registers its items once for the whole process, so every later test sees them. Executions are
 * recorded in the global GExecuted, which the fixture clears before each test.
 */
#include "diPalette.h"

#include "cuLocalization.h"
#include "diClassesImages.h"
#include "diSchemeImages.h"
#include "diVisualElements.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Two empty classes whose only role is to be distinct classes that element items can be registered
// for and looked up by.
class TElement_PaletteA : public TElement {
  QN_ELEMENT_CLASS(TElement_PaletteA)
};
QN_DEFINE_ELEMENT_CLASS(TElement_PaletteA, TElement)
class TElement_PaletteB : public TElement {
  QN_ELEMENT_CLASS(TElement_PaletteB)
};
QN_DEFINE_ELEMENT_CLASS(TElement_PaletteB, TElement)

TEST(Palette, FrameworkGroupsAndItems) {
  // Walks the process-wide palette's first children. The framework groups come in falling weight
  // order: 1000, 800, 700, 150, 100.
  const TFrameworkPalette &f = FrameworkPalette();
  // The framework's groups come first in the process-wide palette, in this order.
  const struct {
    TPaletteGroup *Group;
    int Caption, Weight;
  } groups[] = {{f.Actions, sidGroupActions, 1000}, {f.Options, sidGroupOptions, 800},
                {f.Insert, sidGroupInsert, 700},    {f.State, sidGroupState, 150},
                {f.Additional, sidGroupAdditional, 100}};
  TNode *n = Palette().FirstChild();
  for (const auto &g : groups) {
    // ASSERT, because after a mismatch n no longer matches any later entry.
    ASSERT_EQ(n, g.Group);
    EXPECT_EQ(g.Group->CaptionId(), g.Caption);
    EXPECT_EQ(g.Group->Weight(), g.Weight);
    n = n->Next();
  }
  EXPECT_EQ(f.State->Caption(), QStringLiteral("State"));

  // Disable's owner and group are both State, because it sits directly in that group.
  const TDisablePaletteItem &d = *f.Disable;
  EXPECT_EQ(d.Owner(), f.State);
  EXPECT_EQ(d.Group(), f.State);
  EXPECT_EQ(d.Caption(), QStringLiteral("Disabled"));
  EXPECT_EQ(d.Description(),
            QString::fromUtf8("Disabling selected elements. Disabled elements are regarded as\u00A0absent. For example, "
                              "they are not checked. You can enable these elements at\u00A0any moment."));
  // The tune is compared as one whole number.
  EXPECT_EQ(d.Tune().toInt(), 0x0341);
  EXPECT_EQ(d.Weight(), 10);
  EXPECT_EQ(d.Shortcut(), QStringLiteral("D"));
  // The large image is the one after the classes' large default; -1 means the item has no small
  // image.
  EXPECT_EQ(d.LargeImage(), ClassesImages().Large + 1);
  EXPECT_EQ(d.SmallImage(), -1);
  EXPECT_EQ(d.RadioGroup(), 0);
  EXPECT_EQ(d.GetSoundName(TPaletteCheck::On), QStringLiteral("diClassesDisableSound"));

  // Both "Other" items are plain items: the dynamic_cast shows neither one is a scheme item.
  for (TPaletteItem *other : {f.InsertOther, f.AdditionalOther}) {
    EXPECT_EQ(other->Caption(), QStringLiteral("Other"));
    EXPECT_EQ(other->Description(), QStringLiteral("Other commands."));
    EXPECT_EQ(other->Tune().toInt(), 0x3100);
    EXPECT_EQ(other->Weight(), 10);
    EXPECT_EQ(other->LargeImage(), -1);
    EXPECT_EQ(other->SmallImage(), -1);
    EXPECT_EQ(dynamic_cast<TSchemePaletteItem *>(other), nullptr);
  }
  EXPECT_EQ(f.InsertOther->Owner(), f.Insert);
  EXPECT_EQ(f.AdditionalOther->Owner(), f.Additional);
}

TEST(Palette, ItemImagesOptionsAndSounds) {
  // A private palette, so this test's groups never reach the process-wide one.
  TNodePtr<TPalette> palette = MakeNode<TPalette>();
  // Caption id 0 gives an empty caption.
  TPaletteGroup *group = CreatePaletteGroup(*palette, 0, 5);
  EXPECT_TRUE(group->Caption().isEmpty());

  // A scheme item without image shows the framework's default of its size; a given one is kept.
  auto *small = CreatePaletteItem(
      *group,
      {.Options = TPaletteItemOption::ChangesDocument | TPaletteItemOption::Toggle, .Caption = sidItemBold,
       .Weight = 40});
  // With LargeImage set and no image given, the item gets the large default and no small image
  // (-1).
  auto *large = CreatePaletteItem(
      *group,
      {.Options = TPaletteItemOption::ChangesDocument | TPaletteItemOption::LargeImage | TPaletteItemOption::Radio,
       .Caption = sidItemPng, .Weight = 90});
  auto *given = CreatePaletteItem(*group, {.Options = TPaletteItemOption::LargeImage, .Image = 7, .Weight = 1});
  EXPECT_EQ(small->SmallImage(), ClassesImages().Small);
  EXPECT_EQ(small->LargeImage(), -1);
  EXPECT_EQ(large->LargeImage(), ClassesImages().Large);
  EXPECT_EQ(large->SmallImage(), -1);
  EXPECT_EQ(given->LargeImage(), 7);
  // The scheme's large image list holds an entry past ClassesImages().Large + 1, so Disable's
  // image index is within it.
  EXPECT_EQ(SchemeLargeImages().Count() > ClassesImages().Large + 1, true);
  // The Radio option puts an item in radio group 1; all other items are in group 0.
  EXPECT_EQ(small->RadioGroup(), 0);
  EXPECT_EQ(large->RadioGroup(), 1);
  EXPECT_TRUE(given->Description().isEmpty());
  EXPECT_EQ(small->GetSoundName(TPaletteCheck::Off), QStringLiteral("diClassesItemSound"));

  // An element item always changes the document and is offered for one element only.
  auto *element = CreatePaletteItem<TElementPaletteItem>(
      *group,
      {.Options = TPaletteItemOption::NoCaption, .Image = 3, .Description = sidItemStarHint, .Caption = sidItemStar,
       .Weight = 32},
      TElement_PaletteA::Class());
  // Whole-number tune of the element item: more than its own NoCaption option is set.
  EXPECT_EQ(element->Tune().toInt(), 0x1042);
  EXPECT_EQ(&element->ElementClass(), &TElement_PaletteA::Class());
  EXPECT_EQ(element->SmallImage(), 3);
  EXPECT_EQ(element->GetSoundName(TPaletteCheck::On), QStringLiteral("diClassesElementSound"));
  // Four children: small, large, given and the element item.
  EXPECT_EQ(group->ChildCount(), 4);
}

TEST(Palette, ElementItemsOfAcceptedClasses) {
  TNodePtr<TPalette> palette = MakeNode<TPalette>();
  TPaletteGroup *first = CreatePaletteGroup(*palette, 0, 1);
  TPaletteGroup *second = CreatePaletteGroup(*palette, 0, 2);
  auto *plain = CreatePaletteItem(*first, {.Image = 0, .Weight = 1});
  auto *menu = CreatePaletteItem<TPaletteItem>(*first, {.Options = TPaletteItemOption::Menu, .Weight = 1});
  // a sits under a menu, yet Group() returns the group above that menu.
  auto *a = CreatePaletteItem<TElementPaletteItem>(*menu, {.Image = 0, .Weight = 1}, TElement_PaletteA::Class());
  auto *b = CreatePaletteItem<TElementPaletteItem>(*second, {.Image = 0, .Weight = 1}, TElement_PaletteB::Class());
  auto *b2 = CreatePaletteItem<TElementPaletteItem>(*second, {.Image = 0, .Weight = 1}, TElement_PaletteB::Class());
  EXPECT_EQ(a->Group(), first);

  EXPECT_EQ(palette->FindElementItem(TElement_PaletteA::Class()), a);
  // Two items share class B; the first in tree order, b, is the one found.
  EXPECT_EQ(palette->FindElementItem(TElement_PaletteB::Class()), b);
  // An item for a derived class does not count for its base class, so TElement finds nothing.
  EXPECT_EQ(palette->FindElementItem(TElement::Class()), nullptr);

  // Tree order, a parent before the sub-items that made it count, nothing twice.
  TPaletteItemList list{plain};
  // The classes come in B-then-A order, but the items are appended in tree order. menu comes just
  // before a because a made it count, and plain is kept without being repeated.
  palette->AddElementItems({&TElement_PaletteB::Class(), &TElement_PaletteA::Class()}, list);
  EXPECT_EQ(list, TPaletteItemList({plain, menu, a, b, b2}));
  // Items already in the list are not added a second time.
  palette->AddElementItems({&TElement_PaletteA::Class()}, list);
  EXPECT_EQ(list.size(), 5u);

  TPaletteItemList none;
  palette->AddElementItems({&TElement::Class()}, none);
  EXPECT_TRUE(none.empty());
}

// ---------------------------------------------------------------------------------------------------------
// Offered items, display and execution, with small kinds shaped like the program's: a document root whose
// children are selected as a group, comments that hold signs but no comments, signs, a comment caption
// part, and labels that offer whatever a test gives them.

struct TExecution {
  // The element whose ExecutePaletteItem ran, the target it was given, the item, and whether the
  // check state was On.
  TVisualElement *Element, *Target;
  TPaletteItem *Item;
  bool State;
};
// Shared by all tests in this file; cleared in the fixture's SetUp.
std::vector<TExecution> GExecuted;

// A kind that records what it is asked to execute and answers every item it offers.
class TElement_PaletteKind : public TVisualElement {
  QN_ELEMENT_CLASS(TElement_PaletteKind)
public:
  TPaletteItemList Refused;  // reported disabled by GetPaletteItemState
  bool ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) override {
    GExecuted.push_back({this, &target, &item, state == TPaletteCheck::On});
    return true;
  }
  void GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) override {
    // The base state is taken first, so Refused can only turn items off, never on.
    TVisualElement::GetPaletteItemState(item, state);
    if (ContainsPaletteItem(Refused, &item))
      state.Enabled = false;
  }
};
QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TElement_PaletteKind, TVisualElement)

class TElement_PaletteRoot : public TElement_PaletteKind {
  QN_ELEMENT_CLASS(TElement_PaletteRoot)
public:
  // SelectsChildren is what lets the root treat its selected children as a group selection.
  TElement_PaletteRoot() { InitVisualOptions(TVisualOption::SelectsChildren); }
  // Called from AdjustGroupPaletteItems; the tests show this happens only for a group selection.
  std::function<void(TPaletteItemList &)> OnAdjust;
  void GetAcceptedClasses(TElementClassList &list) override;
  void AdjustGroupPaletteItems(TPaletteItemList &list) override {
    if (OnAdjust)
      OnAdjust(list);
  }
};
QN_DEFINE_ELEMENT_CLASS(TElement_PaletteRoot, TElement_PaletteKind)

class TElement_PaletteCaption : public TElement_PaletteKind {
  QN_ELEMENT_CLASS(TElement_PaletteCaption)
};
QN_DEFINE_ELEMENT_CLASS(TElement_PaletteCaption, TElement_PaletteKind)

class TElement_PaletteComment : public TElement_PaletteKind {
  QN_ELEMENT_CLASS(TElement_PaletteComment)
public:
  TElement_PaletteComment() { InitVisualOptions(TVisualOption::CanDisable); }
  // Refuses any owner whose class inherits from this class, so a comment is never offered inside
  // another comment.
  static bool AcceptsOwner(const TElement &owner) { return !owner.GetClass().InheritsFrom(Class()); }
  TElement_PaletteCaption *Caption = nullptr;
  // Caption stays null until Create makes the part.
  void Create() override { Caption = CreatePart<TElement_PaletteCaption>(this); }
  void GetAcceptedClasses(TElementClassList &list) override;
  void GetPaletteItems(TPaletteItemList &list) override;
  void GetPartPaletteItems(TElement *part, TPaletteItemList &list) override;
  // Every item shown for any part gets this caption.
  void TunePartPaletteItem(TElement *part, TPaletteItem &item, TPaletteItemTune &tune) override {
    tune.Caption = QStringLiteral("Caption command");
  }
};
QN_DEFINE_ELEMENT_CLASS(TElement_PaletteComment, TElement_PaletteKind)

class TElement_PaletteStar : public TElement_PaletteKind {
  QN_ELEMENT_CLASS(TElement_PaletteStar)
public:
  TElement_PaletteStar() { InitVisualOptions(TVisualOption::CanDisable); }
  void GetPaletteItems(TPaletteItemList &list) override;
};
QN_DEFINE_ELEMENT_CLASS(TElement_PaletteStar, TElement_PaletteKind)

class TElement_PaletteLabel : public TElement_PaletteKind {
  QN_ELEMENT_CLASS(TElement_PaletteLabel)
public:
  TPaletteItemList Offers;
  void GetPaletteItems(TPaletteItemList &list) override {
    for (TPaletteItem *item : Offers)
      AddPaletteItem(list, item);
  }
};
QN_DEFINE_ELEMENT_CLASS(TElement_PaletteLabel, TElement_PaletteKind)

// A sub-executable item that lists two sub-commands and records the ones it runs.
class TTestSubItem : public TSubExecutablePaletteItem {
public:
  using TSubExecutablePaletteItem::TSubExecutablePaletteItem;
  QStringList Ran;
  // Records the class's type name and the value, for example "PaletteStar 2" for a star.
  void ExecuteSubCommand(TVisualElement &element, const QString &text) override {
    Ran.append(element.GetClass().TypeName() + QLatin1Char(' ') + text);
  }
  void GetSubCommands(TVisualElement &, QStringList &captions, QStringList &values) override {
    captions = {QStringLiteral("First"), QStringLiteral("Second")};
    values = {QStringLiteral("1"), QStringLiteral("2")};
  }
};

// The test kinds' items, registered once in the process-wide palette as their units would.
struct TTestItems {
  TElementPaletteItem *Comment, *Star;
  TSchemePaletteItem *Description, *Caption, *Always;
  TPaletteItem *Menu, *Nested;
  TSchemePaletteItem *Sub1, *Sub2, *Deep;
  TTestSubItem *SubExecutable;
  TPaletteItem *Plain;
  int Blocks;
};

// The function-local static builds the items once. They are added to the process-wide Palette(),
// to the framework groups and to TClassesGroups, and stay there for the rest of the run.
const TTestItems &TestItems() {
  static const TTestItems items = [] {
    const TFrameworkPalette &f = FrameworkPalette();
    TTestItems t{};
    // The new classes group holds the comment and star classes; both the root and a comment accept
    // this group.
    t.Blocks = TClassesGroups::Instance().AddGroup();
    TClassesGroups::Instance().Register(t.Blocks, TElement_PaletteComment::Class());
    TClassesGroups::Instance().Register(t.Blocks, TElement_PaletteStar::Class());
    TPaletteGroup *signs = CreatePaletteGroup(Palette(), sidGroupSigns, 1500);
    t.Star = CreatePaletteItem<TElementPaletteItem>(
        *signs,
        {.Options = TPaletteItemOption::NoCaption, .Description = sidItemStarHint, .Caption = sidItemStar,
         .Weight = 32},
        TElement_PaletteStar::Class());
    t.Comment = CreatePaletteItem<TElementPaletteItem>(
        *f.Additional,
        {.Description = sidItemCommentHint, .Caption = sidItemComment, .Weight = 1000},
        TElement_PaletteComment::Class());
    t.Description = CreatePaletteItem(
        *f.Actions,
        {.Options = TPaletteItemOption::NotForSeveral | TPaletteItemOption::ChangesDocument |
                    TPaletteItemOption::LargeImage,
         .Description = sidItemDescriptionHint, .Caption = sidItemDescription, .Weight = 30});
    // This shortcut appears again as the tune's Shortcut in HowAnItemIsShown.
    t.Description->SetShortcut(QStringLiteral("M"));
    t.Caption = CreatePaletteItem(*f.Actions, {.Options = TPaletteItemOption::ChangesDocument, .Weight = 20});
    t.Always = CreatePaletteItem(*f.Actions, {.Options = TPaletteItemOption::AlwaysDisabled, .Weight = 10});
    // Menu holds Sub1, Sub2 and the Nested menu with Deep; the menu-intersection cases are built
    // from these.
    t.Menu = CreatePaletteItem<TPaletteItem>(*f.Options, {.Options = TPaletteItemOption::Menu, .Weight = 5});
    t.Sub1 = CreatePaletteItem(*t.Menu, {.Weight = 2});
    t.Sub2 = CreatePaletteItem(*t.Menu, {.Weight = 1});
    t.Nested = CreatePaletteItem<TPaletteItem>(*t.Menu, {.Options = TPaletteItemOption::Menu, .Weight = 0});
    t.Deep = CreatePaletteItem(*t.Nested, {.Weight = 0});
    t.SubExecutable = CreatePaletteItem<TTestSubItem>(
        *f.Actions,
        {.Options = TPaletteItemOption::ChangesDocument | TPaletteItemOption::Menu, .Weight = 1});
    t.Plain = CreatePaletteItem(*f.Options, {.Weight = 1});
    return t;
  }();
  return items;
}

// Defined after TestItems because the accepted classes come from its group.
void TElement_PaletteRoot::GetAcceptedClasses(TElementClassList &list) {
  TClassesGroups::Instance().AddGroupClasses(TestItems().Blocks, list);
}
void TElement_PaletteComment::GetAcceptedClasses(TElementClassList &list) {
  TClassesGroups::Instance().AddGroupClasses(TestItems().Blocks, list);
}
// Description comes first, then the base's items. For these CanDisable kinds the base's items show
// up in the offers as Disable.
void TElement_PaletteComment::GetPaletteItems(TPaletteItemList &list) {
  AddPaletteItem(list, TestItems().Description);
  TVisualElement::GetPaletteItems(list);
}
// Only the Caption part gets an item; any other part gets nothing.
void TElement_PaletteComment::GetPartPaletteItems(TElement *part, TPaletteItemList &list) {
  if (part == Caption)
    AddPaletteItem(list, TestItems().Caption);
}
void TElement_PaletteStar::GetPaletteItems(TPaletteItemList &list) {
  AddPaletteItem(list, TestItems().Description);
  TVisualElement::GetPaletteItems(list);
}

class PaletteOffers : public ::testing::Test {
protected:
  void SetUp() override { GExecuted.clear(); }
  const TTestItems &T = TestItems();
  TDisablePaletteItem *Disable = FrameworkPalette().Disable;
  // A new scheme per test, so elements from one test never reach another.
  std::unique_ptr<TScheme> Scheme =
      std::make_unique<TScheme>(&TElement_PaletteRoot::Class(), QStringLiteral("Quillnote"));
  TElement_PaletteRoot &Root = *static_cast<TElement_PaletteRoot *>(Scheme->Root());
  // With no owner given, the element goes under the root.
  template <class K> K *Add(TElement *owner = nullptr) {
    return CreateElement<K>(Scheme.get(), owner ? owner : &Root);
  }
  static TPaletteItemList Offered(TVisualElement &e) {
    TPaletteItemList list;
    GetOfferedItems(e, list);
    return list;
  }
};

TEST_F(PaletteOffers, OneElementOffersItsItemsAndTheInsertionItemsOfItsAcceptedClasses) {
  auto *comment = Add<TElement_PaletteComment>();
  auto *star = Add<TElement_PaletteStar>(comment);
  // A star is offered in the root and inside a comment, a comment only in the root.
  EXPECT_EQ(Offered(Root), TPaletteItemList({T.Comment, T.Star}));
  EXPECT_EQ(Offered(*comment), TPaletteItemList({T.Description, Disable, T.Star}));
  EXPECT_EQ(Offered(*star), TPaletteItemList({T.Description, Disable}));
  // A part adds what its owner offers for it.
  EXPECT_EQ(Offered(*comment->Caption), TPaletteItemList({T.Caption}));
  EXPECT_EQ(Palette().FindElementItem(TElement_PaletteStar::Class()), T.Star);
}

TEST_F(PaletteOffers, WithoutSelectionTheFocusedElementsOwnItemsLessTheGroupOnlyOnes) {
  auto *star = Add<TElement_PaletteStar>();
  TPaletteItemList list;
  // false means this is not a group selection; Disable is left out.
  EXPECT_FALSE(GetPaletteFor(*star, {}, list));
  EXPECT_EQ(list, TPaletteItemList({T.Description}));  // Disabled is offered only for a group selection
  // The same list is reused, and its contents are replaced.
  EXPECT_FALSE(GetPaletteFor(Root, {}, list));
  EXPECT_EQ(list, TPaletteItemList({T.Comment, T.Star}));
  // A selection counts only for an element that selects its children as a group.
  auto *comment = Add<TElement_PaletteComment>();
  auto *inner = Add<TElement_PaletteStar>(comment);
  // A comment does not select its children as a group, so the selection is ignored and its own
  // items are shown without Disable.
  EXPECT_FALSE(GetPaletteFor(*comment, {inner}, list));
  EXPECT_EQ(list, TPaletteItemList({T.Description, T.Star}));
}

TEST_F(PaletteOffers, GroupSelections) {
  auto *star1 = Add<TElement_PaletteStar>();
  auto *star2 = Add<TElement_PaletteStar>();
  auto *comment = Add<TElement_PaletteComment>();
  auto *label = Add<TElement_PaletteLabel>();
  label->Offers = {T.Plain};
  auto *blank = Add<TElement_PaletteLabel>();
  auto *insertsOnly = Add<TElement_PaletteLabel>();
  insertsOnly->Offers = {T.Star};

  const struct {
    const char *Name;
    TVisualElementList Selected;
    bool GroupMode;
    TPaletteItemList Expected;
  } cases[] = {
      {"one selected keeps the items dropped for several", {star1}, true, {T.Description, Disable}},
      {"two selected drop them", {star1, star2}, true, {Disable}},
      {"insertion items are dropped and the rest intersected", {comment, star1}, true, {Disable}},
      {"nothing in common shows nothing, not the root's items", {label, star1}, true, {}},
      {"children that offer nothing leave the root's own items", {blank}, false, {T.Comment, T.Star}},
      {"so do children that offer only single-element items", {insertsOnly, blank}, false, {T.Comment, T.Star}},
      {"a child that offers nothing empties the group", {star1, blank}, true, {}},
  };
  // Group mode is false only when the children offer nothing except single-element items, and the
  // root's items are shown then. Once any child offers a real item, the result is the
  // intersection, which can be empty. For example, star1 with blank gives an empty list, and
  // comment with star1 keeps only Disable, since Description is NotForSeveral and Star is an
  // insertion item.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Seeded with T.Always to show that the call replaces the list instead of appending to it.
    TPaletteItemList list{T.Always};  // replaced, not appended to
    EXPECT_EQ(GetPaletteFor(Root, c.Selected, list), c.GroupMode);
    EXPECT_EQ(list, c.Expected);
  }
}

TEST_F(PaletteOffers, TheSelectionIsTheChildrenSelectedByTheirOwnState) {
  auto *star1 = Add<TElement_PaletteStar>();
  auto *star2 = Add<TElement_PaletteStar>();
  auto *comment = Add<TElement_PaletteComment>();
  auto *inner = Add<TElement_PaletteStar>(comment);
  // SetVisualParent sets the visual order that SelectedVisualChildren reports.
  for (TVisualElement *e : TVisualElementList{star1, star2, comment})
    e->SetVisualParent(&Root);
  inner->SetVisualParent(comment);
  TPaletteItemList list;
  EXPECT_TRUE(SelectedVisualChildren(Root).empty());
  // This overload takes the selection from the children's own selected states.
  EXPECT_FALSE(GetPaletteFor(Root, list));
  EXPECT_EQ(list, TPaletteItemList({T.Comment, T.Star}));

  star2->SetSelected(true);
  star1->SetSelected(true);
  // star2 was selected first, yet star1 comes first: the result follows visual order, not the
  // order of selection.
  EXPECT_EQ(SelectedVisualChildren(Root), TVisualElementList({star1, star2}));  // visual order
  EXPECT_TRUE(GetPaletteFor(Root, list));
  EXPECT_EQ(list, TPaletteItemList({Disable}));

  // A child selected only through its parent is not part of a selection.
  star1->SetSelected(false);
  star2->SetSelected(false);
  comment->SetSelected(true);
  // inner reports being selected through its parent, but that does not place it in the comment's
  // selection.
  EXPECT_TRUE(inner->IsSelected());
  EXPECT_TRUE(SelectedVisualChildren(*comment).empty());
  // An element that does not select its children as a group keeps its own items.
  comment->SetSelected(false);
  inner->SetSelected(true);
  EXPECT_EQ(SelectedVisualChildren(*comment), TVisualElementList({inner}));
  // Even with inner selected, the comment keeps its own items, because it does not select its
  // children as a group.
  EXPECT_FALSE(GetPaletteFor(*comment, list));
  EXPECT_EQ(list, TPaletteItemList({T.Description, T.Star}));
}

TEST_F(PaletteOffers, AnItemWithSubItemsStaysOnlyWithOneOfThem) {
  auto *a = Add<TElement_PaletteLabel>();
  auto *b = Add<TElement_PaletteLabel>();
  const struct {
    const char *Name;
    TPaletteItemList A, B;
    TPaletteItemList Expected;
  } cases[] = {
      {"a common sub-item keeps its menu", {T.Menu, T.Sub1, T.Sub2}, {T.Menu, T.Sub2}, {T.Menu, T.Sub2}},
      {"no common sub-item drops the menu", {T.Menu, T.Sub1}, {T.Menu, T.Sub2, T.Plain}, {}},
      {"an empty nested menu empties its parent", {T.Menu, T.Nested}, {T.Menu, T.Nested}, {}},
      // The result keeps the order of the last child, which is visited first.
      {"a nested menu with its item stays", {T.Menu, T.Nested, T.Deep}, {T.Nested, T.Deep, T.Menu},
       {T.Nested, T.Deep, T.Menu}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    a->Offers = c.A;
    b->Offers = c.B;
    TPaletteItemList list;
    // Two children with offers always give group mode here. A menu stays only while at least one
    // of its sub-items is common to both. The empty Nested menu drops Menu along with itself.
    EXPECT_TRUE(GetPaletteFor(Root, {a, b}, list));
    EXPECT_EQ(list, c.Expected);
  }
  // Already a single child's menu without sub-items goes.
  a->Offers = {T.Menu, T.Plain};
  TPaletteItemList list;
  // Even for one child, a menu that has no sub-items is dropped while Plain is kept.
  EXPECT_TRUE(GetPaletteFor(Root, {a}, list));
  EXPECT_EQ(list, TPaletteItemList({T.Plain}));
}

TEST_F(PaletteOffers, TheFocusedElementAdjustsOnlyAGroupSelection) {
  auto *star = Add<TElement_PaletteStar>();
  auto *blank = Add<TElement_PaletteLabel>();
  int calls = 0;
  Root.OnAdjust = [&](TPaletteItemList &list) {
    ++calls;
    AddPaletteItem(list, T.Plain);
  };
  TPaletteItemList list;
  EXPECT_TRUE(GetPaletteFor(Root, {star}, list));
  EXPECT_EQ(list, TPaletteItemList({T.Description, Disable, T.Plain}));
  EXPECT_FALSE(GetPaletteFor(Root, {blank}, list));
  EXPECT_FALSE(GetPaletteFor(Root, {}, list));
  // Only the first call was a group selection: blank alone and the empty selection both return
  // false, and neither calls OnAdjust.
  EXPECT_EQ(calls, 1);
}

TEST_F(PaletteOffers, EnabledAndCheckedStates) {
  auto *star = Add<TElement_PaletteStar>();
  auto *label = Add<TElement_PaletteLabel>();
  auto state = [](TVisualElement &e, TPaletteItem *item) {
    const TPaletteItemState s = GetPaletteItemDisplayState(e, *item);
    return std::make_pair(s.Enabled, s.Checked);
  };
  using P = std::pair<bool, bool>;
  EXPECT_EQ(state(*star, Disable), P(true, false));
  star->SetDisabled(true);
  // Checked follows the star's own disabled state; Disable itself stays enabled.
  EXPECT_EQ(state(*star, Disable), P(true, true));
  EXPECT_EQ(state(*label, Disable), P(true, false));  // only an element's own disabled state checks it
  EXPECT_EQ(state(*star, T.Always), P(false, false));
  star->Refused = {T.Description};
  // Refused disables Description on the star only; the label still shows it enabled.
  EXPECT_EQ(state(*star, T.Description), P(false, false));
  EXPECT_EQ(state(*label, T.Description), P(true, false));

  // Items that change the document are disabled on a read-only element or scheme; the others are not.
  Scheme->SetReadOnly(true);
  // A read-only scheme disables Disable but leaves it checked. Caption is disabled too, and Plain,
  // which does not change the document, stays enabled.
  EXPECT_EQ(state(*star, Disable), P(false, true));
  EXPECT_EQ(state(*label, T.Caption), P(false, false));
  EXPECT_EQ(state(*label, T.Plain), P(true, false));
  Scheme->SetReadOnly(false);
  EXPECT_EQ(state(*label, T.Caption), P(true, false));
  // The element's own ReadOnly option has the same effect as a read-only scheme, limited to that
  // element.
  label->SetVisualOptions(TVisualOption::ReadOnly);
  EXPECT_EQ(state(*label, T.Caption), P(false, false));
  EXPECT_EQ(state(*label, T.Plain), P(true, false));
}

TEST_F(PaletteOffers, HowAnItemIsShown) {
  auto *comment = Add<TElement_PaletteComment>();
  const TPaletteItemTune tune = GetPaletteItemTune(*comment, *T.Description);
  EXPECT_EQ(tune.Group, FrameworkPalette().Actions);
  EXPECT_EQ(tune.Caption, QStringLiteral("Description"));
  EXPECT_EQ(tune.LargeImage, T.Description->LargeImage());
  EXPECT_EQ(tune.SmallImage, -1);
  // Options compared as one whole number.
  EXPECT_EQ(tune.Options, 0x0144);
  EXPECT_EQ(tune.RadioGroup, 0);
  EXPECT_EQ(tune.Shortcut, QStringLiteral("M"));
  // A sub-item's group is the item it belongs to; a part lets its owner change how an item looks.
  EXPECT_EQ(GetPaletteItemTune(*comment, *T.Sub1).Group, T.Menu);
  EXPECT_EQ(GetPaletteItemTune(*comment->Caption, *T.Caption).Caption, QStringLiteral("Caption command"));
  // Without the part, no override applies, and T.Caption was created with no caption id, so its
  // caption is empty.
  EXPECT_TRUE(GetPaletteItemTune(*comment, *T.Caption).Caption.isEmpty());
}

TEST_F(PaletteOffers, Execution) {
  auto *star1 = Add<TElement_PaletteStar>();
  auto *star2 = Add<TElement_PaletteStar>();
  auto *star3 = Add<TElement_PaletteStar>();
  ExecutePaletteItemOn(*star1, *T.Description, TPaletteCheck::On);
  ASSERT_EQ(GExecuted.size(), 1u);
  EXPECT_EQ(GExecuted[0].Element, star1);
  // On a single element, the executing element and the target are the same.
  EXPECT_EQ(GExecuted[0].Target, star1);
  EXPECT_EQ(GExecuted[0].Item, T.Description);
  EXPECT_TRUE(GExecuted[0].State);
  EXPECT_TRUE(T.Description->ExecuteOn(*star1, TPaletteCheck::Off));

  // A group selection runs the item on each child that reports it enabled, in order.
  GExecuted.clear();
  star2->Refused = {T.Description, T.SubExecutable};
  // star2 reports Description disabled, so it is skipped while the order of the others is kept.
  ExecutePaletteItemOnGroup({star1, star2, star3}, *T.Description, TPaletteCheck::Off);
  ASSERT_EQ(GExecuted.size(), 2u);
  EXPECT_EQ(GExecuted[0].Element, star1);
  EXPECT_EQ(GExecuted[1].Element, star3);
  EXPECT_FALSE(GExecuted[1].State);

  // Only where the item is enabled as shown: a command that changes the document skips a read-only
  // element, an always-disabled one runs nowhere.
  GExecuted.clear();
  star2->Refused.clear();
  // The OR keeps star2's other options while adding ReadOnly.
  star2->SetVisualOptions(star2->VisualOptions() | TVisualOption::ReadOnly);
  ExecutePaletteItemOnGroup({star1, star2, star3}, *T.Caption, TPaletteCheck::On);
  ASSERT_EQ(GExecuted.size(), 2u);
  EXPECT_EQ(GExecuted[0].Element, star1);
  EXPECT_EQ(GExecuted[1].Element, star3);
  GExecuted.clear();
  // Sub1 does not change the document, so the read-only star2 runs it as well.
  ExecutePaletteItemOnGroup({star1, star2, star3}, *T.Sub1, TPaletteCheck::On);  // changes nothing of the document
  EXPECT_EQ(GExecuted.size(), 3u);
  GExecuted.clear();
  ExecutePaletteItemOnGroup({star1, star3}, *T.Always, TPaletteCheck::On);
  EXPECT_TRUE(GExecuted.empty());
  // Restores star2's options. Refused now also lists SubExecutable, for the sub-command runs
  // below.
  star2->SetVisualOptions(star2->VisualOptions() & ~TVisualOptions(TVisualOption::ReadOnly));
  star2->Refused = {T.Description, T.SubExecutable};

  QStringList captions, values;
  T.SubExecutable->GetSubCommands(*star1, captions, values);
  EXPECT_EQ(values, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
  ExecutePaletteSubCommandOnGroup({star1, star2, star3}, *T.SubExecutable, QStringLiteral("2"));
  ExecutePaletteSubCommandOn(*star2, *T.SubExecutable, QStringLiteral("1"));
  // The group run skips the refusing star2, giving "PaletteStar 2" twice. The direct run on star2
  // happens despite its refusal and adds "PaletteStar 1".
  EXPECT_EQ(T.SubExecutable->Ran, QStringList({QStringLiteral("PaletteStar 2"), QStringLiteral("PaletteStar 2"),
                                               QStringLiteral("PaletteStar 1")}));
}

}  // namespace
