/*
 * Subscription lists with notification that copes with callbacks changing the list, and the
 * operations of ordered trees. TItfObject keeps callback/target pairs in a vector made on first
 * use and calls them last to first. TNode links children through FFirstChild/FLastChild and
 * sibling pointers. MoveTo routes every attach and detach through the hooks in a fixed order. Free
 * tears down subtrees without recursion, while the walks and dispatches only read the links.
 */
#include "cuClasses.h"

// ---------------------------------------------------------------------------------------------------------
// TItfObject

void TItfObject::Subscribe(TNotifyCallback callback, void *target) {
  if (!FHandlers)
    FHandlers = std::make_unique<std::vector<TSubscription>>();
  // Duplicates are kept, and a pair added twice is called twice.
  FHandlers->push_back({callback, target});
}

int TItfObject::LastIndexOf(const TSubscription &s) const {
  if (!FHandlers)
    return -1;
  const std::vector<TSubscription> &handlers = *FHandlers;
  // Searching from the end makes Unsubscribe remove the most recently added copy of a duplicate.
  for (int i = int(handlers.size()) - 1; i >= 0; --i)
    if (handlers[size_t(i)] == s)
      return i;
  return -1;
}

void TItfObject::Unsubscribe(TNotifyCallback callback, void *target) {
  int i = LastIndexOf({callback, target});
  if (i >= 0)
    FHandlers->erase(FHandlers->begin() + i);
}

int TItfObject::IndexOfHandler(TNotifyCallback callback, void *target) const {
  return LastIndexOf({callback, target});
}

void TItfObject::Notify(int code, TNotifyArg a, TNotifyArg b) {
  if (!FHandlers)
    return;
  // The list stays allocated from here on (only the object's end frees it), so the reference holds while
  // callbacks change its pairs.
  const std::vector<TSubscription> &handlers = *FHandlers;
  // The walk re-finds its place after every call, because a callback may change the array: it goes on
  // below the pair just called, or below the last pair known to be called when that one is gone.
  int i = int(handlers.size()) - 1;
  TSubscription remembered;
  bool haveRemembered = false;
  while (i >= 0) {
    const TSubscription called = handlers[size_t(i)];
    called.Callback(called.Target, this, code, a, b);
    // The slot still holds the pair, so the list above it may have changed but nothing below it
    // did.
    if (i < int(handlers.size()) && handlers[size_t(i)] == called) {
      remembered = called;
      haveRemembered = true;
      --i;
      continue;
    }
    // The pair moved. With [A,B,C] and C removing A while at i=2, C is now at 1 and B is called
    // next.
    int j = LastIndexOf(called);
    if (j >= 0) {
      i = j - 1;
    } else if (haveRemembered) {
      int k = LastIndexOf(remembered);
      if (k < 0)
        return;
      i = k - 1;
    } else {
      // The first pair called removed itself, so the walk restarts from the new end and also calls
      // pairs that callback appended.
      i = int(handlers.size()) - 1;
    }
  }
}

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
    // The child is detached before it is pushed, so the top's FLastChild steps to the previous
    // child on the next turn.
    if (TNode *child = top->FLastChild) {
      child->Freeing();
      child->SetOwner(nullptr);
      stack.push_back(child);
    } else {
      stack.pop_back();
      // A node is deleted only once it has no children, so children go before their owners.
      delete top;
    }
  }
}

void TNode::OwnerChanging(TNode *newOwner, TNode *before) {
  // This runs before unlinking, so `before` is still a linked child of newOwner.
  if (newOwner)
    newOwner->ChildInserting(this, before);
}

void TNode::Unlink() { Children::Remove(FOwner->FFirstChild, FOwner->FLastChild, this); }

void TNode::LinkInto(TNode *owner, TNode *before) {
  Children::InsertBefore(owner->FFirstChild, owner->FLastChild, this, before);
}

void TNode::MoveTo(TNode *newOwner, TNode *before) {
  if (newOwner == FOwner) {
    // Being already in place includes `before` being nullptr when the node is the last child.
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
  // Between two owners, OwnerChanged runs twice: once with no owner, then with the new one.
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
  // Free unlinks the child, so FLastChild moves back each turn.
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

// A negative index or one past the end gives nullptr.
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

// Steps back in pre-order: to the deepest last descendant of the previous sibling, else to the
// owner.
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
  // The climb stops at `stop`, so the walk never leaves stop's subtree.
  for (const TNode *n = this; n && n != stop; n = n->FOwner)
    if (n->FNext)
      return n->FNext;
  return nullptr;
}

// Counts every pre-order predecessor up to the root, giving the node's position in the whole tree.
int TNode::TreeIndex() const {
  int i = 0;
  for (const TNode *n = PreviousInTree(); n; n = n->PreviousInTree())
    ++i;
  return i;
}

void TNode::DispatchUp(int code, TNotifyArg a, TNotifyArg b) {
  // Starts at the node itself, and the hooks' answers are ignored.
  for (TNode *n = this; n; n = n->FOwner)
    n->Notification(code, a, b);
}

void TNode::DispatchToOwners(int code, TNotifyArg a, TNotifyArg b) {
  for (TNode *n = FOwner; n; n = n->FOwner)
    n->Notification(code, a, b);
}

void TNode::Broadcast(int code, TNotifyArg a, TBroadcastFlags how, TNotifyArg b) {
  const bool deep = how.testFlag(TBroadcastFlag::Deep);
  // With children A, B of R, HeadFirst gives R, A, B; without it, B, A, R.
  if (how.testFlag(TBroadcastFlag::HeadFirst)) {
    Notification(code, a, b);
    for (TNode *c = FFirstChild; c; c = c->FNext) {
      if (deep)
        c->Broadcast(code, a, how, b);
      else
        c->Notification(code, a, b);
    }
  } else {
    for (TNode *c = FLastChild; c; c = c->FPrevious) {
      if (deep)
        c->Broadcast(code, a, how, b);
      else
        c->Notification(code, a, b);
    }
    Notification(code, a, b);
  }
}
