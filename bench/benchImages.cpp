// quillnote-bench images: a document of 50 pictures of 4,000 x 3,000 (PNG and JPEG, 1.5-8 MB each) between
// about 1 MB of text, in the real sheet form at 1280 x 800 on the offscreen platform. The load to the first
// screen painted against 1 s; page-down steps through all of it, the first pass (each picture decoded when
// first shown) and the p99 step of a second pass against 16 ms; resident memory after that against the
// pictures' bytes + 100 MB; the save against writing the pictures' bytes as hexadecimal; the paste of a
// 4,000 x 3,000 screenshot until it is painted against 500 ms.
#include "benchDocument.h"
#include "benchSupport.h"

#include "cuDesktop.h"
#include "cuFileSystem.h"
#include "cuUndoRedo.h"
#include "diCommonElements.h"
#include "diDataElement.h"
#include "diSheet.h"
#include "diSheetForm.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPictures = 50;
constexpr int kPictureWidth = 4000, kPictureHeight = 3000;
const QSize kWindow(1280, 800);

// A photograph's stand-in: soft colour gradients with sensor noise of `noise` levels per channel, which
// sets how well it compresses.
QImage Photo(int seed, int noise) {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  QRandomGenerator random{quint32(seed)};
  for (int y = 0; y < kPictureHeight; ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < kPictureWidth; ++x) {
      const int grain = noise > 0 ? int(random.bounded(noise)) : 0;
      line[x] = qRgb((x / 16 + seed * 40 + grain) & 255, (y / 12 + grain) & 255, ((x + y) / 28 + seed * 70 + grain) & 255);
    }
  }
  return image;
}

// A screenshot's stand-in: a desktop with windows, title bars and lines of text.
QImage Screenshot() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  image.fill(qRgb(40, 70, 110));
  QPainter painter(&image);
  QFont font = painter.font();
  font.setPixelSize(15);
  painter.setFont(font);
  for (int w = 0; w < 6; ++w) {
    const QRect window(120 + w * 600, 100 + w * 420, 1400, 1100);
    painter.fillRect(window, qRgb(245, 245, 245));
    painter.fillRect(QRect(window.topLeft(), QSize(window.width(), 32)), qRgb(60 + w * 20, 90, 160));
    painter.setPen(Qt::black);
    for (int line = 0; line < 55; ++line)
      painter.drawText(window.left() + 12, window.top() + 60 + line * 19,
                       QStringLiteral("Line %1 of a window with text in it, as a screen shows it %2").arg(line).arg(w));
  }
  return image;
}

QByteArray Encoded(const QImage &image, const char *format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0)
    writer.setQuality(quality);
  writer.write(image);
  return bytes;
}

struct TPicture {
  QByteArray Bytes;
  const char *Type;
};

// The data file: kPictures pictures, each after an equal share of about 1 MB of text.
QByteArray PicturesFile(const std::vector<TPicture> &pictures) {
  QByteArray text;
  for (int i = 0; i < 260; ++i)
    text += "<Chars Value=\"An ordinary paragraph of notes about the picture below, as notes go.\"/><Br/>";
  QByteArray file = "<Quillnote FormatVersion=\"1.1\">";
  for (int i = 0; i < kPictures; ++i) {
    const TPicture &picture = pictures[std::size_t(i) % pictures.size()];
    file += text + "<Image Type=\"" + picture.Type + "\" Value=\"" + picture.Bytes.toHex().toUpper() + "\"/><Br/>";
  }
  return file + text + "</Quillnote>";
}

// The clipboard holding a picture, as a screenshot tool leaves it.
class TPictureClipboard : public TBenchClipboard {
public:
  bool HasImage() const override { return !Png.isEmpty(); }
  QByteArray ImageBytes() const override { return Png; }
  QByteArray Png;
};

// Runs what the step posted: the sheet form paints the invalidated part in Qt's own paint cycle.
double TimedStep(const std::function<void()> &step) {
  QElapsedTimer timer;
  timer.start();
  step();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  return double(timer.nsecsElapsed()) / 1e9;
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
}

// Page-down steps from the top to the end.
std::vector<double> ScrollThrough(TSheetForm &form) {
  QScrollBar &bar = *form.verticalScrollBar();
  bar.setValue(0);
  TimedStep([] {});
  std::vector<double> times;
  while (bar.value() < bar.maximum())
    times.push_back(TimedStep([&] { bar.triggerAction(QAbstractSlider::SliderPageStepAdd); }));
  return times;
}

int RunImages(const QStringList &) {
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  InstallClock(std::make_unique<TBenchClock>());
  auto clipboard = std::make_unique<TPictureClipboard>();
  TPictureClipboard &board = *clipboard;
  InstallClipboard(std::move(clipboard));
  CommonElements();
  DataElements();

  // Four different pictures, taken in turn: two PNGs and two JPEGs of different grain.
  std::vector<TPicture> pictures{{Encoded(Photo(1, 2), "png"), "png"},
                                 {Encoded(Photo(2, 24), "jpeg", 92), "jpeg"},
                                 {Encoded(Photo(3, 4), "png"), "png"},
                                 {Encoded(Photo(4, 12), "jpeg", 90), "jpeg"}};
  qint64 pictureBytes = 0;
  for (int i = 0; i < kPictures; ++i)
    pictureBytes += pictures[std::size_t(i) % pictures.size()].Bytes.size();
  for (const TPicture &p : pictures)
    PrintFigure(QStringLiteral("images a %1 picture").arg(QLatin1String(p.Type)), double(p.Bytes.size()) / 1e6,
                QStringLiteral("MB"));
  PrintFigure(QStringLiteral("images the pictures' bytes"), double(pictureBytes) / 1e6, QStringLiteral("MB"));
  QByteArray file = PicturesFile(pictures);
  PrintFigure(QStringLiteral("images data file"), double(file.size()) / 1e6, QStringLiteral("MB"));

  // The client area of the sheet form at the window size, which the document is laid out for.
  TSheetForm form;
  form.resize(kWindow);
  form.show();
  QApplication::processEvents();
  const QSize client = form.ClientSize();
  std::unique_ptr<TOurDocument> ours;
  const auto fresh = [&] {
    form.SetSheet(nullptr, nullptr);
    ours.reset();
    ours = std::make_unique<TOurDocument>(client.width());
    ours->Sheet->SetLimits(client.width(), client.height());
  };
  const double load = MedianSeconds(
      "images load to the first screen",
      [&] {
        ours->Load(file);
        form.SetSheet(ours->Schemes.Document.get(), ours->Sheet.get());
        form.repaint();
      },
      fresh);
  PrintRatio(QStringLiteral("images load to the first screen painted vs the 1 s limit"), load, 1.0);
  file.clear();
  file.squeeze();

  const std::vector<double> first = ScrollThrough(form);
  const std::vector<double> second = ScrollThrough(form);
  PrintFigure(QStringLiteral("images page-down steps through the document"), double(second.size()), QStringLiteral("steps"));
  PrintFigure(QStringLiteral("images first pass (pictures decoded when first shown), slowest step"),
              *std::max_element(first.begin(), first.end()) * 1e3, QStringLiteral("ms"));
  PrintFigure(QStringLiteral("images first pass, median step"), Quantile(first, 0.5) * 1e3, QStringLiteral("ms"));
  PrintRatio(QStringLiteral("images p99 step after each picture's first decode vs the 16 ms limit"),
             Quantile(second, 0.99), 0.016);
  const double resident = ResidentMegabytes();
  const double residentLimit = double(pictureBytes) / 1e6 + 100;
  std::printf("images resident memory after scrolling through everything: %.1f MB vs the pictures' bytes + 100 MB "
              "= %.1f MB, ratio %.3f\n",
              resident, residentLimit, resident / residentLimit);
  std::fflush(stdout);

  QTemporaryDir folder;
  const QString target = folder.filePath(QStringLiteral("images.qnt"));
  const double save = MedianSeconds("images save", [&] { ours->Schemes.Document->SaveToFile(target, TSaveTarget::Document); });
  const QString hexTarget = folder.filePath(QStringLiteral("pictures.hex"));
  const double hex = MedianSeconds("pictures as hexadecimal", [&] {
    QByteArray all;
    all.reserve(2 * pictureBytes);
    for (int i = 0; i < kPictures; ++i)
      all += pictures[std::size_t(i) % pictures.size()].Bytes.toHex().toUpper();
    AtomicWriteFile(hexTarget, all);
  });
  PrintRatio(QStringLiteral("images save vs 1.5x writing the pictures' bytes as hexadecimal"), save, 1.5 * hex);

  // The paste of a screenshot at the top of the document, until it is painted.
  board.Png = Encoded(Screenshot(), "png");
  PrintFigure(QStringLiteral("images the screenshot"), double(board.Png.size()) / 1e6, QStringLiteral("MB"));
  TUndoRedo undo;
  ours->Schemes.Document->SetUndoRedo(&undo);
  form.verticalScrollBar()->setValue(0);
  ours->Schemes.Root().Activate();
  QApplication::processEvents();
  const double paste = MedianSeconds(
      "images paste",
      [&] {
        ours->Schemes.Root().Paste();
        form.repaint();
      },
      [&] {
        undo.Undo();
        form.repaint();
      });
  if (undo.UndoCount() != 1) {
    std::fprintf(stderr, "images: the screenshot was not pasted\n");
    return 1;
  }
  PrintRatio(QStringLiteral("images paste of a 4,000 x 3,000 screenshot until painted vs the 500 ms limit"), paste, 0.5);
  form.SetSheet(nullptr, nullptr);
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("images", "50 pictures of 4,000 x 3,000 in 1 MB of text: load to the first screen, scrolling, "
                           "memory, save; the paste of a screenshot",
                 RunImages);
