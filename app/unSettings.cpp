/*
 * Builds the settings tree: each group's constructor creates its keys with the group as owner,
 * each with its key name and default value, and the root creates the five groups. The only
 * defaults set at run time are the data file names and the language.
 */
#include "unSettings.h"

#include "cuLocalization.h"

TGeneralSettings::TGeneralSettings(TProperty *owner)
    : TProperty(owner, QStringLiteral("General")),
      FLanguage(new TStringProperty(this, QStringLiteral("Language"), QString())),
      FAutoStart(new TBooleanProperty(this, QStringLiteral("AutoStart"), false)),
      FShowInTray(new TBooleanProperty(this, QStringLiteral("ShowInTray"), true)),
      FShowByHotKey(new TBooleanProperty(this, QStringLiteral("ShowByHotKey"), true)),
      FHotKey(new TStringProperty(this, QStringLiteral("HotKey"), QStringLiteral("Ctrl+Shift+E"))),
      FHideByEsc(new TBooleanProperty(this, QStringLiteral("HideByEsc"), true)),
      FHideToTrayByMinimizeButton(new TBooleanProperty(this, QStringLiteral("HideToTrayByMinimizeButton"), false)),
      FDataFileName(new TStringProperty(this, QStringLiteral("DataFileName"), QString())),
      FBackupFileName(new TStringProperty(this, QStringLiteral("BackupFileName"), QString())) {}

// Only the defaults change. For example, folder "/home/u/" and baseName "Notes" give
// "/home/u/Notes.qnt" and "/home/u/NotesBackup.qnt"; a folder without its trailing separator would
// run into the name.
void TGeneralSettings::SetFileDefaults(const QString &folder, const QString &baseName) {
  FDataFileName->SetDefault(folder + baseName + QStringLiteral(".qnt"));
  FBackupFileName->SetDefault(folder + baseName + QStringLiteral("Backup.qnt"));
}

void TGeneralSettings::ResettingToDefaults() { FLanguage->SetValue(Localization().DefaultLanguageCode()); }

TSearchSettings::TSearchSettings(TProperty *owner)
    : TProperty(owner, QStringLiteral("Search")),
      FCaseSensitiveByDefault(new TBooleanProperty(this, QStringLiteral("CaseSensitiveByDefault"), false)),
      FVisibleOnlyByDefault(new TBooleanProperty(this, QStringLiteral("VisibleOnlyByDefault"), false)),
      FEnabledOnlyByDefault(new TBooleanProperty(this, QStringLiteral("EnabledOnlyByDefault"), false)) {}

// The members are declared, and so built, in the order General, Sheet, Search, Print, Misc.
TSettings::TSettings()
    : TProperty(nullptr, QString()),
      FGeneral(new TGeneralSettings(this)),
      FSheet(new TSheetSettings(this, QStringLiteral("Sheet"))),
      FSearch(new TSearchSettings(this)),
      FPrint(new TPrintSettings(this)),
      FMisc(new TMiscSettings(this)) {}
