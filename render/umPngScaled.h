// Decoding of a PNG straight to a smaller size, a row at a time, for pictures far larger than the screen
// shows them: the full-size picture never exists in memory.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// The PNG `data` decoded to `size` (at most the picture's own size in each direction): each pixel is the
// average of the picture's pixels it covers, with alpha weighted, in Format_RGBA8888_Premultiplied. Needs
// memory for one row of the picture and one of the result. A null image for data libpng cannot read, an
// empty or larger `size`, or an interlaced PNG (its rows arrive in passes over the whole picture); the
// caller decodes those another way.
QImage DecodePngScaled(const QByteArray &data, const QSize &size);
