#include "diFiling.h"

#include "cuLocalization.h"
#include "cuUtils.h"
#include "diVisualElements.h"

#include <QDir>

#include <algorithm>
#include <limits>

// ---------------------------------------------------------------------------------------------------------
// Format version

QString FormatVersionText() {
  QString minor = QString::number(FormatVersionMinor);
  while (minor.size() > 1 && minor.endsWith(QLatin1Char('0')))
    minor.chop(1);
  return QString::number(FormatVersionMajor) + QLatin1Char('.') + minor;
}

namespace {
// Read like ReadInt; decimal digits that do not fit saturate instead of giving the default.
qint64 VersionPart(QStringView text, int defaultValue) {
  int value = 0;
  if (KnotStrToInt(text, value))
    return value;
  qsizetype i = 0;
  while (i < text.size() && text[i] == u' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
    negative = text[i++] == u'-';
  if (i == text.size())
    return defaultValue;
  for (; i < text.size(); ++i)
    if (text[i] < u'0' || text[i] > u'9')
      return defaultValue;
  return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}
}  // namespace

int FormatVersionNumber(const QString &text) {
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  const QStringView major = dot < 0 ? QStringView(text) : QStringView(text).left(dot);
  const QStringView minor = dot < 0 ? QStringView() : QStringView(text).mid(dot + 1);
  // In 64 bits and saturated, so that an absurd major number reads as a very new format, not as garbage.
  const qint64 number = VersionPart(major, 1) * 1000 + VersionPart(minor, 0);
  return int(std::clamp<qint64>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// ---------------------------------------------------------------------------------------------------------
// Filers

TSchemeFiler::TSchemeFiler(TFilerMode mode, TFilerOptions options, TKnot *knot)
    : FMode(mode), FOptions(options), FOwnedKnot(knot ? nullptr : MakeNode<TKnot>()),
      FKnot(knot ? knot : FOwnedKnot.get()) {}

TSchemeFiler::~TSchemeFiler() = default;

void TSchemeSaver::WriteFormatVersion() { Knot().WriteStr(QStringLiteral("FormatVersion"), FormatVersionText()); }

TSchemeLoader::TSchemeLoader(TScheme &scheme, TElementMessages *messages, TKnot *knot, TFilerOptions options,
                             TFilerMode mode)
    : TSchemeFiler(mode, options, knot), FScheme(scheme), FMessages(messages),
      FVersion(FormatVersionNumber(Knot().ReadStr(QStringLiteral("FormatVersion"), QString()))) {
  FScheme.BeginLoad();
  // The damage is told first: whatever else is reported may stem from it.
  if (static_cast<TKnot *>(Knot().Root())->HasParseError()) {
    FFindings |= TLoadFinding::Damaged;
    Warn(sidDataCorrupt);
  }
  if (FVersion > FormatVersionNumberWritten) {
    FFindings |= TLoadFinding::NewerFormat;
    Warn(sidNewerFormatVersion);
  }
}

void TSchemeLoader::CheckTopName(const QString &rootName) {
  if (rootName.isEmpty() || Knot().Name() == rootName)
    return;
  FFindings |= TLoadFinding::Foreign;
  Warn(sidNotThisDocument, Knot().Name());
}

void TSchemeLoader::DropUnwritableNames(TKnot &knot) {
  knot.DropUnwritableNames([this](const QString &path) {
    FFindings |= TLoadFinding::NameLeftOut;
    Warn(sidNodeNameNotWritable, path);
  });
}

void TSchemeLoader::LeaveOut(TKnot &knot) {
  knot.SetAccessedDeep(true);
  FFindings |= TLoadFinding::NameLeftOut;
  Warn(sidNodeNameNotWritable, knot.Path());
}

TSchemeLoader::~TSchemeLoader() {
  if (FFinished)
    return;
  try {
    FScheme.EndLoad();
  } catch (...) {
    // The load that failed is already on its way to the caller; its error is the one to show.
  }
}

void TSchemeLoader::Finish() {
  if (FFinished)
    return;
  FFinished = true;
  // The unread parts are collected before anything else runs, because writing a knot marks what it reads.
  std::vector<TKnot *> knots;
  std::vector<TKnotParam *> params;
  const bool report = FMessages && Mode() != TFilerMode::Snapshot;
  if (report)
    Knot().CollectUnaccessed(knots, params, TKnot::TUnaccessedScope::BelowOnly);
  FScheme.EndLoad();
  if (!report)
    return;
  for (TKnot *k : knots)
    Warn(sidNodeNotRead, k->Path());
  for (TKnotParam *p : params)
    Warn(sidAttributeNotRead, p->Path());
}

void TSchemeLoader::RecordIdPair(std::int32_t storedId, std::int32_t newId) {
  if (storedId != newId)
    FIdMap.emplace_back(storedId, newId);
}

void TSchemeLoader::Warn(int stringId) {
  if (FMessages)
    FMessages->AddText(TElementMessageKind::Warning, LoadString(stringId));
}

void TSchemeLoader::Warn(int stringId, const QString &argument) {
  // An empty argument (a nameless top knot, say) still fills its placeholder.
  if (FMessages)
    FMessages->AddText(TElementMessageKind::Warning,
                       FormatString(stringId, {TElementMessages::CleanArgument(argument)}));
}

// ---------------------------------------------------------------------------------------------------------
// The framework's share of element filing

bool TElement::ShouldFilePart(TSchemeFiler &filer, TElement *part) {
  if (filer.Mode() != TFilerMode::Snapshot && (part->Options() & TElementOption::Transient))
    return false;
  return !(filer.HasOption(TFilerOption::SkipComments) && (part->Options() & TElementOption::Comment));
}

bool TElement::IsFiledInline(TSchemeFiler &filer) {
  return IsPart() && (Options() & TElementOption::InlinePart) && filer.Mode() != TFilerMode::Snapshot;
}

void TElement::Load(TSchemeLoader &filer, TKnot &knot) {
  const std::int32_t oldId = FID;
  if (filer.Mode() == TFilerMode::Snapshot) {
    const std::int32_t id = knot.ReadInt(QStringLiteral("ID"), 0, 0, 0);
    SetID(id);
    RaiseElementIdCounter(id);
  } else if (Options() & TElementOption::KeepsId) {
    filer.RecordIdPair(knot.ReadInt(QStringLiteral("ID"), 0, 0, 0), FID);
  }
  if (filer.HasOption(TFilerOption::Insert))
    SetStateFlag(TElementState::Inserted, true);
  if (FID != oldId)
    IdChanged(oldId);
  for (TElement *part = FirstChildElement(); part; part = part->NextElement()) {
    if (!part->IsPart() || (filer.Mode() != TFilerMode::Snapshot && (part->Options() & TElementOption::Transient)))
      continue;
    if (part->IsFiledInline(filer)) {
      part->Load(filer, knot);
      continue;
    }
    QString name;
    part->GetKnotName(filer.Mode(), name);
    if (TKnot *partKnot = knot.FindChild(name))
      part->Load(filer, *partKnot);
  }
}

void TElement::Save(TSchemeSaver &filer, TKnot &knot) {
  if (filer.Mode() == TFilerMode::Snapshot || (Options() & TElementOption::KeepsId))
    knot.WriteInt(QStringLiteral("ID"), FID);
  // A text full of inline elements has tens of thousands of children and no part: not walked.
  for (TElement *part = MayHaveParts() ? FirstChildElement() : nullptr; part; part = part->NextElement()) {
    if (!part->IsPart() || !ShouldFilePart(filer, part))
      continue;
    if (filer.HasOption(TFilerOption::AskEachElement) && part->ExcludeFromFiling(filer, knot))
      continue;
    if (part->IsFiledInline(filer)) {
      part->Save(filer, knot);
      continue;
    }
    QString name;
    part->GetKnotName(filer.Mode(), name);
    TKnot *partKnot = knot.AddChild(name);
    part->Save(filer, *partKnot);
    // An empty knot says nothing, unless it stands for a checked part that has content.
    if (!partKnot->FirstParam() && !partKnot->HasChildren() &&
        !((part->Options() & TElementOption::Checked) && !part->IsEmptyState()))
      partKnot->Free();
  }
}

void TElement::SaveToKnot(TKnot &knot, TFilerMode mode, TFilerOptions options) {
  TSchemeSaver saver(mode, &knot, options);
  Save(saver, knot);
}

// ---------------------------------------------------------------------------------------------------------
// Scheme filing

TLoadFindings TScheme::LoadFromKnot(TElement &element, TFilerMode mode, TKnot &knot) {
  TSchemeLoader loader(*this, FMessages, &knot, {}, mode);
  element.Load(loader, knot);
  loader.Finish();
  return loader.Findings();
}

void TScheme::SaveToKnot(TElement &element, TFilerMode mode, TKnot &knot, TFilerOptions options) {
  TSchemeSaver saver(mode, &knot, options);
  knot.SetName(FRootName);
  saver.WriteFormatVersion();
  element.Save(saver, knot);
}

TLoadFindings TScheme::LoadFromFile(const QString &fileName) {
  TWaitCursor wait;
  SetFileName(fileName);
  TNodePtr<TKnot> tree = MakeNode<TKnot>();
  tree->LoadFromFile(fileName);
  if (!FRoot)
    return {};
  TSchemeLoader loader(*this, FMessages, tree.get(), {}, TFilerMode::Document);
  loader.CheckTopName(FRootName);
  FRoot->Load(loader, *tree);
  loader.Finish();
  return loader.Findings();
}

namespace {

// The temporary file of a document's save: "Rplc<n>.tmp" beside the target.
QString DocumentTempFileName(const QString &folder, const QString &, int attempt) {
  return QDir(folder).filePath(QStringLiteral("Rplc%1.tmp").arg(attempt));
}

}  // namespace

TNodePtr<TKnot> TScheme::DocumentKnot() {
  TNodePtr<TKnot> tree = MakeNode<TKnot>();
  if (FRoot) {
    SaveToKnot(*FRoot, TFilerMode::Document, *tree, TFilerOption::DocumentSave);
  } else {
    tree->SetName(FRootName);
    TSchemeSaver(TFilerMode::Document, tree.get(), TFilerOption::DocumentSave).WriteFormatVersion();
  }
  return tree;
}

void TScheme::SaveToFile(const QString &fileName, TSaveTarget target) {
  TWaitCursor wait;
  const QString remembered = FFileName;
  SetFileName(fileName);
  try {
    // One temporary file, created exclusively beside the target and renamed over it in one step; the old
    // file stays whole until the rename, and a failure removes the temporary file.
    DocumentKnot()->SaveToFile(fileName, TTextEncoding::Utf8Bom, DocumentTempFileName);
  } catch (...) {
    SetFileName(remembered);
    throw;
  }
  if (target == TSaveTarget::Copy)
    SetFileName(remembered);
}

// ---------------------------------------------------------------------------------------------------------
// TDocumentSnapshot

TDocumentSnapshot::TDocumentSnapshot(TScheme &scheme)
    : FTree(MakeNode<TKnot>().release(), TNodeDeleter()),
      FDeferred(std::make_shared<std::vector<std::unique_ptr<TDeferredContent>>>()),
      FSaver(TFilerMode::Document, FTree.get(), TFilerOption::DocumentSave) {
  // As TScheme::DocumentKnot, with the saver that takes the deferred content.
  FSaver.CollectDeferred(FDeferred.get());
  FTree->SetName(scheme.RootName());
  FSaver.WriteFormatVersion();
  if (TElement *root = scheme.Root())
    root->Save(FSaver, *FTree);
}

TDocumentSnapshot::~TDocumentSnapshot() = default;

bool TDocumentSnapshot::Continue(int budget) {
  // The list grows while it is captured: inline elements saved on the way may defer content of their own.
  while (FDeferred && FNext < FDeferred->size() && budget > 0) {
    if (!(*FDeferred)[FNext]->Capture(FSaver, budget))
      break;
    ++FNext;
  }
  return Complete();
}

std::function<void()> TDocumentSnapshot::Writer(const QString &fileName) {
  if (!Complete())
    throw EException(QStringLiteral("The document's snapshot is not complete"));
  FSaver.CollectDeferred(nullptr);
  // Shared, since a std::function must be copyable; only the write holds them once it runs.
  return [tree = std::move(FTree), deferred = std::move(FDeferred), fileName] {
    for (const std::unique_ptr<TDeferredContent> &content : *deferred)
      content->Fill();
    deferred->clear();  // the copied text goes before the write doubles it as bytes
    tree->SaveToFile(fileName, TTextEncoding::Utf8Bom, DocumentTempFileName);
  };
}
