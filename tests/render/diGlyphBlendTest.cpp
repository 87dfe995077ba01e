#include "cuDeviceContextManager.h"
#include "diGlyphBlend.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Latin, accented, Cyrillic, Greek, CJK (a fallback font), emoji (a colour font), a TAB.
const QString kSample =
    QString::fromUtf8("Ab\u00e9\u00c5 \u0416\u03a9 wjg@& \u4e2d\u6587 \U0001F600 x\ty 0123456789 WMQ%");

// A picture of `ratio` device pixels per pixel with a background of many colours, so that every blend of
// a glyph's edge shows.
QImage Background(QSize size, qreal ratio, QImage::Format format) {
  QImage picture(size * ratio, format);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + 3 * y) % 256));
  picture.setDevicePixelRatio(ratio);
  return picture;
}

// The text as Qt draws the same glyphs at the same places: the runs of one source font each, every glyph
// at its summed advance.
void DrawThroughQt(QPainter &painter, const TLogicalFont &font, int x, int baseline, const QColor &color) {
  painter.setPen(color);
  int pen = 0;
  int source = -1;
  QList<quint32> indexes;
  QList<QPointF> positions;
  const auto flush = [&] {
    if (indexes.isEmpty())
      return;
    QGlyphRun run;
    run.setRawFont(font.SourceFont(source));
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(x, baseline), run);
    indexes.clear();
    positions.clear();
  };
  for (qsizetype i = 0; i < kSample.size(); ++i) {
    const char32_t codePoint = TLogicalFont::DrawnCodePoint(kSample, i);
    if (codePoint == char32_t(0xFFFFFFFF))
      continue;
    const TLogicalFont::TGlyph glyph = font.GlyphOf(codePoint);
    if (glyph.Source != source) {
      flush();
      source = glyph.Source;
    }
    indexes.append(glyph.Index);
    positions.append(QPointF(pen, 0));
    pen += glyph.Advance;
  }
  flush();
}

struct TDenseCase {
  const char *Face;
  int Size;
  TFontStyles Style;
  qreal Ratio;
  QImage::Format Format;
};

class GlyphBlendTest : public ::testing::TestWithParam<TDenseCase> {};

// At every ratio the text drawn through the logical font has exactly the pixels of Qt's own drawing, inside
// a clip that cuts glyphs in half, and nothing outside it.
TEST_P(GlyphBlendTest, TextHasQtsPixels) {
  const TDenseCase c = GetParam();
  const TLogicalFont &font = LogicalFont(QString::fromLatin1(c.Face), c.Size, c.Style);
  const QSize size(420, 40);
  const QRect clip(3, 5, 380, font.Ascent() - 3);
  for (const QColor &color : {QColor(0, 0, 0), QColor(30, 90, 200), QColor(250, 250, 10)}) {
    QImage ours = Background(size, c.Ratio, c.Format), qt = ours.copy();
    {
      QPainter painter(&ours);
      painter.setClipRect(clip);
      font.DrawText(painter, 6, 4 + font.Ascent(), kSample, color);
    }
    {
      QPainter painter(&qt);
      painter.setClipRect(clip);
      DrawThroughQt(painter, font, 6, 4 + font.Ascent(), color);
    }
    ASSERT_EQ(ours, qt) << c.Face << " " << c.Size << " at " << c.Ratio << " in " << qPrintable(color.name());
  }
}

// The underlay only saves time: text over a background whose left part has the underlay's colour (and its
// right part many colours) has Qt's pixels, with the right underlay, a wrong one and none, drawn twice
// over itself so that glyphs also land on glyph pixels.
TEST_P(GlyphBlendTest, AnUnderlayChangesNoPixel) {
  const TDenseCase c = GetParam();
  const TLogicalFont &font = LogicalFont(QString::fromLatin1(c.Face), c.Size, c.Style);
  const QSize size(420, 40);
  const QRgb page = qRgb(250, 246, 232);
  QImage background = Background(size, c.Ratio, c.Format);
  {
    QPainter painter(&background);
    painter.fillRect(QRect(0, 0, 200, 40), QColor::fromRgb(page));
  }
  const QColor color(30, 90, 200);
  QImage qt = background.copy();
  {
    QPainter painter(&qt);
    DrawThroughQt(painter, font, 6, 4 + font.Ascent(), color);
    DrawThroughQt(painter, font, 9, 6 + font.Ascent(), Qt::black);
  }
  for (const std::optional<QRgb> underlay : {std::optional<QRgb>(page), std::optional<QRgb>(qRgb(0, 0, 0)),
                                             std::optional<QRgb>()}) {
    QImage ours = background.copy();
    {
      QPainter painter(&ours);
      font.DrawText(painter, 6, 4 + font.Ascent(), kSample, color, underlay);
      font.DrawText(painter, 9, 6 + font.Ascent(), kSample, Qt::black, underlay);
    }
    ASSERT_EQ(ours, qt) << c.Face << " at " << c.Ratio << " under " << std::hex << underlay.value_or(0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, GlyphBlendTest,
    ::testing::Values(TDenseCase{"Liberation Sans", 10, {}, 2, QImage::Format_RGB32},
                      TDenseCase{"Liberation Sans", 10, TFontStyle::Bold, 2, QImage::Format_ARGB32_Premultiplied},
                      TDenseCase{"Liberation Serif", 13, TFontStyle::Italic, 2, QImage::Format_RGB32},
                      TDenseCase{"Liberation Mono", 10, {}, 2, QImage::Format_RGB32},
                      TDenseCase{"DejaVu Sans", 8, {}, 3, QImage::Format_RGB32},
                      TDenseCase{"Liberation Mono", 10, {}, 1.5, QImage::Format_RGB32},
                      TDenseCase{"Liberation Mono", 10, {}, 1, QImage::Format_RGB32}));

// The direct blend takes only what it can draw as Qt would: a whole scale of at least 2, an opaque colour
// and source-over at full opacity onto a 32-bit image.
TEST(GlyphBlend, TakesOnlyWholeDenseScalesAndOpaqueColours) {
  struct TCase {
    qreal Ratio;
    QImage::Format Format;
    QColor Color;
    qreal Opacity;
    bool Direct;
  };
  const TCase cases[] = {
      {2, QImage::Format_RGB32, Qt::black, 1, true},
      {3, QImage::Format_ARGB32_Premultiplied, Qt::blue, 1, true},
      {1, QImage::Format_RGB32, Qt::black, 1, false},
      {1.5, QImage::Format_RGB32, Qt::black, 1, false},
      {2, QImage::Format_RGB32, QColor(0, 0, 0, 128), 1, false},
      {2, QImage::Format_RGB32, Qt::black, 0.5, false},
      {2, QImage::Format_RGB16, Qt::black, 1, false},
      {2, QImage::Format_ARGB32, Qt::black, 1, false},
  };
  for (const TCase &c : cases) {
    QImage picture = Background(QSize(40, 20), c.Ratio, c.Format);
    QPainter painter(&picture);
    painter.setOpacity(c.Opacity);
    painter.setClipRect(QRect(2, 3, 10, 5));
    const std::optional<TGlyphTarget> target = TGlyphBlender::Target(painter, c.Color);
    EXPECT_EQ(target.has_value(), c.Direct) << c.Ratio << " " << int(c.Format) << " " << c.Opacity;
    if (target) {
      EXPECT_EQ(target->Scale, int(c.Ratio));
      EXPECT_EQ(target->Clip, QRect(QPoint(2, 3) * c.Ratio, QSize(10, 5) * c.Ratio));
    }
  }
}

// A page fill straight into the pixels gives Qt's pixels inside the clip and leaves the rest; where the
// glyph blend would not draw (a ratio below 2, a translucent colour) it draws nothing and says so.
TEST(GlyphBlend, FillsAsQtFillsOnADenseScale) {
  struct TCase {
    qreal Ratio;
    QImage::Format Format;
    QColor Color;
    bool Direct;
  };
  const TCase cases[] = {
      {2, QImage::Format_RGB32, QColor(250, 246, 232), true},
      {3, QImage::Format_ARGB32_Premultiplied, QColor(12, 200, 99), true},
      {2, QImage::Format_ARGB32_Premultiplied, QColor(12, 200, 99, 100), false},
      {1.5, QImage::Format_RGB32, QColor(250, 246, 232), false},
      {1, QImage::Format_RGB32, QColor(250, 246, 232), false},
  };
  const QRect clip(2, 3, 30, 12), area(1, 1, 25, 20);
  for (const TCase &c : cases) {
    const QImage background = Background(QSize(40, 20), c.Ratio, c.Format);
    QImage ours = background.copy(), qt = background.copy();
    {
      QPainter painter(&qt);
      painter.setClipRect(clip);
      painter.fillRect(area, c.Color);
    }
    QPainter painter(&ours);
    painter.setClipRect(clip);
    ASSERT_EQ(FillDirect(painter, area, c.Color), c.Direct) << c.Ratio;
    painter.end();
    EXPECT_EQ(ours, c.Direct ? qt : background) << c.Ratio;
  }
}

}  // namespace
