/*
 * Checks the image-info command, which prints a picture file's format, the size its header gives
 * and each bitmap it decodes, or lists the image elements of a data file. Lines are printed as
 * they are found, so a decoding failure keeps the earlier lines, writes the error text to standard
 * error and ends with status 1. No argument is a wrong call with status 2.
 */
#include "cliRun.h"
#include "testSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Picture fixtures are read from the render tests' data folder in the source tree.
QString RenderFixture(const char *name) {
  return QStringLiteral(QN_SOURCE_DIR "/tests/render/data/") + QString::fromLatin1(name);
}

TEST(CliImageInfo, PrintsFormatHeaderSizeAndEveryBitmap) {
  TRun run = RunCli({QStringLiteral("image-info"), RenderFixture("two.ico")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, "format: ico (Icon, 2)\nheader size: 32x32\nbitmap 1: 16x16\nbitmap 2: 32x32\n");

  run = RunCli({QStringLiteral("image-info"), RenderFixture("picture.png")});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "format: png (PNG, 11)\nheader size: 23x17\nbitmap 1: 23x17\n");

  run = RunCli({QStringLiteral("image-info"), RenderFixture("picture.tif")});
  // A TIFF gives no header size here, yet its bitmap decodes.
  EXPECT_EQ(run.Out, "format: tif (TIFF, 12)\nheader size: not found\nbitmap 1: 23x17\n");
}

TEST(CliImageInfo, ADecodingErrorPrintsItsTextAndFails) {
  QTemporaryDir dir;
  const QString broken = dir.filePath(QStringLiteral("broken.ico"));
  QByteArray icon = ReadFileBytes(RenderFixture("two.ico"));
  // The icon header is 6 bytes and each directory entry holds its image's 4-byte little-endian
  // byte size at offset 8, so 6 + 11 is the top byte of the first entry's size.
  icon[6 + 11] = char(0x7F);  // the first image's byte size reaches far past the end of the file
  WriteFileBytes(broken, icon);
  TRun run = RunCli({QStringLiteral("image-info"), broken});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Out.startsWith("format: ico (Icon, 2)\n"));
  EXPECT_EQ(run.Err, "Invalid icon format\n");

  const QString text = dir.filePath(QStringLiteral("notes.txt"));
  WriteFileBytes(text, "not a picture");
  run = RunCli({QStringLiteral("image-info"), text});
  EXPECT_EQ(run.Status, 1);
  // The extension decides the format, so ".txt" gets "none" and no header size before decoding
  // fails.
  EXPECT_TRUE(run.Out.startsWith("format: none (\"txt\" is not an image extension)\nheader size: not found\n"));
  EXPECT_TRUE(run.Err.startsWith("Invalid image codec operation (3)"));

  run = RunCli({QStringLiteral("image-info"), dir.filePath(QStringLiteral("missing.png"))});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "File not found: " + dir.filePath(QStringLiteral("missing.png")).toUtf8() + "\n");
  EXPECT_EQ(RunCli({QStringLiteral("image-info")}).Status, 2);
}

TEST(CliImageInfo, ListsTheImageElementsOfADataFile) {
  QTemporaryDir dir;
  // The picture is written as upper-case hex, two characters per byte, so png.size() / 2 is its
  // byte count.
  const QString png = QString::fromLatin1(ReadFileBytes(RenderFixture("picture.png")).toHex().toUpper());
  const QString file = dir.filePath(QStringLiteral("notes.qnt"));
  WriteFileBytes(file, "<Quillnote FormatVersion=\"1.1\"><Image Type=\"png\" Value=\"" + png.toLatin1() +
                           "\"/><Comment><Image/></Comment><Image Type=\"bin\" Value=\"000102\"/></Quillnote>");
  TRun run = RunCli({QStringLiteral("image-info"), file});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  // The empty image inside the comment is listed too, and "000102" gives the 3 bytes of the
  // undecodable one.
  EXPECT_EQ(run.Out, "image 1: png, " + QByteArray::number(png.size() / 2) +
                         " bytes, 23x17, zoom 100%\nimage 2: empty\nimage 3: bin, 3 bytes, not decodable (shown as a "
                         "dump)\nimages: 3\n");
}

} // namespace
