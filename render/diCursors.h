// The program's cursor set: the pointer cursors the windows show, made from the desktop's shapes or from
// pictures the program draws itself (TDrawnCursor). The pictures are drawn for the device pixel ratio of the
// window they show over, so they stay sharp on a dense screen, at the size a desktop cursor has there.
#pragma once

#include "cuDesktop.h"

#include <QCursor>
#include <QImage>
#include <QPoint>

// A drawn cursor: the picture (its devicePixelRatio set to the ratio it was drawn for) and the hot spot,
// in the picture's logical pixels (the cursor made of it takes the device pixel in that pixel's middle).
struct TCursorPicture {
  QImage Image;
  QPoint HotSpot;
};

// The logical size of a drawn cursor's picture (square).
constexpr int kDrawnCursorSize = 24;

// Draws `cursor` at `devicePixelRatio` (at least 1). The beams are a black bar with serifs and an arrowhead on either side, outlined in white so that
// they show on dark and light ground alike; the hot spot lies on the bar. None gives a null image.
TCursorPicture DrawCursorPicture(TDrawnCursor cursor, qreal devicePixelRatio);

// The cursor to show: a shape as the desktop draws it, a drawn cursor from its picture (made once per
// cursor and ratio).
QCursor PointerCursor(const TPointerCursor &cursor, qreal devicePixelRatio);
