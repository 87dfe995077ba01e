// quillnote-bench print: the generated document (about 100,000 paragraphs, some 10 MB as a data file)
// printed into a PDF on A4 with margins of 25 mm at 1200 dpi and scale 50: time in all and per page against
// their limits, resident memory growth while writing, and the PDF's size and time against the same text as
// plain text printed by QTextDocument::print onto the same paper.
#include "benchDocument.h"
#include "benchGenerated.h"
#include "benchSupport.h"

#include "diPrinting.h"
#include "diSheetSettings.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

// The largest resident memory of the process so far (VmHWM), in MB.
double PeakResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1e3;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

// Forgets the peak so far (Linux: writing 5 to clear_refs resets VmHWM).
void ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

QPageLayout BenchLayout() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(25, 25, 25, 25),
                     QPageLayout::Millimeter);
}

int RunPrint(const QStringList &) {
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  const std::vector<TGeneratedParagraph> paragraphs = GenerateParagraphs();
  const QByteArray file = DataFile(paragraphs);
  PrintFigure(QStringLiteral("print data file"), file.size() / 1e6, QStringLiteral("MB"));
  TOurDocument ours(kBenchDocumentWidth);
  ours.Load(file);
  TNodePtr<TPrintSettings> settings(new TPrintSettings(nullptr));
  settings->Scale().SetValue(50);

  QByteArray pdf;
  TPrintReport report;
  const auto printOurs = [&] {
    pdf.clear();
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(1200);
    writer.setPageLayout(BenchLayout());
    report = PrintDocument(writer, ours.Schemes.Root(), TPrintRequest{*settings});
  };
  // The memory growth of one job, over the document as loaded and laid out; the PDF's own bytes are
  // counted apart, as they go to a file in the program.
  const double before = ResidentMegabytes();
  ResetPeakResident();
  printOurs();
  const double peak = PeakResidentMegabytes();
  const double pdfMegabytes = pdf.size() / 1e6;
  const double growth = peak - before - pdfMegabytes;
  const double ourSeconds = MedianSeconds("our print", printOurs);
  const int pages = int(report.Pages.size());
  PrintFigure(QStringLiteral("print our pages"), pages, QStringLiteral("pages"));
  PrintFigure(QStringLiteral("print our pdf"), pdfMegabytes, QStringLiteral("MB"));
  std::printf("print our time in all: %.3f s vs limit 10 s, ratio %.3f\n", ourSeconds, ourSeconds / 10);
  std::printf("print our time per page: %.3f ms vs limit 30 ms, ratio %.3f\n", ourSeconds / pages * 1e3,
              ourSeconds / pages * 1e3 / 30);
  std::printf("print resident memory growth while writing (without the PDF's %.1f MB): %.1f MB vs limit 100 MB, "
              "ratio %.3f\n",
              pdfMegabytes, growth, growth / 100);

  // The comparison: the paragraphs' text alone, one plain-text block each, in the document's default font,
  // in a fresh document that the print paginates for the printer's paper. Qt lays text out in 26.6 fixed
  // point, which holds about 33 million device pixels: at 1200 dpi this text (some 3,700 pages, 11,700
  // pixels each) overflows it, and the print comes out as one empty page. At 300 dpi it fits; the PDF
  // holds the text as text either way, so its size and time do not depend on that resolution.
  constexpr int kQtResolution = 300;
  QString plain;
  for (const TGeneratedParagraph &paragraph : paragraphs)
    plain += paragraph.Text + QLatin1Char('\n');
  QTextDocument qt;
  qt.setPlainText(plain);
  plain.clear();
  QByteArray qtPdf;
  int qtPages = 0;
  const auto printQt = [&] {
    qtPdf.clear();
    QBuffer buffer(&qtPdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kQtResolution);
    writer.setPageLayout(BenchLayout());
    qt.print(&writer);
    // Qt's PDF writer gives each page an object with the line "/Type /Page" (the page tree's is "/Pages").
    qtPages = int(qtPdf.count("/Type /Page\n"));
  };
  const double qtSeconds = MedianSeconds("qt print", printQt);
  PrintFigure(QStringLiteral("print qt pages"), qtPages, QStringLiteral("pages"));
  PrintFigure(QStringLiteral("print qt pdf"), qtPdf.size() / 1e6, QStringLiteral("MB"));
  if (qtPages < pages / 4) {
    std::fprintf(stderr, "print: QTextDocument::print wrote %d pages of text\n", qtPages);
    return 1;
  }
  PrintRatio(QStringLiteral("print ours vs QTextDocument::print of the plain text, time"), ourSeconds, qtSeconds);
  std::printf("print ours vs QTextDocument::print of the plain text, PDF size: %.2f MB vs %.2f MB, ratio %.3f "
              "(limit 3)\n",
              pdfMegabytes, qtPdf.size() / 1e6, pdfMegabytes * 1e6 / double(qtPdf.size()));
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("print",
                 "the generated document printed into a PDF at scale 50: time, memory growth, size, against "
                 "QTextDocument::print",
                 RunPrint);
