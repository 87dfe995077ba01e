#include "diCursors.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// The columns beam in logical pixels of a kDrawnCursorSize square: a vertical bar through the hot spot's
// pixel column with short serifs at its ends, and an arrowhead pointing away from it on either side, a
// pixel apart from it once both are outlined. The rows beam is the same picture mirrored across the
// diagonal.
constexpr int kHot = 11;

QPainterPath ColumnsBeamShape() {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addRect(kHot, 3, 1, 17);     // the bar, centred on the hot spot's pixel row
  path.addRect(kHot - 1, 3, 3, 1);  // the serifs
  path.addRect(kHot - 1, 19, 3, 1);
  path = path.simplified();
  QPolygonF left, right;
  left << QPointF(kHot - 4, 7) << QPointF(kHot - 4, 16) << QPointF(kHot - 9, 11.5) << QPointF(kHot - 4, 7);
  right << QPointF(kHot + 5, 7) << QPointF(kHot + 5, 16) << QPointF(kHot + 10, 11.5) << QPointF(kHot + 5, 7);
  path.addPolygon(left);
  path.addPolygon(right);
  return path;
}

}  // namespace

TCursorPicture DrawCursorPicture(TDrawnCursor cursor, qreal devicePixelRatio) {
  if (cursor == TDrawnCursor::None)
    return {};
  const qreal ratio = std::max<qreal>(1, devicePixelRatio);
  const int side = int(std::lround(kDrawnCursorSize * ratio));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(ratio);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline: a white pen twice the border wide, centred on the shape's edge, under the black fill.
    const QPainterPath shape = ColumnsBeamShape();
    painter.strokePath(shape, QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.fillPath(shape, Qt::black);
  }
  if (cursor == TDrawnCursor::TableRowsBeam) {
    // Mirrored pixel for pixel, so that both beams look alike to the last shade of their edges.
    QImage turned(side, side, QImage::Format_ARGB32_Premultiplied);
    turned.setDevicePixelRatio(ratio);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        turned.setPixel(x, y, image.pixel(y, x));
    image = turned;
  }
  return {image, QPoint(kHot, kHot)};
}

namespace {
// The drawn cursors made so far, by cursor and ratio. Each stays the same object, so that the desktop keeps
// one cursor for it; they go when the application ends, while the toolkit that made them is still there.
QHash<QPair<int, qreal>, QCursor> &MadeCursors() {
  static QHash<QPair<int, qreal>, QCursor> made;
  return made;
}
}  // namespace

QCursor PointerCursor(const TPointerCursor &cursor, qreal devicePixelRatio) {
  if (cursor.Drawn == TDrawnCursor::None)
    return QCursor(cursor.Shape);
  QHash<QPair<int, qreal>, QCursor> &made = MadeCursors();
  if (made.isEmpty() && QCoreApplication::instance())
    qAddPostRoutine([] { MadeCursors().clear(); });
  const QPair<int, qreal> key(int(cursor.Drawn), devicePixelRatio);
  auto found = made.find(key);
  if (found == made.end()) {
    const TCursorPicture picture = DrawCursorPicture(cursor.Drawn, devicePixelRatio);
    // The desktop takes the hot spot in the picture's own pixels: the middle of the logical pixel's square.
    const qreal ratio = picture.Image.devicePixelRatio();
    const int hotX = int(std::floor((picture.HotSpot.x() + 0.5) * ratio));
    const int hotY = int(std::floor((picture.HotSpot.y() + 0.5) * ratio));
    found = made.insert(key, QCursor(QPixmap::fromImage(picture.Image), hotX, hotY));
  }
  return *found;
}
