// quillnote-bench typing: keystrokes into the generated 10 MB document laid out at 800 pixels, through the
// sheet's key path (interaction, edit operation, undo recording and merging, layout) and the repaint of
// what the sheet asks to repaint into an offscreen picture, against QTextCursor::insertText with the
// layout update and a repaint of the same rectangle in a QTextDocument of the same content. Also Backspace,
// a 1 MB paste and its undo, and the undo of 1,000 merged keystrokes. Last, the keystroke that meets the
// autosave of the same document in the holder: the save it waits for on the interface thread, written
// there as a whole (as every autosave was once, and Ctrl+S still is) and the knot tree copied at once (as
// the background save did before) against the events of the background save's copy, taken in slices
// between events (a keystroke waits for one slice at most), and the keystrokes typed while the write runs.
#include "benchDocument.h"
#include "benchGenerated.h"
#include "benchSupport.h"

#include "cuDesktop.h"
#include "cuKnot.h"
#include "cuUndoRedo.h"
#include "diCommonElements.h"
#include "diFiling.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "plElements.h"
#include "unTrayAppDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int kKeystrokes = 1000;
constexpr int kSeries = 5;
// QTextDocument takes tens of milliseconds a keystroke in a document this size: 100 keystrokes in each of
// three series give its p50 and p99 and keep the subcommand near a minute.
constexpr int kQtKeystrokes = 100;
constexpr int kQtSeries = 3;
// The window's visible part that a full repaint covers.
constexpr int kViewportHeight = 600;

// The clock that decides which keystrokes merge into one undo step: it moves at the typist's pace, 50 ms a
// key, and a second between series, so that the steps do not depend on how loaded the machine is.
class TTypistClock : public TIdleTimerClock {
public:
  qint64 NowMs() const override { return FNow + (FReal.isValid() ? FReal.elapsed() : 0); }
  // Timers stay idle, except one started at 0 ms: it runs from the event loop, as the holder's slices of the
  // background save's copy do in the program.
  std::unique_ptr<TTimer> CreateTimer(TTimerMode mode, std::function<void()> handler) override {
    struct TNextTurn : TTimer {
      void Start(int ms) override {
        Idle = ms != 0;
        if (Idle)
          Timer.stop();
        else
          Timer.start(0);
      }
      void Stop() override {
        Idle = false;
        Timer.stop();
      }
      bool IsActive() const override { return Idle || Timer.isActive(); }
      QTimer Timer;
      bool Idle = false;
    };
    auto timer = std::make_unique<TNextTurn>();
    timer->Timer.setSingleShot(mode == TTimerMode::SingleShot);
    QObject::connect(&timer->Timer, &QTimer::timeout, std::move(handler));
    return timer;
  }
  void Advance(qint64 ms) { FNow += ms; }
  // From now on the clock also moves with the real time: the autosave's copy ends its slices by the clock.
  void FollowRealTime() { FReal.start(); }

private:
  qint64 FNow = 0;
  QElapsedTimer FReal;
};

TTypistClock &InstallTypistClock() {
  auto clock = std::make_unique<TTypistClock>();
  TTypistClock &installed = *clock;
  InstallClock(std::move(clock));
  return installed;
}

struct TPercentiles {
  double P50 = 0, P99 = 0;  // seconds
};

TPercentiles Percentiles(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))]; };
  return {at(0.50), at(0.99)};
}

// The medians over the series of their p50 and p99.
TPercentiles MedianOfSeries(std::vector<TPercentiles> series) {
  std::vector<double> p50, p99;
  for (const TPercentiles &p : series) {
    p50.push_back(p.P50);
    p99.push_back(p.P99);
  }
  std::sort(p50.begin(), p50.end());
  std::sort(p99.begin(), p99.end());
  return {p50[p50.size() / 2], p99[p99.size() / 2]};
}

// Our document on a sheet 800 pixels wide, with an undo engine, and the offscreen picture the window
// would paint into.
struct TOurs : TSheetClient {
  TTypistClock &Clock;
  TUndoRedo Undo;
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  std::unique_ptr<TSheet> Sheet = std::make_unique<TSheet>(*Settings);
  TPlainDocumentSchemes Schemes = OpenPlainDocument(QString(), &Undo);
  QImage Canvas{kBenchDocumentWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied};
  // What the sheet asked to repaint since the last Repaint; a null rectangle with Everything.
  QRect Dirty;
  bool Everything = false;

  TOurs(TTypistClock &clock, const QByteArray &file) : Clock(clock) {
    Sheet->SetLimits(kBenchDocumentWidth, 0);
    TNodePtr<TKnot> tree = MakeNode<TKnot>();
    tree->LoadFromBytes(file);
    Schemes.Document->LoadFromKnot(Schemes.Root(), TFilerMode::Document, *tree);
    Schemes.Root().SetVisualParent(Sheet->RootElement());
    Sheet->AddClient(*this);
  }
  ~TOurs() {
    Sheet->RemoveClient(*this);
    Schemes.Root().SetVisualParent(nullptr);
  }
  void SheetRepaint(const QRect &area) override { Dirty |= area; }
  void SheetRepaintAll() override { Everything = true; }
  TTextor &Text() const { return Schemes.Root().Textor(); }
  void Focus(int paragraph, int offset) {
    Clock.Advance(1000);  // a new series is a new undo step
    Sheet->SetFocus(&Schemes.Root());
    Schemes.Root().SetFocus({.Horizontal = true}, QStringLiteral("%1,%2,%1,%2").arg(paragraph).arg(offset), nullptr, nullptr);
    Repaint();
  }
  // The viewport around the caret: what a full repaint covers.
  QRect Viewport() const {
    const QRect caret = Sheet->CaretRect();
    return QRect(0, std::max(0, caret.top() - kViewportHeight / 2), kBenchDocumentWidth, kViewportHeight);
  }
  void Repaint() {
    const QRect rect = Everything ? Viewport() : Dirty;
    Everything = false;
    Dirty = QRect();
    if (rect.isEmpty())
      return;
    QPainter painter(&Canvas);
    painter.translate(-rect.topLeft());
    Sheet->Paint(&painter, rect, {});
  }
  void Key(int key) {
    Clock.Advance(50);
    int k = key;
    Sheet->KeyDown(k, Qt::NoModifier);
    k = key;
    Sheet->KeyUp(k, Qt::NoModifier);
    Repaint();
  }
  void Type(QChar c) {
    Clock.Advance(50);
    int key = c.toUpper().unicode();
    Sheet->KeyDown(key, Qt::NoModifier);
    char16_t ch = c.unicode();
    Sheet->KeyPress(ch);
    key = c.toUpper().unicode();
    Sheet->KeyUp(key, Qt::NoModifier);
    Repaint();
  }
};

struct TQt {
  std::unique_ptr<QTextDocument> Document;
  QTextCursor Cursor;
  QImage Canvas{kBenchDocumentWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied};

  explicit TQt(const QString &html) : Document(QtDocument(html)), Cursor(Document.get()) {}
  void Place(int paragraph, int offset) {
    const QTextBlock block = Document->findBlockByNumber(paragraph);
    // Our offsets count a sign as one position, as Qt counts its image.
    Cursor.setPosition(block.position() + offset);
  }
  // The layout update, then the viewport around the cursor painted, as our full repaint.
  void Repaint() {
    QAbstractTextDocumentLayout *layout = Document->documentLayout();
    layout->documentSize();
    const QRectF block = layout->blockBoundingRect(Cursor.block());
    const QRect rect(0, std::max(0, int(block.top()) - kViewportHeight / 2), kBenchDocumentWidth, kViewportHeight);
    QPainter painter(&Canvas);
    painter.translate(-rect.topLeft());
    Document->drawContents(&painter, rect);
  }
};

// Runs `step` `count` times, each timed alone.
std::vector<double> TimeEach(int count, const std::function<void(int)> &step) {
  std::vector<double> samples;
  samples.reserve(size_t(count));
  QElapsedTimer timer;
  for (int i = 0; i < count; ++i) {
    timer.start();
    step(i);
    samples.push_back(double(timer.nsecsElapsed()) / 1e9);
  }
  return samples;
}

const QString kTyped = QStringLiteral("the quick brown fox jumps over the lazy dog ");

void PrintPercentiles(const QString &label, const TPercentiles &ours, const TPercentiles &qt) {
  PrintRatio(label + QStringLiteral(" p50 per keystroke, ours vs Qt"), ours.P50, qt.P50);
  PrintRatio(label + QStringLiteral(" p99 per keystroke, ours vs the 2 ms limit"), ours.P99, 0.002);
  std::printf("%s p99 per keystroke: ours %.3f ms, Qt %.3f ms\n", qPrintable(label), ours.P99 * 1e3, qt.P99 * 1e3);
}

int TypingDuringTheAutosave(TTypistClock &clock, const QByteArray &file, int paragraph, int offset);

int RunTyping(const QStringList &) {
  TTypistClock &clock = InstallTypistClock();
  InstallClipboard(std::make_unique<TBenchClipboard>());
  CommonElements();
  const std::vector<TGeneratedParagraph> paragraphs = GenerateParagraphs();
  const QByteArray file = DataFile(paragraphs);
  // The places: the middle of the longest paragraph near the middle of the document, and the middle of
  // the document's middle paragraph. Offsets count a leading sign as one position.
  const int middle = int(paragraphs.size() / 2);
  int longest = middle;
  for (int p = middle - 50; p < middle + 50; ++p)
    if (paragraphs[size_t(p)].Text.size() > paragraphs[size_t(longest)].Text.size())
      longest = p;
  const auto middleOf = [&](int p) {
    return int(paragraphs[size_t(p)].Text.size() / 2) + (paragraphs[size_t(p)].Sign >= 0 ? 1 : 0);
  };
  struct TPlace {
    QString Label;
    int Paragraph, Offset;
  };
  const TPlace places[] = {
      {QStringLiteral("typing in a long paragraph (%1 characters)").arg(paragraphs[size_t(longest)].Text.size()),
       longest, middleOf(longest)},
      {QStringLiteral("typing at the middle of the document"), middle, middleOf(middle)},
  };

  TOurs ours(clock, file);
  TQt qt(Html(paragraphs));
  PrintFigure(QStringLiteral("typing document paragraphs"), ours.Text().ParagraphCount(), QStringLiteral(""));

  for (const TPlace &place : places) {
    std::vector<TPercentiles> oursSeries, qtSeries;
    std::vector<double> undoSeries;
    for (int series = 0; series < kSeries; ++series) {
      ours.Focus(place.Paragraph, place.Offset);
      const int before = ours.Undo.UndoCount();
      oursSeries.push_back(Percentiles(TimeEach(kKeystrokes, [&](int i) { ours.Type(kTyped[i % kTyped.size()]); })));
      if (ours.Undo.UndoCount() != before + 1) {
        std::fprintf(stderr, "typing: %d undo steps for one series\n", ours.Undo.UndoCount() - before);
        return 1;
      }
      QElapsedTimer timer;
      timer.start();
      ours.Undo.Undo();
      ours.Repaint();
      undoSeries.push_back(double(timer.nsecsElapsed()) / 1e9);
      if (series >= kQtSeries)
        continue;
      qt.Place(place.Paragraph, place.Offset);
      qtSeries.push_back(Percentiles(TimeEach(kQtKeystrokes, [&](int i) {
        qt.Cursor.insertText(QString(kTyped[i % kTyped.size()]));
        qt.Repaint();
      })));
      qt.Document->undo();
    }
    PrintPercentiles(place.Label, MedianOfSeries(oursSeries), MedianOfSeries(qtSeries));
    std::sort(undoSeries.begin(), undoSeries.end());
    PrintRatio(place.Label + QStringLiteral(": undo of 1,000 merged keystrokes vs the 20 ms limit"),
               undoSeries[undoSeries.size() / 2], 0.020);
  }

  {
    // Backspace from the end of the long paragraph, 1,000 times: across paragraph breaks and signs.
    const TPlace &place = places[0];
    const int end = int(paragraphs[size_t(place.Paragraph)].Text.size()) +
                    (paragraphs[size_t(place.Paragraph)].Sign >= 0 ? 1 : 0);
    std::vector<TPercentiles> oursSeries, qtSeries;
    for (int series = 0; series < kSeries; ++series) {
      ours.Focus(place.Paragraph, end);
      oursSeries.push_back(Percentiles(TimeEach(kKeystrokes, [&](int) { ours.Key(Qt::Key_Backspace); })));
      ours.Undo.Undo();
      ours.Repaint();
      if (series >= kQtSeries)
        continue;
      qt.Place(place.Paragraph, end);
      qtSeries.push_back(Percentiles(TimeEach(kQtKeystrokes, [&](int) {
        qt.Cursor.deletePreviousChar();
        qt.Repaint();
      })));
      qt.Document->undo();
    }
    PrintPercentiles(QStringLiteral("backspace"), MedianOfSeries(oursSeries), MedianOfSeries(qtSeries));
  }

  {
    // A paste of 1 MB of text at the middle of the document, and its undo.
    QString text;
    const QString line = QStringLiteral("pasted text with several words on a line of its own, about eighty chars\n");
    while (text.size() < 1000 * 1000)
      text += line;
    Clipboard().SetText(text);
    std::vector<double> paste, undo;
    for (int series = 0; series < kSeries; ++series) {
      ours.Focus(middle, 0);
      QElapsedTimer timer;
      timer.start();
      ours.Schemes.Root().Paste();
      ours.Repaint();
      paste.push_back(double(timer.nsecsElapsed()) / 1e9);
      timer.start();
      ours.Undo.Undo();
      ours.Repaint();
      undo.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(paste.begin(), paste.end());
    std::sort(undo.begin(), undo.end());
    PrintRatio(QStringLiteral("paste of 1 MB vs the 150 ms limit"), paste[paste.size() / 2], 0.150);
    PrintRatio(QStringLiteral("undo of the 1 MB paste vs the 150 ms limit"), undo[undo.size() / 2], 0.150);
  }
  if (ours.Text().ParagraphCount() != int(paragraphs.size())) {
    std::fprintf(stderr, "typing: the undone document has %d paragraphs\n", ours.Text().ParagraphCount());
    return 1;
  }
  return TypingDuringTheAutosave(clock, file, middle, middleOf(middle));
}

// The processor time of this thread, in seconds: on a shared machine it leaves out the time other processes
// took, though also any wait for the writing thread.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The holder of the program over the generated document as its data file; a keystroke meets its autosave.
int TypingDuringTheAutosave(TTypistClock &clock, const QByteArray &file, int paragraph, int offset) {
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  clock.FollowRealTime();
  QTemporaryDir folder;
  const QString data = folder.filePath(QStringLiteral("bench.qnt"));
  QFile out(data);
  if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
    return 1;
  out.close();
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QStringLiteral("Sheet")));
  TPlainDocument holder(*settings, [&data] { return TDataFiles{data, {}, {}}; });
  holder.Open(QSize(kBenchDocumentWidth, kViewportHeight));
  holder.Sheet().SetFocus(&holder.Root());
  holder.Root().SetFocus({.Horizontal = true}, QStringLiteral("%1,%2,%1,%2").arg(paragraph).arg(offset), nullptr, nullptr);
  int typed = 0;
  const auto type = [&] {
    clock.Advance(50);
    const QChar c = kTyped[typed++ % kTyped.size()];
    int key = c.toUpper().unicode();
    holder.Sheet().KeyDown(key, Qt::NoModifier);
    char16_t ch = c.unicode();
    holder.Sheet().KeyPress(ch);
    key = c.toUpper().unicode();
    holder.Sheet().KeyUp(key, Qt::NoModifier);
  };
  std::vector<double> whole, atOnce, slices, during, write, slicesCpu, duringCpu;
  QElapsedTimer timer;
  double cpu = 0;
  for (int series = 0; series < kSeries; ++series) {
    type();
    timer.start();
    if (!holder.SaveByUser())
      return 1;
    whole.push_back(double(timer.nsecsElapsed()) / 1e9);
    {
      TScheme &scheme = *holder.Root().Scheme();
      timer.start();
      TNodePtr<TKnot> tree = MakeNode<TKnot>();
      scheme.SaveToKnot(*scheme.Root(), TFilerMode::Document, *tree, TFilerOption::DocumentSave);
      atOnce.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    type();
    QElapsedTimer writing;
    writing.start();
    timer.start();
    cpu = ThreadSeconds();
    holder.AutoSave();
    slices.push_back(double(timer.nsecsElapsed()) / 1e9);
    slicesCpu.push_back(ThreadSeconds() - cpu);
    // The copy's further slices, each in an event of its own.
    while (holder.Copying()) {
      if (slices.size() > 100000) {
        std::fprintf(stderr, "typing: the background save's copy does not end\n");
        return 1;
      }
      timer.start();
      cpu = ThreadSeconds();
      QCoreApplication::processEvents();
      slices.push_back(double(timer.nsecsElapsed()) / 1e9);
      slicesCpu.push_back(ThreadSeconds() - cpu);
    }
    if (!holder.Saving()) {
      std::fprintf(stderr, "typing: the autosave of the %lld bytes did not go to the background\n", qlonglong(file.size()));
      return 1;
    }
    // A key every 50 ms while the write runs, each with the event loop's turn before it.
    while (holder.Saving()) {
      timer.start();
      cpu = ThreadSeconds();
      QCoreApplication::processEvents();
      type();
      during.push_back(double(timer.nsecsElapsed()) / 1e9);
      duringCpu.push_back(ThreadSeconds() - cpu);
      QThread::msleep(50);
    }
    write.push_back(double(writing.nsecsElapsed()) / 1e9);
    holder.WaitForSave();
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const TPercentiles keys = Percentiles(during), slice = Percentiles(slices);
  const double longest = *std::max_element(slices.begin(), slices.end());
  std::printf("typing autosave of the %.1f MB data file: the keystroke waits %.1f ms for a whole save on the interface "
              "thread, %.1f ms for the knot tree copied at once; the copy in slices: %.1f events a save, p50 %.3f ms, "
              "p99 %.3f ms, longest %.3f ms\n",
              double(file.size()) / 1e6, median(whole) * 1e3, median(atOnce) * 1e3, double(slices.size()) / kSeries,
              slice.P50 * 1e3, slice.P99 * 1e3, longest * 1e3);
  PrintRatio(QStringLiteral("typing autosave: the keystroke's longest wait for the copy vs the copy at once"), longest,
             median(atOnce));
  PrintRatio(QStringLiteral("typing autosave: the keystroke's longest wait for the copy vs the 2 ms limit"), longest, 0.002);
  std::printf("typing during the background write (%.1f ms): %zu keystrokes, p50 %.3f ms, p99 %.3f ms\n",
              median(write) * 1e3, during.size(), keys.P50 * 1e3, keys.P99 * 1e3);
  const TPercentiles sliceCpu = Percentiles(slicesCpu), keysCpu = Percentiles(duringCpu);
  std::printf("typing autosave, processor time of the interface thread: the copy's events p50 %.3f ms, p99 %.3f ms, "
              "longest %.3f ms; keystrokes during the write p50 %.3f ms, p99 %.3f ms\n",
              sliceCpu.P50 * 1e3, sliceCpu.P99 * 1e3, *std::max_element(slicesCpu.begin(), slicesCpu.end()) * 1e3,
              keysCpu.P50 * 1e3, keysCpu.P99 * 1e3);
  return 0;
}

// The keystroke that meets the autosave alone, without the typing series before it.
int RunTypingAutosave(const QStringList &) {
  TTypistClock &clock = InstallTypistClock();
  InstallClipboard(std::make_unique<TBenchClipboard>());
  CommonElements();
  const std::vector<TGeneratedParagraph> paragraphs = GenerateParagraphs();
  const int middle = int(paragraphs.size() / 2);
  return TypingDuringTheAutosave(clock, DataFile(paragraphs), middle, int(paragraphs[size_t(middle)].Text.size() / 2));
}

// One keystroke for an instruction count (valgrind --tool=callgrind --toggle-collect=OneKeystroke):
// 100 keystrokes at the middle of the long paragraph, each through OneKeystroke.
[[gnu::noinline]] void OneKeystroke(TOurs &ours, QChar c) { ours.Type(c); }

int RunTypingOne(const QStringList &) {
  TTypistClock &clock = InstallTypistClock();
  InstallClipboard(std::make_unique<TBenchClipboard>());
  CommonElements();
  const std::vector<TGeneratedParagraph> paragraphs = GenerateParagraphs();
  TOurs ours(clock, DataFile(paragraphs));
  const int middle = int(paragraphs.size() / 2);
  ours.Focus(middle, int(paragraphs[size_t(middle)].Text.size() / 2));
  for (int i = 0; i < 100; ++i)
    OneKeystroke(ours, kTyped[i % kTyped.size()]);
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("typing", "keystrokes, Backspace, a 1 MB paste and undo in the 10 MB document vs QTextDocument",
                 RunTyping);
QN_BENCH_COMMAND("typing-autosave", "the autosave of the 10 MB document while typing: the keystroke's waits", RunTypingAutosave);
QN_BENCH_COMMAND("typing-one", "100 keystrokes for callgrind (--toggle-collect=*OneKeystroke*)", RunTypingOne);
