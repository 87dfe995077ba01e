// quillnote-bench tables: a 100-column x 100-row table (10,000 cells of one to three words) in the middle of
// about 1 MB of text, laid out at 800 pixels. The load with its layout; typing a character into a cell in
// the middle, Enter there (its row grows), inserting a row, inserting a column, deleting a selected column,
// and the undo of each, as the 99th percentile of repeated runs against laying the table's cells out from
// scratch; the paste of a 50 x 200 tab-separated block as a table; the save against the save of the same
// text without the table. The edits also give the 99th percentile of the processor time they took and
// their median: on a machine that other work keeps busy, the time that passed holds that work's share.
#include "benchDocument.h"
#include "benchGenerated.h"
#include "benchSupport.h"

#include "cuDesktop.h"
#include "cuKnot.h"
#include "cuUndoRedo.h"
#include "diCommonElements.h"
#include "diSheet.h"
#include "diTableElement.h"
#include "plElements.h"

#include <QTemporaryDir>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kColumns = 100, kRows = 100;
constexpr int kRuns = 50;

// About 1 MB of paragraphs, with the table between its halves when `withTable`.
QByteArray TablesFile(bool withTable) {
  QByteArray half;
  for (int i = 0; i < 7000; ++i)
    half += "<Chars Value=\"An ordinary paragraph of notes that runs on for a while, as notes do.\"/><Br/>";
  QByteArray file = "<Quillnote FormatVersion=\"1.1\">" + half;
  if (withTable) {
    const char *const words[] = {"alpha", "beta gamma", "delta epsilon zeta"};
    file += "<Table>";
    for (int r = 0; r < kRows; ++r) {
      file += "<Row>";
      for (int c = 0; c < kColumns; ++c)
        file += QByteArray("<Cell><Chars Value=\"") + words[(r + c) % 3] + "\"/></Cell>";
      file += "</Row>";
    }
    file += "</Table><Br/>";
  }
  return file + half + "</Quillnote>";
}

// The 99th percentile of `runs` timed runs of `body`, in seconds: of the time that passed, and of the
// processor time this thread spent (which leaves out the time other processes of a busy machine took
// from it), with the median of the time that passed.
struct TPercentiles {
  double Wall = 0, Cpu = 0, Median = 0;
};

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TPercentiles P99Seconds(const std::function<void()> &body, int runs = kRuns) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    const double cpuStart = ThreadSeconds();
    timer.start();
    body();
    wall.push_back(double(timer.nsecsElapsed()) / 1e9);
    cpu.push_back(ThreadSeconds() - cpuStart);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  const std::size_t at = std::min(wall.size() - 1, std::size_t(double(wall.size()) * 0.99));
  return {wall[at], cpu[at], wall[wall.size() / 2]};
}

void Key(TSheet &sheet, int key, char16_t ch) {
  int k = key;
  sheet.KeyDown(k, {});
  if (ch)
    sheet.KeyPress(ch);
  k = key;
  sheet.KeyUp(k, {});
}

int RunTables(const QStringList &) {
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  InstallClock(std::make_unique<TBenchClock>());
  auto clipboard = std::make_unique<TBenchClipboard>();
  TBenchClipboard &board = *clipboard;
  InstallClipboard(std::move(clipboard));
  CommonElements();
  TableElements();
  const QByteArray file = TablesFile(true), plain = TablesFile(false);
  PrintFigure(QStringLiteral("tables data file"), file.size() / 1e6, QStringLiteral("MB"));

  std::unique_ptr<TOurDocument> ours;
  const double load = MedianSeconds(
      "tables load", [&] { ours->Load(file); },
      [&] {
        ours.reset();
        ours = std::make_unique<TOurDocument>(kBenchDocumentWidth);
      });
  PrintRatio(QStringLiteral("tables load and layout vs the 1 s limit"), load, 1.0);

  TUndoRedo undo;
  ours->Schemes.Document->SetUndoRedo(&undo);
  TSheet &sheet = *ours->Sheet;
  TCustomTableElement *table = nullptr;
  for (TElement *e = ours->Schemes.Root().FirstChildElement(); e && !table; e = e->NextElement())
    table = dynamic_cast<TCustomTableElement *>(e);
  if (!table || table->ColumnCount() != kColumns || table->RowCount() != kRows) {
    std::fprintf(stderr, "tables: the table did not load whole\n");
    return 1;
  }
  const double scratch = MedianSeconds("tables layout from scratch", [&] {
    for (TTableCellElement *cell : table->Cells())
      cell->Textor().InvalidateAllLayouts();
    table->Layout();
  });
  PrintFigure(QStringLiteral("tables layout of the table from scratch"), scratch * 1e3, QStringLiteral("ms"));

  const auto report = [&](const char *what, const std::function<void()> &body) {
    const TPercentiles p = P99Seconds(body);
    const QLatin1String name(what);
    PrintRatio(QStringLiteral("tables p99 %1 vs the 5 ms limit").arg(name), p.Wall, 0.005);
    PrintRatio(QStringLiteral("tables p99 %1 vs the layout from scratch").arg(name), p.Wall, scratch);
    PrintRatio(QStringLiteral("tables p99 thread time %1 vs the 5 ms limit").arg(name), p.Cpu, 0.005);
    PrintFigure(QStringLiteral("tables median %1").arg(name), p.Median * 1e3, QStringLiteral("ms"));
  };
  table->Cell(kColumns / 2, kRows / 2)->Activate();
  report("typing a character in a middle cell", [&] { Key(sheet, 'A', u'a'); });
  report("Enter in a middle cell", [&] { Key(sheet, Qt::Key_Return, u'\r'); });
  report("undo of Enter", [&] { undo.Undo(); });
  table->SetFocus({.Horizontal = true, .Forward = true}, QString(), nullptr, nullptr);
  table->Interactive()->SetCaret(kColumns / 2, TTableCaretMode::Plain);
  report("inserting a column", [&] { table->InsertSeries(TTableOrientation::Columns); });
  report("undo of inserting a column", [&] { undo.Undo(); });
  table->Interactive()->SwitchOrientation(TTableOrientation::Rows, TTableCaretEnd::Start);
  table->Interactive()->SetCaret(kRows / 2, TTableCaretMode::Plain);
  report("inserting a row", [&] { table->InsertSeries(TTableOrientation::Rows); });
  report("undo of inserting a row", [&] { undo.Undo(); });
  table->Interactive()->SwitchOrientation(TTableOrientation::Columns, TTableCaretEnd::Start);
  report("deleting a selected column", [&] {
    table->Interactive()->Select(kColumns / 2, kColumns / 2 + 1);
    table->Delete();
  });
  report("undo of deleting a column", [&] { undo.Undo(); });

  QString block;
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 50; ++c)
      block += c ? QStringLiteral("\tcell") : QStringLiteral("cell");
    block += u'\n';
  }
  board.SetText(block);
  undo.Clear();
  ours->Schemes.Root().Activate();
  const double paste =
      MedianSeconds("tables paste", [&] { ours->Schemes.Root().Paste(); }, [&] { undo.Undo(); });
  PrintRatio(QStringLiteral("tables paste of a 50 x 200 tab-separated block vs the 300 ms limit"), paste, 0.3);

  QTemporaryDir folder;
  const QString target = folder.filePath(QStringLiteral("tables.qnt"));
  undo.Clear();
  const double save = MedianSeconds("tables save", [&] { ours->Schemes.Document->SaveToFile(target, TSaveTarget::Document); });
  ours.reset();
  TOurDocument text(kBenchDocumentWidth);
  text.Load(plain);
  const double savePlain = MedianSeconds("text save", [&] { text.Schemes.Document->SaveToFile(target, TSaveTarget::Document); });
  PrintRatio(QStringLiteral("tables save vs 2x the save without the table"), save, 2 * savePlain);
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("tables", "a 100 x 100 table in 1 MB of text: load, edits and their undo, paste, save", RunTables);
