/*
 * Tests the drop-down list: a tree of items in which making an item current or expanding it
 * collapses its siblings, widths measured from caption, picture and indent with fixed metrics, and
 * change reports that count only while the list is shown and are batched by TUpdate. The
 * SheetDropDown fixture opens lists from a focused test panel on a sheet. It records the sheet's
 * open, change and close notifications and each choice passed to the apply handler, so the
 * keyboard, focus and teardown paths can be checked.
 */
#include "diDropDown.h"

#include "diFrameworkResources.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "testFakes.h"
#include "testKinds.h"
#include "testSheetKeys.h"
#include "testSupport.h"

#include <gtest/gtest.h>

namespace {

// Every character 7 pixels wide, a line 14 pixels high, a 12-pixel image list.
TDropDownMetrics FixedMetrics() {
  // With 7 pixels a character, "B1x" measures 3 × 7 = 21.
  return {.TextWidth = [](const QString &text) { return int(text.size()) * 7; }, .LineHeight = 14};
}

QStringList Captions(const std::vector<TDropDownItem *> &items) {
  QStringList captions;
  for (const TDropDownItem *item : items)
    captions.append(item->ShownCaption());
  return captions;
}

// A list of two groups with two items each, the first item of group B holding one more level.
struct TTree {
  // List is declared first because members are set up in declaration order; it must exist before
  // the item references, and each parent is added before its children.
  TDropDownList List{nullptr, FixedMetrics(), {}};
  TDropDownItem &A = List.AddItem(QStringLiteral("A"));
  TDropDownItem &A1 = List.AddItem(QStringLiteral("A1"), &A);
  TDropDownItem &A2 = List.AddItem(QStringLiteral("A2"), &A);
  TDropDownItem &B = List.AddItem(QStringLiteral("B"));
  TDropDownItem &B1 = List.AddItem(QStringLiteral("B1"), &B);
  TDropDownItem &B1x = List.AddItem(QStringLiteral("B1x"), &B1);
  TDropDownItem &B2 = List.AddItem(QStringLiteral("B2"), &B);
};

TEST(DropDownList, ACurrentItemThreeLevelsDeepExpandsItsAncestorsAndCollapsesTheirSiblings) {
  TTree tree;
  tree.A.SetExpanded(true);
  EXPECT_EQ(Captions(tree.List.VisibleItems()), QStringList({"A", "A1", "A2", "B"}));
  tree.List.SetShown(true);
  const int changes = tree.List.ChangeCount();
  // Making B1x current expands B and B1 and collapses A, B's sibling, with the whole change
  // reported once.
  tree.List.SetCurrent(&tree.B1x);
  EXPECT_EQ(tree.List.Current(), &tree.B1x);
  EXPECT_TRUE(tree.B.Expanded());
  EXPECT_TRUE(tree.B1.Expanded());
  EXPECT_FALSE(tree.A.Expanded());
  EXPECT_EQ(Captions(tree.List.VisibleItems()), QStringList({"A", "B", "B1", "B1x", "B2"}));
  EXPECT_EQ(tree.List.ChangeCount(), changes + 1);  // one report for the whole change
}

TEST(DropDownList, ExpandingIsAnAccordionThatMeasuresTheWidthAgain) {
  TTree tree;
  tree.List.MeasureWidth();
  // The width is the widest visible item: indent plus text plus 32; only A and B show, each 7
  // wide.
  EXPECT_EQ(tree.List.Width(), 7 + 32);  // "A" and "B" at the top level
  tree.B.SetExpanded(true);
  // Each level indents by 20: B1 measures 20 + 2 × 7 + 32 = 66.
  EXPECT_EQ(tree.List.Width(), 20 + 14 + 32);  // "B1", indented one level
  tree.B1.SetExpanded(true);
  EXPECT_EQ(tree.List.Width(), 40 + 21 + 32);  // "B1x", two levels
  tree.A.SetExpanded(true);
  EXPECT_FALSE(tree.B.Expanded());
  // Expanding A collapses only its sibling B; B1 keeps its own state but is hidden along with B,
  // so the width falls back to 66.
  EXPECT_TRUE(tree.B1.Expanded());  // only siblings collapse; B1 is hidden with B
  EXPECT_EQ(Captions(tree.List.VisibleItems()), QStringList({"A", "A1", "A2", "B"}));
  EXPECT_EQ(tree.List.Width(), 20 + 14 + 32);
}

TEST(DropDownList, ItemsAreMeasuredWithTheirShownCaptionPictureAndIndent) {
  TTree tree;
  TDropDownItem &empty = tree.List.AddItem(QString());
  empty.SetAltCaption(QStringLiteral("(none)"));
  EXPECT_EQ(empty.ShownCaption(), QLatin1String("(none)"));
  // An empty caption shows its alt caption: six characters, 42 + 32 = 74; an image adds 12 plus a
  // 4-pixel gap, giving 90.
  EXPECT_EQ(tree.List.ItemWidth(empty), 6 * 7 + 32);
  empty.SetImageIndex(3);
  EXPECT_EQ(tree.List.ItemWidth(empty), 6 * 7 + 32 + 12 + 4);
  // B1x sits two levels down: 2 × 20.
  EXPECT_EQ(tree.B1x.Indent(), 40);
  tree.List.MeasureWidth();
  EXPECT_EQ(tree.List.Width(), 6 * 7 + 32 + 12 + 4);
  EXPECT_EQ(tree.List.ItemHeight(), 13);  // until measured
  tree.List.MeasureHeight();
  // Measuring gives the line height plus 6: 14 + 6 = 20.
  EXPECT_EQ(tree.List.ItemHeight(), 14 + 6);
  TDropDownList small(nullptr, {.TextWidth = {}, .LineHeight = 4}, {});
  small.MeasureHeight();
  // Line height 4 would give 10, so the height is raised to 12, the height of a picture.
  EXPECT_EQ(small.ItemHeight(), 12);  // never lower than a picture
}

TEST(DropDownList, ChangesAreReportedOnlyWhileShownAndOnceForAnUpdate) {
  TTree tree;
  tree.List.SetWidth(50);
  tree.List.SetAnchorRect(QRect(1, 2, 3, 4));
  // Changes made while the list is hidden are not counted.
  EXPECT_EQ(tree.List.ChangeCount(), 0);
  tree.List.SetShown(true);
  {
    // Three changes inside one TUpdate are reported once, when it ends.
    const TDropDownList::TUpdate update(tree.List);
    tree.List.SetWidth(60);
    tree.List.SetItemHeight(20);
    tree.List.SetAnchorRect(QRect(5, 6, 7, 8));
    EXPECT_EQ(tree.List.ChangeCount(), 0);
  }
  EXPECT_EQ(tree.List.ChangeCount(), 1);
  tree.List.SetWidth(60);  // no change, no report
  EXPECT_EQ(tree.List.ChangeCount(), 1);
}

// The sheet with a list opened by a focused test panel, whose apply handler records the choice.
class SheetDropDown : public ::testing::Test, public TSheetClient {
protected:
  // The members are built before this body runs; Settings is declared before Sheet, which takes it
  // by reference.
  SheetDropDown() {
    Sheet->AddClient(*this);
    Doc()->SetVisualParent(Sheet->RootElement());
    Opener = AddTestPanel(&Scheme, Doc(), 10, 10, 40, 20, clNone);
    Opener->SetVisualOptions(TVisualOption::Focusable | TVisualOption::HasDropDown);
    Other = AddTestPanel(&Scheme, Doc(), 60, 10, 40, 20, clNone);
    Other->SetVisualOptions(TVisualOption::Focusable);
    Opener->FocusIfNotFocused();
    // Codes is cleared after setup so each test starts from an empty record.
    Codes.clear();
  }
  // Detaches the document from the sheet root before the members go; the client is removed only if
  // the test has not already reset Sheet.
  ~SheetDropDown() override {
    Doc()->SetVisualParent(nullptr);
    if (Sheet)
      Sheet->RemoveClient(*this);
  }
  void SheetDropDownOpened() override { Codes.append(TSheetNotification::DropDownOpened); }
  void SheetDropDownChanged() override { Codes.append(TSheetNotification::DropDownChanged); }
  void SheetDropDownClosed() override { Codes.append(TSheetNotification::DropDownClosed); }
  TElement_TestPanel *Doc() { return static_cast<TElement_TestPanel *>(Scheme.Root()); }
  // Opens a list of "x", "group" (with "g1") and an unselectable "label", with `current` current.
  TDropDownList &Open(const QString &current = QStringLiteral("x")) {
    // The apply handler records the current item's caption, or "-" when nothing is current.
    auto list = std::make_unique<TDropDownList>(Sheet.get(), Sheet->DropDownMetrics(), [this](TDropDownList &chosen) {
      Chosen.append(chosen.Current() ? chosen.Current()->Caption() : QStringLiteral("-"));
    });
    // The reference is taken before the list moves into the sheet; moving the unique_ptr leaves
    // the object in place, so the reference stays valid while the sheet holds the list.
    TDropDownList &opened = *list;
    for (const char *caption : {"x", "group", "label"})
      list->AddItem(QString::fromLatin1(caption));
    // The second top-level item is "group"; "g1" goes under it, and the third item, "label", is
    // made unselectable.
    TDropDownItem *group = list->Root().FirstItem()->NextItem();
    list->AddItem(QStringLiteral("g1"), group);
    group->NextItem()->SetSelectable(false);
    // Only the three top-level items are matched against `current`, so "g1" cannot be made current
    // here.
    for (TDropDownItem *item : {list->Root().FirstItem(), group, group->NextItem()})
      if (item->Caption() == current)
        list->SetCurrent(item);
    list->SetAnchorRect(Opener->BoundsRect());
    list->MeasureHeight();
    list->MeasureWidth();
    Sheet->OpenDropDown(std::move(list));
    return opened;
  }
  // Reads a framework sound resource so its bytes can be compared with what the fake desktop
  // played.
  QByteArray Sound(const char *name) { return ReadFileBytes(FrameworkResourcePath(QString::fromLatin1(name))); }

  TFakeDesktop Desktop;
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TScheme Scheme{&TElement_TestPanel::Class(), QStringLiteral("Quillnote")};
  std::unique_ptr<TSheet> Sheet = std::make_unique<TSheet>(*Settings);
  TElement_TestPanel *Opener = nullptr;
  TElement_TestPanel *Other = nullptr;
  QList<TSheetNotification> Codes;
  QStringList Chosen;
};

TEST_F(SheetDropDown, ReturnChoosesTheCurrentItemWithItsSoundAndTheOpenersHandler) {
  TDropDownList &list = Open();
  EXPECT_EQ(Sheet->DropDown(), &list);
  EXPECT_TRUE(list.Shown());
  EXPECT_GE(list.ItemHeight(), 12);
  EXPECT_GT(list.Width(), 32);
  EXPECT_EQ(Codes, QList<TSheetNotification>({TSheetNotification::DropDownOpened}));
  ASSERT_EQ(Desktop.Sound.Started.size(), 1);
  EXPECT_EQ(Desktop.Sound.Started[0], Sound("diClassesDropDownSound"));
  // Return on a selectable current item closes the list, calls the handler with it and plays the
  // value sound after the drop-down sound.
  EXPECT_EQ(SendKeyDown(*Sheet, Qt::Key_Return), 0);
  EXPECT_EQ(Sheet->DropDown(), nullptr);
  EXPECT_EQ(Codes, QList<TSheetNotification>({TSheetNotification::DropDownOpened, TSheetNotification::DropDownClosed}));
  EXPECT_EQ(Chosen, QStringList({"x"}));
  ASSERT_EQ(Desktop.Sound.Started.size(), 2);
  EXPECT_EQ(Desktop.Sound.Started[1], Sound("diClassesValueSound"));
}

TEST_F(SheetDropDown, ReturnOnAnItemThatCannotBeChosenKeepsTheListOpen) {
  Open(QStringLiteral("label"));
  // "label" is unselectable: Return leaves the list open, and the handler is not called.
  EXPECT_EQ(SendKeyDown(*Sheet, Qt::Key_Return), 0);
  EXPECT_NE(Sheet->DropDown(), nullptr);
  EXPECT_TRUE(Chosen.isEmpty());
}

TEST_F(SheetDropDown, EscapeAFocusMoveAndTheSheetsEndCloseWithoutChoosing) {
  Open();
  EXPECT_EQ(SendKeyDown(*Sheet, Qt::Key_Escape), 0);
  EXPECT_EQ(Sheet->DropDown(), nullptr);
  EXPECT_EQ(Codes, QList<TSheetNotification>({TSheetNotification::DropDownOpened, TSheetNotification::DropDownClosed}));
  Open();
  Other->FocusIfNotFocused();
  EXPECT_EQ(Sheet->DropDown(), nullptr);
  Open();
  Open();  // a second list replaces the first one, which closes unchosen
  // Three closes in all: Escape, the focus move and the replaced list.
  EXPECT_EQ(Codes.count(TSheetNotification::DropDownClosed), 3);
  // The sheet's end frees an open list without choosing.
  Doc()->SetVisualParent(nullptr);
  // The client is removed before the sheet goes, so the last close is not recorded; what matters
  // is that the handler never ran.
  Sheet->RemoveClient(*this);
  Sheet.reset();
  EXPECT_TRUE(Chosen.isEmpty());
}

TEST_F(SheetDropDown, SpaceTogglesTheCurrentGroupAndReportsTheChange) {
  TDropDownList &list = Open(QStringLiteral("group"));
  // Space on "group" expands it and reports one change.
  EXPECT_EQ(SendKeyPress(*Sheet, u' '), 0);
  EXPECT_TRUE(list.Current()->Expanded());
  EXPECT_EQ(Captions(list.VisibleItems()), QStringList({"x", "group", "g1", "label"}));
  EXPECT_EQ(Codes,
            QList<TSheetNotification>({TSheetNotification::DropDownOpened, TSheetNotification::DropDownChanged}));
  SendKeyPress(*Sheet, u' ');
  EXPECT_FALSE(list.Current()->Expanded());
  // On an item without children Space is used up and changes nothing.
  list.SetCurrent(list.Root().FirstItem());
  Codes.clear();
  EXPECT_EQ(SendKeyPress(*Sheet, u' '), 0);
  EXPECT_TRUE(Codes.isEmpty());
  // Without a list, Space goes to the focused element as before.
  SendKeyDown(*Sheet, Qt::Key_Escape);
  SendKeyPress(*Sheet, u' ');
  EXPECT_TRUE(Chosen.isEmpty());
}

}  // namespace
