// What the settings dialog edits, without its widgets: one association per control, made page by page in
// the order General, Palette, Editor, Sounds, Print, and the checks of the hotkey field. The dialog's
// pages only show and edit these associations; ApplyAll is what OK and Apply write.
#pragma once

#include "baPropertyAssociator.h"
#include "cuDesktop.h"

#include <QString>
#include <QStringList>

#include <functional>

class TSettings;

// The hotkey field's verdict on a combination the person pressed.
enum class THotKeyCheck {
  Accepted,       // it becomes the edited hotkey
  NotOneChord,    // empty, or more than one key combination
  NeedsModifier,  // neither Ctrl, Alt nor the Super key, and no function key: it would steal typing
  InUse,          // another program holds it
  Unsupported,    // a key this desktop cannot register
  NotBound,       // the desktop's own dialog was cancelled, or the desktop refused it
};
// Checks `text` (a shortcut text, "Ctrl+Shift+E"); `probe` answers whether the desktop would give the
// program that combination now (Free for the one the program holds itself) and is asked last; where the
// desktop cannot tell without asking the person, the combination is accepted.
THotKeyCheck CheckHotKey(const QString &text, const std::function<THotKeyAvailability(const QString &)> &probe);

// What the dialog needs from outside the settings tree.
struct TSettingsSources {
  // "Default" followed by the names of the theme files.
  QStringList ThemeNames;
  // Whether a hotkey can be registered now (see CheckHotKey); empty: every combination counts as free.
  std::function<THotKeyAvailability(const QString &)> ProbeHotKey;
  // Where the desktop binds shortcuts in a dialog of its own, hands it a combination that passed the
  // checks (TGlobalHotKey::Choose); empty, or NoDialog: the checks decide alone.
  std::function<THotKeyChoice(const QString &)> ChooseHotKey;
  // How the desktop describes the hotkey it binds for the program now; empty where the program grabs the
  // key itself.
  QString DesktopHotKey;
  // Opens the web page of more themes (the Editor and Print pages' "Get More Themes"); empty: the pages
  // show no link.
  std::function<void()> OpenThemesPage;
};

// The outcome of ApplyAll.
struct TSettingsApplied {
  bool LanguageChanged = false;
};

class TSettingsBindings {
public:
  // Fills every association from `settings` and the process-wide palette form, sheet form and sound
  // settings, in the dialog's order.
  TSettingsBindings(TSettings &settings, TSettingsSources sources);

  // General: the language list is "System language" (an empty Language) followed by the available
  // languages, each by its own name; a stored code that is not available shows "System language".
  TStringChoiceAssociation &Language() const { return *FLanguage; }
  TBooleanAssociation &AutoStart() const { return *FAutoStart; }
  TBooleanAssociation &ShowInTray() const { return *FShowInTray; }
  TBooleanAssociation &ShowByHotKey() const { return *FShowByHotKey; }
  // The edited hotkey: only a combination SetHotKey accepted gets here.
  const TStringAssociation &HotKey() const { return *FHotKey; }
  TBooleanAssociation &HideByEsc() const { return *FHideByEsc; }
  TBooleanAssociation &HideToTrayByMinimizeButton() const { return *FHideToTrayByMinimizeButton; }
  // Palette.
  TBooleanAssociation &PaletteShowHeaders() const { return *FPaletteShowHeaders; }
  TBooleanAssociation &PaletteShowCaptions() const { return *FPaletteShowCaptions; }
  TBooleanAssociation &PaletteShowHints() const { return *FPaletteShowHints; }
  // Editor: a theme that is not in the list shows "Default".
  TStringChoiceAssociation &SheetTheme() const { return *FSheetTheme; }
  TEnumAssociation &SheetFontSize() const { return *FSheetFontSize; }
  TBooleanAssociation &FocusNew() const { return *FFocusNew; }
  TBooleanAssociation &DropDownOnFocusNew() const { return *FDropDownOnFocusNew; }
  // Opening lists at once only means something while new elements take the focus.
  bool DropDownOnFocusNewEnabled() const { return FFocusNew->Checked(); }
  TBooleanAssociation &SheetShowHints() const { return *FSheetShowHints; }
  TBooleanAssociation &IncreaseWorkspaceHeight() const { return *FIncreaseWorkspaceHeight; }
  // Sounds (for the current run only: the sounds setting is not stored).
  TBooleanAssociation &SoundsEnabled() const { return *FSoundsEnabled; }
  // Print.
  TStringChoiceAssociation &PrintTheme() const { return *FPrintTheme; }
  TEnumAssociation &PrintFontSize() const { return *FPrintFontSize; }
  const std::function<void()> &OpenThemesPage() const { return FSources.OpenThemesPage; }
  TIntegerAssociation &PrintScale() const { return *FPrintScale; }

  // Checks `text` (CheckHotKey), hands it to the desktop's dialog where there is one (ChooseHotKey), and
  // makes it the edited hotkey when it is accepted; otherwise the edited hotkey stays as it was.
  THotKeyCheck SetHotKey(const QString &text);
  // How the desktop describes the trigger it bound for the edited hotkey; empty where the program grabs
  // the key itself.
  const QString &DesktopHotKey() const { return FDesktopHotKey; }
  // The hotkey of a new settings file.
  static QString DefaultHotKey() { return QStringLiteral("Ctrl+Shift+E"); }

  // Writes every association into its property, in the order of the pages; each changed property
  // notifies its owners on its own.
  TSettingsApplied ApplyAll();

private:
  TSettings &FSettings;
  TSettingsSources FSources;
  TPropertyAssociator FAssociator;
  TStringChoiceAssociation *FLanguage;
  TBooleanAssociation *FAutoStart, *FShowInTray, *FShowByHotKey;
  TStringAssociation *FHotKey;
  QString FDesktopHotKey;
  TBooleanAssociation *FHideByEsc, *FHideToTrayByMinimizeButton;
  TBooleanAssociation *FPaletteShowHeaders, *FPaletteShowCaptions, *FPaletteShowHints;
  TStringChoiceAssociation *FSheetTheme;
  TEnumAssociation *FSheetFontSize;
  TBooleanAssociation *FFocusNew, *FDropDownOnFocusNew, *FSheetShowHints, *FIncreaseWorkspaceHeight;
  TBooleanAssociation *FSoundsEnabled;
  TStringChoiceAssociation *FPrintTheme;
  TEnumAssociation *FPrintFontSize;
  TIntegerAssociation *FPrintScale;
};
