// Shared pieces of quillnote-bench: the subcommand table, median timing through Google Benchmark, and the
// one-line figures that end in their ratio.
#pragma once

#include "cuDesktop.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

struct TBenchCommand {
  QString Help;
  std::function<int(const QStringList &args)> Run;
};

std::map<QString, TBenchCommand> &BenchCommands();

struct TBenchRegistration {
  TBenchRegistration(const char *name, const char *help, std::function<int(const QStringList &)> run) {
    BenchCommands()[QString::fromLatin1(name)] = {QString::fromUtf8(help), std::move(run)};
  }
};

#define QN_BENCH_CONCAT2(a, b) a##b
#define QN_BENCH_CONCAT(a, b) QN_BENCH_CONCAT2(a, b)
#define QN_BENCH_COMMAND(name, help, fn) \
  static const TBenchRegistration QN_BENCH_CONCAT(benchRegistration_, __LINE__)(name, help, fn)

// Saves put the wait cursor up; there is no window here.
class TNoUserInterface : public TUserInterface {
public:
  TMessageAnswer MessageBox(const QString &, const QString &, const TMessageBoxStyle &) override {
    return TMessageAnswer::Ok;
  }
  void SetWaitCursor(bool) override {}
  void SetDragCursor(const TPointerCursor &) override {}
  void ClearDragCursor() override {}
  void Beep() override {}
};

// A clipboard of plain text only, in memory: the benchmarks copy and paste without a desktop.
class TBenchClipboard : public TClipboard {
public:
  QString Text() const override { return FText; }
  void SetText(const QString &text) override { FText = text; }
  QString RichContent() const override { return {}; }
  void SetRichContent(const QString &, const QString &text) override { FText = text; }
  QString SelectionText() const override { return {}; }
  void SetSelectionText(const QString &) override {}
  QString Html() const override { return {}; }
  QStringList FilePaths() const override { return {}; }
  bool HasImage() const override { return false; }
  QByteArray ImageBytes() const override { return {}; }
  void SetDataContent(const QByteArray &, const QString &, const QByteArray &) override {}
  bool HasDataContent() const override { return false; }
  bool DataContent(QByteArray &, QString &) const override { return false; }

private:
  QString FText;
};

// A clock whose timers never fire: nothing a benchmark measures waits for one.
class TIdleTimerClock : public TClock {
public:
  QDateTime WallNow() const override { return QDateTime::currentDateTime(); }
  std::unique_ptr<TTimer> CreateTimer(TTimerMode, std::function<void()>) override {
    struct TIdle : TTimer {
      void Start(int) override { Active = true; }
      void Stop() override { Active = false; }
      bool IsActive() const override { return Active; }
      bool Active = false;
    };
    return std::make_unique<TIdle>();
  }
};

// The monotonic clock.
class TBenchClock : public TIdleTimerClock {
public:
  TBenchClock() { FElapsed.start(); }
  qint64 NowMs() const override { return FElapsed.elapsed(); }

private:
  QElapsedTimer FElapsed;
};

// Runs `body` once as a warm-up and then `runs` times (at least 5), each timed alone; `setup`, when given,
// runs untimed before every run. Answers the median wall time in seconds.
double MedianSeconds(const char *name, const std::function<void()> &body, const std::function<void()> &setup = {},
                     int runs = 5);

// Prints "<label>: <a> ms vs <b> ms, ratio <a/b>" (the ratio last on the line).
void PrintRatio(const QString &label, double seconds, double comparisonSeconds);
// Prints "<label>: <value> <unit>" for figures without a comparison, with an optional ratio to a limit.
void PrintFigure(const QString &label, double value, const QString &unit);
// Prints the processor model read from /proc/cpuinfo.
void PrintCpuModel();
// Resident memory of this process in MB after the allocator gave back what it could.
double ResidentMegabytes();
