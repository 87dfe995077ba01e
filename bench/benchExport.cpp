// quillnote-bench export: the generated document of about 100,000 paragraphs (some 10 MB as a data file)
// exported to HTML and to Markdown, each against the 1 s limit and against saving it as a data file (every
// one written through a temporary file, flushed and renamed); and the import of a Markdown file of at
// least 10 MB (read, decode, parse and load into the document) against the 2 s limit.
#include "benchDocument.h"
#include "benchGenerated.h"
#include "benchSupport.h"

#include "cuDesktop.h"
#include "cuFileSystem.h"
#include "cuKnot.h"
#include "diCommonElements.h"
#include "plExport.h"
#include "plImport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kWidth = kBenchDocumentWidth;

int RunExport(const QStringList &) {
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  CommonElements();
  const QByteArray file = DataFile(GenerateParagraphs());
  TOurDocument ours(kWidth);
  ours.Load(file, false);
  TScheme &scheme = *ours.Schemes.Document;

  QTemporaryDir folder;
  const QString data = folder.filePath(QStringLiteral("bench.qnt"));
  const QString html = folder.filePath(QStringLiteral("bench.html"));
  const QString markdown = folder.filePath(QStringLiteral("bench.md"));
  const double save = MedianSeconds("our save", [&] { scheme.SaveToFile(data, TSaveTarget::Document); });
  const double toHtml = MedianSeconds("export html", [&] { ExportDocumentFile(scheme, html, TExportFormat::Html); });
  const double toMarkdown =
      MedianSeconds("export markdown", [&] { ExportDocumentFile(scheme, markdown, TExportFormat::Markdown); });
  PrintFigure(QStringLiteral("export data file"), QFileInfo(data).size() / 1e6, QStringLiteral("MB"));
  PrintFigure(QStringLiteral("export html file"), QFileInfo(html).size() / 1e6, QStringLiteral("MB"));
  PrintFigure(QStringLiteral("export markdown file"), QFileInfo(markdown).size() / 1e6, QStringLiteral("MB"));
  PrintRatio(QStringLiteral("export html vs the 1 s limit"), toHtml, 1.0);
  PrintRatio(QStringLiteral("export markdown vs the 1 s limit"), toMarkdown, 1.0);
  PrintRatio(QStringLiteral("export html vs saving as a data file (limit 2)"), toHtml, save);
  PrintRatio(QStringLiteral("export markdown vs saving as a data file (limit 2)"), toMarkdown, save);

  // A Markdown file of at least 10 MB: the export, repeated.
  QByteArray once;
  {
    QFile exported(markdown);
    if (!exported.open(QIODevice::ReadOnly))
      return 1;
    once = exported.readAll();
  }
  QByteArray big;
  int copies = 0;
  while (big.size() < 10 * 1000 * 1000) {
    big += once + "\n";
    ++copies;
  }
  const QString source = folder.filePath(QStringLiteral("big.md"));
  AtomicWriteFile(source, big);
  PrintFigure(QStringLiteral("import markdown file"), big.size() / 1e6, QStringLiteral("MB"));
  std::unique_ptr<TOurDocument> target;
  const double import = MedianSeconds(
      "import markdown",
      [&] {
        TNodePtr<TKnot> knot = ReadImportFile(source);
        target->Schemes.Document->LoadFromKnot(target->Schemes.Root(), TFilerMode::Document, *knot);
      },
      [&] {
        target.reset();
        target = std::make_unique<TOurDocument>(kWidth);
      });
  const int expected = copies * ours.Schemes.Root().Textor().ParagraphCount();
  if (target->Schemes.Root().Textor().ParagraphCount() != expected ||
      target->Schemes.LogRoot().Messages().Count() != 0) {
    std::fprintf(stderr, "export: the import gave %d paragraphs (%d expected), %d log messages\n",
                 target->Schemes.Root().Textor().ParagraphCount(), expected,
                 target->Schemes.LogRoot().Messages().Count());
    return 1;
  }
  PrintRatio(QStringLiteral("import markdown (read, parse, load) vs the 2 s limit"), import, 2.0);
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("export", "the generated document exported to HTML and Markdown vs saving it; a 10 MB Markdown import",
                 RunExport);
