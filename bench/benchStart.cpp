// quillnote-bench start: the program's start and end with the generated 10 MB data file, each run a process
// of its own on the offscreen platform. Start: from the process start to the main window shown with the
// document's first screen of text painted (the first paint of the main sheet form after which the rows at
// the top of its view are laid out, not estimated). Idle: from the process start to the first 200 ms in
// which the program used under 5 % of a processor (its user and system time, read from /proc), with the
// rest of the document laid out between events by then. Exit: from SIGTERM, with changes pending, to the
// process's end (the shutdown saves them). Start against quillnote-cli render's way of painting the same
// file to an 800 x 800 picture, also a process of its own from its start to its end. Resident memory once
// idle against 76 MB and against five times the file size plus 80 MB. Keys typed right after the first
// screen, while the rest of the document is laid out: the 99th percentile of their handling against 2 ms.
//
// The children are this program again: "start --program FOLDER" runs the program's own start (RunProgram)
// on FOLDER/QuillnotePortable, "start --render FILE OUT.png" the render command's steps.
#include "benchGenerated.h"
#include "benchSupport.h"

#include "cuFileSystem.h"
#include "diEditForm.h"
#include "diSheet.h"
#include "diSheetForm.h"
#include "diSheetSettings.h"
#include "pfPlatform.h"
#include "plElements.h"
#include "unTrayAppDocument.h"
#include "unMainForm.h"
#include "unStartup.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kPictureSize = 800;
constexpr int kChildTimeoutMs = 120000;

constexpr int kTypedKeys = 40;

// In the program's child: watches the main window's sheet form; after its first paint with the text at the
// top of the view laid out says "shown" on the standard output, then types kTypedKeys characters, one per
// turn of the event loop (between the slices of the layout), and says "changed" and "typing" with the
// 99th percentile of a key's handling in milliseconds and how many keys came while the layout went on.
class TStartWatch : public QObject {
public:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (FDone || event->type() != QEvent::Paint || !watched->isWidgetType())
      return false;
    TSheetForm *sheetForm = MainSheetForm();
    auto *widget = static_cast<QWidget *>(watched);
    if (!sheetForm || (widget != sheetForm && !sheetForm->isAncestorOf(widget)))
      return false;
    FDone = true;
    // After the paint itself: queued behind this event.
    QTimer::singleShot(0, sheetForm, [this, sheetForm] {
      if (!TextShown()) {
        FDone = false;  // the next paint
        return;
      }
      std::printf("shown\n");
      std::fflush(stdout);
      TypeKey(sheetForm);
    });
    return false;
  }

private:
  static TMainForm *MainForm() {
    for (QWidget *window : QApplication::topLevelWidgets())
      if (auto *form = qobject_cast<TMainForm *>(window))
        return form;
    return nullptr;
  }
  static TSheetForm *MainSheetForm() {
    const TMainForm *form = MainForm();
    return form && form->EditForm() ? form->EditForm()->MainSheetForm() : nullptr;
  }
  static TTextor *DocumentTextor() {
    const TMainForm *form = MainForm();
    return form && form->Document() && form->Document()->Opened() ? &form->Document()->Root().Textor() : nullptr;
  }
  // The document has text and the paragraph at the top of the view is laid out.
  static bool TextShown() {
    const TMainForm *form = MainForm();
    TTextor *textor = DocumentTextor();
    if (!textor || textor->IsEmpty())
      return false;
    const int top = form->Document()->Sheet().ScreenPos().y() - form->Document()->Root().Top();
    return !textor->ParagraphAtY(top)->Estimated();
  }
  void TypeKey(TSheetForm *sheetForm) {
    const TTextor *textor = DocumentTextor();
    FDuringLayout += textor && textor->EstimatedCount() > 0 ? 1 : 0;
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(sheetForm, &press);
    QCoreApplication::sendEvent(sheetForm, &release);
    FKeyMs.push_back(timer.nsecsElapsed() / 1e6);
    if (int(FKeyMs.size()) < kTypedKeys) {
      QTimer::singleShot(0, sheetForm, [this, sheetForm] { TypeKey(sheetForm); });
      return;
    }
    const TMainForm *form = MainForm();
    std::printf("changed %d\n", form && form->Document() && form->Document()->ChangesPending() ? 1 : 0);
    std::sort(FKeyMs.begin(), FKeyMs.end());
    std::printf("typing %.3f %d\n", FKeyMs[std::min(FKeyMs.size() - 1, FKeyMs.size() * 99 / 100)], FDuringLayout);
    std::fflush(stdout);
  }
  bool FDone = false;
  std::vector<double> FKeyMs;
  int FDuringLayout = 0;
};

int RunProgramChild(const QString &folder) {
  TPlatformServices services;
  TStartWatch watch;
  qApp->installEventFilter(&watch);
  const int code = RunProgram(QDir(folder).filePath(QStringLiteral("QuillnotePortable")));
  qApp->removeEventFilter(&watch);
  return code;
}

// The render command's steps (quillnote-cli render) with the picture limited to 800 x 800 pixels.
int RunRenderChild(const QString &fileName, const QString &pictureName) {
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  TPlainDocumentSchemes document = OpenPlainDocument(fileName);
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QStringLiteral("Sheet")));
  TSheet sheet(*settings);
  sheet.SetLimits(kPictureSize, 0);
  TPlainRoot &root = document.Root();
  root.SetVisualParent(sheet.RootElement());
  QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    sheet.Paint(&painter, QRect(0, 0, kPictureSize, kPictureSize), TPaintFlag::NoCaret);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  const bool encoded = image.save(&buffer, "PNG");
  root.SetVisualParent(nullptr);
  if (!encoded)
    return 1;
  AtomicWriteFile(pictureName, png);
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Resident memory of a process in MB (VmRSS), 0 when it cannot be read.
double ResidentMegabytes(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// Waits for the child's next line on its standard output that starts with `word` (the child prints the
// processor model first); empty when it ended or took too long.
QByteArray NextLine(QProcess &process, const QByteArray &word) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    while (!process.canReadLine()) {
      if (process.state() != QProcess::Running || timer.elapsed() > kChildTimeoutMs)
        return {};
      process.waitForReadyRead(1000);
    }
    const QByteArray line = process.readLine().trimmed();
    if (line.startsWith(word))
      return line;
  }
}

// The processor time (user and system) a process has used so far, in seconds; -1 when it cannot be read.
double ProcessorSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray text = stat.readAll();
  // The fields after the command's closing parenthesis; utime and stime are fields 14 and 15.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13)
    return -1;
  return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Polls the process's processor time until a window of kIdleWindowMs used under 5 % of one processor;
// answers the window's start on `timer`, in seconds, or -1 when the process ended or took too long.
constexpr int kIdleWindowMs = 200;
double WaitForIdle(QProcess &process, const QElapsedTimer &timer) {
  std::vector<std::pair<double, double>> samples;  // (seconds on the timer, processor seconds)
  while (process.state() == QProcess::Running && timer.elapsed() < kChildTimeoutMs) {
    const double cpu = ProcessorSeconds(process.processId());
    if (cpu < 0)
      return -1;
    const double now = timer.nsecsElapsed() / 1e9;
    samples.emplace_back(now, cpu);
    for (const auto &[at, used] : samples)
      if (now - at >= kIdleWindowMs / 1e3 - 1e-3) {
        if ((cpu - used) / (now - at) < 0.05)
          return at;
      }
    while (samples.size() > 1 && now - samples[1].first >= kIdleWindowMs / 1e3)
      samples.erase(samples.begin());
    process.waitForReadyRead(10);
  }
  return -1;
}

struct TProgramRun {
  double StartSeconds = 0, IdleSeconds = 0, ExitSeconds = 0, ResidentMb = 0, KeyP99Ms = 0;
  int KeysDuringLayout = 0;
  bool Ok = false;
};

TProgramRun RunProgramOnce(const QString &folder, const QByteArray &file) {
  TProgramRun run;
  const QString data = QDir(folder).filePath(QStringLiteral("QuillnotePortable.qnt"));
  // Each run starts as a first run (the window shows at once) with the same data file and a fresh backup,
  // so that the save at the end writes the data file without copying it first.
  for (const char *name : {"QuillnotePortable.session", "QuillnotePortable.settings"})
    QFile::remove(QDir(folder).filePath(QString::fromLatin1(name)));
  AtomicWriteFile(data, file);
  AtomicWriteFile(QDir(folder).filePath(QStringLiteral("QuillnotePortableBackup.qnt")), file);

  QProcess process;
  process.setProgram(QCoreApplication::applicationFilePath());
  process.setArguments({QStringLiteral("start"), QStringLiteral("--program"), folder});
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start();
  process.waitForStarted(kChildTimeoutMs);
  if (NextLine(process, "shown") != "shown") {
    std::fprintf(stderr, "start: the program did not show its window\n");
    return run;
  }
  run.StartSeconds = timer.nsecsElapsed() / 1e9;
  if (NextLine(process, "changed") != "changed 1") {
    std::fprintf(stderr, "start: the typed characters did not change the document\n");
    process.kill();
    process.waitForFinished();
    return run;
  }
  const QList<QByteArray> typing = NextLine(process, "typing").split(' ');
  run.KeyP99Ms = typing.value(1).toDouble();
  run.KeysDuringLayout = typing.value(2).toInt();
  run.IdleSeconds = WaitForIdle(process, timer);
  run.ResidentMb = ResidentMegabytes(process.processId());
  if (run.IdleSeconds < 0) {
    std::fprintf(stderr, "start: the program did not become idle\n");
    process.kill();
    process.waitForFinished();
    return run;
  }
  timer.restart();
  ::kill(pid_t(process.processId()), SIGTERM);
  process.waitForFinished(kChildTimeoutMs);
  run.ExitSeconds = timer.nsecsElapsed() / 1e9;
  QFile saved(data);
  run.Ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
           saved.open(QIODevice::ReadOnly) && saved.size() > file.size();
  if (!run.Ok)
    std::fprintf(stderr, "start: the program's end did not save the change (exit code %d, %lld bytes)\n",
                 process.exitCode(), saved.size());
  return run;
}

double RunRenderOnce(const QString &fileName, const QString &pictureName) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("start"), QStringLiteral("--render"), fileName, pictureName});
  process.waitForFinished(kChildTimeoutMs);
  const double seconds = timer.nsecsElapsed() / 1e9;
  QImage picture(pictureName);
  if (process.exitCode() != 0 || picture.size() != QSize(kPictureSize, kPictureSize)) {
    std::fprintf(stderr, "start: the render did not write its picture\n");
    return 0;
  }
  return seconds;
}

int RunStart(const QStringList &args) {
  if (args.size() == 2 && args[0] == QLatin1String("--program"))
    return RunProgramChild(args[1]);
  if (args.size() == 3 && args[0] == QLatin1String("--render"))
    return RunRenderChild(args[1], args[2]);

  const QByteArray file = DataFile(GenerateParagraphs());
  PrintFigure(QStringLiteral("start data file"), file.size() / 1e6, QStringLiteral("MB"));
  QTemporaryDir folder;
  const QString renderFile = folder.filePath(QStringLiteral("render.qnt"));
  const QString picture = folder.filePath(QStringLiteral("render.png"));
  AtomicWriteFile(renderFile, file);

  // One warm-up run of each (the file cache, the font cache), then the measured ones.
  std::vector<double> starts, idles, exits, residents, renders, keys;
  int keysDuringLayout = 0;
  for (int i = 0; i <= kRuns; ++i) {
    const TProgramRun run = RunProgramOnce(folder.path(), file);
    const double render = RunRenderOnce(renderFile, picture);
    if (!run.Ok || render <= 0)
      return 1;
    if (i == 0)
      continue;
    starts.push_back(run.StartSeconds);
    idles.push_back(run.IdleSeconds);
    keys.push_back(run.KeyP99Ms / 1e3);
    keysDuringLayout += run.KeysDuringLayout;
    exits.push_back(run.ExitSeconds);
    residents.push_back(run.ResidentMb);
    renders.push_back(render);
  }
  const double start = Median(starts), exit = Median(exits), resident = Median(residents), render = Median(renders);
  const double idle = Median(idles), key = Median(keys);
  std::printf("start runs (ms):");
  for (double s : starts)
    std::printf(" %.0f", s * 1e3);
  std::printf("; idle runs (ms):");
  for (double s : idles)
    std::printf(" %.0f", s * 1e3);
  std::printf("; exit runs (ms):");
  for (double s : exits)
    std::printf(" %.0f", s * 1e3);
  std::printf("; render runs (ms):");
  for (double s : renders)
    std::printf(" %.0f", s * 1e3);
  std::printf("\n");
  PrintRatio(QStringLiteral("start to the window painted vs render to 800 x 800 (goal 1.5)"), start, render);
  PrintRatio(QStringLiteral("start to the window painted vs 1.2 s (goal 1.0)"), start, 1.2);
  PrintRatio(QStringLiteral("start to the first screen of text vs 300 ms (goal 1.0)"), start, 0.3);
  PrintRatio(QStringLiteral("start to idle vs 1000 ms (goal 1.0)"), idle, 1.0);
  std::printf("keys typed while the rest of the document was laid out: %d of %d\n", keysDuringLayout,
              kTypedKeys * kRuns);
  PrintRatio(QStringLiteral("typing right after the first screen, p99 of a key vs 2 ms (goal 1.0)"), key, 0.002);
  PrintRatio(QStringLiteral("exit from SIGTERM with the typed changes saved vs 400 ms (goal 1.0)"), exit, 0.4);
  const double limit = 5 * file.size() / 1e6 + 80;
  std::printf("start resident memory after start: %.1f MB vs limit %.1f MB, ratio %.3f\n", resident, limit,
              resident / limit);
  std::printf("resident memory after start vs 76 MB (goal 1.0): %.1f MB vs 76.0 MB, ratio %.3f\n", resident,
              resident / 76.0);
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("start", "the program's start to its window painted and its end with a change saved, 10 MB file",
                 RunStart);
