/*
 * Tests TSettingsBindings, which sits between the settings dialog's controls and the settings
 * tree, and the free helpers CheckHotKey and ZoomedFontSize, along with THotKeyRegistration. Each
 * fixture test builds a fresh TSettings and hangs the process-wide palette-form and sheet-form
 * nodes under it. It passes sources with two theme names and a hot-key probe that answers from
 * Taken. Bindings read their values when constructed, and edits to them reach the tree only
 * through ApplyAll, which writes the leaves in page order. SavedText serializes the whole tree so
 * a test can see whether anything reached the stored settings.
 */
#include "sfSettingsBindings.h"

#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "diPaletteFormSettings.h"
#include "diSheetFormSettings.h"
#include "diSoundSettings.h"
#include "testFakes.h"
#include "testSupport.h"
#include "unSettings.h"
#include "unWindowRules.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

// Records which leaves notified, in order.
struct TChangeLog : TPropertyClient {
  // Filled in notification order, so comparing with a whole list also catches a missing, extra or
  // reordered change.
  QStringList Names;
  // Only the leaf's own name is kept, so the sheet's and the print page's Theme would look the
  // same; the first test edits only the sheet's.
  void PropertyChanged(TProperty &property) override { Names.append(property.Name()); }
};

// The settings tree with the palette form's and the sheet form's nodes attached as the program has them;
// the process-wide nodes get their defaults back afterwards for the other tests.
class SettingsBindings : public ::testing::Test {
protected:
  // Attaching them makes the bindings find them in the tree and makes SavedText include them.
  SettingsBindings() {
    PaletteFormSettings().SetOwner(Settings.get());
    SheetFormSettings().SetOwner(Settings.get());
  }
  // The body runs before the Settings member is destroyed, so the shared nodes are detached first
  // and the tree does not free them with itself.
  ~SettingsBindings() override {
    SheetFormSettings().SetOwner(nullptr);
    PaletteFormSettings().SetOwner(nullptr);
    // Assigning from a freshly made default node puts back every value a test may have changed, so
    // later tests start from the defaults.
    SheetFormSettings().Assign(*TNodePtr<TSheetFormSettings>(new TSheetFormSettings(nullptr)));
    PaletteFormSettings().Assign(*TNodePtr<TPaletteFormSettings>(new TPaletteFormSettings(nullptr)));
    // The sounds node is not in the tree the assignments above reset, and the first test turns it
    // off, so it is restored on its own.
    SoundSettings().Enabled().SetValue(true);
  }
  // The order of ThemeNames gives the combo indices: index 0 is Default and index 1 is Dark. The
  // probe reads Taken when it is called, so a test fills Taken before it edits the hot key.
  TSettingsSources Sources() {
    return {.ThemeNames = {u"Default"_qs, u"Dark"_qs},
            .ProbeHotKey = [this](const QString &text) {
              return Taken.contains(text) ? THotKeyAvailability::Taken : THotKeyAvailability::Free;
            }};
  }
  // The knot takes the settings-file options, so the text matches what would be written to disk.
  QString SavedText() {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    knot->SetInheritedOptions(koSettingsFileOptions);
    Settings->SaveToKnot(*knot);
    return knot->GetText();
  }

  TNodePtr<TSettings> Settings{new TSettings()};
  QStringList Taken;
};

}  // namespace

// The controls are edited from the last page to the first, yet the log must list the leaves in
// page order. This shows that ApplyAll writes in its own fixed order. The language and the print
// theme are not edited, so neither is reported.
TEST_F(SettingsBindings, ApplyWritesOneChangePerEditedControlInPageOrder) {
  TSettingsBindings bindings(*Settings, Sources());
  TChangeLog log;
  TSheetSettings &sheet = Settings->Sheet();
  const std::initializer_list<TProperty *> watched{
      &Settings->General().Language(), &Settings->General().HideByEsc(), &PaletteFormSettings().ShowCaptions(),
      &sheet.Theme(), &sheet.FontSize(), &SheetFormSettings().ShowHints(), &SoundSettings().Enabled(),
      &Settings->Print().Scale(), &Settings->Print().Theme()};
  // Only these leaves are watched, so a write to any other leaf would not show in the log.
  for (TProperty *leaf : watched)
    leaf->AddClient(log);
  // Some of them are process-wide and outlive the log.
  const auto unsubscribe = qScopeGuard([&] {
    for (TProperty *leaf : watched)
      leaf->RemoveClient(log);
  });
  // Edited from the last page to the first.
  bindings.PrintScale().SetValue(120);
  bindings.SoundsEnabled().SetChecked(false);
  bindings.SheetShowHints().SetChecked(false);
  // Index 2 is the third and largest font size, whose text is checked below as Great.
  bindings.SheetFontSize().SetIndex(2);
  bindings.SheetTheme().SetIndex(1);
  bindings.PaletteShowCaptions().SetChecked(false);
  bindings.HideByEsc().SetChecked(false);
  // Taken after the edits: an empty log and an unchanged text show that the edits stayed in the
  // bindings.
  const QString untouched = SavedText();
  EXPECT_TRUE(log.Names.isEmpty());
  EXPECT_EQ(SavedText(), untouched);

  // ApplyAll returns whether the language changed; it was not edited, so the result is false.
  const TSettingsApplied applied = bindings.ApplyAll();
  EXPECT_FALSE(applied.LanguageChanged);
  EXPECT_EQ(log.Names, QStringList({u"HideByEsc"_qs, u"ShowCaptions"_qs, u"Theme"_qs, u"FontSize"_qs, u"ShowHints"_qs,
                                    u"Enabled"_qs, u"Scale"_qs}));
  EXPECT_EQ(sheet.Theme().Value(), u"Dark"_qs);
  EXPECT_EQ(sheet.FontSize().Text(), u"Great"_qs);
  // The sounds setting lives outside the stored tree: it changes for this run only.
  EXPECT_FALSE(SoundSettings().Enabled().Value());
  EXPECT_FALSE(SavedText().contains(u"Sounds"_qs));
  // The print scale's edited value is stored in the tree as an attribute of its own leaf.
  EXPECT_TRUE(SavedText().contains(u"<Scale Value=120/>"_qs)) << SavedText().toStdString();
}

// Entry 0 is the system language, with an empty value. The other entries show each language by its
// own name. A stored DEU preselects Deutsch.
TEST_F(SettingsBindings, TheLanguageListStartsWithTheSystemsLanguageThenEachLanguageByItsOwnName) {
  Settings->General().Language().SetValue(u"DEU"_qs);
  TSettingsBindings bindings(*Settings, Sources());
  const TStringChoiceAssociation &language = bindings.Language();
  ASSERT_GE(language.Texts().size(), 12);
  EXPECT_EQ(language.Texts()[0], LoadString(sidSystemLanguage));
  EXPECT_EQ(language.Values()[0], QString());
  EXPECT_TRUE(language.Texts().contains(u"Deutsch"_qs));
  EXPECT_TRUE(language.Texts().contains(u"日本語"_qs));
  EXPECT_TRUE(language.Texts().contains(u"Русский"_qs));
  EXPECT_EQ(language.Texts()[language.Index()], u"Deutsch"_qs);

  // The index is looked up by the stored code, so the test does not depend on where JPN sorts in
  // the list.
  bindings.Language().SetIndex(int(language.Values().indexOf(u"JPN"_qs)));
  EXPECT_TRUE(bindings.ApplyAll().LanguageChanged);
  EXPECT_EQ(Settings->General().Language().Value(), u"JPN"_qs);
  // Choosing entry 0 stores the empty value. A third ApplyAll with nothing new reports no change,
  // so LanguageChanged compares with the value already stored.
  bindings.Language().SetIndex(0);
  EXPECT_TRUE(bindings.ApplyAll().LanguageChanged);
  EXPECT_EQ(Settings->General().Language().Value(), QString());
  EXPECT_FALSE(bindings.ApplyAll().LanguageChanged);
}

// A stored theme name that is missing from ThemeNames shows as Default, and ApplyAll writes
// Default over it, so the stale name leaves the stored text. The print theme Dark is listed, so it
// is kept as it was.
TEST_F(SettingsBindings, AThemeWhoseFileIsGoneShowsAndStoresDefault) {
  Settings->Sheet().Theme().SetValue(u"Removed"_qs);
  Settings->Print().Theme().SetValue(u"Dark"_qs);
  TSettingsBindings bindings(*Settings, Sources());
  EXPECT_EQ(bindings.SheetTheme().Texts()[bindings.SheetTheme().Index()], u"Default"_qs);
  EXPECT_EQ(bindings.PrintTheme().Texts()[bindings.PrintTheme().Index()], u"Dark"_qs);
  bindings.ApplyAll();
  EXPECT_EQ(Settings->Sheet().Theme().Value(), u"Default"_qs);
  EXPECT_FALSE(SavedText().contains(u"Removed"_qs)) << SavedText().toStdString();
  // Without any theme file the list still offers the built-in theme.
  TSettingsBindings bare(*Settings, {});
  EXPECT_EQ(bare.SheetTheme().Texts(), QStringList{u"Default"_qs});
}

// The enabled state follows the FocusNew checkbox in the bindings, not the stored setting, so it
// changes before anything is applied.
TEST_F(SettingsBindings, OpeningDropDownListsAtOnceIsOfferedOnlyWhileNewElementsTakeTheFocus) {
  TSettingsBindings bindings(*Settings, Sources());
  EXPECT_FALSE(bindings.DropDownOnFocusNewEnabled());
  bindings.FocusNew().SetChecked(true);
  EXPECT_TRUE(bindings.DropDownOnFocusNewEnabled());
  bindings.FocusNew().SetChecked(false);
  EXPECT_FALSE(bindings.DropDownOnFocusNewEnabled());
}

TEST(HotKeyCheck, TakesOneCombinationWithAModifierOrAFunctionKeyThatIsFree) {
  // The probe marks three texts as Taken, Unsupported and Unknown; every other text counts as
  // Free.
  const auto free = [](const QString &text) {
    if (text == u"Ctrl+Alt+T")
      return THotKeyAvailability::Taken;
    if (text == u"Ctrl+Alt+\u00e9")
      return THotKeyAvailability::Unsupported;
    return text == u"Ctrl+Alt+U" ? THotKeyAvailability::Unknown : THotKeyAvailability::Free;
  };
  // A lone key, or one with only Shift, needs a modifier, while a function key may stand alone. An
  // empty text and two chords both fail as NotOneChord. Unknown is accepted, as the comment on the
  // last case says.
  const std::pair<const char *, THotKeyCheck> cases[] = {
      {"Ctrl+Shift+E", THotKeyCheck::Accepted}, {"Alt+F12", THotKeyCheck::Accepted},
      {"F9", THotKeyCheck::Accepted},           {"Meta+N", THotKeyCheck::Accepted},
      {"E", THotKeyCheck::NeedsModifier},       {"Shift+E", THotKeyCheck::NeedsModifier},
      {"", THotKeyCheck::NotOneChord},          {"Ctrl+A, Ctrl+B", THotKeyCheck::NotOneChord},
      {"Ctrl+Alt+T", THotKeyCheck::InUse},      {"Ctrl+Alt+\u00e9", THotKeyCheck::Unsupported},
      {"Ctrl+Alt+U", THotKeyCheck::Accepted},  // a portal asks the person when it binds
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(CheckHotKey(QString::fromUtf8(text), free), expected) << text;
}

// A refused combination leaves the bindings' hot key as it was, whatever the reason for the
// refusal. An accepted one is stored by ApplyAll. Setting DefaultHotKey again stores it as the
// default value rather than as an explicit value.
TEST_F(SettingsBindings, ARefusedHotKeyLeavesTheEditedOneAsItWas) {
  Taken = {u"Ctrl+Alt+T"_qs};
  TSettingsBindings bindings(*Settings, Sources());
  EXPECT_EQ(bindings.HotKey().Text(), u"Ctrl+Shift+E"_qs);
  EXPECT_EQ(bindings.SetHotKey(u"Ctrl+Alt+T"_qs), THotKeyCheck::InUse);
  EXPECT_EQ(bindings.SetHotKey(u"Q"_qs), THotKeyCheck::NeedsModifier);
  EXPECT_EQ(bindings.SetHotKey(u"Ctrl+Alt+T, Ctrl+Alt+K"_qs), THotKeyCheck::NotOneChord);
  EXPECT_EQ(bindings.HotKey().Text(), u"Ctrl+Shift+E"_qs);
  EXPECT_EQ(bindings.SetHotKey(u"Ctrl+Alt+K"_qs), THotKeyCheck::Accepted);
  bindings.ApplyAll();
  EXPECT_EQ(Settings->General().HotKey().Value(), u"Ctrl+Alt+K"_qs);
  EXPECT_EQ(bindings.SetHotKey(TSettingsBindings::DefaultHotKey()), THotKeyCheck::Accepted);
  bindings.ApplyAll();
  EXPECT_TRUE(Settings->General().HotKey().IsDefault());
}

// Calls are cleared after Register, so the list below holds only what the probes asked. A probe of
// the registered combination answers Free without asking the desktop. Each other combination is
// asked once, in order. Probing leaves the registration as it was.
TEST(HotKeyRegistration, AskingWhetherACombinationIsFreeKeepsTheRegisteredOne) {
  TFakeDesktop desktop;
  desktop.HotKey.Taken = {u"Ctrl+Alt+T"_qs};
  THotKeyRegistration registration;
  registration.Register(u"Ctrl+Shift+E"_qs, THotKeyRegistration::TUse::On);
  desktop.HotKey.Calls.clear();
  // The registered one is ours: the desktop is not asked.
  EXPECT_EQ(registration.Probe(u"Ctrl+Shift+E"_qs), THotKeyAvailability::Free);
  EXPECT_EQ(registration.Probe(u"Ctrl+Alt+K"_qs), THotKeyAvailability::Free);
  EXPECT_EQ(registration.Probe(u"Ctrl+Alt+T"_qs), THotKeyAvailability::Taken);
  EXPECT_EQ(desktop.HotKey.Calls, QStringList({u"probe Ctrl+Alt+K"_qs, u"probe Ctrl+Alt+T"_qs}));
  EXPECT_EQ(desktop.HotKey.Registered, u"Ctrl+Shift+E"_qs);
  EXPECT_EQ(registration.Registered(), u"Ctrl+Shift+E"_qs);
}

// The font sizes are indices 0 to 2. In and Out stop at the ends, and Reset goes to 0 from any
// size.
TEST(Zoom, StepsThroughTheThreeFontSizesAndStopsAtTheEnds) {
  struct TCase {
    int From;
    TZoom Zoom;
    int To;
  };
  const TCase cases[] = {{0, TZoom::In, 1}, {1, TZoom::In, 2}, {2, TZoom::In, 2},   {2, TZoom::Out, 1},
                         {1, TZoom::Out, 0}, {0, TZoom::Out, 0}, {2, TZoom::Reset, 0}, {0, TZoom::Reset, 0}};
  // The zoom is cast for the failure message so the streamed case shows as a number.
  for (const TCase &c : cases)
    EXPECT_EQ(ZoomedFontSize(c.From, c.Zoom), c.To) << c.From << ' ' << int(c.Zoom);
}
