/*
 * Tests the Qt clipboard wrapper against QGuiApplication's system clipboard: each test writes
 * through TQtClipboard or straight through QClipboard, then reads back through the other side.
 * Rich content, data content and added HTML last only until the next content is set, which the
 * tests check by setting plain text afterwards.
 */
#include "pfClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

TEST(QtClipboard, AddedHtmlIsOfferedBesideTheContentAndTheNextContentDropsIt) {
  TQtClipboard clipboard;
  clipboard.SetRichContent(QStringLiteral("<LoomContent/>"), QStringLiteral("plain"));
  clipboard.AddHtml(QStringLiteral("<p>plain</p>"));
  const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->html(), QStringLiteral("<p>plain</p>"));
  EXPECT_EQ(data->text(), QStringLiteral("plain"));
  EXPECT_EQ(clipboard.RichContent(), QStringLiteral("<LoomContent/>"));

  clipboard.SetText(QStringLiteral("next"));
  data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->hasHtml());
  EXPECT_EQ(clipboard.Text(), QStringLiteral("next"));
}

// A 9 by 7 solid green ARGB picture encoded in the Qt image format named by `format`, such as
// "PNG" or "BMP"; the tests compare against these exact bytes or against the picture's size.
QByteArray Encoded(const char *format) {
  QImage image(9, 7, QImage::Format_ARGB32);
  image.fill(Qt::green);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

TEST(QtClipboard, TheImageElementsFormsTravelBesideAPngForOtherPrograms) {
  TQtClipboard clipboard;
  const QByteArray png = Encoded("PNG");
  // The explicit length of 12 keeps the bytes after the embedded zero, which a plain C string
  // would cut off after 6.
  clipboard.SetDataContent(QByteArray("packed\0bytes", 12), QStringLiteral("jpg"), png);
  QByteArray packed;
  QString type;
  ASSERT_TRUE(clipboard.HasDataContent());
  ASSERT_TRUE(clipboard.DataContent(packed, type));
  EXPECT_EQ(packed, QByteArray("packed\0bytes", 12));
  EXPECT_EQ(type, QStringLiteral("jpg"));
  EXPECT_EQ(clipboard.ImageBytes(), png);
  clipboard.SetText(QStringLiteral("text"));
  EXPECT_FALSE(clipboard.HasDataContent());
  EXPECT_FALSE(clipboard.DataContent(packed, type));
  EXPECT_EQ(type, QStringLiteral("jpg"));  // left alone
}

TEST(QtClipboard, APngIsTakenByteForByteAndAnyOtherReadablePictureAsPng) {
  TQtClipboard clipboard;
  // A PNG with an extra chunk that re-encoding would drop: only the offered bytes keep it.
  QByteArray png = Encoded("PNG");
  // The 12 new bytes go in just before the PNG's final 12-byte chunk, so they form one more chunk
  // ahead of the end, and ImageBytes must return them unchanged.
  png.insert(png.size() - 12, QByteArray("\0\0\0\0teXt\x3d\xe1\x4a\x4b", 12));
  auto *data = new QMimeData;
  data->setData(QStringLiteral("image/png"), png);
  // setMimeData takes ownership of `data`, so the test never deletes it and makes a new one for
  // the next offer.
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  EXPECT_TRUE(clipboard.HasImage());
  EXPECT_EQ(clipboard.ImageBytes(), png);

  data = new QMimeData;
  data->setData(QStringLiteral("image/bmp"), Encoded("BMP"));
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  EXPECT_TRUE(clipboard.HasImage());
  const QByteArray converted = clipboard.ImageBytes();
  // "\x89PNG" is the start of the PNG signature, so the BMP came back re-encoded rather than as
  // its own bytes.
  EXPECT_TRUE(converted.startsWith("\x89PNG"));
  EXPECT_EQ(QImage::fromData(converted).size(), QSize(9, 7));

  clipboard.SetText(QStringLiteral("no picture"));
  EXPECT_FALSE(clipboard.HasImage());
  EXPECT_TRUE(clipboard.ImageBytes().isEmpty());
}

}  // namespace
