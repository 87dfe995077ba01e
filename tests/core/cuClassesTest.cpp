/*
 * Exercises TNode, the owner and child tree base, through TLoggingNode, which appends a word to a
 * shared string each time one of its hooks runs. The tests move nodes between and within owners
 * and compare the hook order. They free a tree and check that each node's Freeing runs before it
 * is detached. They build a chain 200000 levels deep to show that freeing does not recurse per
 * level, and they query depth, indices, tree order and collection. Dispatch is checked to call
 * only the target's own Notification and to return its result.
 */
#include "cuClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A node that records its hooks into a shared log.
class TLoggingNode : public TNode {
public:
  // FLog is borrowed, not owned: every test declares its log string before its nodes, so the
  // string outlives them.
  TLoggingNode(std::string name, std::string *log) : FName(std::move(name)), FLog(log) {}
  std::string FName;

protected:
  // Owner() is read inside the hook, so the log shows whether the node was just attached or just
  // detached.
  void OwnerChanged() override { *FLog += FName + ".OwnerChanged(" + (Owner() ? "attached" : "detached") + ") "; }
  void ChildrenChanged() override { *FLog += FName + ".ChildrenChanged "; }
  void ChildInserting(TNode *, TNode *) override { *FLog += FName + ".ChildInserting "; }
  void Freeing() override { *FLog += FName + ".Freeing "; }
  // Returns true only for code 7, so a test can tell from Dispatch's result which code the node
  // received.
  bool Notification(int code, TNotifyArg, TNotifyArg) override {
    *FLog += FName + ":" + std::to_string(code) + " ";
    return code == 7;
  }

private:
  std::string *FLog;
};

TEST(Node, MovesReportTheirHooksAsTheTreeProtocolSays) {
  std::string log;
  TNodePtr<TLoggingNode> p = MakeNode<TLoggingNode>("p", &log);
  TNodePtr<TLoggingNode> q = MakeNode<TLoggingNode>("q", &log);
  auto *x = new TLoggingNode("x", &log);
  auto *y = new TLoggingNode("y", &log);
  x->SetOwner(p.get());
  y->SetOwner(p.get());
  // Setup hooks are cleared, so each expectation below sees only the moves it makes.
  log.clear();

  // Same owner, already before that sibling: nothing happens at all.
  x->MoveTo(p.get(), y);
  EXPECT_EQ(log, "");

  // Between owners: ChildrenChanged on both, OwnerChanged twice.
  x->MoveTo(q.get(), nullptr);
  // The new owner q is asked first, then x leaves p, p learns that its children changed, and x is
  // attached to q.
  EXPECT_EQ(log, "q.ChildInserting x.OwnerChanged(detached) p.ChildrenChanged x.OwnerChanged(attached) "
                 "q.ChildrenChanged ");
  EXPECT_EQ(x->Owner(), q.get());
  // Detaching x relinks p's list: y becomes the first child and has no previous sibling.
  EXPECT_EQ(p->FirstChild(), y);
  EXPECT_EQ(y->Previous(), nullptr);

  // Reordering inside one owner.
  x->SetOwner(p.get());
  log.clear();
  // A move inside p still reports ChildInserting and an attached OwnerChanged, but p's
  // ChildrenChanged runs only once.
  x->MoveTo(p.get(), y);
  EXPECT_EQ(log, "p.ChildInserting x.OwnerChanged(attached) p.ChildrenChanged ");
  EXPECT_EQ(p->FirstChild(), x);
  EXPECT_EQ(p->LastChild(), y);
  EXPECT_EQ(x->Next(), y);
  EXPECT_EQ(y->Previous(), x);
}

TEST(Node, FreeRunsTheDerivedHooksWhileTheNodeIsWhole) {
  std::string log;
  auto *root = new TLoggingNode("r", &log);
  auto *a = new TLoggingNode("a", &log);
  auto *b = new TLoggingNode("b", &log);
  auto *a1 = new TLoggingNode("a1", &log);
  a->SetOwner(root);
  b->SetOwner(root);
  a1->SetOwner(a);
  log.clear();
  // Free is called on a root that no TNodePtr holds, and none of the nodes is touched afterwards.
  root->Free();
  // Last child first; each node is told before it is detached, its children go after it.
  EXPECT_EQ(log, "r.Freeing "
                 "b.Freeing b.OwnerChanged(detached) r.ChildrenChanged "
                 "a.Freeing a.OwnerChanged(detached) r.ChildrenChanged "
                 "a1.Freeing a1.OwnerChanged(detached) a.ChildrenChanged ");
}

TEST(Node, DeepTreesFreeWithoutRecursion) {
  TNodePtr<TNode> root = MakeNode<TNode>();
  TNode *tip = root.get();
  // Each new node hangs under the previous tip, giving one chain 200000 levels deep.
  for (int i = 0; i < 200000; ++i) {
    auto *n = new TNode;
    n->SetOwner(tip);
    tip = n;
  }
  // Depth counts edges from the root, so the last of the 200000 added nodes has depth 200000.
  EXPECT_EQ(tip->Depth(), 200000);
  root.reset();  // would overflow the stack if freeing recursed per level
}

TEST(Node, TreeQueries) {
  TNodePtr<TNode> root = MakeNode<TNode>();
  auto *a = new TNode, *a1 = new TNode, *a2 = new TNode, *b = new TNode;
  a->SetOwner(root.get());
  a1->SetOwner(a);
  a2->SetOwner(a);
  b->SetOwner(root.get());

  EXPECT_EQ(root->Depth(), 0);
  EXPECT_EQ(a2->Depth(), 2);
  // A node without an owner has index -1 rather than 0.
  EXPECT_EQ(root->IndexInOwner(), -1);
  EXPECT_EQ(b->IndexInOwner(), 1);
  // TreeIndex is the pre-order position with the root at 0: root 0, a 1, a1 2, a2 3, b 4.
  EXPECT_EQ(a->TreeIndex(), 1);
  EXPECT_EQ(b->TreeIndex(), 1 + 3);  // 1 plus the size of a's subtree
  // PreviousInTree is the pre-order predecessor: before b comes a's last descendant a2, and before
  // a1 comes its owner a.
  EXPECT_EQ(b->PreviousInTree(), a2);
  EXPECT_EQ(a1->PreviousInTree(), a);
  EXPECT_EQ(root->PreviousInTree(), nullptr);
  EXPECT_EQ(a2->Root(), root.get());
  EXPECT_EQ(root->ChildCount(), 2);
  EXPECT_EQ(root->ChildAt(1), b);
  // ChildAt past the last child gives nullptr instead of failing.
  EXPECT_EQ(root->ChildAt(2), nullptr);

  std::vector<TNode *> all, shallow;
  root->CollectNodes(all, TNode::TDepth::Descendants);
  // Children collects the start node and its direct children only; Descendants collects the whole
  // subtree in pre-order, which is why a TreeIndex works as an index into it.
  root->CollectNodes(shallow, TNode::TDepth::Children);
  EXPECT_EQ(all, (std::vector<TNode *>{root.get(), a, a1, a2, b}));
  EXPECT_EQ(shallow, (std::vector<TNode *>{root.get(), a, b}));
  // A stored tree index finds the same node again.
  EXPECT_EQ(all[size_t(b->TreeIndex())], b);
}

TEST(Node, DispatchReachesOnlyTheNodeItself) {
  std::string log;
  TNodePtr<TLoggingNode> r = MakeNode<TLoggingNode>("r", &log);
  auto *a = new TLoggingNode("a", &log), *a1 = new TLoggingNode("a1", &log), *b = new TLoggingNode("b", &log);
  a->SetOwner(r.get());
  a1->SetOwner(a);
  b->SetOwner(r.get());
  log.clear();

  // The result is what the node's own Notification returned; the log shows that a, b and r were
  // never asked.
  EXPECT_TRUE(a1->Dispatch(7));
  EXPECT_FALSE(a1->Dispatch(1));
  EXPECT_EQ(log, "a1:7 a1:1 ");
}

}  // namespace
