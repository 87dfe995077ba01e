// Glyphs blended straight into a window's pixels on a dense screen.
//
// Qt's raster engine blends each glyph's coverage into the image one pixel at a time; on a screen of two
// device pixels per logical pixel a glyph has four times the pixels, and a page of text spends most of its
// paint there. Where the painter allows it, the glyphs go instead through a blend that handles four pixels
// at a time and gives the same pixels:
//
// - the painter is a raster engine on an unshared Format_RGB32 or Format_ARGB32_Premultiplied image,
//   its device transform a whole-number scale of at least 2 with a whole-pixel translation (a ratio of 1
//   or 1.5 keeps Qt's own path), its clip one rectangle, source-over at full opacity, the colour opaque;
// - each glyph's coverage is taken from Qt itself: the glyph drawn once in white on a transparent picture
//   at the same scale, its alpha kept with the glyph's offset from its origin. A glyph in colours (a colour
//   font, subpixel rendering) is not kept, and its run goes through Qt;
// - the blend is Qt's formula for grey coverage: full coverage takes the colour, none leaves the pixel,
//   and coverage c gives s + s' with s the colour times c and s' the pixel times (255 - alpha of s), each
//   product rounded as Qt rounds it. A check on first use draws a few glyphs both ways on a coloured
//   background and turns the blend off for the process when a single pixel differs (a Qt that blends
//   otherwise, with gamma correction, say);
// - text mostly stands on one colour, the page's. Given that colour (the underlay), each glyph keeps its
//   pixels as blended over it in the text's colour, and four pixels that all have the underlay's colour
//   take the kept ones instead of being blended again: the same formula, worked out once. Pixels of any
//   other colour are blended as above, so an underlay that is not there costs a comparison, no pixel.
#pragma once

#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <QtGlobal>

#include <optional>
#include <unordered_map>
#include <vector>

class QColor;
class QImage;
class QPainter;
class QPointF;

// Where a painter's glyphs can be blended directly: the image's pixels, the device transform's scale and
// translation, the clip in device pixels and the colour.
struct TGlyphTarget {
  uchar *Bits = nullptr;
  qsizetype BytesPerLine = 0;
  int Scale = 1;
  QPoint Shift;   // device pixels of the painter's origin
  QRect Clip;     // device pixels; inside the image
  quint32 Color = 0;  // opaque, 0xAARRGGBB
  std::optional<quint32> Underlay;  // the opaque colour (0xAARRGGBB) the text most likely stands on
};

// Fills `rect` (the painter's logical coordinates) with the opaque `color` straight into the pixels of a
// painter that TGlyphBlender::Target takes, with the pixels QPainter::fillRect gives. A page on a dense
// screen is sixteen megabytes: its rows are written with the processor's string store, which writes whole
// cache lines without first reading the lines it overwrites (Qt's fill reads each line before writing
// it). False, with nothing drawn, where Target does not take the painter and the colour.
bool FillDirect(QPainter &painter, const QRect &rect, const QColor &color);
// The same fill into a target taken before, in its colour: `rect` in the logical coordinates of the
// painter the target was taken from, as they were then, clipped to the target's clip.
void FillDirect(const TGlyphTarget &target, const QRect &rect);

// The coverage of the glyphs of one font at one scale, made on first use.
class TGlyphBlender {
public:
  // The target of `painter` drawing in `color`, or nothing when Qt's own path must draw (see the top).
  static std::optional<TGlyphTarget> Target(QPainter &painter, const QColor &color);

  // Blends the glyphs `indexes` of `font` at `positions` (whole logical pixels, relative to `origin`) into
  // the target. False, with nothing drawn, when a glyph has no grey coverage or the font is drawn as
  // outlines at this scale (the caller draws the run through Qt then).
  bool Draw(const TGlyphTarget &target, const QRawFont &font, const QList<quint32> &indexes,
            const QList<QPointF> &positions, QPoint origin);

private:
  struct TCoverage {
    QPoint Offset;  // of the top-left from the glyph's origin, device pixels
    int Width = 0, Height = 0;
    bool Grey = true;  // false: a glyph in colours, drawn by Qt
    std::vector<quint8> Alpha;  // Width x Height
    // The glyph's pixels blended in one colour over one underlay, the most recent few pairs.
    struct TOver {
      quint32 Color = 0, Underlay = 0;
      std::vector<quint32> Pixels;  // Width x Height
    };
    std::vector<TOver> Over;
  };
  TCoverage &Coverage(const QRawFont &font, quint32 index, int scale);
  TCoverage &MakeCoverage(const QRawFont &font, quint32 index, int scale);
  // The glyph's pixels in `color` over `underlay`, made on first use; nullptr once the kept pixels of all
  // glyphs reach their bound (a text of thousands of different glyphs blends the rest every time).
  const quint32 *Over(TCoverage &coverage, quint32 color, quint32 underlay);
  static void Blend(const TGlyphTarget &target, const TCoverage &coverage, const quint32 *over, QPoint at);
  // Whether the blend gives Qt's pixels at `scale` (checked once per scale).
  static bool BlendsAsQt(int scale);

  std::unordered_map<quint64, TCoverage> FCoverage;  // by scale and glyph index; entries stay in place
  // The entries of FCoverage at the scale drawn last, by glyph index: a run's glyphs are found without
  // hashing. nullptr where a glyph has not been met at that scale.
  std::vector<TCoverage *> FByIndex;
  int FByIndexScale = 0;
  std::size_t FOverPixels = 0;                        // the pixels all TCoverage::Over hold
  std::vector<TCoverage *> FRun;                      // Draw's glyphs, kept for its next call
};
