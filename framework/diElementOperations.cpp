/*
 * Runs element-level undo steps. A scheme operation holds the scheme's messages in update mode
 * while it runs when asked, and Execute hands it to the scheme's undo/redo engine. An element
 * operation stores only the element's ID and whether it was focused. Every DoStep and UndoStep
 * looks the element up again, opens its sheet's update, runs DoOnElement or UndoOnElement, then
 * applies the matching dependents' data to their own elements. TSchemeGroup brackets BeginGroup
 * and EndGroup by its lifetime. The disable operation records the prior state on each Do so that
 * Undo can restore it.
 */
#include "diElementOperations.h"

#include "diClasses.h"
#include "diSheet.h"
#include "diVisualElements.h"

// ---------------------------------------------------------------------------------------------------------
// TSchemeOperation, TSchemeGroupingOperation

void TSchemeOperation::Execute(TNodePtr<TSchemeOperation> op) {
  // An operation without a scheme passes a null engine to Perform.
  TUndoRedo *engine = op->FScheme ? op->FScheme->UndoRedo() : nullptr;
  Perform(std::move(op), engine);
}

void TSchemeOperation::BeforeRun() {
  // The scheme and the flag are fixed at construction, so this Begin and the End in AfterRun test
  // the same condition.
  if (FRefreshMessages && FScheme)
    FScheme->BeginMessagesUpdate();
}

void TSchemeOperation::AfterRun() {
  if (FRefreshMessages && FScheme)
    FScheme->EndMessagesUpdate();
}

void TSchemeGroupingOperation::BeforeRun() {
  if (FRefreshMessages && FScheme)
    FScheme->BeginMessagesUpdate();
}

void TSchemeGroupingOperation::AfterRun() {
  if (FRefreshMessages && FScheme)
    FScheme->EndMessagesUpdate();
}

TSchemeGroup::TSchemeGroup(TScheme *scheme, const QString &caption) : FScheme(scheme) {
  // Opened here and closed in the destructor, so the group also closes when an exception unwinds
  // past it.
  if (FScheme)
    FScheme->BeginGroup(caption);
}

TSchemeGroup::~TSchemeGroup() {
  if (FScheme)
    FScheme->EndGroup();
}

// ---------------------------------------------------------------------------------------------------------
// TElementOperationDependents

void TElementOperationDependents::Add(std::int32_t elementId, TNodePtr<TKnot> data) {
  // The ID is kept as decimal text; ElementIdentifiers turns it back into a number with toInt.
  FItems.emplace_back(QString::number(elementId), std::move(data));
}

void TElementOperationDependents::MoveInto(TElementOperationDependents &other) {
  for (auto &item : FItems)
    other.FItems.push_back(std::move(item));
  // The moved-from entries hold null pointers; clearing them leaves this object empty.
  FItems.clear();
}

// ---------------------------------------------------------------------------------------------------------
// TElementOperation

namespace {
bool IsFocusedElement(TElement *element) {
  // A non-visual element counts as unfocused, so its operations never refocus it.
  auto *visual = dynamic_cast<TVisualElement *>(element);
  return visual && visual->IsFocused();
}
}  // namespace

// The focus is captured before the edit runs, so a later redo or undo restores the focus the user
// had when the change was made.
TElementOperation::TElementOperation(TElement *element, TMessageRefresh refresh)
    : TSchemeOperation(element->Scheme(), refresh), FElementId(element->ID()),
      FWasFocused(IsFocusedElement(element)) {}

TElementOperationDependents &TElementOperation::RedoDependents() {
  if (!FRedoDependents)
    FRedoDependents = std::make_unique<TElementOperationDependents>();
  return *FRedoDependents;
}

TElementOperationDependents &TElementOperation::UndoDependents() {
  if (!FUndoDependents)
    FUndoDependents = std::make_unique<TElementOperationDependents>();
  return *FUndoDependents;
}

void TElementOperation::MergeDependentsInto(TElementOperation &other) {
  if (FRedoDependents)
    FRedoDependents->MoveInto(other.RedoDependents());
  if (FUndoDependents)
    FUndoDependents->MoveInto(other.UndoDependents());
}

void TElementOperation::RunOnElement(TStep step) {
  const bool undo = step == TStep::Undo;
  if (!Scheme())
    return;
  TElement *element = Scheme()->FindElement(FElementId);
  if (!element)
    return;
  auto *visual = dynamic_cast<TVisualElement *>(element);
  // The sheet update spans both the element's step and the dependents' data below.
  TSheetUpdate update(visual ? visual->Sheet() : nullptr);
  if (undo)
    UndoOnElement(element);
  else
    DoOnElement(element);
  // On the first run (the phase is not Redo) the redo dependents are skipped; they apply only on a
  // later redo. Undo dependents apply on every undo.
  if (!undo && Phase() != TOperationPhase::Redo)
    return;
  // Looked up entry by entry: an earlier entry's data may re-create elements that later entries name.
  if (TElementOperationDependents *dependents = undo ? FUndoDependents.get() : FRedoDependents.get())
    for (int i = 0; i < dependents->Count(); ++i)
      if (TElement *target = Scheme()->FindElement(dependents->ElementIdentifiers(i))) {
        if (undo)
          target->ApplyUndoData(dependents->Datas(i));
        else
          target->ApplyRedoData(dependents->Datas(i));
      }
}

void TElementOperation::DoStep() { RunOnElement(TStep::Redo); }

void TElementOperation::UndoStep() { RunOnElement(TStep::Undo); }

void TElementOperation::RefocusElement(TElement *element) {
  // Refocuses only when the element held the focus at creation, and only visual elements.
  if (FWasFocused)
    if (auto *visual = dynamic_cast<TVisualElement *>(element))
      visual->FocusIfNotFocused();
}

void TElementOperation::DoOnElement(TElement *element) { RefocusElement(element); }

void TElementOperation::UndoOnElement(TElement *element) { RefocusElement(element); }

// ---------------------------------------------------------------------------------------------------------
// TVisualElementDisableOperation

void TVisualElementDisableOperation::DoOnElement(TElement *element) {
  TElementOperation::DoOnElement(element);
  auto *visual = dynamic_cast<TVisualElement *>(element);
  if (!visual)
    return;
  // Read on every Do, so Undo restores the state from just before the latest redo.
  OldDisabled = visual->IsDisabledOwn();
  visual->SetDisabled(NewDisabled);
  // A focused element whose state changed is brought into view on its sheet.
  if (visual->IsFocused())
    visual->Sheet()->BringIntoView();
}

void TVisualElementDisableOperation::UndoOnElement(TElement *element) {
  TElementOperation::UndoOnElement(element);
  auto *visual = dynamic_cast<TVisualElement *>(element);
  if (!visual)
    return;
  // Restores the own state recorded by the last Do.
  visual->SetDisabled(OldDisabled);
  if (visual->IsFocused())
    visual->Sheet()->BringIntoView();
}
