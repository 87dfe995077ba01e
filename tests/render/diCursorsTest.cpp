// The cursors the program draws: their size follows the screen's pixel ratio, the hot spot lies on the
// beam, the rows beam is the columns beam turned across, and they show on light and dark ground.
#include "diCursors.h"

#include <QPixmap>

#include <cmath>

#include <gtest/gtest.h>

namespace {

QRgb Pixel(const QImage &image, int x, int y) { return image.pixel(x, y); }

}  // namespace

TEST(DrawnCursors, ThePictureScalesWithTheRatioAndTheHotSpotLiesOnTheBlackBeam) {
  for (const qreal ratio : {1.0, 2.0, 1.5}) {
    SCOPED_TRACE(ratio);
    for (const TDrawnCursor cursor : {TDrawnCursor::TableColumnsBeam, TDrawnCursor::TableRowsBeam}) {
      const TCursorPicture picture = DrawCursorPicture(cursor, ratio);
      const int side = qRound(kDrawnCursorSize * ratio);
      ASSERT_EQ(picture.Image.size(), QSize(side, side));
      EXPECT_EQ(picture.Image.devicePixelRatio(), ratio);
      // The hot spot's device pixel is opaque black; the corners are transparent.
      const int hotX = int(std::floor((picture.HotSpot.x() + 0.5) * ratio));
      const int hotY = int(std::floor((picture.HotSpot.y() + 0.5) * ratio));
      const QPoint hot(hotX, hotY);
      EXPECT_EQ(Pixel(picture.Image, hot.x(), hot.y()), qRgba(0, 0, 0, 255));
      EXPECT_EQ(qAlpha(Pixel(picture.Image, 0, 0)), 0);
      EXPECT_EQ(qAlpha(Pixel(picture.Image, side - 1, side - 1)), 0);
      // White borders the black: on a dark ground the cursor still shows.
      int white = 0, black = 0;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          const QRgb p = Pixel(picture.Image, x, y);
          white += p == qRgba(255, 255, 255, 255);
          black += p == qRgba(0, 0, 0, 255);
        }
      EXPECT_GT(white, int(20 * ratio * ratio));
      EXPECT_GT(black, int(20 * ratio * ratio));
    }
  }
}

TEST(DrawnCursors, TheRowsBeamIsTheColumnsBeamTurnedAcross) {
  const QImage columns = DrawCursorPicture(TDrawnCursor::TableColumnsBeam, 1).Image;
  const QImage rows = DrawCursorPicture(TDrawnCursor::TableRowsBeam, 1).Image;
  // The columns beam is taller than wide around its bar, with arrowheads to the left and the right.
  const int hot = DrawCursorPicture(TDrawnCursor::TableColumnsBeam, 1).HotSpot.x();
  EXPECT_EQ(qAlpha(columns.pixel(hot, 5)), 255);
  EXPECT_EQ(qAlpha(columns.pixel(hot - 6, hot)), 255);
  EXPECT_EQ(qAlpha(columns.pixel(hot + 6, hot)), 255);
  EXPECT_EQ(qAlpha(columns.pixel(hot - 6, 5)), 0);
  for (int y = 0; y < columns.height(); ++y)
    for (int x = 0; x < columns.width(); ++x)
      ASSERT_EQ(columns.pixel(x, y), rows.pixel(y, x)) << x << "," << y;
}

TEST(DrawnCursors, APointerCursorIsTheDesktopsShapeOrTheDrawnPicture) {
  EXPECT_EQ(PointerCursor(Qt::IBeamCursor, 1).shape(), Qt::IBeamCursor);
  EXPECT_EQ(PointerCursor(TPointerCursor(), 2).shape(), Qt::ArrowCursor);
  const QCursor drawn = PointerCursor(TDrawnCursor::TableRowsBeam, 2);
  EXPECT_EQ(drawn.shape(), Qt::BitmapCursor);
  // The hot spot in the picture's own pixels, on the beam.
  const TCursorPicture picture = DrawCursorPicture(TDrawnCursor::TableRowsBeam, 2);
  EXPECT_EQ(drawn.hotSpot(), QPoint(2 * picture.HotSpot.x() + 1, 2 * picture.HotSpot.y() + 1));
  EXPECT_EQ(picture.Image.pixel(drawn.hotSpot()), qRgba(0, 0, 0, 255));
  EXPECT_EQ(drawn.pixmap().size(), QSize(2 * kDrawnCursorSize, 2 * kDrawnCursorSize));
  EXPECT_EQ(drawn.pixmap().devicePixelRatio(), 2);
  EXPECT_EQ(DrawCursorPicture(TDrawnCursor::None, 1).Image.isNull(), true);
}
