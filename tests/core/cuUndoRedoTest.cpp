/*
 * Tests the undo/redo engine with operations that append each hook call to a shared trace string
 * and count their live instances, while a registered client records every notification the engine
 * sends. Each test executes, undoes, redoes or groups operations, then compares the trace, the
 * notifications and the stack counts with the expected order. Log() and Seen() take and reset what
 * was gathered, so each check covers only the calls since the last take. Failures are simulated by
 * flags that make an operation's step throw after it has logged.
 */
#include "cuUndoRedo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What the test operations did, in order: "+a" a's DoStep, "-a" a's UndoStep, "<a"/">a" its BeforeRun and
// AfterRun, "~a" its destruction.
struct TTrace {
  // Grows by two characters per hook call, such as "+a", so a whole run can be compared as one
  // string.
  std::string Log;
  // Raised by each constructor and lowered by each destructor; 0 means every operation was
  // destroyed.
  int Alive = 0;
};

// The name is the one character each trace entry carries; flags default to ChangesData, as most
// tests need.
class TTestOperation : public TOperation {
public:
  TTestOperation(TTrace &trace, char name, TOperationFlags flags = TOperationFlag::ChangesData)
      : FTrace(trace), FName(name), FFlags(flags) {
    ++FTrace.Alive;
  }
  // DoStep calls it only in the FirstRun phase, so operations executed here run once; redo replays
  // them as recorded sub-operations.
  std::function<void()> OnFirstRun;  // side effects of the first run (executing further operations)
  // FailDo and FailUndo throw after the step has logged, so the trace shows the step began;
  // MergeWith returns MergeIntoPrevious for any candidate.
  bool FailDo = false, FailUndo = false, MergeIntoPrevious = false;
  QString Caption;

  QString GetCaption() const override { return Caption; }
  TOperationFlags GetFlags() const override { return FFlags; }
  bool MergeWith(TOperation *) override { return MergeIntoPrevious; }

protected:
  // Its "~" entry shows when and in what order the engine frees operations.
  ~TTestOperation() override {
    FTrace.Log += std::string("~") + FName;
    --FTrace.Alive;
  }
  void BeforeRun() override { FTrace.Log += std::string("<") + FName; }
  void AfterRun() override { FTrace.Log += std::string(">") + FName; }
  // Logging comes before OnFirstRun, so "+a" precedes the nested "<b", and the throw comes last,
  // after any sub-operations have already run.
  void DoStep() override {
    FTrace.Log += std::string("+") + FName;
    if (Phase() == TOperationPhase::FirstRun && OnFirstRun)
      OnFirstRun();
    if (FailDo)
      throw EException(QStringLiteral("do failed"));
  }
  void UndoStep() override {
    FTrace.Log += std::string("-") + FName;
    if (FailUndo)
      throw EException(QStringLiteral("undo failed"));
  }

private:
  TTrace &FTrace;
  char FName;
  TOperationFlags FFlags;
};

// Returns the node the engine takes ownership of when passed with std::move.
TNodePtr<TTestOperation> Op(TTrace &trace, char name, TOperationFlags flags = TOperationFlag::ChangesData) {
  return MakeNode<TTestOperation>(trace, name, flags);
}

// The engine's calls on a client, as the tests list them.
enum class TEngineCall { Recorded, Undone, Redone, Modified, Cleared };
using enum TEngineCall;

// Records notifications in arrival order for comparison with whole vectors.
struct TCodes : TUndoRedoClient {
  std::vector<TEngineCall> Codes;
  void OperationRecorded() override { Codes.push_back(Recorded); }
  void OperationUndone() override { Codes.push_back(Undone); }
  void OperationRedone() override { Codes.push_back(Redone); }
  void EngineModified() override { Codes.push_back(Modified); }
  void HistoryCleared() override { Codes.push_back(Cleared); }
};

class UndoRedo : public ::testing::Test {
protected:
  // The client is registered before every test and removed after it, so no notification reaches it
  // after the engine is gone.
  void SetUp() override { Engine.AddClient(Codes); }
  void TearDown() override { Engine.RemoveClient(Codes); }
  // Takes the log and the codes seen so far.
  std::string Log() { return std::exchange(Trace.Log, {}); }
  // Returns the codes and leaves the list empty, like Log() for the trace.
  std::vector<TEngineCall> Seen() { return std::exchange(Codes.Codes, {}); }

  TTrace Trace;
  TCodes Codes;
  // Declared after Trace and Codes, so it is destroyed first, while the trace its operations write
  // into still exists.
  TUndoRedo Engine;
};

TEST_F(UndoRedo, UndoAndRedoAreExactMirrorsOfTheRunWithSubOperations) {
  // b is executed while a runs: it becomes a's sub-operation, runs before a's step on redo and is undone
  // after it.
  auto a = Op(Trace, 'a');
  a->OnFirstRun = [&] { Engine.Execute(Op(Trace, 'b')); };
  Engine.Execute(std::move(a));
  // b's whole run lies inside a's step, between "+a" and ">a".
  EXPECT_EQ(Log(), "<a+a<b+b>b>a");
  // Modified comes once, before the two Recorded calls for b and a.
  EXPECT_EQ(Seen(), (std::vector<TEngineCall>{Modified, Recorded, Recorded}));
  ASSERT_EQ(Engine.UndoCount(), 1);
  EXPECT_EQ(Engine.NextUndo()->ChildCount(), 1);

  Engine.Undo();
  // Undo takes back a's own step first, then b's, all inside a's before/after pair.
  EXPECT_EQ(Log(), "<a-a<b-b>b>a");
  EXPECT_EQ(Seen(), std::vector<TEngineCall>{Undone});
  EXPECT_FALSE(Engine.CanUndo());
  EXPECT_TRUE(Engine.CanRedo());

  Engine.Redo();
  // Redo mirrors that: b runs before a's step, not from inside it.
  EXPECT_EQ(Log(), "<a<b+b>b+a>a");
  EXPECT_EQ(Seen(), std::vector<TEngineCall>{Redone});
  EXPECT_EQ(Engine.NextUndo()->Phase(), TOperationPhase::Idle);
}

TEST_F(UndoRedo, ExecutingAfterAnUndoEmptiesTheRedoStack) {
  Engine.Execute(Op(Trace, 'a'));
  Engine.Execute(Op(Trace, 'b'));
  Engine.Undo();
  ASSERT_EQ(Engine.RedoCount(), 1);
  Log();
  Engine.Execute(Op(Trace, 'c'));
  // Dropping b from the redo stack destroys it after c's run has ended.
  EXPECT_EQ(Log(), "<c+c>c~b");
  EXPECT_EQ(Engine.RedoCount(), 0);
  EXPECT_EQ(Engine.UndoCount(), 2);
}

TEST_F(UndoRedo, ADroppedRedoStackIsDestroyedOneOperationPerLaterCallAndWholeByClear) {
  for (const char name : {'a', 'b', 'c', 'd', 'e'})
    Engine.Execute(Op(Trace, name));
  for (int i = 0; i < 4; ++i)
    Engine.Undo();
  ASSERT_EQ(Engine.RedoCount(), 4);
  Log();
  // The step that drops b..e destroys only the first of them; each later call destroys one more.
  Engine.Execute(Op(Trace, 'f'));
  // Of b to e only b is destroyed here; c, d and e stay as the dropped count of 3.
  EXPECT_EQ(Log(), "<f+f>f~b");
  EXPECT_EQ(Engine.RedoCount(), 0);
  EXPECT_EQ(Engine.DroppedCount(), 3);
  Engine.Undo();
  // The next call, an Undo, destroys c; the Redo after it destroys d, leaving only e.
  EXPECT_EQ(Log(), "<f-f>f~c");
  Engine.Redo();
  EXPECT_EQ(Log(), "<f+f>f~d");
  EXPECT_EQ(Engine.UndoCount(), 2);
  EXPECT_EQ(Engine.DroppedCount(), 1);
  // Clear destroys the recorded steps and what is left of the dropped ones.
  Engine.Clear();
  // Clear frees e and the two recorded operations, so no test operation is left alive.
  EXPECT_EQ(Engine.DroppedCount(), 0);
  EXPECT_EQ(Trace.Alive, 0);
}

TEST_F(UndoRedo, ModifiedIsSetOnceByTheFirstDataChangingOperation) {
  // Empty flags: recorded, but no Modified notification.
  Engine.Execute(Op(Trace, 'v', {}));  // changes nothing
  EXPECT_FALSE(Engine.Modified());
  Engine.Execute(Op(Trace, 'a'));
  Engine.Execute(Op(Trace, 'b'));
  Engine.Undo();
  EXPECT_TRUE(Engine.Modified());
  // Modified arrives between v's and a's Recorded and is not sent again; undoing b leaves it set.
  EXPECT_EQ(Seen(), (std::vector<TEngineCall>{Recorded, Modified, Recorded, Recorded, Undone}));
}

TEST_F(UndoRedo, AMergingOperationLeavesTheStackSizeAndStillNotifies) {
  Engine.Execute(Op(Trace, 'a'));
  auto b = Op(Trace, 'b');
  b->MergeIntoPrevious = true;
  Seen();
  Engine.Execute(std::move(b));
  // b merged into a: the undo count stays 1, the client still gets Recorded, and b is destroyed at
  // once.
  EXPECT_EQ(Engine.UndoCount(), 1);
  EXPECT_EQ(Seen(), std::vector<TEngineCall>{Recorded});
  EXPECT_EQ(Trace.Alive, 1);
}

TEST_F(UndoRedo, UnrecordedOperationsRunOnceAndAChangingOneClearsTheHistory) {
  Engine.Execute(Op(Trace, 'a'));
  Seen();
  // Without ChangesData an unrecorded operation leaves the history alone but still reports
  // Recorded.
  Engine.Execute(Op(Trace, 'n', TOperationFlag::NotRecorded));
  EXPECT_EQ(Engine.UndoCount(), 1);
  EXPECT_EQ(Seen(), std::vector<TEngineCall>{Recorded});
  Engine.Execute(Op(Trace, 'm', TOperationFlag::NotRecorded | TOperationFlag::ChangesData));
  EXPECT_EQ(Engine.UndoCount(), 0);
  // With ChangesData the history is cleared before the Recorded call, and a, n and m are all
  // destroyed.
  EXPECT_EQ(Seen(), (std::vector<TEngineCall>{Cleared, Recorded}));
  EXPECT_EQ(Trace.Alive, 0);
}

TEST_F(UndoRedo, GroupsNestIntoOneStepAndAnEmptyGroupLeavesNothing) {
  Engine.Execute(Op(Trace, 'x'));
  Engine.Undo();
  Seen();
  // An empty group records nothing, sends nothing and keeps the redo stack.
  Engine.BeginGroup(MakeNode<TGroupingOperation>());
  Engine.EndGroup();
  EXPECT_EQ(Engine.UndoCount(), 0);
  EXPECT_EQ(Engine.RedoCount(), 1);
  EXPECT_TRUE(Seen().empty());

  Engine.BeginGroup(MakeNode<TGroupingOperation>());
  // This inner group's caption never shows: its content joins the outer group, which ends with two
  // children, a and b.
  Engine.BeginGroup(MakeNode<TGroupingOperation>(QStringLiteral("inner, destroyed at once")));
  auto a = Op(Trace, 'a');
  a->Caption = QStringLiteral("Typing");
  Engine.Execute(std::move(a));
  Engine.EndGroup();
  Engine.Execute(Op(Trace, 'b', {}));
  EXPECT_EQ(Engine.UndoCount(), 0);  // nothing is recorded before the outermost EndGroup
  EXPECT_EQ(Engine.RedoCount(), 1);  // the redo stack goes when the group is recorded
  Engine.EndGroup();
  EXPECT_EQ(Engine.RedoCount(), 0);
  ASSERT_EQ(Engine.UndoCount(), 1);
  TOperation *group = Engine.NextUndo();
  EXPECT_EQ(group->ChildCount(), 2);
  // The caption comes from a, and the flags are ChangesData because a has it while b has none.
  EXPECT_EQ(group->GetCaption(), QStringLiteral("Typing"));
  EXPECT_EQ(group->GetFlags(), TOperationFlag::ChangesData);
  EXPECT_EQ(Seen(), (std::vector<TEngineCall>{Recorded, Recorded, Recorded}));

  Log();
  Engine.Undo();
  // Undoing the group takes its children back last first; redo runs them in their first order.
  EXPECT_EQ(Log(), "<b-b>b<a-a>a");
  Engine.Redo();
  EXPECT_EQ(Log(), "<a+a>a<b+b>b");
  // A grouping operation has no flags of its own.
  EXPECT_EQ(TGroupingOperation().GetFlags(), TOperationFlags());
}

TEST_F(UndoRedo, AGroupBegunWhileAnOperationRunsIsNotOpened) {
  auto a = Op(Trace, 'a');
  a->OnFirstRun = [&] {
    // The group begun inside a's run is not opened: b becomes a's direct child and the depth stays
    // 0.
    Engine.BeginGroup(MakeNode<TGroupingOperation>());
    Engine.Execute(Op(Trace, 'b'));
    Engine.EndGroup();
  };
  Engine.Execute(std::move(a));
  ASSERT_EQ(Engine.UndoCount(), 1);
  EXPECT_EQ(Engine.NextUndo()->ChildCount(), 1);
  EXPECT_NE(dynamic_cast<TTestOperation *>(Engine.NextUndo()->FirstChild()), nullptr);
  EXPECT_EQ(Engine.GroupDepth(), 0);
}

TEST_F(UndoRedo, AFailingFirstRunTakesBackItsSubOperationsLastFirst) {
  Engine.Execute(Op(Trace, 'x'));
  Engine.Undo();  // leaves x on the redo stack, which the failure must not touch
  Log();
  Seen();
  auto a = Op(Trace, 'a');
  a->OnFirstRun = [&] {
    Engine.Execute(Op(Trace, 'b'));
    Engine.Execute(Op(Trace, 'c'));
  };
  a->FailDo = true;
  EXPECT_THROW(Engine.Execute(std::move(a)), EException);
  // After a throws, c and then b are undone inside a's run; then c, b and a are destroyed in that
  // order.
  EXPECT_EQ(Log(), "<a+a<b+b>b<c+c>c<c-c>c<b-b>b>a~c~b~a");
  EXPECT_EQ(Engine.UndoCount(), 0);
  EXPECT_EQ(Engine.RedoCount(), 1);
  // Only the Recorded calls of b and c arrive; x stays on the redo stack and is the one operation
  // alive.
  EXPECT_EQ(Seen(), (std::vector<TEngineCall>{Recorded, Recorded}));
  EXPECT_EQ(Trace.Alive, 1);
}

TEST_F(UndoRedo, AFailingRunInsideARunIsTakenBackAtBothLevels) {
  // c fails inside a: c undoes its own sub-operation d, a then undoes b, which ran before c.
  auto a = Op(Trace, 'a');
  a->OnFirstRun = [&] {
    Engine.Execute(Op(Trace, 'b'));
    auto c = Op(Trace, 'c');
    c->OnFirstRun = [&] { Engine.Execute(Op(Trace, 'd')); };
    c->FailDo = true;
    Engine.Execute(std::move(c));
  };
  EXPECT_THROW(Engine.Execute(std::move(a)), EException);
  // c's failure undoes d and destroys d and c; a then catches it as its own failure, undoes b and
  // destroys b and a.
  EXPECT_EQ(Log(), "<a+a<b+b>b<c+c<d+d>d<d-d>d>c~d~c<b-b>b>a~b~a");
  EXPECT_EQ(Trace.Alive, 0);
}

TEST_F(UndoRedo, AFailedTakingBackClearsTheHistoryAndPassesTheFirstErrorOn) {
  Engine.Execute(Op(Trace, 'x'));
  Seen();
  auto a = Op(Trace, 'a');
  a->OnFirstRun = [&] {
    auto b = Op(Trace, 'b');
    b->FailUndo = true;
    Engine.Execute(std::move(b));
  };
  a->FailDo = true;
  try {
    Engine.Execute(std::move(a));
    FAIL() << "no failure";
  } catch (const EException &e) {
    // b's failing undo during the rollback does not replace a's error: the caller gets "do
    // failed".
    EXPECT_EQ(e.Message(), QStringLiteral("do failed"));
  }
  EXPECT_EQ(Engine.UndoCount(), 0);
  // The failed rollback clears the history, destroying x too.
  EXPECT_EQ(Seen(), (std::vector<TEngineCall>{Recorded, Cleared}));
  EXPECT_EQ(Trace.Alive, 0);
}

TEST_F(UndoRedo, AFailingUndoOrRedoClearsTheHistory) {
  // The fixture's engine is reused; the first pass ends with an empty history and nothing alive,
  // so the second starts clean.
  for (bool failOnRedo : {false, true}) {
    SCOPED_TRACE(failOnRedo ? "redo" : "undo");
    // x a z recorded, z undone: both stacks hold operations when a's undo or redo fails.
    Engine.Execute(Op(Trace, 'x'));
    auto a = Op(Trace, 'a');
    // Stays valid while the engine holds a, so flags can be set after handing it over.
    TTestOperation *raw = a.get();
    Engine.Execute(std::move(a));
    Engine.Execute(Op(Trace, 'z'));
    Engine.Undo();
    // For redo, a is undone too, so x sits on the undo stack and a and z on the redo stack; for
    // undo, x and a are recorded and z is on the redo stack.
    if (failOnRedo) {
      Engine.Undo();
      raw->FailDo = true;
    } else {
      raw->FailUndo = true;
    }
    Seen();
    try {
      failOnRedo ? Engine.Redo() : Engine.Undo();
      FAIL() << "no failure";
    } catch (const EException &e) {
      EXPECT_EQ(e.Message(), failOnRedo ? QStringLiteral("do failed") : QStringLiteral("undo failed"));
    }
    EXPECT_FALSE(Engine.CanUndo());
    EXPECT_FALSE(Engine.CanRedo());
    // A failing undo or redo clears both stacks, frees every operation and rethrows the step's own
    // error.
    EXPECT_EQ(Seen(), std::vector<TEngineCall>{Cleared});
    EXPECT_EQ(Trace.Alive, 0);
  }
}

TEST(Perform, WithoutAnEngineRunsOnceAndFreesAlsoOnFailure) {
  TTrace trace;
  auto a = MakeNode<TTestOperation>(trace, 'a');
  a->OnFirstRun = [&] { Perform(MakeNode<TTestOperation>(trace, 'b'), nullptr); };
  Perform(std::move(a), nullptr);
  // Without an engine b is destroyed right after its run, inside a's step, and a after its own
  // run.
  EXPECT_EQ(trace.Log, "<a+a<b+b>b~b>a~a");
  EXPECT_EQ(trace.Alive, 0);

  trace.Log.clear();
  auto f = MakeNode<TTestOperation>(trace, 'f');
  f->FailDo = true;
  EXPECT_THROW(Perform(std::move(f), nullptr), EException);
  // A failing step is still followed by AfterRun and destruction.
  EXPECT_EQ(trace.Log, "<f+f>f~f");
  EXPECT_EQ(trace.Alive, 0);
}

}  // namespace
