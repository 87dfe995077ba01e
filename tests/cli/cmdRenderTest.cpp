/*
 * Runs the render command and measures the PNGs it writes with QImage. The tests cover the default
 * width of 800, a requested width, height that grows with wrapping and font size, collapsed
 * frames, wrapped table cells, documents taller than one paint band and documents over the height
 * limit. InkedRows is the shared measure: it counts rows holding a pixel that differs from the
 * top-left one, so it measures how tall the drawn content is rather than the whole picture.
 */
#include "cliRun.h"
#include "testSupport.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CliRender : public ::testing::Test {
protected:
  QString Path(const char *name) const { return FDir.filePath(QString::fromUtf8(name)); }
  // A fresh temporary directory per test holds every input and output, and it is removed with the
  // fixture.
  QTemporaryDir FDir;
};

// Rows of the picture that hold a pixel different from the background of its first pixel.
int InkedRows(const QImage &image) {
  int rows = 0;
  const QRgb background = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) {
        ++rows;
        break;
      }
  return rows;
}

TEST_F(CliRender, ThePictureIsAsWideAsAskedAndAsTallAsTheText) {
  TRun run = RunCli({QStringLiteral("render"), QN_FIXTURE("notes.qnt"), Path("wide.png")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QImage wide(Path("wide.png"));
  EXPECT_EQ(wide.width(), 800);
  // More than half of the rows inked shows the height follows the text instead of leaving a large
  // empty area.
  EXPECT_GT(InkedRows(wide), wide.height() / 2);

  // Narrower, the long paragraph wraps into more rows; larger fonts make it taller still.
  run = RunCli({QStringLiteral("render"), QN_FIXTURE("notes.qnt"), Path("narrow.png"), QStringLiteral("--width"),
                QStringLiteral("300")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QImage narrow(Path("narrow.png"));
  EXPECT_EQ(narrow.width(), 300);
  EXPECT_GT(narrow.height(), wide.height());
  run = RunCli({QStringLiteral("render"), QN_FIXTURE("notes.qnt"), Path("great.png"), QStringLiteral("--font-size"),
                QStringLiteral("great")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_GT(QImage(Path("great.png")).height(), wide.height());
}

TEST_F(CliRender, ACollapsedFrameIsPaintedCollapsed) {
  // The two files differ only in the Expanded attribute, which is why the markup is split into
  // head and rest; without that attribute the frame is painted expanded.
  const QByteArray head = "<Quillnote FormatVersion=\"1.1\"><LogicFrame";
  const QByteArray rest = "><Caption><Chars Value=\"Groceries\"/></Caption><Content><Chars Value=\"Milk\"/><Br/>"
                          "<Chars Value=\"Bread\"/><Br/><Chars Value=\"Eggs\"/></Content></LogicFrame></Quillnote>";
  WriteFileBytes(Path("expanded.qnt"), head + rest);
  WriteFileBytes(Path("collapsed.qnt"), head + " Expanded=\"0\"" + rest);
  for (const char *name : {"expanded", "collapsed"}) {
    TRun run = RunCli({QStringLiteral("render"), Path(name) + QStringLiteral(".qnt"), Path(name) + QStringLiteral(".png"),
                       QStringLiteral("--width"), QStringLiteral("300")});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  }
  // The document is as tall as the sheet's workspace; the frame's content makes the inked part taller.
  const int expanded = InkedRows(QImage(Path("expanded.png"))), collapsed = InkedRows(QImage(Path("collapsed.png")));
  // The collapsed frame still paints its caption, so some rows are inked, and the 30-row margin
  // stands for the Milk, Bread and Eggs lines of its content.
  EXPECT_GT(collapsed, 10);
  EXPECT_GT(expanded, collapsed + 30);
}

TEST_F(CliRender, ATableIsPaintedWithItsCellsWrappedInsideTheWidth) {
  QByteArray cells;
  for (int i = 0; i < 3; ++i)
    cells += "<Cell><Chars Value=\"a long sentence in a cell that has to wrap in a narrow picture\"/></Cell>";
  WriteFileBytes(Path("table.qnt"), "<Quillnote FormatVersion=\"1.1\"><Table><Row>" + cells + "</Row></Table></Quillnote>");
  // The one-character file is the baseline for a single line of text, so the margin of 40 rows is
  // what the wrapped cells add.
  WriteFileBytes(Path("plain.qnt"), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"x\"/></Quillnote>");
  for (const char *name : {"table", "plain"}) {
    TRun run = RunCli({QStringLiteral("render"), Path(name) + QStringLiteral(".qnt"), Path(name) + QStringLiteral(".png"),
                       QStringLiteral("--width"), QStringLiteral("300")});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  }
  const QImage table(Path("table.png"));
  EXPECT_EQ(table.width(), 300);
  // Wrapped into several rows of text, the cells make the inked part far taller than one line.
  EXPECT_GT(InkedRows(table), InkedRows(QImage(Path("plain.png"))) + 40);
}

TEST_F(CliRender, ATallDocumentIsPaintedToItsEnd) {
  // Taller than one paint band, with a kept element across the first band's edge.
  QByteArray file = "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"first\"/>";
  // With 45 lines before the Gadget and 45 after it, the picture must exceed 1100 pixels.
  for (int i = 0; i < 45; ++i)
    file += "<Br/><Chars Value=\"line\"/>";
  file += "<Br/><Gadget><Part/><Part/><Part/><Part/></Gadget>";
  for (int i = 0; i < 45; ++i)
    file += "<Br/><Chars Value=\"line\"/>";
  file += "<Br/><Chars Value=\"last\"/></Quillnote>";
  WriteFileBytes(Path("long.qnt"), file);
  TRun run = RunCli({QStringLiteral("render"), Path("long.qnt"), Path("long.png")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QImage image(Path("long.png"));
  ASSERT_GT(image.height(), 1100);
  // The last line is drawn near the bottom.
  EXPECT_GT(InkedRows(image.copy(0, image.height() - 40, image.width(), 40)), 5);
}

TEST_F(CliRender, ADocumentTallerThanTheLimitIsRefused) {
  QByteArray file = "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"x\"/>";
  // 8000 lines give a height over the 100000-pixel limit that the error names, and no PNG may be
  // left behind.
  for (int i = 0; i < 8000; ++i)
    file += "<Br/><Chars Value=\"line\"/>";
  file += "</Quillnote>";
  WriteFileBytes(Path("tall.qnt"), file);
  TRun run = RunCli({QStringLiteral("render"), Path("tall.qnt"), Path("tall.png")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Err.contains("100000 pixels")) << run.Err.toStdString();
  EXPECT_FALSE(QFile::exists(Path("tall.png")));
}

TEST_F(CliRender, BadArgumentsAndUnknownThemes) {
  const QString in = QN_FIXTURE("notes.qnt"), out = Path("x.png");
  // Argument errors give status 2: a missing output, a width of 0 or one that is not a number, an
  // unknown font size and --colour given alone. An unknown theme gives 1.
  const struct {
    QStringList Args;
    int Status;
  } cases[] = {
      {{in}, 2},
      {{in, out, QStringLiteral("--width"), QStringLiteral("0")}, 2},
      {{in, out, QStringLiteral("--width"), QStringLiteral("wide")}, 2},
      {{in, out, QStringLiteral("--font-size"), QStringLiteral("huge")}, 2},
      {{in, out, QStringLiteral("--colour")}, 2},
      {{in, out, QStringLiteral("--theme"), QStringLiteral("NoSuchTheme")}, 1},
  };
  for (const auto &c : cases) {
    TRun run = RunCli(QStringList{QStringLiteral("render")} + c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.Args.join(u' ').toStdString();
  }
  // Checked once after all cases, then the Dark run shows that the same path can be written and
  // that this theme is known.
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_EQ(RunCli({QStringLiteral("render"), in, out, QStringLiteral("--theme"), QStringLiteral("Dark")}).Status, 0);
}

}  // namespace
