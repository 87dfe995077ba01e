/*
 * Holds every control of the settings dialog as one association in a property associator, made
 * page by page, and checks the hotkey text before it is taken. Nothing reaches the settings until
 * ApplyAll writes all the associations back. The theme list gets "Default" at its head before the
 * editor and print theme lists are made from it. A hotkey passes CheckHotKey before the desktop's
 * own dialog sees it.
 */
#include "sfSettingsBindings.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "diPaletteFormSettings.h"
#include "diSheetFormSettings.h"
#include "diSoundSettings.h"
#include "unSettings.h"

#include <QKeySequence>

THotKeyCheck CheckHotKey(const QString &text, const std::function<THotKeyAvailability(const QString &)> &probe) {
  const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
  // Exactly one chord with a known key is needed. "Ctrl+A, Ctrl+B" is two chords, and a blank or
  // unparsable text gives no usable chord, so all of these are NotOneChord.
  if (text.trimmed().isEmpty() || sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
    return THotKeyCheck::NotOneChord;
  const QKeyCombination chord = sequence[0];
  const bool functionKey = chord.key() >= Qt::Key_F1 && chord.key() <= Qt::Key_F35;
  // F1 to F35 may stand alone; any other key needs Ctrl, Alt or Meta, and Shift does not count.
  // "Shift+E" gives NeedsModifier, while "F5" and "Ctrl+Shift+E" go on.
  if (!functionKey && !(chord.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return THotKeyCheck::NeedsModifier;
  // Without a probe the combination counts as Unknown, which is accepted like Free.
  switch (probe ? probe(text) : THotKeyAvailability::Unknown) {
  case THotKeyAvailability::Taken:
    return THotKeyCheck::InUse;
  case THotKeyAvailability::Unsupported:
    return THotKeyCheck::Unsupported;
  case THotKeyAvailability::Free:
  case THotKeyAvailability::Unknown:
    break;
  }
  return THotKeyCheck::Accepted;
}

namespace {

// One localized text holds the font size names, one per line; each call makes a fresh list for its
// association.
QStringList FontSizeTexts() { return LoadString(sidFontSizeNames).split(u'\n'); }

}  // namespace

// FDesktopHotKey can read FSources here because FSources is declared, and so initialised, before
// it.
TSettingsBindings::TSettingsBindings(TSettings &settings, TSettingsSources sources)
    : FSettings(settings), FSources(std::move(sources)), FDesktopHotKey(FSources.DesktopHotKey) {
  // The list always offers the built-in theme, which every value not in it falls back to.
  if (FSources.ThemeNames.value(0) != u"Default")
    FSources.ThemeNames.prepend(QStringLiteral("Default"));
  TGeneralSettings &general = settings.General();
  // Row 0 pairs an empty code with "System language", which is the fallback index 0 below; each
  // available language then shows its own name in that language.
  QStringList codes{QString()}, names{LoadString(sidSystemLanguage)};
  for (const QString &code : Localization().AvailableLanguages()) {
    codes.append(code);
    names.append(Localization().LoadStringIn(sidLanguageName, *TLocalization::LanguageCodeToId(code)));
  }
  FLanguage = &FAssociator.Add<TStringChoiceAssociation>(general.Language(), codes, names, 0);
  FAutoStart = &FAssociator.Add<TBooleanAssociation>(general.AutoStart());
  FShowInTray = &FAssociator.Add<TBooleanAssociation>(general.ShowInTray());
  FShowByHotKey = &FAssociator.Add<TBooleanAssociation>(general.ShowByHotKey());
  FHotKey = &FAssociator.Add<TStringAssociation>(general.HotKey());
  FHideByEsc = &FAssociator.Add<TBooleanAssociation>(general.HideByEsc());
  FHideToTrayByMinimizeButton = &FAssociator.Add<TBooleanAssociation>(general.HideToTrayByMinimizeButton());

  TPaletteFormSettings &palette = PaletteFormSettings();
  FPaletteShowHeaders = &FAssociator.Add<TBooleanAssociation>(palette.ShowHeaders());
  FPaletteShowCaptions = &FAssociator.Add<TBooleanAssociation>(palette.ShowCaptions());
  FPaletteShowHints = &FAssociator.Add<TBooleanAssociation>(palette.ShowHints());

  TSheetSettings &sheet = settings.Sheet();
  // The same list gives both codes and texts, so the stored value is the theme name itself; a name
  // not in the list falls back to row 0, "Default".
  FSheetTheme = &FAssociator.Add<TStringChoiceAssociation>(sheet.Theme(), FSources.ThemeNames, FSources.ThemeNames, 0);
  FSheetFontSize = &FAssociator.Add<TEnumAssociation>(sheet.FontSize(), FontSizeTexts());
  FFocusNew = &FAssociator.Add<TBooleanAssociation>(sheet.FocusNew());
  FDropDownOnFocusNew = &FAssociator.Add<TBooleanAssociation>(sheet.DropDownOnFocusNew());
  FSheetShowHints = &FAssociator.Add<TBooleanAssociation>(SheetFormSettings().ShowHints());
  FIncreaseWorkspaceHeight = &FAssociator.Add<TBooleanAssociation>(sheet.IncreaseWorkspaceHeight());

  FSoundsEnabled = &FAssociator.Add<TBooleanAssociation>(SoundSettings().Enabled());

  TPrintSettings &print = settings.Print();
  FPrintTheme = &FAssociator.Add<TStringChoiceAssociation>(print.Theme(), FSources.ThemeNames, FSources.ThemeNames, 0);
  FPrintFontSize = &FAssociator.Add<TEnumAssociation>(print.FontSize(), FontSizeTexts());
  FPrintScale = &FAssociator.Add<TIntegerAssociation>(print.Scale());
}

THotKeyCheck TSettingsBindings::SetHotKey(const QString &text) {
  const THotKeyCheck check = CheckHotKey(text, FSources.ProbeHotKey);
  // A refused combination leaves both the edited hotkey and the desktop's description as they
  // were.
  if (check != THotKeyCheck::Accepted)
    return check;
  const THotKeyChoice choice = FSources.ChooseHotKey ? FSources.ChooseHotKey(text) : THotKeyChoice();
  switch (choice.Outcome) {
  case THotKeyChoiceOutcome::Declined:
    return THotKeyCheck::NotBound;
  case THotKeyChoiceOutcome::Bound:
    // Only a binding made by the desktop replaces the description; NoDialog keeps the previous
    // one.
    FDesktopHotKey = choice.Trigger;
    break;
  case THotKeyChoiceOutcome::NoDialog:
    break;
  }
  FHotKey->SetText(text);
  return check;
}

TSettingsApplied TSettingsBindings::ApplyAll() {
  // The language is read before and after writing, so a change such as an empty code becoming "de"
  // comes back as LanguageChanged.
  const QString language = FSettings.General().Language().Value();
  FAssociator.ApplyAll();
  return {.LanguageChanged = FSettings.General().Language().Value() != language};
}
