/*
 * Checks that a TPropertyAssociator keeps edits made through its associations apart from the bound
 * properties until ApplyAll writes them. It also checks that each association shows its property's
 * value as a field would: a checked state, a clamped integer, or an index into a list of texts.
 * The TTree fixture builds one root with five leaf properties and registers a TChangeLog client on
 * every leaf, so a test can read which properties notified and in what order. Each test binds
 * associations, edits them, calls ApplyAll and compares the property values and the log.
 */
#include "baPropertyAssociator.h"

#include "testSupport.h"

#include <gtest/gtest.h>

namespace {

// Records which leaves notified, in order.
struct TChangeLog : TPropertyClient {
  // Filled by PropertyChanged in call order; the first test clears it between its two ApplyAll
  // calls.
  QStringList Names;
  void PropertyChanged(TProperty &property) override { Names.append(property.Name()); }
};

struct TTree {
  TNodePtr<TProperty> Root{new TProperty(nullptr, QString())};
  TBooleanProperty *Flag = new TBooleanProperty(Root.get(), u"Flag"_qs, false);
  TIntegerProperty *Scale = new TIntegerProperty(Root.get(), u"Scale"_qs, 50, 1, 500);
  // Three values with texts empty, Large and Great; value 2 has the text Great, which the first
  // test reads back after choosing index 2.
  TEnumProperty *Size = new TEnumProperty(Root.get(), u"Size"_qs, {QString(), u"Large"_qs, u"Great"_qs});
  TStringProperty *Theme = new TStringProperty(Root.get(), u"Theme"_qs, u"Default"_qs);
  TStringProperty *Text = new TStringProperty(Root.get(), u"Text"_qs, QString());
  TChangeLog Log;
  // Every leaf gets the same client, so a change to any of them lands in one list under the leaf's
  // name.
  TTree() {
    for (TProperty *leaf : std::initializer_list<TProperty *>{Flag, Scale, Size, Theme, Text})
      leaf->AddClient(Log);
  }
};

}  // namespace

TEST(PropertyAssociator, NothingReachesThePropertiesBeforeApplyAllThenEachChangeNotifiesInBindingOrder) {
  TTree t;
  TPropertyAssociator associator;
  // Made in another order than the tree's, so that the order of the notifications is the bindings'.
  auto &text = associator.Add<TStringAssociation>(*t.Text);
  auto &flag = associator.Add<TBooleanAssociation>(*t.Flag);
  auto &scale = associator.Add<TIntegerAssociation>(*t.Scale);
  auto &size = associator.Add<TEnumAssociation>(*t.Size, QStringList{u"Normal"_qs, u"Large"_qs, u"Extra large"_qs});
  associator.Add<TStringChoiceAssociation>(*t.Theme, QStringList{u"Default"_qs, u"Dark"_qs},
                                           QStringList{u"Default"_qs, u"Dark"_qs}, 0);
  // Right after Add, each association shows its property's current value: false, 50, and
  // enumeration value 0 as index 0.
  EXPECT_FALSE(flag.Checked());
  EXPECT_EQ(scale.Value(), 50);
  EXPECT_EQ(size.Index(), 0);
  text.SetText(u"x"_qs);
  flag.SetChecked(true);
  size.SetIndex(2);
  // The edits stay in the associations: the property still holds false and no client has been told
  // anything.
  EXPECT_FALSE(t.Flag->Value());
  EXPECT_TRUE(t.Log.Names.isEmpty());
  associator.ApplyAll();
  // Three edited values, three notifications; the unchanged ones stay quiet.
  EXPECT_EQ(t.Log.Names, QStringList({u"Text"_qs, u"Flag"_qs, u"Size"_qs}));
  // Index 2 of the association's list stores enumeration value 2, whose own text is Great and not
  // the list's Extra large.
  EXPECT_EQ(t.Size->Text(), u"Great"_qs);
  t.Log.Names.clear();
  // A second ApplyAll with nothing edited notifies no one, so writing an unchanged value back does
  // not reach the clients.
  associator.ApplyAll();
  EXPECT_TRUE(t.Log.Names.isEmpty());
}

TEST(PropertyAssociator, AnIntegerFieldKeepsToTheRange) {
  TTree t;
  TPropertyAssociator associator;
  auto &scale = associator.Add<TIntegerAssociation>(*t.Scale);
  EXPECT_EQ(scale.Min(), 1);
  EXPECT_EQ(scale.Max(), 500);
  // Each pair is a typed value and the value the field keeps: anything below 1 becomes 1 and
  // anything above 500 becomes 500, so -7 gives 1 and 501 gives 500.
  const std::pair<int, int> cases[] = {{0, 1}, {-7, 1}, {1, 1}, {250, 250}, {500, 500}, {501, 500}};
  for (const auto &[typed, kept] : cases) {
    scale.SetValue(typed);
    EXPECT_EQ(scale.Value(), kept) << typed;
  }
  associator.ApplyAll();
  // Only the last kept value, 500, reaches the property.
  EXPECT_EQ(t.Scale->Value(), 500);
}

TEST(PropertyAssociator, AValueNotInTheListShowsTheFallbackItemAndApplyingStoresIt) {
  TTree t;
  // Set before binding, so the association starts from a value that neither of its lists holds.
  t.Theme->SetValue(u"Removed"_qs);
  TPropertyAssociator associator;
  auto &theme = associator.Add<TStringChoiceAssociation>(*t.Theme, QStringList{u"Default"_qs, u"Dark"_qs},
                                                         QStringList{u"Default"_qs, u"Dark"_qs}, 0);
  // The fallback index is the last argument, 0, so the field shows the first item.
  EXPECT_EQ(theme.Index(), 0);
  associator.ApplyAll();
  EXPECT_EQ(t.Theme->Value(), u"Default"_qs);
  // The fallback item's value equals the property's default, so applying it puts the property back
  // to its default.
  EXPECT_TRUE(t.Theme->IsDefault());
}

TEST(PropertyAssociator, NoItemSelectedAppliesTheEmptyTextOrTheEnumerationsDefault) {
  TTree t;
  t.Text->SetValue(u"DEU"_qs);
  t.Size->SetValue(1);
  TPropertyAssociator associator;
  auto &text = associator.Add<TStringChoiceAssociation>(*t.Text, QStringList{u"ENU"_qs, u"DEU"_qs},
                                                        QStringList{u"English"_qs, u"Deutsch"_qs}, 0);
  auto &size = associator.Add<TEnumAssociation>(*t.Size, QStringList{u"Normal"_qs, u"Large"_qs, u"Extra large"_qs});
  // DEU is the second value of the list, so index 1; enumeration value 1 likewise shows as index
  // 1.
  EXPECT_EQ(text.Index(), 1);
  EXPECT_EQ(size.Index(), 1);
  text.SetIndex(-1);
  size.SetIndex(7);  // outside the list: none selected
  EXPECT_EQ(size.Index(), -1);
  associator.ApplyAll();
  // With no item selected, the string property gets an empty text and the enumeration its value 0.
  EXPECT_EQ(t.Text->Value(), QString());
  EXPECT_EQ(t.Size->Value(), 0);
}

TEST(PropertyAssociator, AListNeedsOneTextPerValue) {
  TTree t;
  // One text for a three-valued enumeration, and two values with no texts, both throw EException
  // from the constructor.
  EXPECT_THROW(TEnumAssociation(*t.Size, QStringList{u"Normal"_qs}), EException);
  EXPECT_THROW(TStringChoiceAssociation(*t.Theme, QStringList{u"Default"_qs}, QStringList(), 0), EException);
}
