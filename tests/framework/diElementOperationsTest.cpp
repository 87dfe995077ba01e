/*
 * Tests the undoable disable operation on test panels. The fixture attaches an undo engine to the
 * scheme, shows the document on a sheet and adds a panel that can be disabled and focused, with a
 * child that cannot be disabled. Each test changes the disabled state through ChangeDisabled or
 * the palette item, then undoes and redoes it. This shows that the operation finds its element by
 * identity, gives focus back, groups into one step and files only the element's own state.
 */
#include "diElementOperations.h"

#include "cuUndoRedo.h"
#include "diPalette.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "testFakes.h"
#include "testKinds.h"

#include <gtest/gtest.h>

namespace {

class ElementOperationsTest : public ::testing::Test {
protected:
  ElementOperationsTest() {
    // The engine is set before any change runs; without it nothing is recorded, as the engine-less
    // test shows.
    Scheme.SetUndoRedo(&Engine);
    Doc()->SetVisualParent(Sheet.RootElement());
    Panel = AddTestPanel(&Scheme, Doc(), 0, 0, 40, 40);
    Panel->SetVisualOptions(TVisualOption::CanDisable | TVisualOption::Focusable);
    // Child lacks CanDisable, so it can be disabled only through its owner.
    Child = AddTestPanel(&Scheme, Panel, 5, 5, 10, 10);
  }
  ~ElementOperationsTest() override { Doc()->SetVisualParent(nullptr); }
  TElement_TestPanel *Doc() { return static_cast<TElement_TestPanel *>(Scheme.Root()); }

  TUndoRedo Engine;
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TSheet Sheet{*Settings};
  TScheme Scheme{&TElement_TestPanel::Class(), QStringLiteral("Quillnote")};
  TElement_TestPanel *Panel = nullptr;
  TElement_TestPanel *Child = nullptr;
};

TEST_F(ElementOperationsTest, DisableUndoAndRedoAPanel) {
  // One step: the child reports disabled through the panel while its own flag stays clear.
  Panel->ChangeDisabled(true);
  ASSERT_EQ(Engine.UndoCount(), 1);
  EXPECT_TRUE(Panel->IsDisabledOwn());
  EXPECT_TRUE(Child->IsDisabled());
  EXPECT_FALSE(Child->IsDisabledOwn());
  Engine.Undo();
  EXPECT_FALSE(Panel->IsDisabledOwn());
  EXPECT_FALSE(Child->IsDisabled());
  Engine.Redo();
  EXPECT_TRUE(Panel->IsDisabledOwn());
  EXPECT_TRUE(Child->IsDisabled());
  // Only the panel's own state is filed.
  auto knot = MakeNode<TKnot>();
  Panel->SaveToKnot(*knot, TFilerMode::Document, {});
  EXPECT_TRUE(knot->ReadBool(QStringLiteral("Disabled"), false));
  auto childKnot = MakeNode<TKnot>();
  Child->SaveToKnot(*childKnot, TFilerMode::Document, {});
  EXPECT_FALSE(childKnot->ReadBool(QStringLiteral("Disabled"), false));
}

TEST_F(ElementOperationsTest, TheOperationFindsItsElementByIdentity) {
  Panel->ChangeDisabled(true);
  const std::int32_t id = Panel->ID();
  // The element goes and comes back with the same identity, disabled (as a snapshot would restore it).
  Panel->Free();
  // With the panel freed, undo and redo find nothing under its identity and do nothing.
  Engine.Undo();  // nothing to find: a no-op
  Engine.Redo();
  auto *restored = AddTestPanel(&Scheme, Doc(), 0, 0, 40, 40);
  restored->SetVisualOptions(TVisualOption::CanDisable);
  // The new panel takes the old identity, so the recorded step applies to it.
  restored->SetID(id);
  restored->SetDisabled(true);
  Engine.Undo();
  EXPECT_FALSE(restored->IsDisabledOwn());
  Engine.Redo();
  EXPECT_TRUE(restored->IsDisabledOwn());
}

TEST_F(ElementOperationsTest, AnOperationOnTheFocusedElementRefocusesIt) {
  auto *other = AddTestPanel(&Scheme, Doc(), 50, 0, 10, 10);
  other->SetVisualOptions(TVisualOption::Focusable);
  Panel->FocusIfNotFocused();
  Panel->ChangeDisabled(true);
  other->FocusIfNotFocused();
  // Undo and redo each give focus back to the panel they acted on.
  Engine.Undo();
  EXPECT_EQ(Sheet.Focused(), Panel);
  other->FocusIfNotFocused();
  Engine.Redo();
  EXPECT_EQ(Sheet.Focused(), Panel);
}

TEST_F(ElementOperationsTest, WithoutAnEngineTheOperationRunsOnce) {
  Scheme.SetUndoRedo(nullptr);
  Panel->ChangeDisabled(true);
  EXPECT_TRUE(Panel->IsDisabledOwn());
  EXPECT_EQ(Engine.UndoCount(), 0);
}

TEST_F(ElementOperationsTest, SchemeGroupsMakeOneStep) {
  {
    TSchemeGroup outer(&Scheme, QStringLiteral("Both"));
    // The inner group has no caption and joins the outer one, so the single step takes the outer
    // caption.
    TSchemeGroup inner(&Scheme, QString());
    Panel->ChangeDisabled(true);
    Child->SetVisualOptions(TVisualOption::CanDisable);
    Child->ChangeDisabled(true);
  }
  ASSERT_EQ(Engine.UndoCount(), 1);
  EXPECT_EQ(Engine.NextUndo()->GetCaption(), QStringLiteral("Both"));
  Engine.Undo();
  EXPECT_FALSE(Panel->IsDisabledOwn());
  EXPECT_FALSE(Child->IsDisabledOwn());
  // A group in which nothing ran is not recorded.
  { TSchemeGroup empty(&Scheme, QStringLiteral("Nothing")); }
  EXPECT_EQ(Engine.UndoCount(), 0);
}

TEST_F(ElementOperationsTest, TheDisabledPaletteItem) {
  TFakeDesktop desktop;
  TDisablePaletteItem &item = *FrameworkPalette().Disable;
  // Executing the item disables the panel, records one step and plays one sound through the fake
  // desktop.
  ExecutePaletteItemOn(*Panel, item, TPaletteCheck::On);
  EXPECT_TRUE(Panel->IsDisabledOwn());
  EXPECT_EQ(Engine.UndoCount(), 1);
  ASSERT_EQ(desktop.Sound.Started.size(), 1);  // "diClassesDisableSound"
  TPaletteItemState state;
  Panel->GetPaletteItemState(item, state);
  EXPECT_TRUE(state.Checked);
  // The state it already has: handled, nothing recorded.
  EXPECT_TRUE(item.ExecuteOn(*Panel, TPaletteCheck::On));
  EXPECT_EQ(Engine.UndoCount(), 1);
  // An element that cannot be disabled does not handle it.
  EXPECT_FALSE(item.ExecuteOn(*Child, TPaletteCheck::On));
  EXPECT_FALSE(Child->IsDisabledOwn());
  Engine.Undo();
  EXPECT_FALSE(Panel->IsDisabledOwn());
}

TEST(ElementOperationDependents, MergeMovesTheEntriesInOrder) {
  TScheme scheme(&TElement_TestPanel::Class(), QStringLiteral("Quillnote"));
  TVisualElementDisableOperation a(scheme.Root(), TMessageRefresh::None), b(scheme.Root(), TMessageRefresh::None);
  a.RedoDependents().Add(7, MakeNode<TKnot>(QStringLiteral("r7")));
  a.UndoDependents().Add(8, MakeNode<TKnot>(QStringLiteral("u8")));
  b.RedoDependents().Add(5, MakeNode<TKnot>(QStringLiteral("r5")));
  // a's entries are appended after b's own, so b's redo list reads 5 then 7, and both of a's lists
  // end up empty.
  a.MergeDependentsInto(b);
  ASSERT_EQ(b.RedoDependents().Count(), 2);
  EXPECT_EQ(b.RedoDependents().ElementIdentifiers(1), 7);
  EXPECT_EQ(b.RedoDependents().Datas(1).Name(), QStringLiteral("r7"));
  EXPECT_EQ(b.UndoDependents().ElementIdentifiers(0), 8);
  EXPECT_EQ(a.RedoDependents().Count(), 0);
  EXPECT_EQ(a.UndoDependents().Count(), 0);
}

}  // namespace
