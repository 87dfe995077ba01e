// quillnote-bench load: a generated data file of about 100,000 paragraphs with signs, links and tabs,
// loaded from memory into the document root on a sheet 800 pixels wide, against the same content given to
// QTextDocument as HTML; our save with and without the device flushes; our resident memory after the load.
#include "benchDocument.h"
#include "benchGenerated.h"
#include "benchSupport.h"

#include "cuDesktop.h"
#include "cuFileSystem.h"
#include "cuKnot.h"
#include "diCommonElements.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "plElements.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

constexpr int kParagraphs = kGeneratedParagraphs;
constexpr int kWidth = kBenchDocumentWidth;

// The operating system's file system without the flushes to the device, for the save without fsync.
class TNoSyncFileSystem : public TFileSystem {
public:
  // Every call except Sync and SyncFolder is passed to PosixFileSystem. Those two return 0 without
  // flushing, so only the cost of the flushes is left out.
  int CreateExclusive(const QString &path, int permissions, THandle &handle) override {
    return PosixFileSystem().CreateExclusive(path, permissions, handle);
  }
  int Write(THandle handle, const char *data, qint64 size) override { return PosixFileSystem().Write(handle, data, size); }
  int Sync(THandle) override { return 0; }
  int Close(THandle handle) override { return PosixFileSystem().Close(handle); }
  int Rename(const QString &from, const QString &to) override { return PosixFileSystem().Rename(from, to); }
  int Remove(const QString &path) override { return PosixFileSystem().Remove(path); }
  int SyncFolder(const QString &) override { return 0; }
};

int RunLoad(const QStringList &) {
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  CommonElements();
  QByteArray file;
  {
    const std::vector<TGeneratedParagraph> paragraphs = GenerateParagraphs();
    file = DataFile(paragraphs);
    qsizetype characters = 0;
    for (const TGeneratedParagraph &g : paragraphs)
      characters += g.Text.size();
    PrintFigure(QStringLiteral("load data file"), file.size() / 1e6, QStringLiteral("MB"));
    PrintFigure(QStringLiteral("load mean paragraph length"), double(characters) / kParagraphs,
                QStringLiteral("characters"));
  }

  const double residentBefore = ResidentMegabytes();
  // The shares of the load: the parse alone, then parse and build without the layout.
  TNodePtr<TKnot> tree;
  // Each run parses into a fresh, empty knot that the untimed setup makes.
  const double parse = MedianSeconds(
      "our parse", [&] { tree->LoadFromBytes(file); }, [&] { tree = MakeNode<TKnot>(); });
  tree.reset();
  std::unique_ptr<TOurDocument> ours;
  // The untimed setup frees the previous document before making a new one, so two documents never
  // exist at once.
  const double build = MedianSeconds(
      "our parse and build", [&] { ours->Load(file, false); },
      [&] {
        ours.reset();
        ours = std::make_unique<TOurDocument>(kWidth);
      });
  const double ourLoad = MedianSeconds(
      "our load", [&] { ours->Load(file); },
      [&] {
        ours.reset();
        ours = std::make_unique<TOurDocument>(kWidth);
      });
  // Checked on the document of the last run: it needs exactly kParagraphs paragraphs and no log
  // messages; otherwise the timings are not printed.
  TPlainRoot &root = ours->Schemes.Root();
  if (root.Textor().ParagraphCount() != kParagraphs || ours->Schemes.LogRoot().Messages().Count() != 0) {
    std::fprintf(stderr, "load: %d paragraphs, %d log messages\n", root.Textor().ParagraphCount(),
                 ours->Schemes.LogRoot().Messages().Count());
    return 1;
  }
  PrintFigure(QStringLiteral("load our document height"), root.Height(), QStringLiteral("pixels"));
  const double resident = ResidentMegabytes();
  // Five times the file size in MB plus 60: a 10 MB file allows 110 MB.
  const double residentLimit = 5 * file.size() / 1e6 + 60;
  std::printf("load resident memory after load: %.1f MB (%.1f MB before it) vs limit %.1f MB, ratio %.3f\n",
              resident, residentBefore, residentLimit, resident / residentLimit);

  QTemporaryDir folder;
  const QString target = folder.filePath(QStringLiteral("bench.qnt"));
  const double saveSynced = MedianSeconds("our save", [&] { ours->Schemes.Document->SaveToFile(target, TSaveTarget::Document); });
  TNoSyncFileSystem noSync;
  // SetFileSystem returns the file system it replaces, and that one is put back right after the
  // unsynced saves.
  TFileSystem *previous = SetFileSystem(&noSync);
  const double saveUnsynced =
      MedianSeconds("our save without fsync", [&] { ours->Schemes.Document->SaveToFile(target, TSaveTarget::Document); });
  SetFileSystem(previous);
  // The saved file must equal the loaded bytes exactly; otherwise the save timings would be of a
  // different output.
  QFile saved(target);
  if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != file) {
    std::fprintf(stderr, "load: the saved file differs from the loaded one\n");
    return 1;
  }
  // Our document is freed before Qt's is built, so the two never share the heap.
  ours.reset();

  const QString html = Html(GenerateParagraphs());
  PrintFigure(QStringLiteral("load html"), html.toUtf8().size() / 1e6, QStringLiteral("MB"));
  std::unique_ptr<QTextDocument> qt;
  const double qtLoad = MedianSeconds("qt setHtml", [&] { qt = QtDocument(html); }, [&] { qt.reset(); });
  PrintRatio(QStringLiteral("load ours (parse, build, check, lay out) vs Qt setHtml + documentSize"), ourLoad, qtLoad);
  // The ratio against 1.0 reads directly as the load time as a share of one second.
  PrintRatio(QStringLiteral("load ours vs the 1 s limit"), ourLoad, 1.0);
  PrintRatio(QStringLiteral("load share: parse vs our whole load"), parse, ourLoad);
  PrintRatio(QStringLiteral("load share: parse + build + checks vs our whole load"), build, ourLoad);
  PrintRatio(QStringLiteral("load save without fsync vs the 250 ms limit"), saveUnsynced, 0.25);
  // Both figures come from the same document and target path; only the flushes differ.
  PrintRatio(QStringLiteral("load save with fsync vs without"), saveSynced, saveUnsynced);
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("load", "a 100,000-paragraph data file: our load and save vs QTextDocument::setHtml", RunLoad);
