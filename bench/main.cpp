// quillnote-bench SUBCOMMAND [ARGS...]
#include "benchSupport.h"

#include <QFile>
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>

#include <malloc.h>
#include <unistd.h>

// A function-local static is built on first call, so it exists whenever it is reached, even from
// another file's static initializer that registers a command before main runs.
std::map<QString, TBenchCommand> &BenchCommands() {
  static std::map<QString, TBenchCommand> commands;
  return commands;
}

namespace {
// Collects the median of the repetitions of the one benchmark that runs.
class TMedianReporter : public benchmark::BenchmarkReporter {
public:
  bool ReportContext(const Context &) override { return true; }
  // Only the aggregate named "median" is kept. Its time is in the unit set in MedianSeconds
  // (nanoseconds), so dividing by 1e9 gives seconds: 2,500,000 ns becomes 0.0025 s.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        Median = r.GetAdjustedRealTime() / 1e9;  // reported in nanoseconds
  }
  double Median = 0;
};
}  // namespace

// Returns the median wall time in seconds over at least five repetitions of one iteration each.
// Setup runs before every iteration with timing paused. It returns 0 if no median was reported.
double MedianSeconds(const char *name, const std::function<void()> &body, const std::function<void()> &setup,
                     int runs) {
  if (runs < 5)
    runs = 5;
  if (setup)
    setup();
  // One unmeasured setup and body run first, so first-call costs stay out of the repetitions.
  body();  // warm-up
  // Clearing before registering and after running leaves exactly this benchmark for
  // RunSpecifiedBenchmarks.
  benchmark::ClearRegisteredBenchmarks();
  // The lambda holds references to body and setup; that is valid because the benchmark runs before
  // this function returns.
  benchmark::RegisterBenchmark(name, [&](benchmark::State &state) {
    for (auto _ : state) {
      if (setup) {
        state.PauseTiming();
        setup();
        state.ResumeTiming();
      }
      body();
    }
  })
      ->Iterations(1)
      ->Repetitions(runs)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kNanosecond)
      ->UseRealTime();
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::ClearRegisteredBenchmarks();
  return reporter.Median;
}

double ResidentMegabytes() {
  // Freed heap is handed back to the system first, so the figure counts what is still in use.
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  // The second field of statm is resident pages. For example, 25,000 pages of 4096 bytes is 102.4
  // MB (decimal megabytes).
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

void PrintRatio(const QString &label, double seconds, double comparisonSeconds) {
  // A zero comparison time prints ratio 0 instead of dividing by zero. 0.012 s against 0.004 s
  // prints 12.000 ms vs 4.000 ms, ratio 3.000.
  std::printf("%s: %.3f ms vs %.3f ms, ratio %.3f\n", qPrintable(label), seconds * 1e3, comparisonSeconds * 1e3,
              comparisonSeconds > 0 ? seconds / comparisonSeconds : 0.0);
  std::fflush(stdout);
}

void PrintFigure(const QString &label, double value, const QString &unit) {
  std::printf("%s: %.3f %s\n", qPrintable(label), value, qPrintable(unit));
  std::fflush(stdout);
}

void PrintCpuModel() {
  QFile f(QStringLiteral("/proc/cpuinfo"));
  QString model = QStringLiteral("unknown");
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray &line : f.readAll().split('\n'))
      if (line.startsWith("model name")) {
        // The text after the first colon of the first "model name" line, trimmed. The value stays
        // "unknown" if the file cannot be read or no such line exists.
        model = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
        break;
      }
  std::printf("cpu: %s\n", qPrintable(model));
}

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets: the scroll benchmark shows the sheet form on the offscreen platform.
  QApplication application(argc, argv);
  // Only the program name is given to the benchmark library, so the subcommand and its arguments
  // are never read as benchmark flags.
  int gbArgc = 1;
  benchmark::Initialize(&gbArgc, argv);
  QStringList args = application.arguments().mid(1);
  // No arguments or an unknown name prints the usage and every registered command with its help,
  // then exits with status 2.
  auto it = args.isEmpty() ? BenchCommands().end() : BenchCommands().find(args[0]);
  if (it == BenchCommands().end()) {
    std::fprintf(stderr, "usage: quillnote-bench SUBCOMMAND\n");
    for (const auto &[name, command] : BenchCommands())
      std::fprintf(stderr, "  %s  %s\n", qPrintable(name), qPrintable(command.Help));
    return 2;
  }
  PrintCpuModel();
  // The command gets the arguments after its own name and returns the exit status.
  return it->second.Run(args.mid(1));
}
