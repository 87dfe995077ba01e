#include "cuUndoRedo.h"

#include <algorithm>
#include <exception>

// ---------------------------------------------------------------------------------------------------------
// TOperation

void TOperation::Run(TOperationPhase phase) {
  FPhase = phase;
  FRollbackFailed = false;
  // Operations executed while this one runs are appended to its children after they ran; the loop runs
  // only the sub-operations that were there before, so that none runs twice.
  TNode *const lastBefore = LastChild();
  TNode *ranUpTo = nullptr;
  std::exception_ptr failure;
  try {
    BeforeRun();
    for (TNode *c = lastBefore ? FirstChild() : nullptr; c; c = c == lastBefore ? nullptr : c->Next()) {
      TOperation *sub = static_cast<TOperation *>(c);
      try {
        sub->Run(phase);
      } catch (...) {
        FRollbackFailed = sub->FRollbackFailed;
        throw;
      }
      ranUpTo = c;
    }
    DoStep();
  } catch (...) {
    failure = std::current_exception();
    // Inside the BeforeRun/AfterRun bracket, so that the undoing sees the same surroundings as the run.
    if (phase == TOperationPhase::FirstRun)
      RollBack(lastBefore, ranUpTo);
  }
  try {
    AfterRun();
  } catch (...) {
    if (!failure) {
      failure = std::current_exception();
      if (phase == TOperationPhase::FirstRun)
        RollBack(lastBefore, ranUpTo);
    }
  }
  if (failure)
    std::rethrow_exception(failure);
  FPhase = TOperationPhase::Idle;
}

void TOperation::RollBack(TNode *lastBefore, TNode *ranUpTo) noexcept {
  auto undo = [this](TNode *c) {
    try {
      static_cast<TOperation *>(c)->Undo();
    } catch (...) {
      FRollbackFailed = true;
    }
  };
  // First the operations executed during the run (they follow the earlier sub-operations), then the earlier
  // sub-operations that ran, each list last first.
  for (TNode *c = LastChild(); c && c != lastBefore; c = c->Previous())
    undo(c);
  for (TNode *c = ranUpTo; c; c = c->Previous())
    undo(c);
}

void TOperation::Undo() {
  FPhase = TOperationPhase::Undo;
  std::exception_ptr failure;
  try {
    BeforeRun();
    UndoStep();
    for (TNode *c = LastChild(); c; c = c->Previous())
      static_cast<TOperation *>(c)->Undo();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    AfterRun();
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
  }
  FPhase = TOperationPhase::Idle;
  if (failure)
    std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------------------------------------
// TGroupingOperation

QString TGroupingOperation::GetCaption() const {
  if (!FCaption.isEmpty())
    return FCaption;
  if (TOperation *first = FirstSubOperation())
    return first->GetCaption();
  return {};
}

TOperationFlags TGroupingOperation::GetFlags() const {
  TOperationFlags flags;
  for (TOperation *sub = FirstSubOperation(); sub; sub = sub->NextSibling())
    flags |= sub->GetFlags();
  return flags;
}

// ---------------------------------------------------------------------------------------------------------
// TUndoRedo

TUndoRedo::TUndoRedo() : FUndoStack(MakeNode<TNode>()), FRedoStack(MakeNode<TNode>()), FDropped(MakeNode<TNode>()) {}

TUndoRedo::~TUndoRedo() {
  if (FOpenGroup)
    FOpenGroup->Free();
}

void TUndoRedo::EngineRun(TOperation *op, TOperationPhase phase) {
  FRunning.push_back(op);
  auto leave = [this, op] { FRunning.erase(std::find(FRunning.begin(), FRunning.end(), op)); };
  try {
    if (phase == TOperationPhase::Undo)
      op->Undo();
    else
      op->Run(phase);
  } catch (...) {
    leave();
    throw;
  }
  leave();
  if ((op->GetFlags() & TOperationFlag::ChangesData) && !FModified) {
    FModified = true;
    Tell(&TUndoRedoClient::EngineModified);
  }
}

void TUndoRedo::DropRedoStack() {
  if (!FRedoStack->HasChildren())
    return;
  if (!FDropped->HasChildren()) {
    std::swap(FRedoStack, FDropped);
    return;
  }
  while (TNode *op = FRedoStack->FirstChild())
    op->SetOwner(FDropped.get());
}

void TUndoRedo::DestroyDropped() {
  if (!FRunning.empty())
    return;
  if (TNode *op = FDropped->FirstChild())
    op->Free();
}

void TUndoRedo::Tell(void (TUndoRedoClient::*call)()) {
  FClients.Notify([call](TUndoRedoClient &client) { (client.*call)(); });
}

void TUndoRedo::Execute(TNodePtr<TOperation> op) {
  TOperation *const o = op.get();
  try {
    EngineRun(o, TOperationPhase::FirstRun);
  } catch (...) {
    const bool inconsistent = o->RollbackFailed();
    op.reset();
    // The failed run could not be taken back completely: the recorded steps no longer match the document.
    if (inconsistent)
      Clear();
    throw;
  }
  const TOperationFlags flags = o->GetFlags();
  if (flags & TOperationFlag::NotRecorded) {
    if (flags & TOperationFlag::ChangesData)
      Clear();
    op.reset();
  } else {
    // The redo stack goes when a step is recorded at the top: an operation that ends up inside another one
    // (or inside the open group) leaves it to its parent, so that a parent whose run fails keeps it intact.
    if (FRunning.empty())
      DropRedoStack();
    TNode *list = FRunning.empty() ? FUndoStack.get() : FRunning.back();
    op.release()->SetOwner(list);
    if (TOperation *previous = o->PreviousSibling(); previous && o->MergeWith(previous))
      o->Free();
  }
  Tell(&TUndoRedoClient::OperationRecorded);
  DestroyDropped();
}

void TUndoRedo::Undo() {
  if (!CanUndo())
    return;
  // Taken off the stack while it runs, so that nothing done meanwhile can destroy it under the run.
  TNodePtr<TOperation> op(NextUndo());
  op->SetOwner(nullptr);
  try {
    EngineRun(op.get(), TOperationPhase::Undo);
  } catch (...) {
    op.reset();
    Clear();
    throw;
  }
  op.release()->MoveTo(FRedoStack.get(), FRedoStack->FirstChild());
  Tell(&TUndoRedoClient::OperationUndone);
  DestroyDropped();
}

void TUndoRedo::Redo() {
  if (!CanRedo())
    return;
  TNodePtr<TOperation> op(NextRedo());
  op->SetOwner(nullptr);
  try {
    EngineRun(op.get(), TOperationPhase::Redo);
  } catch (...) {
    op.reset();
    Clear();
    throw;
  }
  op.release()->SetOwner(FUndoStack.get());
  Tell(&TUndoRedoClient::OperationRedone);
  DestroyDropped();
}

void TUndoRedo::BeginGroup(TNodePtr<TGroupingOperation> group) {
  ++FGroupDepth;
  if (FGroupDepth != 1 || !FRunning.empty())
    return;  // `group` is destroyed here
  group->FPhase = TOperationPhase::FirstRun;
  FRunning.push_back(group.get());
  try {
    group->BeforeRun();
  } catch (...) {
    FRunning.pop_back();
    --FGroupDepth;
    throw;
  }
  FOpenGroup = group.release();
}

void TUndoRedo::EndGroup() {
  if (FGroupDepth == 0)
    return;
  if (--FGroupDepth > 0 || !FOpenGroup)
    return;
  TNodePtr<TGroupingOperation> group(FOpenGroup);
  FOpenGroup = nullptr;
  FRunning.erase(std::find(FRunning.begin(), FRunning.end(), group.get()));
  std::exception_ptr failure;
  try {
    group->AfterRun();
  } catch (...) {
    failure = std::current_exception();
  }
  group->FPhase = TOperationPhase::Idle;
  // The sub-operations have run and changed the document: they are recorded even when AfterRun failed.
  if (group->HasChildren()) {
    DropRedoStack();
    group.release()->SetOwner(FUndoStack.get());
    Tell(&TUndoRedoClient::OperationRecorded);
    DestroyDropped();
  }
  if (failure)
    std::rethrow_exception(failure);
}

void TUndoRedo::Clear() {
  FUndoStack->ClearChildren();
  FRedoStack->ClearChildren();
  FDropped->ClearChildren();
  Tell(&TUndoRedoClient::HistoryCleared);
}

void Perform(TNodePtr<TOperation> op, TUndoRedo *engine) {
  if (engine)
    engine->Execute(std::move(op));
  else
    op->Run(TOperationPhase::FirstRun);
}
