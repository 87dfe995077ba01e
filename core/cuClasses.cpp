#include "cuClasses.h"

// ---------------------------------------------------------------------------------------------------------
// TNode

TNode::~TNode() = default;

void TNode::Free() {
  // Depth-first with an explicit stack: every node is detached (pre-order, last child first) before its
  // own children go, and deleted once it has none left.
  std::vector<TNode *> stack;
  Freeing();
  SetOwner(nullptr);
  stack.push_back(this);
  while (!stack.empty()) {
    TNode *top = stack.back();
    if (TNode *child = top->FLastChild) {
      child->Freeing();
      child->SetOwner(nullptr);
      stack.push_back(child);
    } else {
      stack.pop_back();
      delete top;
    }
  }
}

void TNode::OwnerChanging(TNode *newOwner, TNode *before) {
  if (newOwner)
    newOwner->ChildInserting(this, before);
}

void TNode::Unlink() { Children::Remove(FOwner->FFirstChild, FOwner->FLastChild, this); }

void TNode::LinkInto(TNode *owner, TNode *before) {
  Children::InsertBefore(owner->FFirstChild, owner->FLastChild, this, before);
}

void TNode::MoveTo(TNode *newOwner, TNode *before) {
  if (newOwner == FOwner) {
    if (!newOwner || FNext == before)
      return;
    OwnerChanging(newOwner, before);
    Unlink();
    LinkInto(newOwner, before);
    OwnerChanged();
    newOwner->ChildrenChanged();
    return;
  }
  OwnerChanging(newOwner, before);
  if (TNode *old = FOwner) {
    Unlink();
    FOwner = nullptr;
    OwnerChanged();
    old->ChildrenChanged();
  }
  if (newOwner) {
    LinkInto(newOwner, before);
    FOwner = newOwner;
    OwnerChanged();
    newOwner->ChildrenChanged();
  }
}

void TNode::ClearChildren() {
  while (FLastChild)
    FLastChild->Free();
}

int TNode::IndexInOwner() const { return FOwner ? Children::PositionOf(FOwner->FFirstChild, this) : -1; }

int TNode::ChildCount() const {
  int n = 0;
  for (TNode *c = FFirstChild; c; c = c->FNext)
    ++n;
  return n;
}

TNode *TNode::ChildAt(int index) const { return index < 0 ? nullptr : Children::Walk(FFirstChild, index); }

int TNode::Depth() const {
  int d = 0;
  for (TNode *o = FOwner; o; o = o->FOwner)
    ++d;
  return d;
}

TNode *TNode::Root() {
  TNode *n = this;
  while (n->FOwner)
    n = n->FOwner;
  return n;
}

TNode *TNode::PreviousInTree() const {
  if (TNode *p = FPrevious) {
    while (p->FLastChild)
      p = p->FLastChild;
    return p;
  }
  return FOwner;
}

TNode *TNode::NextInTree(const TNode *stop) const {
  if (FFirstChild)
    return FFirstChild;
  for (const TNode *n = this; n && n != stop; n = n->FOwner)
    if (n->FNext)
      return n->FNext;
  return nullptr;
}

int TNode::TreeIndex() const {
  int i = 0;
  for (const TNode *n = PreviousInTree(); n; n = n->PreviousInTree())
    ++i;
  return i;
}
