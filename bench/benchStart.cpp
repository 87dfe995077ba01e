// quillnote-bench start: the program's start and end with the generated 10 MB data file, each run a process
// of its own on the offscreen platform. Start: from the process start to the main window shown with the
// document laid out and its sheet painted. Exit: from SIGTERM, with one change pending, to the process's
// end (the shutdown saves the change). Both against quillnote-cli render's way of painting the same file
// to an 800 x 800 picture, also a process of its own from its start to its end. Resident memory after the
// start against five times the file size plus 80 MB.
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
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kPictureSize = 800;
constexpr int kChildTimeoutMs = 120000;

// In the program's child: watches the main window's sheet form; after its first paint says "shown" on the
// standard output, types one character (a change that waits for its autosave) and says "changed".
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
    QTimer::singleShot(0, sheetForm, [sheetForm] {
      std::printf("shown\n");
      std::fflush(stdout);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      QCoreApplication::sendEvent(sheetForm, &press);
      QCoreApplication::sendEvent(sheetForm, &release);
      const TMainForm *form = MainForm();
      std::printf("changed %d\n", form && form->Document() && form->Document()->ChangesPending() ? 1 : 0);
      std::fflush(stdout);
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
  bool FDone = false;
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

struct TProgramRun {
  double StartSeconds = 0, ExitSeconds = 0, ResidentMb = 0;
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
  run.ResidentMb = ResidentMegabytes(process.processId());
  if (NextLine(process, "changed") != "changed 1") {
    std::fprintf(stderr, "start: the typed character did not change the document\n");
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
  std::vector<double> starts, exits, residents, renders;
  for (int i = 0; i <= kRuns; ++i) {
    const TProgramRun run = RunProgramOnce(folder.path(), file);
    const double render = RunRenderOnce(renderFile, picture);
    if (!run.Ok || render <= 0)
      return 1;
    if (i == 0)
      continue;
    starts.push_back(run.StartSeconds);
    exits.push_back(run.ExitSeconds);
    residents.push_back(run.ResidentMb);
    renders.push_back(render);
  }
  const double start = Median(starts), exit = Median(exits), resident = Median(residents), render = Median(renders);
  std::printf("start runs (ms):");
  for (double s : starts)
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
  PrintRatio(QStringLiteral("exit from SIGTERM with one change saved vs 400 ms (goal 1.0)"), exit, 0.4);
  const double limit = 5 * file.size() / 1e6 + 80;
  std::printf("start resident memory after start: %.1f MB vs limit %.1f MB, ratio %.3f\n", resident, limit,
              resident / limit);
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("start", "the program's start to its window painted and its end with a change saved, 10 MB file",
                 RunStart);
