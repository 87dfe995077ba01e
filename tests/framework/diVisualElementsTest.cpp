#include "diVisualElements.h"

#include "testKinds.h"

#include <gtest/gtest.h>

namespace {

TEST(PanelElement, SizeFollowsTheVisibleChildren) {
  TScheme scheme(&TElement_TestPanel::Class(), QStringLiteral("Quillnote"));
  auto *panel = static_cast<TElement_TestPanel *>(scheme.Root());
  panel->Padding = QMargins(3, 3, 5, 7);
  TElement_TestPanel *a = AddTestPanel(&scheme, panel, 0, 0, 10, 10);
  TElement_TestPanel *b = AddTestPanel(&scheme, panel, 20, 5, 10, 10);
  EXPECT_EQ(panel->Width(), 35);
  EXPECT_EQ(panel->Height(), 22);
  // A size change of one child: grows, and shrinks when it held the edge.
  b->SetBounds({.Left = 20, .Top = 5, .Width = 30, .Height = 20, .Descent = b->Descent()});
  EXPECT_EQ(panel->Width(), 55);
  EXPECT_EQ(panel->Height(), 32);
  b->SetBounds({.Left = 20, .Top = 5, .Width = 1, .Height = 1, .Descent = b->Descent()});
  EXPECT_EQ(a->BoundsRect(), QRect(0, 0, 10, 10));
  EXPECT_EQ(panel->Width(), 26);
  EXPECT_EQ(panel->Height(), 17);
  // A move alone does not re-size; the next size change takes it into account.
  a->SetBounds({.Left = 50, .Top = 0, .Width = 10, .Height = 10, .Descent = a->Descent()});
  EXPECT_EQ(panel->Width(), 26);
  a->SetBounds({.Left = 50, .Top = 0, .Width = 12, .Height = 10, .Descent = a->Descent()});
  EXPECT_EQ(panel->Width(), 67);
  // Removing the child at the edge.
  a->SetVisualParent(nullptr);
  EXPECT_EQ(panel->Width(), 26);
  EXPECT_EQ(panel->Height(), 13);
  // With every child hidden the size stays.
  b->SetVisualOptions(TVisualOption::AutoHide);
  EXPECT_FALSE(b->IsVisible());
  EXPECT_EQ(panel->Width(), 26);
  EXPECT_EQ(panel->Height(), 13);
  a->Free();
}

TEST(PanelElement, ChildrenLeavingASharedEdgeOneByOneCostNoScanUntilTheLastLeaves) {
  TScheme scheme(&TElement_TestPanel::Class(), QStringLiteral("Quillnote"));
  auto *panel = static_cast<TElement_TestPanel *>(scheme.Root());
  // As a text lays out its inline elements: all start at one spot, which holds both edges, then each
  // moves to its place, above and left of that spot but the last.
  constexpr int kCount = 2000;
  std::vector<TElement_TestPanel *> children;
  for (int i = 0; i < kCount; ++i)
    children.push_back(AddTestPanel(&scheme, panel, 100, 100, 10, 10));
  EXPECT_EQ(panel->Width(), 110);
  EXPECT_EQ(panel->Height(), 110);
  const int scans = panel->EdgeScans();
  for (int i = 0; i < kCount - 1; ++i)
    children[size_t(i)]->SetBounds({.Left = i % 50, .Top = i / 50, .Width = 12, .Height = 10, .Descent = 0});
  EXPECT_EQ(panel->EdgeScans(), scans);
  // The last one leaves the spot: one scan finds the edges of the others.
  children.back()->SetBounds({.Left = 0, .Top = 0, .Width = 10, .Height = 10, .Descent = 0});
  EXPECT_EQ(panel->EdgeScans(), scans + 1);
  // A size change applies the edges found.
  children.back()->SetBounds({.Left = 0, .Top = 0, .Width = 12, .Height = 10, .Descent = 0});
  EXPECT_EQ(panel->Width(), 49 + 12);
  EXPECT_EQ(panel->Height(), (kCount - 2) / 50 + 10);
  // Two children at the edge: the first leaving keeps it, the second takes it down.
  TElement_TestPanel *a = AddTestPanel(&scheme, panel, 200, 0, 10, 10);
  TElement_TestPanel *b = AddTestPanel(&scheme, panel, 200, 0, 10, 10);
  EXPECT_EQ(panel->Width(), 210);
  a->SetVisualParent(nullptr);
  EXPECT_EQ(panel->Width(), 210);
  b->SetVisualParent(nullptr);
  EXPECT_EQ(panel->Width(), 61);
  a->Free();
  b->Free();
}

TEST(VisualElement, TreeLinksAndCoordinates) {
  TScheme scheme(&TElement_TestPanel::Class(), QStringLiteral("Quillnote"));
  auto *root = static_cast<TElement_TestPanel *>(scheme.Root());
  root->SetBounds({.Left = 100, .Top = 200, .Width = 1, .Height = 1, .Descent = root->Descent()});
  TElement_TestPanel *a = AddTestPanel(&scheme, root, 10, 20, 5, 5);
  TElement_TestPanel *b = AddTestPanel(&scheme, root, 0, 0, 5, 5);
  TElement_TestPanel *inner = AddTestPanel(&scheme, a, 1, 2, 1, 1);
  EXPECT_EQ(root->VisualChildCount(), 2);
  EXPECT_EQ(root->VisualChildren(1), b);
  EXPECT_EQ(root->VisualChildren(2), nullptr);
  EXPECT_EQ(inner->ToSheet(QPoint(0, 0)), QPoint(111, 222));
  EXPECT_EQ(inner->FromSheet(QPoint(111, 222)), QPoint(0, 0));
  b->SetVisualParentAt(root, a);
  EXPECT_EQ(root->FirstVisualChild(), b);
  EXPECT_EQ(b->NextVisualSibling(), a);
  // Freeing an element takes it out of the visual tree; visual children that it does not own stay alive.
  b->SetVisualParent(a);
  EXPECT_EQ(a->VisualChildCount(), 2);
  inner->Free();
  EXPECT_EQ(a->VisualChildCount(), 1);
  a->SetVisualParent(nullptr);
  EXPECT_EQ(root->VisualChildCount(), 0);
  EXPECT_EQ(b->VisualParent(), a);
}

}  // namespace
