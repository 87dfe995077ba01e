/*
 * Tests DecodePngScaled by encoding small QImages to PNG bytes in memory and checking what comes
 * back. The first test checks that each reduced pixel averages its source block with alpha
 * weighting. The second checks that a uniform grey survives a tenfold reduction exactly. The third
 * checks that a larger or empty target size, truncated data or non-PNG bytes give a null image.
 */
#include "umPngScaled.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

QByteArray Png(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return bytes;
}

// A 4 x 2 picture of a red and a blue half, with a half-transparent white column at the right.
QImage Halves() {
  QImage image(4, 2, QImage::Format_ARGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      image.setPixel(x, y, x < 2 ? qRgb(255, 0, 0) : (x == 2 ? qRgb(0, 0, 255) : qRgba(255, 255, 255, 128)));
  return image;
}

TEST(PngScaled, EachPixelIsTheAlphaWeightedAverageOfThePixelsItCovers) {
  // Halving 4 x 2 to 2 x 1 makes each output pixel cover a 2 x 2 block: the left one all red, the
  // right one a blue column and a half-transparent white column.
  const QImage scaled = DecodePngScaled(Png(Halves()), QSize(2, 1));
  ASSERT_FALSE(scaled.isNull());
  ASSERT_EQ(scaled.size(), QSize(2, 1));
  const QRgb left = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(0, 0);
  EXPECT_EQ(left, qRgba(255, 0, 0, 255));
  // Blue (opaque) and white at alpha 128, premultiplied: (0 + 128) / 2, (0 + 128) / 2, (255 + 128) / 2.
  const QRgb right = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(1, 0);
  // Alpha averages two opaque and two 128 pixels: (255 + 255 + 128 + 128) / 4 = 191.5, expected as
  // 192.
  EXPECT_EQ(qAlpha(right), 192);
  EXPECT_EQ(qRed(right), 64);
  EXPECT_EQ(qGreen(right), 64);
  EXPECT_EQ(qBlue(right), 192);
}

TEST(PngScaled, AWideGreyPictureShrinksToAnEvenGrey) {
  QImage image(3000, 40, QImage::Format_Grayscale8);
  image.fill(100);
  // Each output pixel covers a 10 x 10 block of the same grey, so any rounding drift in the
  // averaging would show.
  const QImage scaled = DecodePngScaled(Png(image), QSize(300, 4));
  ASSERT_EQ(scaled.size(), QSize(300, 4));
  for (const QPoint p : {QPoint(0, 0), QPoint(150, 2), QPoint(299, 3)})
    EXPECT_EQ(scaled.pixel(p), qRgb(100, 100, 100)) << p.x();
}

TEST(PngScaled, WhatItCannotDecodeGivesANullImage) {
  const QByteArray png = Png(Halves());
  EXPECT_TRUE(DecodePngScaled(png, QSize(8, 2)).isNull());            // larger than the picture
  EXPECT_TRUE(DecodePngScaled(png, QSize()).isNull());                // no size
  EXPECT_TRUE(DecodePngScaled(png.left(png.size() - 20), QSize(2, 1)).isNull());  // truncated
  EXPECT_TRUE(DecodePngScaled("not a picture at all", QSize(2, 1)).isNull());
}

}  // namespace
