/*
 * Tests for a tree of properties: plain group nodes hold boolean, integer, string and enum leaves,
 * and the tree can be saved to and loaded from a knot's text, assigned from another tree, reset,
 * and watched by clients. Each test builds a fresh TTree and, where needed, a knot parsed by
 * SettingsKnot. It then calls SaveToKnot, LoadFromKnot, SetValue, Assign or ResetToDefaults. It
 * checks the values, the saved text, or the order in which clients were told, which the listeners
 * record in one shared string.
 */
#include "cuKnot.h"
#include "cuProps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records every change told to the nodes it listens to, by name, into one shared log.
struct TListener : TPropertyClient {
  TListener(std::string *log, std::string label) : Log(log), Label(std::move(label)) {}
  std::string *Log;
  std::string Label;
  // Each call appends the label and a space, so the log reads as a sequence such as "count group
  // root ".
  void PropertyChanged(TProperty &) override { *Log += Label + " "; }
};

// A small tree of every kind: Root { Group { Flag, Count (1..20, default 5), Text, Size }, Free (no range) }.
struct TTree {
  // Only Root is held by a TNodePtr; the other nodes are created with new and given their owner,
  // and the test keeps just raw pointers to them.
  TNodePtr<TProperty> Root{new TProperty(nullptr, QStringLiteral("Root"))};
  TProperty *Group = new TProperty(Root.get(), QStringLiteral("Group"));
  TBooleanProperty *Flag = new TBooleanProperty(Group, QStringLiteral("Flag"), true);
  TIntegerProperty *Count = new TIntegerProperty(Group, QStringLiteral("Count"), 5, 1, 20);
  TStringProperty *Text = new TStringProperty(Group, QStringLiteral("Text"), QStringLiteral("Default"));
  // The enum's first name is empty and index 0 is the default; "Large" is 1 and "Great" is 2, so
  // setting 9 ends at 2.
  TEnumProperty *Size = new TEnumProperty(Group, QStringLiteral("Size"),
                                          {QString(), QStringLiteral("Large"), QStringLiteral("Great")});
  // A range of 0 to 0 acts as no range: Free takes -3 and -7 as set.
  TIntegerProperty *Free = new TIntegerProperty(Root.get(), QStringLiteral("Free"), 0, 0, 0);
};

// Text is parsed only when given; with none the knot is empty and serves as the save target for
// Saved.
TNodePtr<TKnot> SettingsKnot(const QString &text = QString()) {
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  knot->SetInheritedOptions(koSettingsFileOptions);
  if (!text.isEmpty())
    knot->ParseString(text);
  knot->SetName(QStringLiteral("Settings"));
  return knot;
}

// The returned text uses \r\n line ends and one tab per level of depth, as the expected strings
// show.
QString Saved(TProperty &root) {
  TNodePtr<TKnot> knot = SettingsKnot();
  root.SaveToKnot(*knot);
  return knot->GetText();
}

}  // namespace

TEST(Property, DefaultsAreNotWrittenAndEmptyGroupsAreSkipped) {
  TTree t;
  // With every leaf at its default, no leaf is written, so Group is skipped too and only the
  // Settings pair is left.
  EXPECT_EQ(Saved(*t.Root), u"<Settings>\r\n</Settings>\r\n"_qs);
  t.Flag->SetValue(false);
  t.Count->SetValue(7);
  t.Text->SetValue(u"default"_qs);  // strings compare exactly: not the default
  t.Size->SetValue(1);
  t.Free->SetValue(-3);
  EXPECT_EQ(Saved(*t.Root), u"<Settings>\r\n"
                            u"\t<Group>\r\n"
                            u"\t\t<Flag Value=0/>\r\n"
                            u"\t\t<Count Value=7/>\r\n"
                            u"\t\t<Text Value=default/>\r\n"
                            u"\t\t<Size Value=Large/>\r\n"
                            u"\t</Group>\r\n"
                            u"\t<Free Value=-3/>\r\n"
                            u"</Settings>\r\n"_qs);
  // Back at their defaults, the leaves disappear again.
  t.Flag->SetValue(true);
  t.Count->SetValue(5);
  t.Text->SetValue(u"Default"_qs);
  t.Size->SetValue(0);
  // Free stays at -3, but Group vanishes because none of its leaves differ from their defaults.
  EXPECT_EQ(Saved(*t.Root), u"<Settings>\r\n\t<Free Value=-3/>\r\n</Settings>\r\n"_qs);
}

TEST(Property, LoadingReadsValuesAndFallsBackToDefaults) {
  struct TCase {
    const char *Group;  // the text inside <Group>...</Group>
    bool Flag;
    int Count;
    QString Text;
    int Size;
  };
  // Count 0 and 21 fall outside 1..20, and "abc" is no number, so each gives the default 5 rather
  // than a clamped value. "yes" leaves Flag at true, an empty Value gives an empty string rather
  // than the default, and "$10" is read as hex, giving 16.
  const TCase cases[] = {
      {"<Flag Value=0/><Count Value=20/><Text Value=\"a b\"/><Size Value=Great/>", false, 20, u"a b"_qs, 2},
      {"<Size Value=large/>", true, 5, u"Default"_qs, 1},                // names ignore ASCII case
      {"<Size Value=Huge/><Count Value=0/>", true, 5, u"Default"_qs, 0},  // unknown name, out of range: defaults
      {"<Count Value=21/><Flag Value=yes/>", true, 5, u"Default"_qs, 0},
      {"<Count Value=abc/><Text Value=/>", true, 5, QString(), 0},
      {"<Count Value=$10/>", true, 16, u"Default"_qs, 0},
  };
  for (const TCase &c : cases) {
    TTree t;
    TNodePtr<TKnot> knot = SettingsKnot(u"<Settings><Group>"_qs + QString::fromUtf8(c.Group) + u"</Group></Settings>"_qs);
    t.Root->LoadFromKnot(*knot);
    EXPECT_EQ(t.Flag->Value(), c.Flag) << c.Group;
    EXPECT_EQ(t.Count->Value(), c.Count) << c.Group;
    EXPECT_EQ(t.Text->Value(), c.Text) << c.Group;
    EXPECT_EQ(t.Size->Value(), c.Size) << c.Group;
  }
}

TEST(Property, AMissingKnotKeepsTheValueAndAKnotWithoutValueGivesTheDefault) {
  TTree t;
  t.Count->SetValue(9);
  t.Text->SetValue(u"kept"_qs);
  t.Flag->SetValue(false);
  // Flag has a knot but no Value, so it goes back to its default true; Count and Text have no knot
  // and keep 9 and "kept".
  TNodePtr<TKnot> knot = SettingsKnot(u"<Settings><Group><Flag/></Group></Settings>"_qs);
  t.Root->LoadFromKnot(*knot);
  EXPECT_EQ(t.Count->Value(), 9);
  EXPECT_EQ(t.Text->Value(), u"kept"_qs);
  EXPECT_TRUE(t.Flag->Value());
  // Without a Group knot nothing below it changes.
  TNodePtr<TKnot> empty = SettingsKnot(u"<Settings/>"_qs);
  t.Count->SetValue(3);
  t.Root->LoadFromKnot(*empty);
  EXPECT_EQ(t.Count->Value(), 3);
}

TEST(Property, SetValueKeepsRangesAndNotifiesTheLeafAndEveryAncestorOnce) {
  TTree t;
  std::string log;
  TListener root{&log, "root"}, group{&log, "group"}, count{&log, "count"}, flag{&log, "flag"};
  t.Root->AddClient(root);
  t.Group->AddClient(group);
  t.Count->AddClient(count);
  t.Flag->AddClient(flag);

  // 0 is below the range 1..20 and is clamped to 1; the leaf is told first, then Group, then Root.
  t.Count->SetValue(0);
  EXPECT_EQ(t.Count->Value(), 1);
  EXPECT_EQ(log, "count group root ");
  log.clear();
  // Both 1 and -100 (clamped to 1) leave the value where it was, so no client is told.
  t.Count->SetValue(1);  // unchanged: silent
  t.Count->SetValue(-100);
  EXPECT_EQ(log, "");
  t.Count->SetValue(500);
  EXPECT_EQ(t.Count->Value(), 20);
  t.Free->SetValue(-7);  // no range
  EXPECT_EQ(t.Free->Value(), -7);
  // The trailing single "root" comes from Free, which has no listener of its own and whose parent
  // is Root.
  EXPECT_EQ(log, "count group root root ");
  log.clear();
  // -1 leaves Size at 0, its current value, so nothing is told.
  t.Size->SetValue(-1);
  EXPECT_EQ(log, "");
  // 9 is clamped to the last index 2; Size has no listener in this test, so only Group and Root
  // appear.
  t.Size->SetValue(9);
  EXPECT_EQ(t.Size->Value(), 2);
  EXPECT_EQ(t.Size->Text(), u"Great"_qs);
  EXPECT_EQ(log, "group root ");
}

TEST(Property, LoadingNotifiesEachNodeOnceAfterItsChildrenWereRead) {
  TTree t;
  std::string log;
  TListener root{&log, "root"}, group{&log, "group"}, count{&log, "count"}, size{&log, "size"};
  t.Root->AddClient(root);
  t.Group->AddClient(group);
  t.Count->AddClient(count);
  t.Size->AddClient(size);
  int sizeSeenByGroup = -1;
  // The probe stores Size's value at the moment Group is told, which shows whether Size was
  // already read by then.
  struct TProbe : TPropertyClient {
    TProbe(TEnumProperty *size, int *seen) : Size(size), Seen(seen) {}
    TEnumProperty *Size;
    int *Seen;
    void PropertyChanged(TProperty &) override { *Seen = Size->Value(); }
  } probe{t.Size, &sizeSeenByGroup};
  t.Group->AddClient(probe);

  TNodePtr<TKnot> knot = SettingsKnot(u"<Settings><Group><Count Value=8/><Size Value=Great/></Group></Settings>"_qs);
  t.Root->LoadFromKnot(*knot);
  // Each node is told once; the leaves are told in their child order, then Group, and Root last.
  EXPECT_EQ(log, "count size group root ");
  EXPECT_EQ(sizeSeenByGroup, 2);  // the group reports after its last child was read
}

TEST(Property, AssignCopiesEveryLeafAndNotifiesEachGroupOnceAtTheEndOfItsOwnAssignment) {
  TTree target, source;
  source.Count->SetValue(12);
  source.Size->SetValue(1);
  source.Free->SetValue(4);
  std::string log;
  TListener root{&log, "root"}, group{&log, "group"}, count{&log, "count"}, flag{&log, "flag"},
      size{&log, "size"}, free{&log, "free"};
  target.Root->AddClient(root);
  target.Group->AddClient(group);
  target.Count->AddClient(count);
  target.Flag->AddClient(flag);  // unchanged: never told
  target.Size->AddClient(size);
  target.Free->AddClient(free);

  target.Root->Assign(*source.Root);
  EXPECT_EQ(target.Count->Value(), 12);
  EXPECT_EQ(target.Size->Value(), 1);
  EXPECT_EQ(target.Free->Value(), 4);
  // Leaves are told as they are copied, and Group after its own children. Free follows, and Root
  // is told once at the end.
  EXPECT_EQ(log, "count size group free root ");
  // Equal saved text shows every non-default leaf matches the source.
  EXPECT_EQ(Saved(*target.Root), Saved(*source.Root));
}

TEST(Property, AssigningALeafOfAnotherKindRaisesAndLeavesTheTreeUnlocked) {
  TTree t;
  TNodePtr<TProperty> other{new TProperty(nullptr, QStringLiteral("Root"))};
  TProperty *group = new TProperty(other.get(), QStringLiteral("Group"));
  // A string leaf named Flag stands where the target holds a boolean, so Assign throws EException.
  new TStringProperty(group, QStringLiteral("Flag"), QString());
  EXPECT_THROW(t.Root->Assign(*other), EException);

  std::string log;
  TListener root{&log, "root"}, g{&log, "group"};
  t.Root->AddClient(root);
  t.Group->AddClient(g);
  // Group and Root are still told after the throw, so the failed assignment did not leave
  // notifications silenced.
  t.Count->SetValue(2);
  EXPECT_EQ(log, "group root ");
}

TEST(Property, ResetToDefaultsReachesEveryNodeHeadFirst) {
  struct TResetting : TProperty {
    TResetting(TProperty *owner, std::string *log, const char *label) : TProperty(owner, QString()), Log(log), Label(label) {}
    void ResettingToDefaults() override { *Log += Label; }
    std::string *Log;
    const char *Label;
  };
  std::string log;
  TNodePtr<TResetting> root{new TResetting(nullptr, &log, "r")};
  TResetting *a = new TResetting(root.get(), &log, "a");
  // b is a child of a and c a second child of root, so "rabc" shows each node reset before its
  // children, and children in the order they were added.
  new TResetting(a, &log, "b");
  new TResetting(root.get(), &log, "c");
  std::string notified;
  TListener listener{&notified, "root"};
  root->AddClient(listener);
  root->ResetToDefaults();
  EXPECT_EQ(log, "rabc");
  EXPECT_EQ(notified, "");  // the reset itself tells no client
}
