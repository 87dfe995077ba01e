/*
 * Tests the element framework with three test kinds: a leaf that records what its hooks see, a
 * loner that refuses any holder as owner, and a holder that creates a part, accepts one class
 * group and swallows child code 100. The Elements fixture builds a scheme whose root is a holder,
 * so every leaf it makes sits beside that root's part. The hooks write to one global log, and
 * SetUp clears it so each test compares only its own entries. The tests cover identity lookup,
 * checks deferred through nested loads, messages, notifications, accepted classes and freeing
 * large trees.
 */
#include "diClasses.h"

#include "cuKnot.h"
#include "cuLocalization.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string GLog;  // what the kinds below report, in order

// A kind that counts the hooks the framework calls and lets a test run its own code inside
// CheckValue.
class TElement_Leaf : public TElement {
  QN_ELEMENT_CLASS(TElement_Leaf)
public:
  bool Filled = false;
  std::function<void(TElement_Leaf &)> OnCheckValue;
  // Both fields start at values that Create overwrites, so the creation test can tell what Create
  // saw.
  std::int32_t IdSeenInCreate = -1;
  bool HadOwnerInCreate = true;
  int ChainChanges = 0, SchemeEvents = 0, MessageChanges = 0;

  bool IsFilled() override { return Filled; }
  void CheckValue() override {
    GLog += "check " + std::to_string(ID()) + ";";
    if (OnCheckValue)
      OnCheckValue(*this);
  }
  void Create() override {
    IdSeenInCreate = ID();
    HadOwnerInCreate = Owner() != nullptr;
  }
  void OwnerChainChanged() override { ++ChainChanges; }
  void SchemeEvent(TNotifyArg) override { ++SchemeEvents; }
  void MessagesChanged() override { ++MessageChanges; }

protected:
  // Logs only the Destroying code but still passes every code to the base class, so default
  // handling is kept; the freeing tests compare this log to see the order.
  bool Notification(int code, TNotifyArg a, TNotifyArg b) override {
    if (TElementNotification(code) == TElementNotification::Destroying)
      GLog += "destroying " + std::to_string(ID()) + ";";
    return TElement::Notification(code, a, b);
  }
};
QN_DEFINE_ELEMENT_CLASS(TElement_Leaf, TElement)

class TElement_Holder;

// A leaf that refuses to go into holders.
class TElement_Loner : public TElement_Leaf {
  QN_ELEMENT_CLASS(TElement_Loner)
public:
  // Declared here but defined after TElement_Holder, because it needs that class's Class().
  static bool AcceptsOwner(const TElement &owner);
};
QN_DEFINE_ELEMENT_CLASS(TElement_Loner, TElement_Leaf)

// A container: accepts one group, creates a part that asks it what it accepts, swallows code 100 of its
// children.
class TElement_Holder : public TElement_Leaf {
  QN_ELEMENT_CLASS(TElement_Holder)
public:
  // Stays -1 until the accepted-classes test adds a group; because it is static it outlives each
  // fixture, so that test adds the group only once per process.
  static int Group;
  TElement_Leaf *Inner = nullptr;
  std::vector<int> ChildCodes;

  // The part is created with the holder as its owner; Inner keeps the pointer for the tests that
  // use the part.
  void Create() override { Inner = CreatePart<TElement_Leaf>(this); }
  void GetAcceptedClasses(TElementClassList &list) override { TClassesGroups::Instance().AddGroupClasses(Group, list); }
  // Ignores which part asks and always offers TElement_Loner, so the test can show that the part
  // itself is the owner tested against.
  void GetPartAcceptedClasses(TElement *part, TElementClassList &list) override {
    AddAcceptedClass(list, &TElement_Loner::Class());
  }
  // Records every code and returns true only for 100; the notification test expects Dispatch(100)
  // to return true once the root has swallowed it.
  bool ChildNotification(TElement *child, int code, TNotifyArg q, TNotifyArg p) override {
    ChildCodes.push_back(code);
    return code == 100;
  }
};
QN_DEFINE_ELEMENT_CLASS(TElement_Holder, TElement_Leaf)
int TElement_Holder::Group = -1;

// Returns false for TElement_Holder and for every class derived from it, and true for any other
// owner.
bool TElement_Loner::AcceptsOwner(const TElement &owner) {
  return !owner.GetClass().InheritsFrom(TElement_Holder::Class());
}

class Elements : public ::testing::Test {
protected:
  void SetUp() override { GLog.clear(); }
  // The root of this scheme is a TElement_Holder, so its Create makes Inner.
  TScheme Scheme{&TElement_Holder::Class(), QStringLiteral("Test")};
  TElement_Holder &Root() { return static_cast<TElement_Holder &>(*Scheme.Root()); }
  // When no owner is given, the leaf goes under the scheme root.
  TElement_Leaf *Leaf(TElement *owner = nullptr) {
    return CreateElement<TElement_Leaf>(&Scheme, owner ? owner : Scheme.Root());
  }
};

TEST(ElementClasses, NamesBasesAndFactories) {
  EXPECT_EQ(TElement_Holder::Class().ClassName(), QStringLiteral("TElement_Holder"));
  // TypeName is the class name without its leading "TElement_": "TElement_Holder" gives "Holder".
  EXPECT_EQ(TElement_Holder::Class().TypeName(), QStringLiteral("Holder"));
  // This class is built with a null factory, so it counts as abstract and CreateElement on it
  // throws.
  const TElementClass logicFrame("TElement_LogicFrame", &TElement::Class(), nullptr, &TElement::AcceptsOwner);
  EXPECT_EQ(logicFrame.TypeName(), QStringLiteral("LogicFrame"));
  EXPECT_TRUE(logicFrame.IsAbstract());
  EXPECT_THROW(CreateElement(logicFrame, nullptr, nullptr, nullptr), EException);
  EXPECT_TRUE(TElement_Loner::Class().InheritsFrom(TElement_Leaf::Class()));
  EXPECT_TRUE(TElement_Loner::Class().InheritsFrom(TElement::Class()));
  EXPECT_FALSE(TElement_Leaf::Class().InheritsFrom(TElement_Loner::Class()));
  TNodePtr<TElement> loner(CreateElement<TElement_Loner>(nullptr, nullptr));
  EXPECT_EQ(&loner->GetClass(), &TElement_Loner::Class());
  EXPECT_EQ(loner->ID(), 0);  // no scheme, no identity
}

// Create runs after the element is registered, so it already sees its identity, but before the
// element is inserted, so it has no owner yet.
TEST_F(Elements, CreationRegistersBeforeCreateAndInsertsAfterIt) {
  TElement_Leaf *a = Leaf();
  TElement_Leaf *b = Leaf();
  EXPECT_EQ(a->IdSeenInCreate, a->ID());
  EXPECT_FALSE(a->HadOwnerInCreate);
  // Identities are handed out one after another.
  EXPECT_EQ(b->ID(), a->ID() + 1);
  EXPECT_EQ(a->Scheme(), &Scheme);
  EXPECT_EQ(Scheme.FindElement(a->ID()), a);
  EXPECT_EQ(Scheme.FindElement(0), nullptr);
  // Inner was made through CreatePart, which sets the Part option and points OwnerElementOfParts
  // at the holder.
  EXPECT_EQ(Root().Inner->Options() & TElementOption::Part, TElementOption::Part);
  EXPECT_EQ(Root().Inner->Scheme(), &Scheme);
  EXPECT_EQ(Root().Inner->OwnerElementOfParts(), &Root());
  const int count = Scheme.ElementCount();
  const std::int32_t id = a->ID();
  // Free removes the element from both the scheme's lookup and its count.
  a->Free();
  EXPECT_EQ(Scheme.FindElement(id), nullptr);
  EXPECT_EQ(Scheme.ElementCount(), count - 1);
  // The insertion point is honoured.
  TElement_Leaf *c = CreateElement<TElement_Leaf>(&Scheme, &Root(), b);
  EXPECT_EQ(c->NextElement(), b);
}

TEST_F(Elements, OnlyAnElementCanOwnAnElement) {
  TElement_Leaf *a = Leaf();
  TElement_Leaf *b = Leaf();
  TNodePtr<TKnot> other = MakeNode<TKnot>(QStringLiteral("NotAnElement"));
  // A non-element owner throws before anything moves: a stays under the root and the knot gets no
  // child.
  EXPECT_THROW(a->SetOwner(other.get()), EException);
  EXPECT_EQ(a->Owner(), &Root());  // left where it was
  EXPECT_EQ(other->FirstChild(), nullptr);
  a->SetOwner(b);
  EXPECT_EQ(a->Owner(), b);
}

// While several elements hold one identity, FindElement returns the one registered first. Traced:
// a, b and c are registered in that order and c holds the value; b joining wins over c, and a
// joining wins over b; freeing a leaves b, moving b away leaves c, and freeing c leaves nothing.
TEST_F(Elements, AnIdentitySharedForAMomentFindsTheEarliestRegistered) {
  TElement_Leaf *a = Leaf();
  TElement_Leaf *b = Leaf();
  TElement_Leaf *c = Leaf();
  const std::int32_t shared = c->ID();
  b->SetID(shared);
  EXPECT_EQ(Scheme.FindElement(shared), b);
  a->SetID(shared);  // joins last but was registered first
  EXPECT_EQ(Scheme.FindElement(shared), a);
  a->Free();
  EXPECT_EQ(Scheme.FindElement(shared), b);
  b->SetID(b->ID() + 1000000);
  EXPECT_EQ(Scheme.FindElement(shared), c);
  EXPECT_EQ(Scheme.FindElement(shared + 1000000), b);
  c->Free();
  EXPECT_EQ(Scheme.FindElement(shared), nullptr);
}

TEST_F(Elements, EveryIdentityIsFoundUntilItsElementLeavesOrMoves) {
  // Neighbours, both ends of the range and the wrap points: each is found, and neither leaving nor
  // moving one disturbs the others, including when the last identity near a freed one goes and a new
  // element takes that place again.
  const std::int32_t ids[] = {64, 65, 95, 96, 127, -1, -2, std::numeric_limits<std::int32_t>::max(),
                              std::numeric_limits<std::int32_t>::min(), 1 << 30};
  std::vector<TElement_Leaf *> leaves;
  for (std::int32_t id : ids) {
    leaves.push_back(Leaf());
    leaves.back()->SetID(id);
  }
  auto expectAllFound = [&] {
    for (size_t i = 0; i < leaves.size(); ++i)
      EXPECT_EQ(Scheme.FindElement(ids[i]), leaves[i]) << ids[i];
  };
  expectAllFound();
  // Close neighbours of listed identities that no element holds are not found.
  EXPECT_EQ(Scheme.FindElement(66), nullptr);
  EXPECT_EQ(Scheme.FindElement(-3), nullptr);
  // Each round frees one element, checks that its identity is gone, gives the identity to a new
  // element, then moves that element away and back; after every step all ten must still be found.
  for (size_t i = 0; i < leaves.size(); ++i) {
    leaves[i]->Free();
    EXPECT_EQ(Scheme.FindElement(ids[i]), nullptr) << ids[i];
    TElement_Leaf *again = Leaf();
    again->SetID(ids[i]);
    leaves[i] = again;
    expectAllFound();
    // XOR with 0x5a5a moves each identity to one not in the list (64 becomes 23066), so the old
    // value must stop being found.
    leaves[i]->SetID(ids[i] ^ 0x5a5a);
    EXPECT_EQ(Scheme.FindElement(ids[i]), nullptr) << ids[i];
    EXPECT_EQ(Scheme.FindElement(ids[i] ^ 0x5a5a), leaves[i]) << ids[i];
    leaves[i]->SetID(ids[i]);
    expectAllFound();
  }
}

// Checks requested inside a load wait until the outermost EndLoad. Repeat requests for one element
// merge, and the queue keeps the order of first requests: e3, e1, e2, with Validate queueing like
// Check.
TEST_F(Elements, DeferredChecksRunOnceEachInRequestOrderAfterTheLastLoad) {
  TElement_Leaf *e1 = Leaf(), *e2 = Leaf(), *e3 = Leaf();
  for (TElement_Leaf *e : {e1, e2, e3})
    e->Filled = true, e->UpdateFilled();
  // Loads nest: the first EndLoad must leave the queue untouched.
  Scheme.BeginLoad();
  Scheme.BeginLoad();
  e3->Check();
  e1->Check();
  e2->Validate();
  e1->Check();
  // Four requests, but only three distinct elements.
  EXPECT_EQ(Scheme.PendingCheckCount(), 3);
  EXPECT_TRUE(e1->State() & TElementState::CheckPending);
  Scheme.EndLoad();
  EXPECT_EQ(GLog, "");
  Scheme.EndLoad();
  const std::string expected =
      "check " + std::to_string(e3->ID()) + ";check " + std::to_string(e1->ID()) + ";check " + std::to_string(e2->ID()) + ";";
  EXPECT_EQ(GLog, expected);
  EXPECT_EQ(Scheme.PendingCheckCount(), 0);
  EXPECT_FALSE(e1->State() & TElementState::CheckPending);
}

// e1's check frees e2 while e2 still waits, so the queue drops e2: the log shows e2 destroyed and
// never checked.
TEST_F(Elements, ACheckThatFreesAnotherPendingElementTakesItOffTheList) {
  TElement_Leaf *e1 = Leaf(), *e2 = Leaf();
  e1->Filled = e2->Filled = true;
  e1->UpdateFilled(), e2->UpdateFilled();
  e1->OnCheckValue = [&](TElement_Leaf &) { e2->Free(); };
  const std::string id2 = std::to_string(e2->ID());
  Scheme.BeginLoad();
  e1->Check();
  e2->Check();
  Scheme.EndLoad();
  EXPECT_EQ(GLog, "check " + std::to_string(e1->ID()) + ";destroying " + id2 + ";");
  EXPECT_EQ(Scheme.PendingCheckCount(), 0);
}

TEST_F(Elements, ChecksBuildMessagesOnlyWhileThereAreProblems) {
  TElement_Leaf *e = Leaf();
  e->Filled = true;
  e->UpdateFilled();
  // An Error message counts as a problem; a later list holding only a Hint does not, but replacing
  // the list still counts as a message change.
  e->OnCheckValue = [](TElement_Leaf &self) {
    self.GetMessages().AddText(TElementMessageKind::Error, QStringLiteral("bad"));
  };
  e->Check();
  EXPECT_FALSE(e->HasNoProblems());
  EXPECT_EQ(e->MessageChanges, 1);
  e->OnCheckValue = [](TElement_Leaf &self) {
    self.GetMessages().AddText(TElementMessageKind::Hint, QStringLiteral("fine"));
  };
  e->Check();
  EXPECT_TRUE(e->HasNoProblems());
  EXPECT_EQ(e->MessageChanges, 2);
  // A check that adds nothing leaves no message list, and the test expects no further
  // MessagesChanged call.
  e->OnCheckValue = nullptr;
  e->Check();
  EXPECT_EQ(e->Messages(), nullptr);
  EXPECT_EQ(e->MessageChanges, 2);

  // A required element that is not filled gets the linked message.
  e->Filled = false;
  e->UpdateFilled();
  // On a Required, Checked element that is not filled, validation adds a Required message whose
  // second part carries the element's identity as text.
  e->SetOptions(e->Options() | TElementOption::Required | TElementOption::Checked);  // OptionsChanged validates
  ASSERT_NE(e->Messages(), nullptr);
  const TElementMessage *m = e->Messages()->Items(0);
  EXPECT_EQ(m->Kind, TElementMessageKind::Required);
  ASSERT_EQ(m->Parts.size(), 2u);
  EXPECT_EQ(m->Parts[1].Data, QString::number(e->ID()));
  // IdChanged points the link at the new identity.
  const std::int32_t old = e->ID();
  // SetID alone changes the identity; IdChanged, given the old value, is what rewrites the link
  // data in the existing message.
  e->SetID(old + 1000000);
  e->IdChanged(old);
  EXPECT_EQ(m->Parts[1].Data, QString::number(old + 1000000));
}

// A new leaf is cached as empty. Changed recomputes IsFilled and sends the owner FilledChanged,
// EmptyChanged and Changed, in that order.
TEST_F(Elements, FilledAndEmptyStatesAreCachedAndAnnounced) {
  TElement_Leaf *e = Leaf();
  EXPECT_FALSE(e->IsFilledState());
  EXPECT_TRUE(e->IsEmptyState());
  e->Filled = true;
  Root().ChildCodes.clear();
  e->Changed();
  EXPECT_TRUE(e->IsFilledState());
  EXPECT_FALSE(e->IsEmptyState());
  using enum TElementNotification;
  EXPECT_EQ(Root().ChildCodes, (std::vector<int>{int(FilledChanged), int(EmptyChanged), int(Changed)}));
}

TEST_F(Elements, NotificationsReachTheOwnerFirstAndTheSubtreeOnMoves) {
  TElement_Leaf *a = Leaf();
  TElement_Leaf *child = Leaf(a);
  a->ChainChanges = child->ChainChanges = 0;
  Root().ChildCodes.clear();
  // Dispatch reaches the owner's ChildNotification first; code 100 is swallowed there, so Dispatch
  // returns true.
  EXPECT_TRUE(a->Dispatch(100));  // swallowed by the owner
  EXPECT_EQ(Root().ChildCodes, std::vector<int>{100});
  // a moves within the same owner, yet OwnerChainChanged still runs once on a and once on each
  // element beneath it.
  a->MoveTo(&Root(), Root().FirstChildElement());
  EXPECT_EQ(a->ChainChanges, 1);
  EXPECT_EQ(child->ChainChanges, 1);
  // The broadcast reaches both the root's descendants and its part Inner.
  Root().BroadcastSchemeEvent(9);
  EXPECT_EQ(child->SchemeEvents, 1);
  EXPECT_EQ(Root().Inner->SchemeEvents, 1);

  TNodePtr<TNode> stranger = MakeNode<TNode>();
  // A plain TNode is refused just like a TKnot, and child stays under a.
  EXPECT_THROW(child->SetOwner(stranger.get()), EException);
  EXPECT_EQ(child->Owner(), a);
}

TEST_F(Elements, AcceptedClassesComeFromGroupsLessThoseThatRefuseTheOwner) {
  TClassesGroups &groups = TClassesGroups::Instance();
  // Group is static, so a rerun in the same process reuses the group instead of adding another.
  if (TElement_Holder::Group < 0)
    TElement_Holder::Group = groups.AddGroup();
  EXPECT_GE(groups.GroupCount(), 5);
  groups.Register(TElement_Holder::Group, TElement_Leaf::Class());
  groups.Register(TElement_Holder::Group, TElement_Loner::Class());
  // Registering TElement_Leaf a second time adds nothing, and the list keeps the order of first
  // registration.
  groups.Register(TElement_Holder::Group, TElement_Leaf::Class());
  EXPECT_EQ(groups.Groups(TElement_Holder::Group),
            (TElementClassList{&TElement_Leaf::Class(), &TElement_Loner::Class()}));

  TElementClassList list;
  // GetAcceptedClasses gives the raw group with both classes; CollectAcceptedClasses also tests
  // each class against the root as owner, and TElement_Loner refuses a holder.
  Root().GetAcceptedClasses(list);
  EXPECT_EQ(list.size(), 2u);
  list.clear();
  Root().CollectAcceptedClasses(list);
  EXPECT_EQ(list, TElementClassList{&TElement_Leaf::Class()});
  // A part asks its owner, and the answer is tested against the part as owner.
  list.clear();
  // Inner's owner offers TElement_Loner, and the owner tested is Inner, a plain leaf, so the loner
  // is kept.
  Root().Inner->CollectAcceptedClasses(list);
  EXPECT_EQ(list, TElementClassList{&TElement_Loner::Class()});
}

TEST_F(Elements, FreeingMarksTheWholeSubtreeDestroyingOncePreOrder) {
  TElement_Leaf *a = Leaf();
  TElement_Leaf *b = Leaf(a);
  TElement_Leaf *c = Leaf(b);
  TElement_Leaf *d = Leaf(a);
  // Pre-order: a, then b with its child c, then d; each logs Destroying exactly once.
  const std::string expected = "destroying " + std::to_string(a->ID()) + ";destroying " + std::to_string(b->ID()) +
                               ";destroying " + std::to_string(c->ID()) + ";destroying " + std::to_string(d->ID()) + ";";
  const int before = Scheme.ElementCount();
  a->Free();
  EXPECT_EQ(GLog, expected);
  EXPECT_EQ(Scheme.ElementCount(), before - 4);
}

TEST_F(Elements, AHundredThousandPendingElementsFreeDuringAnOpenLoad) {
  // Wide and moderately deep: 100 chains of 1,000; every element waits for its check when the tree goes.
  Scheme.BeginLoad();
  const auto started = std::chrono::steady_clock::now();
  for (int chain = 0; chain < 100; ++chain) {
    // Each chain hangs 1,000 deep below the previous element, and every element queues a check:
    // 100 × 1,000 = 100,000.
    TElement *owner = CreateElement<TElement_Leaf>(&Scheme, &Root());
    owner->Check();
    for (int i = 1; i < 1000; ++i) {
      owner = CreateElement<TElement_Leaf>(&Scheme, owner);
      owner->Check();
    }
  }
  EXPECT_EQ(Scheme.PendingCheckCount(), 100000);
  // Frees from the root's last child backwards and stops when the last child is Inner, which must
  // stay.
  while (TElement *e = Root().LastChildElement()) {
    if (e == Root().Inner)
      break;
    e->Free();
  }
  EXPECT_EQ(Scheme.PendingCheckCount(), 0);
  Scheme.EndLoad();
  // Only the root and Inner are left.
  EXPECT_EQ(Scheme.ElementCount(), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(Elements, SchemeNotifiesFileNameAndReadOnlyChanges) {
  enum class TCall { FileNameChanged, ReadOnlyChanged };
  struct TCodes : TSchemeClient {
    std::vector<TCall> Codes;
    void SchemeFileNameChanged() override { Codes.push_back(TCall::FileNameChanged); }
    void SchemeReadOnlyChanged() override { Codes.push_back(TCall::ReadOnlyChanged); }
  } codes;
  Scheme.AddClient(codes);
  Scheme.SetFileName(QStringLiteral("a.qnt"));
  // Setting a value it already has reports nothing, so one call of each kind is recorded.
  Scheme.SetFileName(QStringLiteral("a.qnt"));
  Scheme.SetReadOnly(true);
  Scheme.SetReadOnly(true);
  Scheme.RemoveClient(codes);
  EXPECT_EQ(codes.Codes, (std::vector<TCall>{TCall::FileNameChanged, TCall::ReadOnlyChanged}));
}

// Runs in a child process of its own (see below), where no element was created before.
TEST(FreshProcess, DISABLED_FirstElementGetsOne) {
  TScheme scheme(nullptr, QString());
  TNodePtr<TElement> first(CreateElement<TElement_Leaf>(&scheme, nullptr));
  EXPECT_EQ(first->ID(), 1);
}

// Runs this same test executable again with only the disabled FreshProcess test enabled, so that
// no element exists before it; it passes when the child finishes within 60 seconds, exits with 0
// and reports one passed test.
TEST(Identities, TheFirstElementOfAProcessGetsOne) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=FreshProcess.*")});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
  EXPECT_TRUE(child.readAllStandardOutput().contains("[  PASSED  ] 1 test"));
}

}  // namespace
