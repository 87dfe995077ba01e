/*
 * Exercises the find and replace walk of TSheet and TFindData using two test element kinds. The
 * first is a text element that matches on its whole text and logs each focus it receives. The
 * second is a frame that hides its children while collapsed and counts its expansions. The
 * FindTest fixture ties a scheme to an undo engine and a sheet, hangs the scheme's root panel
 * under the sheet's root, and makes that panel the default search scope. Each test builds a small
 * tree, focuses a start element and calls Find, FindAround or Replace. Assertions then read the
 * focus, GFocusLog, the fake desktop's boxes, beeps and cursor changes, and the undo count.
 */
#include "diFind.h"

#include "cuUndoRedo.h"
#include "diElementOperations.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "testFakes.h"
#include "testKinds.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The names of the elements the walk gave the focus, in order.
QStringList GFocusLog;

// A focusable element whose whole text is its only searchable content: it finds a match when its text
// as a whole Matches, and then holds it selected. A selection that is itself a match is passed over by
// TFindMode::Find, any selection by TFindMode::AfterReplace, none by TFindMode::Replace. Replacing goes
// through an undoable operation and leaves the new text selected.
class TElement_TestText : public TVisualElement, public ITextElement {
  QN_ELEMENT_CLASS(TElement_TestText)
public:
  TElement_TestText() { InitVisualOptions(TVisualOption::Focusable); }
  QString Name;
  QString Text;
  bool Selected = false;

  // Returning true stops the walk here with this element focused and selected; otherwise the base
  // step picks the neighbour to try next. The base step's effect on next and fromChild is pinned
  // down by BaseStepNamesNoneOutsideTheScope.
  bool FindFocusTarget(TFindMode mode, const TFindData &findData, TVisualElement *&fromChild, TVisualElement *&next,
                       TFindDirection direction) override {
    // Example: text "x" already selected and searched for "x". Find passes it over so Find Next
    // moves on, AfterReplace skips it for any search text, and Replace takes it again.
    const bool passOver =
        Selected && (mode == TFindMode::AfterReplace || (mode == TFindMode::Find && findData.Matches(Text)));
    if (!passOver && findData.Matches(Text)) {
      // Focusing here moves focus off the previous element, whose FocusChanged then drops its own
      // selection.
      FocusIfNotFocused();
      Selected = true;
      return true;
    }
    return TVisualElement::FindFocusTarget(mode, findData, fromChild, next, direction);
  }
  void SetFocus(TNavigation direction, const QString &focusData, TVisualElement *fromChild,
                const QPoint *point) override {
    // Every focus given during a walk is logged, so tests can see the exact path, not just where
    // it ended.
    GFocusLog << Name;
    TVisualElement::SetFocus(direction, focusData, fromChild, point);
  }
  // Losing focus clears the selection, so a later search treats the element as unselected again.
  void FocusChanged() override {
    if (!IsFocused())
      Selected = false;
    TVisualElement::FocusChanged();
  }
  void ReplaceSelection(const QString &text) override;
};
QN_DEFINE_ELEMENT_CLASS(TElement_TestText, TVisualElement)

class TTestTextChange : public TElementOperation {
public:
  // TMessageRefresh::None is passed to the base operation as it stands; the new text is kept until
  // the operation runs.
  TTestTextChange(TElement *element, QString text) : TElementOperation(element, TMessageRefresh::None), FNew(std::move(text)) {}

protected:
  // FOld is captured at execution rather than construction, so undo restores whatever text the
  // element held when the replacement ran.
  void DoOnElement(TElement *element) override {
    auto *e = static_cast<TElement_TestText *>(element);
    FOld = e->Text;
    e->Text = FNew;
    e->Selected = true;
  }
  // Undo restores only the text; Selected is left as the walk left it.
  void UndoOnElement(TElement *element) override { static_cast<TElement_TestText *>(element)->Text = FOld; }

private:
  QString FNew, FOld;
};

void TElement_TestText::ReplaceSelection(const QString &text) {
  // Each replacement is a separate executed operation, yet the replace-all tests expect a single
  // undo step per Replace call.
  TSchemeOperation::Execute(TNodePtr<TSchemeOperation>(new TTestTextChange(this, text)));
}

// A container whose children are hidden while it is collapsed; showing a child expands it.
class TElement_TestFrame : public TPanelElement {
  QN_ELEMENT_CLASS(TElement_TestFrame)
public:
  bool Collapsed = false;
  int Expansions = 0;
  // A collapsed frame reports every child as not shown, which is what VisibleOnly filters on.
  bool IsChildShown(TVisualElement *) override { return !Collapsed; }
  // Each child's visibility is recomputed after the flag changes, so IsVisible on a child follows
  // the frame.
  void SetCollapsed(bool collapsed) {
    Collapsed = collapsed;
    for (TVisualElement *c = FirstVisualChild(); c; c = c->NextVisualSibling())
      c->UpdateVisible();
  }
  // Expansions counts every reveal, letting tests prove the walk passed through a frame without
  // opening it.
  void ShowChild(TVisualElement *) override {
    ++Expansions;
    SetCollapsed(false);
  }
};
QN_DEFINE_ELEMENT_CLASS(TElement_TestFrame, TPanelElement)

class FindTest : public ::testing::Test {
protected:
  // Operations go to Engine so UndoCount and Undo can be checked. GFocusLog is global and must be
  // cleared for each test.
  FindTest() {
    Scheme.SetUndoRedo(&Engine);
    Doc()->SetVisualParent(Sheet->RootElement());
    Data.Scope = Doc();
    GFocusLog.clear();
  }
  // The destructor body runs before any member is destroyed, so Doc is unhooked from the sheet's
  // root while the sheet still exists.
  ~FindTest() override { Doc()->SetVisualParent(nullptr); }

  TElement_TestPanel *Doc() { return static_cast<TElement_TestPanel *>(Scheme.Root()); }
  // The element is created in the scheme under owner and also attached as its visual child, which
  // is the tree the walk follows.
  TElement_TestText *AddText(TVisualElement *owner, const QString &name, const QString &text) {
    auto *e = CreateElement<TElement_TestText>(&Scheme, owner);
    e->Name = name;
    e->Text = text;
    e->SetVisualParent(owner);
    return e;
  }
  template <class T> T *AddContainer(TVisualElement *owner) {
    auto *e = CreateElement<T>(&Scheme, owner);
    e->SetVisualParent(owner);
    return e;
  }
  // Yields an empty name when nothing is focused or the focused element is not a text element,
  // such as a panel.
  QString FocusedName() const {
    auto *e = dynamic_cast<TElement_TestText *>(Sheet->Focused());
    return e ? e->Name : QString();
  }

  // Members initialise in declaration order; Settings must come before Sheet, which is built from
  // *Settings.
  TFakeDesktop Desktop;
  TUndoRedo Engine;
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TScheme Scheme{&TElement_TestPanel::Class(), QStringLiteral("Quillnote")};
  std::unique_ptr<TSheet> Sheet = std::make_unique<TSheet>(*Settings);
  TFindData Data;
};

}  // namespace

// Matching is whole-text equality, with case folding only when MatchCase is off.
TEST(FindDataTest, MatchesWholeTextWithOrWithoutCase) {
  struct Case {
    QString find, text;
    bool matchCase, matches;
  } cases[] = {
      {"Word", "Word", true, true},
      {"Word", "word", true, false},
      {"Word", "wORD", false, true},
      {"Word", "Words", false, false},      // equality, not containment
      {"Word", "Wor", false, false},
      {"straße", "STRASSE", false, false},  // a different length never matches
      {"ΣΟΦΟΣ", "σοφος", false, true},      // final sigma folds like sigma
      {"Äpfel", "äPFEL", false, true},
      {"Äpfel", "äPFEL", true, false},
      {"𐐀", "𐐨", false, true},              // letters outside the basic plane
      {"", "", false, true},
  };
  for (const Case &c : cases) {
    TFindData data;
    data.FindText = c.find;
    data.MatchCase = c.matchCase;
    EXPECT_EQ(data.Matches(c.text), c.matches) << c.find.toStdString() << " / " << c.text.toStdString();
  }
}

// NotFound puts up exactly one information box quoting the search text.
TEST(FindDataTest, NotFoundShowsInformationBoxWithFullStop) {
  TFakeDesktop desktop;
  TFindData data;
  data.FindText = QStringLiteral("needle");
  data.NotFound();
  ASSERT_EQ(desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(desktop.Ui.Boxes[0].Text, QStringLiteral("Could not find \"needle\"."));
  EXPECT_EQ(desktop.Ui.Boxes[0].Style.Icon, TMessageIcon::Information);
}

// With no matching element the walk still moves focus to the last focusable panel and returns
// false. The cursor is changed once and then restored. Find itself shows no box; NotFound is
// called here to check the message.
TEST_F(FindTest, DocumentWithoutTextElementsWalksToTheEndAndReportsNotFound) {
  std::vector<TElement_TestPanel *> panels;
  for (int i = 0; i < 4; ++i) {
    panels.push_back(AddTestPanel(&Scheme, Doc(), 0, i * 20, 40, 20));
    panels.back()->SetVisualOptions(TVisualOption::Focusable);
  }
  Sheet->SetFocus(panels[0]);
  Data.FindText = QStringLiteral("x");

  EXPECT_FALSE(Sheet->Find(TFindMode::Find, Data, TFindDirection::Forward));
  EXPECT_EQ(Sheet->Focused(), panels[3]);
  EXPECT_TRUE(Sheet->RevealOnFocus());
  EXPECT_EQ(Desktop.Ui.CursorChanges, (QList<bool>{true, false}));
  Data.NotFound();
  ASSERT_EQ(Desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(Desktop.Ui.Boxes[0].Text, QStringLiteral("Could not find \"x\"."));
}

// Without a focused element there is no start, so Find returns false and never touches the cursor.
TEST_F(FindTest, WithoutFocusNothingIsSearched) {
  AddText(Doc(), "a", "x");
  Data.FindText = QStringLiteral("x");
  EXPECT_FALSE(Sheet->Find(TFindMode::Find, Data, TFindDirection::Forward));
  EXPECT_EQ(Sheet->Focused(), nullptr);
  EXPECT_TRUE(Desktop.Ui.CursorChanges.isEmpty());
}

// Trace for {"a","three",forward}: a does not match, b is focused and logged, then c matches and
// stops the walk, giving "b c". The start is not logged because its focus was logged before
// GFocusLog was cleared.
TEST_F(FindTest, WalksInFocusOrderInEitherDirection) {
  TElement_TestText *a = AddText(Doc(), "a", "one");
  auto *box = AddContainer<TElement_TestPanel>(Doc());
  AddText(box, "b", "two");
  AddText(box, "c", "three");
  AddText(Doc(), "d", "four");
  struct Case {
    QString start, find;
    bool forward, found;
    QString focused, log;
  } cases[] = {
      {"a", "three", true, true, "c", "b c"},
      {"a", "FOUR", true, true, "d", "b c d"},
      {"a", "one", true, false, "d", "b c d"},  // the start is asked first but "one" is already selected
      {"d", "two", false, true, "b", "c b"},
      {"d", "one", false, true, "a", "c b a"},
      {"c", "four", false, false, "a", "b a"},
  };
  for (const Case &c : cases) {
    // Locates the case's start among the four text elements; only "a" starts out selected, so
    // other starts are asked as unselected.
    for (TVisualElement *e : {static_cast<TVisualElement *>(a), box->FirstVisualChild(), box->LastVisualChild(),
                              Doc()->LastVisualChild()})
      if (static_cast<TElement_TestText *>(e)->Name == c.start) {
        Sheet->SetFocus(e);
        static_cast<TElement_TestText *>(e)->Selected = c.start == "a";
      }
    GFocusLog.clear();
    Data.FindText = c.find;
    const TFindDirection direction = c.forward ? TFindDirection::Forward : TFindDirection::Backward;
    EXPECT_EQ(Sheet->Find(TFindMode::Find, Data, direction), c.found) << c.find.toStdString();
    EXPECT_EQ(FocusedName(), c.focused) << c.find.toStdString();
    EXPECT_EQ(GFocusLog.join(' '), c.log) << c.find.toStdString();
  }
}

// The sequence is Replace takes the unselected a, then takes the selected a again. Find passes a
// over to b, and AfterReplace passes the selected b over with nothing after it.
TEST_F(FindTest, ModesTreatTheSelectedMatch) {
  TElement_TestText *a = AddText(Doc(), "a", "x");
  AddText(Doc(), "b", "x");
  Data.FindText = QStringLiteral("x");
  Sheet->SetFocus(a);

  EXPECT_TRUE(Sheet->Find(TFindMode::Replace, Data, TFindDirection::Forward));  // the unselected start itself matches
  EXPECT_EQ(FocusedName(), "a");
  EXPECT_TRUE(Sheet->Find(TFindMode::Replace, Data, TFindDirection::Forward));  // a selected match is found again
  EXPECT_EQ(FocusedName(), "a");
  EXPECT_TRUE(Sheet->Find(TFindMode::Find, Data, TFindDirection::Forward));  // Find Next passes it over
  EXPECT_EQ(FocusedName(), "b");
  EXPECT_FALSE(Sheet->Find(TFindMode::AfterReplace, Data, TFindDirection::Forward));
}

// With the scope set to first, the walk from a reaches b and stops at the scope's edge, leaving
// focus on b. Widening the scope lets the next Find continue from b into second.
TEST_F(FindTest, ScopeLimitsTheWalk) {
  auto *first = AddContainer<TElement_TestPanel>(Doc());
  auto *second = AddContainer<TElement_TestPanel>(Doc());
  TElement_TestText *start = AddText(first, "a", "");
  AddText(first, "b", "");
  AddText(second, "c", "needle");
  Data.FindText = QStringLiteral("needle");

  Data.Scope = first;
  Sheet->SetFocus(start);
  EXPECT_FALSE(Sheet->Find(TFindMode::Find, Data, TFindDirection::Forward));
  EXPECT_EQ(FocusedName(), "b");
  EXPECT_EQ(GFocusLog.join(' '), "b");

  Data.Scope = Doc();
  EXPECT_TRUE(Sheet->Find(TFindMode::Find, Data, TFindDirection::Forward));
  EXPECT_EQ(FocusedName(), "c");
}

// The base step is called directly on a. Inside scope first there is no next element and fromChild
// is cleared to null; with no scope, next is the following sibling b.
TEST_F(FindTest, BaseStepNamesNoneOutsideTheScope) {
  auto *first = AddContainer<TElement_TestPanel>(Doc());
  TElement_TestText *a = AddText(first, "a", "");
  TElement_TestText *b = AddText(Doc(), "b", "");
  TVisualElement *fromChild = a, *next = nullptr;
  Data.Scope = first;
  EXPECT_FALSE(a->TVisualElement::FindFocusTarget(TFindMode::Find, Data, fromChild, next, TFindDirection::Forward));
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(fromChild, nullptr);
  Data.Scope = nullptr;  // no limit
  EXPECT_FALSE(a->TVisualElement::FindFocusTarget(TFindMode::Find, Data, fromChild, next, TFindDirection::Forward));
  EXPECT_EQ(next, b);
}

// The frame comes before the disabled element, so with no filter "hidden" is found first.
// VisibleOnly skips it for "disabled", and both filters leave nothing, so focus stays on start.
TEST_F(FindTest, SkipDisabledAndVisibleOnly) {
  TElement_TestText *start = AddText(Doc(), "start", "");
  auto *frame = AddContainer<TElement_TestFrame>(Doc());
  AddText(frame, "hidden", "needle");
  TElement_TestText *disabled = AddText(Doc(), "disabled", "needle");
  disabled->SetDisabled(true);
  frame->SetCollapsed(true);
  Data.FindText = QStringLiteral("needle");
  struct Case {
    bool skipDisabled, visibleOnly, found;
    QString focused;
  } cases[] = {
      {false, false, true, "hidden"},
      {false, true, true, "disabled"},
      {true, false, true, "hidden"},
      {true, true, false, "start"},
  };
  for (const Case &c : cases) {
    // Collapsed again for each case because finding "hidden" expands its frame.
    frame->SetCollapsed(true);
    Sheet->SetFocus(start);
    Data.SkipDisabled = c.skipDisabled;
    Data.VisibleOnly = c.visibleOnly;
    EXPECT_EQ(Sheet->Find(TFindMode::Find, Data, TFindDirection::Forward), c.found) << c.skipDisabled << c.visibleOnly;
    EXPECT_EQ(FocusedName(), c.focused) << c.skipDisabled << c.visibleOnly;
  }
}

// The walk enters the collapsed frame "passed" without expanding it; only the frame holding the
// final match is revealed.
TEST_F(FindTest, MatchInCollapsedFrameIsFoundAndRevealedOnlyAtTheEnd) {
  TElement_TestText *start = AddText(Doc(), "start", "");
  auto *passed = AddContainer<TElement_TestFrame>(Doc());
  AddText(passed, "p", "hay");
  auto *target = AddContainer<TElement_TestFrame>(Doc());
  TElement_TestText *needle = AddText(target, "n", "needle");
  passed->SetCollapsed(true);
  target->SetCollapsed(true);
  Sheet->SetFocus(start);
  Data.FindText = QStringLiteral("needle");

  EXPECT_TRUE(Sheet->Find(TFindMode::Find, Data, TFindDirection::Forward));
  EXPECT_EQ(Sheet->Focused(), needle);
  EXPECT_FALSE(target->Collapsed);
  EXPECT_TRUE(needle->IsVisible());
  EXPECT_TRUE(passed->Collapsed);  // the walk went through it without revealing it
  EXPECT_EQ(passed->Expansions, 0);
  EXPECT_TRUE(Sheet->RevealOnFocus());
}

// With RevealOnFocus off, the match is focused but its frame stays collapsed, and Find does not
// turn the flag back on.
TEST_F(FindTest, WithRevealOnFocusOffTheEndRevealsNothing) {
  TElement_TestText *start = AddText(Doc(), "start", "");
  auto *target = AddContainer<TElement_TestFrame>(Doc());
  AddText(target, "n", "needle");
  target->SetCollapsed(true);
  Sheet->SetFocus(start);
  Sheet->SetRevealOnFocus(false);
  Data.FindText = QStringLiteral("needle");
  EXPECT_TRUE(Sheet->Find(TFindMode::Find, Data, TFindDirection::Forward));
  EXPECT_TRUE(target->Collapsed);
  EXPECT_FALSE(Sheet->RevealOnFocus());
}

// Matching is case-insensitive here, so a, c ("CAT") and d match. The count of 3 shows each
// element is replaced once even though "cat" matches again.
TEST_F(FindTest, ReplaceAllReportsTheCountAndUndoesInOneStep) {
  TElement_TestText *a = AddText(Doc(), "a", "cat");
  AddText(Doc(), "b", "dog");
  AddText(Doc(), "c", "CAT");
  AddText(Doc(), "d", "cat");
  Sheet->SetFocus(a);
  Data.FindText = QStringLiteral("cat");

  Sheet->Replace(Data, QStringLiteral("cat"), {.All = true});  // the replacement itself matches again
  ASSERT_EQ(Desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(Desktop.Ui.Boxes[0].Text, QStringLiteral("The program has made 3\u00A0replacements."));
  EXPECT_EQ(Desktop.Ui.Boxes[0].Style.Icon, TMessageIcon::Information);
  EXPECT_EQ(Engine.UndoCount(), 1);

  Desktop.Ui.Boxes.clear();
  Sheet->SetFocus(a);
  // Restores a to unselected so the second pass starts the same way as the first.
  a->Selected = false;
  Sheet->Replace(Data, QStringLiteral("mouse"), {.All = true});
  EXPECT_EQ(Desktop.Ui.Boxes[0].Text, QStringLiteral("The program has made 3\u00A0replacements."));
  QStringList texts;
  for (TVisualElement *e = Doc()->FirstVisualChild(); e; e = e->NextVisualSibling())
    texts << static_cast<TElement_TestText *>(e)->Text;
  EXPECT_EQ(texts.join(' '), "mouse dog mouse mouse");
  // The second replace-all added exactly one undo step; undoing it restores all three texts at
  // once.
  ASSERT_EQ(Engine.UndoCount(), 2);
  Engine.Undo();
  texts.clear();
  for (TVisualElement *e = Doc()->FirstVisualChild(); e; e = e->NextVisualSibling())
    texts << static_cast<TElement_TestText *>(e)->Text;
  EXPECT_EQ(texts.join(' '), "cat dog cat cat");
}

// Replace once replaces the match at the caret, here the unselected a in Replace mode. It then
// searches on and only selects the next match, c.
TEST_F(FindTest, ReplaceOnceSelectsTheNextMatchOrReportsNotFound) {
  TElement_TestText *a = AddText(Doc(), "a", "x");
  AddText(Doc(), "b", "y");
  AddText(Doc(), "c", "x");
  Sheet->SetFocus(a);
  Data.FindText = QStringLiteral("x");

  Sheet->Replace(Data, QStringLiteral("z"), {});
  EXPECT_EQ(a->Text, "z");
  EXPECT_EQ(FocusedName(), "c");  // selected, not yet replaced
  EXPECT_TRUE(Desktop.Ui.Boxes.isEmpty());

  // Replacing c leaves no further "x", so the not-found box appears.
  Sheet->Replace(Data, QStringLiteral("z"), {});
  EXPECT_EQ(static_cast<TElement_TestText *>(Doc()->LastVisualChild())->Text, "z");
  ASSERT_EQ(Desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(Desktop.Ui.Boxes[0].Text, QStringLiteral("Could not find \"x\"."));

  Desktop.Ui.Boxes.clear();
  // A replace-all that replaces nothing reports not found rather than a count of zero.
  Sheet->Replace(Data, QStringLiteral("z"), {.All = true});  // nothing left: not found, no count
  ASSERT_EQ(Desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(Desktop.Ui.Boxes[0].Text, QStringLiteral("Could not find \"x\"."));
}

// In a read-only sheet, Replace only beeps: no selection, no text change, no box, no undo step.
TEST_F(FindTest, ReplaceInReadOnlySheetOnlyBeeps) {
  TElement_TestText *a = AddText(Doc(), "a", "x");
  Sheet->SetFocus(a);
  Sheet->SetReadOnly(true);
  Data.FindText = QStringLiteral("x");
  Sheet->Replace(Data, QStringLiteral("z"), {.All = true});
  EXPECT_EQ(Desktop.Ui.Beeps, 1);
  EXPECT_EQ(a->Text, "x");
  EXPECT_FALSE(a->Selected);
  EXPECT_TRUE(Desktop.Ui.Boxes.isEmpty());
  EXPECT_EQ(Engine.UndoCount(), 0);
}

// The caret stands on d, after every match, yet replace-all still reaches a and the c inside the
// collapsed frame, so it covers the whole scope.
TEST_F(FindTest, ReplaceAllCoversTheWholeScopeWhereverTheCaretStands) {
  AddText(Doc(), "a", "cat");
  AddText(Doc(), "b", "dog");
  auto *frame = AddContainer<TElement_TestFrame>(Doc());
  AddText(frame, "c", "cat");
  frame->SetCollapsed(true);
  TElement_TestText *last = AddText(Doc(), "d", "bird");
  Sheet->SetFocus(last);  // after the last match
  Data.FindText = QStringLiteral("cat");

  EXPECT_EQ(Sheet->Replace(Data, QStringLiteral("mouse"), {.All = true}), TFindOutcome::Found);
  ASSERT_EQ(Desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(Desktop.Ui.Boxes[0].Text, QStringLiteral("The program has made 2\u00A0replacements."));
  EXPECT_EQ(static_cast<TElement_TestText *>(Doc()->FirstVisualChild())->Text, "mouse");
  EXPECT_EQ(static_cast<TElement_TestText *>(frame->FirstVisualChild())->Text, "mouse");
  ASSERT_EQ(Engine.UndoCount(), 1);
  Engine.Undo();
  EXPECT_EQ(static_cast<TElement_TestText *>(Doc()->FirstVisualChild())->Text, "cat");
  EXPECT_EQ(static_cast<TElement_TestText *>(frame->FirstVisualChild())->Text, "cat");

  // Backward from the first element likewise.
  Desktop.Ui.Boxes.clear();
  Sheet->SetFocus(static_cast<TVisualElement *>(Doc()->FirstVisualChild()));
  // After the undo both texts are "cat" again, so the backward pass from the first element also
  // counts 2.
  Sheet->Replace(Data, QStringLiteral("owl"), {.All = true, .Forward = false});
  ASSERT_EQ(Desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(Desktop.Ui.Boxes[0].Text, QStringLiteral("The program has made 2\u00A0replacements."));
}

TEST_F(FindTest, FindAroundContinuesFromTheFarEdgeAndSaysSo) {
  struct Case {
    const char *start;
    bool forward;
    TFindOutcome outcome;
    const char *focused;
  } cases[] = {
      {"b", true, TFindOutcome::Found, "c"},
      {"c", true, TFindOutcome::FoundAfterWrap, "a"},    // the last match selected: back to the first
      {"d", true, TFindOutcome::FoundAfterWrap, "a"},
      {"b", false, TFindOutcome::Found, "a"},
      {"a", false, TFindOutcome::FoundAfterWrap, "c"},
  };
  // Elements a and c hold "x", while b and d hold "y".
  std::map<QString, TElement_TestText *> byName;
  for (const char *name : {"a", "b", "c", "d"})
    byName[name] = AddText(Doc(), name, QString(name) == "a" || QString(name) == "c" ? "x" : "y");
  Data.FindText = QStringLiteral("x");
  // Trace for {"c",forward}: c is selected and passed over and d fails, so the walk continues from
  // the far edge at a, giving FoundAfterWrap.
  for (const Case &c : cases) {
    Sheet->SetFocus(byName[c.start]);
    byName[c.start]->Selected = byName[c.start]->Text == "x";  // a match selected, as after a search
    const TFindDirection direction = c.forward ? TFindDirection::Forward : TFindDirection::Backward;
    EXPECT_EQ(Sheet->FindAround(TFindMode::Find, Data, direction), c.outcome) << c.start << c.forward;
    EXPECT_EQ(FocusedName(), c.focused) << c.start << c.forward;
  }
}

// When nothing matches on either side, FindAround returns NotFound and puts focus back on the
// start without showing a box.
TEST_F(FindTest, FindAroundWithoutAnyMatchLeavesTheFocusWhereItWas) {
  AddText(Doc(), "a", "x");
  TElement_TestText *b = AddText(Doc(), "b", "y");
  AddText(Doc(), "c", "x");
  Sheet->SetFocus(b);
  Data.FindText = QStringLiteral("z");
  EXPECT_EQ(Sheet->FindAround(TFindMode::Find, Data, TFindDirection::Forward), TFindOutcome::NotFound);
  EXPECT_EQ(Sheet->Focused(), b);
  EXPECT_TRUE(Desktop.Ui.Boxes.isEmpty());  // the caller reports it
}

// From c, the replacement happens first; the next match is then found at a by continuing past the
// end, and a's text is left unchanged.
TEST_F(FindTest, ReplaceOnceSelectsTheNextMatchAcrossTheEnd) {
  TElement_TestText *a = AddText(Doc(), "a", "x");
  AddText(Doc(), "b", "y");
  TElement_TestText *c = AddText(Doc(), "c", "x");
  Sheet->SetFocus(c);
  Data.FindText = QStringLiteral("x");
  EXPECT_EQ(Sheet->Replace(Data, QStringLiteral("z"), {}), TFindOutcome::FoundAfterWrap);
  EXPECT_EQ(c->Text, "z");
  EXPECT_EQ(a->Text, "x");
  EXPECT_EQ(FocusedName(), "a");
  EXPECT_TRUE(Desktop.Ui.Boxes.isEmpty());
}
