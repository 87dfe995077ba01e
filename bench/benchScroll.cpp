// quillnote-bench scroll: the generated 10 MB document (benchGenerated.h) in the real sheet form at
// 1280 x 800 on the offscreen platform: 200 page-down steps and 200 wheel notches, each step processed and
// the invalidated part painted into the window's backing store by Qt's own paint cycle, against a QTextEdit
// holding the same HTML doing the same steps. Also the opening of the edit form on the loaded document:
// the sheet form created and attached, the first paint done. And our steps on a dense screen: the same
// steps in child processes of this program at QT_SCALE_FACTOR 2 and 1 in turn, their medians compared.
#include "benchDocument.h"
#include "benchGenerated.h"
#include "benchSupport.h"

#include "cuDesktop.h"
#include "cuKnot.h"
#include "diEditForm.h"
#include "diSheet.h"
#include "diSheetForm.h"
#include "diSheetSettings.h"
#include "plElements.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int kSteps = 200;
constexpr int kRuns = 5;
const QSize kWindow(1280, 800);

// How a step is timed: by the wall clock, or by the processor time of this thread (a step waits for
// nothing, so on a shared machine that leaves out the time other processes took).
enum class TStepClock { Wall, Thread };

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One step and the paint it causes, in seconds: Qt paints the invalidated region when it handles the
// update request the step posted.
double TimedStep(const std::function<void()> &step, TStepClock clock = TStepClock::Wall) {
  QElapsedTimer timer;
  timer.start();
  const double start = ThreadSeconds();
  step();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  return clock == TStepClock::Thread ? ThreadSeconds() - start : timer.nsecsElapsed() / 1e9;
}

void Wheel(QAbstractScrollArea &area) {
  const QPoint at(kWindow.width() / 2, kWindow.height() / 2);
  QWheelEvent notch(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(area.viewport(), &notch);
}

struct TStepTimes {
  std::vector<double> Page, Wheel;
};

// kRuns runs of kSteps page-down steps from the top and then kSteps wheel notches down.
TStepTimes ScrollSteps(QAbstractScrollArea &area, TStepClock clock = TStepClock::Wall) {
  TStepTimes times;
  for (int run = 0; run < kRuns; ++run) {
    area.verticalScrollBar()->setValue(0);
    TimedStep([] {});
    for (int i = 0; i < kSteps; ++i)
      times.Page.push_back(
          TimedStep([&] { area.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); }, clock));
    for (int i = 0; i < kSteps; ++i)
      times.Wheel.push_back(TimedStep([&] { Wheel(area); }, clock));
  }
  return times;
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

std::vector<double> Joined(const TStepTimes &t) {
  std::vector<double> all = t.Page;
  all.insert(all.end(), t.Wheel.begin(), t.Wheel.end());
  return all;
}

// The steps in a shown sheet form over our document.
TStepTimes OurSteps(TOurDocument &ours, TStepClock clock = TStepClock::Wall) {
  TSheetForm surface;
  surface.resize(kWindow);
  surface.show();
  QApplication::processEvents();
  surface.SetSheet(ours.Schemes.Document.get(), ours.Sheet.get());
  QApplication::processEvents();
  TStepTimes times = ScrollSteps(surface, clock);
  surface.SetSheet(nullptr, nullptr);
  return times;
}

// Our median step in seconds, measured by a child process of this program ("scroll ours") at the scale
// factor `scale`, that is at that device pixel ratio; negative when the child failed.
double ChildMedianStep(const QString &scale) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("scroll"), QStringLiteral("ours"), QStringLiteral("thread")});
  if (!child.waitForFinished(10 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    return -1;
  static const QRegularExpression figure(QStringLiteral("scroll median step ours: ([0-9.]+) ms"));
  const QRegularExpressionMatch match = figure.match(QString::fromUtf8(child.readAllStandardOutput()));
  return match.hasMatch() ? match.captured(1).toDouble() / 1e3 : -1;
}

// Our steps at device pixel ratio 2 against ratio 1: three children of each, taken in turn so that a busy
// moment of the machine falls on both, and the median of each three; steps timed by processor time.
int DenseSteps() {
  std::vector<double> dense, plain;
  for (int run = 0; run < 3; ++run) {
    dense.push_back(ChildMedianStep(QStringLiteral("2")));
    plain.push_back(ChildMedianStep(QStringLiteral("1")));
    if (dense.back() < 0 || plain.back() < 0) {
      std::fprintf(stderr, "scroll: a child measuring the steps failed\n");
      return 1;
    }
  }
  std::sort(dense.begin(), dense.end());
  std::sort(plain.begin(), plain.end());
  PrintRatio(QStringLiteral("scroll median step ours, device pixel ratio 2 vs 1, processor time (goal <= 2)"), dense[1],
             plain[1]);
  return 0;
}

// With the argument "ours" only our steps run (timed by processor time with "thread"), with "open" only the
// opening, with "ratio2" only our steps at device pixel ratio 2 against 1 (for profiling).
int RunScroll(const QStringList &args) {
  const bool oursOnly = args.contains(QStringLiteral("ours")), openOnly = args.contains(QStringLiteral("open"));
  if (args.contains(QStringLiteral("ratio2")))
    return DenseSteps();
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  InstallClock(std::make_unique<TBenchClock>());
  const std::vector<TGeneratedParagraph> paragraphs = GenerateParagraphs();
  const QByteArray file = DataFile(paragraphs);
  PrintFigure(QStringLiteral("scroll data file"), file.size() / 1e6, QStringLiteral("MB"));

  // The client area the edit form gives its document at this window size.
  QSize client;
  {
    TEditForm probe;
    probe.resize(kWindow);
    probe.show();
    QApplication::processEvents();
    client = probe.MainSheetForm()->ClientSize();
  }
  // Laid out for the client area, so that the sheet's height limit is the form's.
  TOurDocument ours(client.width());
  ours.Sheet->SetLimits(client.width(), client.height());
  ours.Load(file);

  if (oursOnly) {
    const TStepTimes our =
        OurSteps(ours, args.contains(QStringLiteral("thread")) ? TStepClock::Thread : TStepClock::Wall);
    PrintFigure(QStringLiteral("scroll median step ours"), Quantile(Joined(our), 0.5) * 1e3, QStringLiteral("ms"));
    return 0;
  }
  // Opening: the edit form made, connected, shown and painted once over the loaded document.
  std::unique_ptr<TEditForm> form;
  const double open = MedianSeconds(
      "open the edit form",
      [&] {
        form = std::make_unique<TEditForm>();
        form->resize(kWindow);
        form->Connect(ours.Schemes.Document.get(), ours.Sheet.get(), nullptr, nullptr);
        form->show();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
      },
      [&] { form.reset(); });
  form.reset();
  if (openOnly) {
    PrintRatio(QStringLiteral("scroll open the edit form on the loaded document vs the 150 ms limit"), open, 0.150);
    return 0;
  }

  const TStepTimes our = OurSteps(ours);

  QTextEdit edit;
  AddSignImages(*edit.document());
  edit.setFrameShape(QFrame::NoFrame);
  edit.setHtml(Html(paragraphs));
  edit.resize(kWindow);
  edit.show();
  QApplication::processEvents();
  const TStepTimes qt = ScrollSteps(edit);

  const std::vector<double> ourAll = Joined(our), qtAll = Joined(qt);
  PrintRatio(QStringLiteral("scroll median step (page and wheel) ours vs QTextEdit (goal <= 0.5)"), Quantile(ourAll, 0.5),
             Quantile(qtAll, 0.5));
  PrintRatio(QStringLiteral("scroll median page-down step ours vs QTextEdit"), Quantile(our.Page, 0.5),
             Quantile(qt.Page, 0.5));
  PrintRatio(QStringLiteral("scroll median wheel step ours vs QTextEdit"), Quantile(our.Wheel, 0.5),
             Quantile(qt.Wheel, 0.5));
  PrintRatio(QStringLiteral("scroll p99 step ours vs the 8 ms goal"), Quantile(ourAll, 0.99), 0.008);
  PrintRatio(QStringLiteral("scroll p99 step QTextEdit vs the 8 ms goal"), Quantile(qtAll, 0.99), 0.008);
  PrintRatio(QStringLiteral("scroll open the edit form on the loaded document vs the 150 ms limit"), open, 0.150);
  return DenseSteps();
}

}  // namespace

QN_BENCH_COMMAND("scroll", "page-down and wheel steps through the 10 MB document in the sheet form vs QTextEdit; "
                           "opening the edit form",
                 RunScroll);
