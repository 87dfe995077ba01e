#include "unGlobal.h"

#include "cuLocalization.h"
#include "cuUtils.h"
#include "diDataElementSettings.h"
#include "diLogSettings.h"
#include "diNamingSettings.h"
#include "diPaletteFormSettings.h"
#include "diSheetFormSettings.h"
#include "unSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QFileInfo>

namespace {

TGlobal *Instance = nullptr;

// The toolkit's language for one of our language codes (its default country: Brazilian Portuguese,
// Simplified Chinese); English for an unknown code, as the tables fall back to English.
QLocale::Language ToolkitLanguage(const QString &code) {
  static const QHash<QString, QLocale::Language> languages = {
      {QStringLiteral("DEU"), QLocale::German},   {QStringLiteral("ESP"), QLocale::Spanish},
      {QStringLiteral("FRA"), QLocale::French},   {QStringLiteral("ITA"), QLocale::Italian},
      {QStringLiteral("JPN"), QLocale::Japanese}, {QStringLiteral("NLD"), QLocale::Dutch},
      {QStringLiteral("PLK"), QLocale::Polish},   {QStringLiteral("PTB"), QLocale::Portuguese},
      {QStringLiteral("RUS"), QLocale::Russian},  {QStringLiteral("CHS"), QLocale::Chinese}};
  return languages.value(code, QLocale::English);
}

// The other units' settings nodes and their owners in this tree, in the order they are attached. Once
// attached the tree owns them and frees them with itself (TGlobalSettings).
struct TAttachment {
  TProperty *Node;
  TProperty *Owner;
};
std::vector<TAttachment> Attachments(TSettings &settings) {
  return {
      {&DataElementSettings(), &settings.Sheet()}, {&NamingSettings(), &settings.Sheet()},
      {&SheetFormSettings(), &settings},           {&PaletteFormSettings(), &settings},
      {&LogSettings(), &settings.Sheet()},
  };
}

}  // namespace

TGlobal &Global() {
  if (!Instance)
    throw EException(QStringLiteral("The application data module does not exist"));
  return *Instance;
}

TGlobal::TGlobal(TFileLayout layout) : FLayout(std::move(layout)) {
  if (Instance)
    throw EException(QStringLiteral("The application data module exists already"));
  TLocalization &localization = Localization();
  localization.SetFallbackLanguage(langEnglish);
  localization.SetLanguage(localization.FallbackLanguage());

  FSettings = MakeNode<TSettings>();
  for (const TAttachment &a : Attachments(*FSettings))
    a.Node->SetOwner(a.Owner);

  FSettingsFile.SetCommandLineSearchExt(QStringLiteral("settings"));
  FSettingsFile.SetFileName(FLayout.SettingsFileName);
  FSessionFile.SetCommandLineSearchExt(QStringLiteral("session"));
  FSessionFile.SetFileName(FLayout.SessionFileName);
  TGeneralSettings &general = FSettings->General();
  general.SetFileDefaults(FLayout.DataFolder(), FLayout.BaseName);

  FSettingsFile.Load();
  FSessionFile.Load();
  if (FSettingsFile.LoadState() == TLoadState::NotFound) {
    FSettings->ResetToDefaults();
    FSettingsModified = true;
  } else {
    // An unreadable file left an empty tree: every value keeps its default.
    FSettings->LoadFromKnot(FSettingsFile.Knot());
  }
  if (general.DataFileName().Value().isEmpty())
    general.DataFileName().SetValue(general.DataFileName().Default());
  if (general.BackupFileName().Value().isEmpty())
    general.BackupFileName().SetValue(general.BackupFileName().Default());
  // A missing folder shows up later as a failure to save, so the result is not tested here.
  QDir().mkpath(QFileInfo(DataFileName()).absolutePath());
  QDir().mkpath(QFileInfo(BackupFileName()).absolutePath());
  FSettingsFile.Knot().Clear();

  general.Language().AddClient(*this);
  ApplyLanguage();
  Instance = this;
}

TGlobal::~TGlobal() {
  Instance = nullptr;
  FSettings->General().Language().RemoveClient(*this);
}

void TGlobal::ApplyLanguage() {
  // An empty code ("System language") follows the desktop's language at every start.
  const QString stored = FSettings->General().Language().Value();
  const QString code = stored.isEmpty() ? Localization().DefaultLanguageCode() : stored;
  Localization().SetLanguageCode(code);
  if (FToolkitTranslator) {
    QCoreApplication::removeTranslator(FToolkitTranslator.get());
    FToolkitTranslator.reset();
  }
  // English is the toolkit's own language; the others come from the system's Qt translations.
  const QLocale::Language language = ToolkitLanguage(code);
  if (language == QLocale::English || !QCoreApplication::instance())
    return;
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator.get()))
    FToolkitTranslator = std::move(translator);
}

void TGlobal::SaveSettings() {
  FSettings->SaveToKnot(FSettingsFile.Knot());
  QDir().mkpath(QFileInfo(FSettingsFile.FileName()).absolutePath());
  FSettingsFile.Save();
  FSettingsFile.Knot().Clear();
  FSettingsModified = false;
}

void TGlobal::SaveSessionFile() {
  QDir().mkpath(QFileInfo(FSessionFile.FileName()).absolutePath());
  FSessionFile.Save();
}

QString TGlobal::DataFileName() const { return FLayout.ResolveDataPath(FSettings->General().DataFileName().Value()); }

QString TGlobal::BackupFileName() const {
  return FLayout.ResolveDataPath(FSettings->General().BackupFileName().Value());
}

bool FindRunningInstance(const TFileLayout &layout) {
  // The lock file's folder is the settings file's, which may not exist before the first save.
  QDir().mkpath(QFileInfo(layout.LockFileName).absolutePath());
  return !SingleInstance().Acquire(layout.InstanceKey(), layout.LockFileName);
}
