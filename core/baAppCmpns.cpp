/*
 * Loads and saves a settings knot file, keeps form placements in it, and builds file-type filters
 * for the desktop's open and save dialogs. TSessionFile owns the root knot and tells its
 * registered clients when it is destroyed. TFormPlace registers itself through SetSessionFile and
 * drops its pointer in SessionFileFreeing. It restores a form's placement in FormCreated and
 * stores it in FormCloseQuery, in the knot found by PlaceKnot. TOpenSaveDialog turns its filters
 * into a "text|patterns" list with BuildFilter, and ToQtFileFilter converts that list for Qt.
 */
#include "baAppCmpns.h"

#include "cuDesktop.h"

#include <QFileInfo>

TSessionFile::TSessionFile() : FKnot(MakeNode<TKnot>()) { FKnot->SetInheritedOptions(koSettingsFileOptions); }

TSessionFile::~TSessionFile() {
  // Clients are notified in the destructor body, before the member FKnot is freed, so they drop
  // their pointers while the tree still exists.
  FClients.Notify([this](TSessionFileClient &client) { client.SessionFileFreeing(*this); });
}

void TSessionFile::Load() {
  try {
    FKnot->LoadFromFile(FFileName);
    FLoadState = TLoadState::Loaded;
  } catch (const EException &) {
    // Any EException counts as a failed load; the file's existence decides between Unreadable and
    // NotFound.
    FLoadState = QFileInfo::exists(FFileName) ? TLoadState::Unreadable : TLoadState::NotFound;
  }
}

void TSessionFile::Save() {
  // The complete base name keeps every dot but the last: "app.main.session" names the root
  // "app.main".
  FKnot->SetName(QFileInfo(FFileName).completeBaseName());
  try {
    FKnot->SaveToFile(FFileName);
  } catch (const EException &) {
    // The file keeps its previous content; the next save tries again.
  }
}

TFormPlace::TFormPlace(TFormGeometry *form, const QString &formName) : FForm(form), FFormName(formName) {}

TFormPlace::~TFormPlace() { SetSessionFile(nullptr); }

void TFormPlace::SetSessionFile(TSessionFile *sessionFile) {
  // Setting the same file again returns early, so a client is never added twice; the old file
  // loses the client before the new one gets it.
  if (FSessionFile == sessionFile)
    return;
  if (FSessionFile)
    FSessionFile->RemoveClient(*this);
  FSessionFile = sessionFile;
  if (FSessionFile)
    FSessionFile->AddClient(*this);
}

void TFormPlace::SessionFileFreeing(TSessionFile &file) {
  // A file other than the current one is ignored.
  if (&file == FSessionFile)
    SetSessionFile(nullptr);
}

TKnot *TFormPlace::PlaceKnot() {
  if (!FForm || !FSessionFile)
    return nullptr;
  TKnot *under = &FSessionFile->Knot();
  if (!FKnotPath.isEmpty())
    under = under->FindPath(FKnotPath, TKnot::TPathLookup::Create);
  return under->GetKnot(FFormName);
}

void TFormPlace::FormCreated() {
  if (TKnot *knot = PlaceKnot())
    knot->RestorePlacement(*FForm);
}

void TFormPlace::FormCloseQuery() {
  if (TKnot *knot = PlaceKnot())
    knot->SavePlacement(*FForm);
}

// ---------------------------------------------------------------------------------------------------------
// File filters and the open/save dialog

QString TFileFilter::Description() const { return Text.isEmpty() ? FileExt.toUpper() : Text; }

QString TFileFilter::DisplayName() const {
  // For example, an empty Text with FileExt "Txt" gives "TXT (*.txt)".
  return Description() + QStringLiteral(" (*.") + FileExt.toLower() + QLatin1Char(')');
}

TFileFilter &TFileFilters::Add() { return FItems.emplace_back(); }

TFileFilter &TFileFilters::Add(const QString &ext, const QString &text) {
  TFileFilter &filter = FItems.emplace_back();
  filter.FileExt = ext;
  filter.Text = text;
  return filter;
}

namespace {
// The "All Files" entry is English in every language.
const QString AllFilesEntry = QStringLiteral("All Files (*.*)|*.*");
}  // namespace

// Entries keep the order of their first filter. Under Merge, a filter whose description equals an
// earlier one, ignoring case, adds its extension to that entry: "Text"/txt with "text"/log gives
// "Text (*.txt, *.log)|*.txt;*.log" with default "txt".
TBuiltFilter TOpenSaveDialog::BuildFilter(TFilterBuilds how) const {
  const bool forOpen = how.testFlag(TFilterBuild::ForOpen);
  struct TEntry {
    QString Description;
    QStringList Exts;
  };
  std::vector<TEntry> entries;
  for (int i = 0; i < FFileFilters.Count(); ++i) {
    const TFileFilter &filter = FFileFilters.Items(i);
    if (!(forOpen ? filter.UseForOpen : filter.UseForSave))
      continue;
    const QString description = filter.Description();
    TEntry *entry = nullptr;
    if (how.testFlag(TFilterBuild::Merge))
      for (TEntry &e : entries)
        if (e.Description.compare(description, Qt::CaseInsensitive) == 0) {
          entry = &e;
          break;
        }
    if (!entry)
      entry = &entries.emplace_back(TEntry{description, {}});
    entry->Exts.append(filter.FileExt.toLower());
  }

  TBuiltFilter result;
  // This keeps Filter and DefaultExts in step, one default per entry, with an empty default for
  // All Files.
  auto append = [&result](const QString &part, const QString &defaultExt) {
    if (!result.Filter.isEmpty())
      result.Filter += QLatin1Char('|');
    result.Filter += part;
    result.DefaultExts.append(defaultExt);
  };
  if (how.testFlag(TFilterBuild::AllFilesFirst))
    append(AllFilesEntry, QString());
  for (const TEntry &e : entries) {
    QStringList patterns;
    for (const QString &ext : e.Exts)
      patterns.append(QStringLiteral("*.") + ext);
    append(QStringLiteral("%1 (%2)|%3").arg(e.Description, patterns.join(QStringLiteral(", ")),
                                            patterns.join(QLatin1Char(';'))),
           e.Exts.first());
  }
  if (how.testFlag(TFilterBuild::AllFilesLast))
    append(AllFilesEntry, QString());
  return result;
}

bool TOpenSaveDialog::ExecuteOpen() {
  TFilterBuilds how = TFilterBuild::ForOpen;
  how.setFlag(TFilterBuild::Merge, !FOptions.testFlag(TOpenSaveOption::NoMergeOpenFilters));
  if (!FOptions.testFlag(TOpenSaveOption::OpenNoAllFiles))
    how |= FOptions.testFlag(TOpenSaveOption::DefaultFilterAll) ? TFilterBuild::AllFilesFirst
                                                                : TFilterBuild::AllFilesLast;
  const TBuiltFilter built = BuildFilter(how);
  TFileDialogRequest request;
  request.Title = FTitle;
  request.Filter = ToQtFileFilter(built.Filter);
  request.FileName = FFileName;
  return FileDialogs().ChooseFileToOpen(request, FFileName);
}

bool TOpenSaveDialog::ExecuteSave() {
  // The save list never merges and puts All Files only last, so the first entry, when one exists,
  // is a real file type.
  const TBuiltFilter built = BuildFilter(FOptions.testFlag(TOpenSaveOption::SaveNoAllFiles) ? TFilterBuilds()
                                                                                          : TFilterBuild::AllFilesLast);
  TFileDialogRequest request;
  request.Title = FTitle;
  request.Filter = ToQtFileFilter(built.Filter);
  request.FileName = FFileName;
  if (!built.DefaultExts.isEmpty())
    request.DefaultSuffix = built.DefaultExts.first();
  return FileDialogs().ChooseFileToSave(request, FFileName);
}

QString ToQtFileFilter(const QString &filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  // Text and patterns are read in pairs; a trailing text with no patterns part is dropped. "All
  // Files (*.*)|*.*" becomes "All Files (*.*) (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString &pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      patterns.append(trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    if (!patterns.isEmpty())
      entries.append(parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  return entries.join(QStringLiteral(";;"));
}
