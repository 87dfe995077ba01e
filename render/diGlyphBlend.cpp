#include "diGlyphBlend.h"

#include <QColor>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Qt draws glyphs of this many device pixels and more as outlines, not from coverage.
constexpr qreal kLargestCachedGlyph = 64;

// x times a / 255 for each byte of x, rounded as Qt's raster engine rounds it.
inline quint32 ByteMul(quint32 x, quint32 a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return quint32(t) | quint32(t >> 24);
}

// One pixel: coverage c of the opaque colour over the pixel.
inline quint32 BlendPixel(quint32 pixel, quint32 color, quint32 c) {
  const quint32 s = ByteMul(color, c);
  return s + ByteMul(pixel, 255 - (s >> 24));
}

#ifdef __SSE2__
// ByteMul on 16-bit lanes holding one byte each.
inline __m128i ByteMul16(__m128i x, __m128i a) {
  __m128i t = _mm_mullo_epi16(x, a);
  t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
  t = _mm_add_epi16(t, _mm_set1_epi16(0x80));
  return _mm_srli_epi16(t, 8);
}

// Two pixels of 16-bit lanes: the colour's share s at the coverage in `c` and the pixels' share.
inline __m128i BlendTwo(__m128i pixels, __m128i color, __m128i c) {
  const __m128i s = ByteMul16(color, c);
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_add_epi16(s, ByteMul16(pixels, _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
}
#endif

// `count` pixels at `dst` under the coverage at `alpha`. With `over`, the same pixels blended over
// `underlay` (see the top of the header), four pixels of the underlay's colour take those instead.
void BlendSpan(quint32 *dst, const quint8 *alpha, const quint32 *over, quint32 underlay, int count,
               quint32 color) {
  int i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i solid = _mm_set1_epi32(int(color));
  const __m128i color16 = _mm_unpacklo_epi8(solid, zero);
  const __m128i under = _mm_set1_epi32(int(underlay));
  for (; i + 4 <= count; i += 4) {
    quint32 four;
    std::memcpy(&four, alpha + i, 4);
    if (four == 0)
      continue;
    if (four == 0xFFFFFFFFu) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), solid);
      continue;
    }
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
    if (over && _mm_movemask_epi8(_mm_cmpeq_epi32(pixels, under)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(over + i)));
      continue;
    }
    const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);  // c0 c1 c2 c3
    const __m128i pairs = _mm_unpacklo_epi16(c16, c16);                           // c0 c0 c1 c1 ...
    const __m128i low = _mm_unpacklo_epi32(pairs, pairs), high = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i blended = _mm_packus_epi16(BlendTwo(_mm_unpacklo_epi8(pixels, zero), color16, low),
                                             BlendTwo(_mm_unpackhi_epi8(pixels, zero), color16, high));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), blended);
  }
#endif
  for (; i < count; ++i)
    if (alpha[i]) {
      if (alpha[i] == 255)
        dst[i] = color;
      else if (over && dst[i] == underlay)
        dst[i] = over[i];
      else
        dst[i] = BlendPixel(dst[i], color, alpha[i]);
    }
}

// Whether all `count` pixels at `dst` are `color`.
bool AllOf(const quint32 *dst, int count, quint32 color) {
  int i = 0;
#ifdef __SSE2__
  const __m128i want = _mm_set1_epi32(int(color));
  __m128i differ = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4)
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i)), want));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) != 0xFFFF)
    return false;
#endif
  for (; i < count; ++i)
    if (dst[i] != color)
      return false;
  return true;
}

// `count` pixels of `color` from `dst`.
void FillRow(quint32 *dst, qsizetype count, quint32 color) {
#if defined(__x86_64__) || defined(__i386__)
  // The string store: on the processors of the last decade it writes long rows a cache line at a time
  // without fetching the lines it overwrites.
  asm volatile("rep stosl" : "+D"(dst), "+c"(count) : "a"(color) : "memory");
#else
  std::fill_n(dst, count, color);
#endif
}

// Glyph indexes below this are found through a plain table (a font's glyphs number a few thousand).
constexpr quint32 kIndexedGlyphs = 1 << 16;

// Glyphs keep their pixels over this many colour and underlay pairs; one more starts them again.
constexpr std::size_t kOverPairs = 4;
// The pixels the glyphs of one font keep over underlays, at most (4 MB): a few hundred glyphs in a few
// colours are far below it.
constexpr std::size_t kOverPixelLimit = std::size_t(1) << 20;

}  // namespace

std::optional<TGlyphTarget> TGlyphBlender::Target(QPainter &painter, const QColor &color) {
  QPaintEngine *engine = painter.paintEngine();
  if (color.alpha() != 255 || !engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
      engine->paintDevice()->devType() != QInternal::Image)
    return std::nullopt;
  auto *image = static_cast<QImage *>(engine->paintDevice());
  const QTransform transform = painter.deviceTransform();
  const qreal scale = transform.m11();
  if ((image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) ||
      !image->isDetached() || transform.type() > QTransform::TxScale || scale < 2 || scale != transform.m22() ||
      scale != std::floor(scale) || transform.dx() != std::floor(transform.dx()) ||
      transform.dy() != std::floor(transform.dy()) || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || !BlendsAsQt(int(scale)))
    return std::nullopt;
  QRect clip = image->rect();
  if (painter.hasClipping()) {
    // The clips this program sets are rectangles, which a scale and a translation keep rectangles.
    const QRectF device = transform.mapRect(painter.clipBoundingRect());
    const QRect whole = device.toAlignedRect();
    if (QRectF(whole) != device)
      return std::nullopt;
    clip &= whole;
  }
  const QRegion system = engine->systemClip();
  if (!system.isEmpty()) {
    if (system.rectCount() == 1)
      clip &= system.boundingRect();
    else if (!(QRegion(clip) - system).isEmpty())
      return std::nullopt;
  }
  TGlyphTarget target;
  target.Bits = image->bits();
  target.BytesPerLine = image->bytesPerLine();
  target.Scale = int(scale);
  target.Shift = QPoint(int(transform.dx()), int(transform.dy()));
  target.Clip = clip;
  target.Color = color.rgba();
  return target;
}

void FillDirect(const TGlyphTarget &target, const QRect &rect) {
  const QRect area = QRect(target.Shift + rect.topLeft() * target.Scale, rect.size() * target.Scale) & target.Clip;
  for (int y = area.top(); y <= area.bottom(); ++y)
    FillRow(reinterpret_cast<quint32 *>(target.Bits + target.BytesPerLine * y) + area.left(), area.width(),
            target.Color);
}

bool FillDirect(QPainter &painter, const QRect &rect, const QColor &color) {
  const std::optional<TGlyphTarget> target = TGlyphBlender::Target(painter, color);
  if (!target)
    return false;
  FillDirect(*target, rect);
  return true;
}

TGlyphBlender::TCoverage &TGlyphBlender::Coverage(const QRawFont &font, quint32 index, int scale) {
  if (scale == FByIndexScale && index < FByIndex.size() && FByIndex[index])
    return *FByIndex[index];
  TCoverage &coverage = MakeCoverage(font, index, scale);
  if (scale != FByIndexScale) {
    FByIndex.clear();
    FByIndexScale = scale;
  }
  if (index < kIndexedGlyphs) {
    if (index >= FByIndex.size())
      FByIndex.resize(index + 1);
    FByIndex[index] = &coverage;
  }
  return coverage;
}

TGlyphBlender::TCoverage &TGlyphBlender::MakeCoverage(const QRawFont &font, quint32 index, int scale) {
  const quint64 key = (quint64(scale) << 32) | index;
  auto it = FCoverage.find(key);
  if (it != FCoverage.end())
    return it->second;
  // Drawn by Qt in white on a transparent picture at the scale: premultiplied, each pixel's alpha is the
  // coverage and its colour channels equal it.
  constexpr int kMargin = 4;
  const QRect box = font.boundingRect(index).toAlignedRect().adjusted(-kMargin, -kMargin, kMargin, kMargin);
  QImage picture(box.size() * scale, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(scale);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({index});
    run.setPositions({QPointF(0, 0)});
    painter.drawGlyphRun(QPointF(-box.left(), -box.top()), run);
  }
  TCoverage coverage;
  int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
  for (int y = 0; y < picture.height(); ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = line[x];
      if (qRed(p) != qAlpha(p) || qGreen(p) != qAlpha(p) || qBlue(p) != qAlpha(p))
        coverage.Grey = false;
      if (qAlpha(p)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (coverage.Grey && right >= 0) {
    coverage.Offset = QPoint(left, top) + box.topLeft() * scale;
    coverage.Width = right - left + 1;
    coverage.Height = bottom - top + 1;
    coverage.Alpha.resize(std::size_t(coverage.Width) * std::size_t(coverage.Height));
    for (int y = 0; y < coverage.Height; ++y) {
      const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(top + y));
      for (int x = 0; x < coverage.Width; ++x)
        coverage.Alpha[std::size_t(y) * std::size_t(coverage.Width) + std::size_t(x)] = quint8(qAlpha(line[left + x]));
    }
  }
  return FCoverage.emplace(key, std::move(coverage)).first->second;
}

const quint32 *TGlyphBlender::Over(TCoverage &coverage, quint32 color, quint32 underlay) {
  for (const TCoverage::TOver &over : coverage.Over)
    if (over.Color == color && over.Underlay == underlay)
      return over.Pixels.data();
  if (coverage.Over.size() >= kOverPairs) {
    FOverPixels -= coverage.Over.size() * coverage.Alpha.size();
    coverage.Over.clear();
  }
  if (FOverPixels + coverage.Alpha.size() > kOverPixelLimit)
    return nullptr;
  FOverPixels += coverage.Alpha.size();
  TCoverage::TOver &over = coverage.Over.emplace_back();
  over.Color = color;
  over.Underlay = underlay;
  over.Pixels.assign(coverage.Alpha.size(), underlay);
  BlendSpan(over.Pixels.data(), coverage.Alpha.data(), nullptr, 0, int(over.Pixels.size()), color);
  return over.Pixels.data();
}

void TGlyphBlender::Blend(const TGlyphTarget &target, const TCoverage &coverage, const quint32 *over, QPoint at) {
  const QRect rect = QRect(at, QSize(coverage.Width, coverage.Height)) & target.Clip;
  if (rect.isEmpty())
    return;
  const int skip = rect.left() - at.x();
  const quint32 underlay = target.Underlay.value_or(0);
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    auto *dst = reinterpret_cast<quint32 *>(target.Bits + target.BytesPerLine * y) + rect.left();
    const std::size_t from = std::size_t(y - at.y()) * std::size_t(coverage.Width) + std::size_t(skip);
    // A row standing wholly on the underlay takes the kept pixels as they are: where the coverage is
    // none they are the underlay itself.
    if (over && AllOf(dst, rect.width(), underlay)) {
      std::memcpy(dst, over + from, std::size_t(rect.width()) * sizeof(quint32));
      continue;
    }
    BlendSpan(dst, coverage.Alpha.data() + from, over ? over + from : nullptr, underlay, rect.width(), target.Color);
  }
}

bool TGlyphBlender::Draw(const TGlyphTarget &target, const QRawFont &font, const QList<quint32> &indexes,
                         const QList<QPointF> &positions, QPoint origin) {
  if (font.pixelSize() * target.Scale >= kLargestCachedGlyph)
    return false;
  FRun.clear();
  for (quint32 index : indexes) {
    TCoverage &coverage = Coverage(font, index, target.Scale);
    if (!coverage.Grey)
      return false;
    FRun.push_back(&coverage);
  }
  for (qsizetype i = 0; i < indexes.size(); ++i) {
    TCoverage &coverage = *FRun[std::size_t(i)];
    if (coverage.Alpha.empty())
      continue;
    const quint32 *over = target.Underlay ? Over(coverage, target.Color, *target.Underlay) : nullptr;
    const QPoint position = origin + positions[i].toPoint();
    Blend(target, coverage, over, target.Shift + position * target.Scale + coverage.Offset);
  }
  return true;
}

bool TGlyphBlender::BlendsAsQt(int scale) {
  static std::map<int, bool> checked;
  auto it = checked.find(scale);
  if (it != checked.end())
    return it->second;
  checked[scale] = false;  // while checking, and for good if the check cannot be made
  // A few glyphs of the default font in two colours over a background of many colours, its left half of
  // one colour, drawn by Qt and by the blend; the blend takes that colour as its underlay.
  QFont font;
  font.setPixelSize(13);
  font.setHintingPreference(QFont::PreferFullHinting);
  const QRawFont raw = QRawFont::fromFont(font);
  const QList<quint32> indexes = raw.glyphIndexesForString(QStringLiteral("Ag&W@jx"));
  QList<QPointF> positions;
  for (qsizetype i = 0; i < indexes.size(); ++i)
    positions.append(QPointF(9 * i, 0));
  constexpr QRgb kUnderlay = 0xFFF0E8D0;
  QImage qt(QSize(80, 24) * scale, QImage::Format_RGB32);
  for (int y = 0; y < qt.height(); ++y)
    for (int x = 0; x < qt.width(); ++x)
      qt.setPixel(x, y, x < qt.width() / 2 ? kUnderlay : qRgb(x * 7 % 256, y * 11 % 256, (x + y) * 5 % 256));
  qt.setDevicePixelRatio(scale);
  QImage ours = qt.copy();
  TGlyphBlender blender;
  bool same = raw.isValid() && !indexes.isEmpty();
  for (const QColor &color : {QColor(20, 120, 220), QColor(250, 40, 10)}) {
    {
      QPainter painter(&qt);
      painter.setPen(color);
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes(indexes);
      run.setPositions(positions);
      painter.drawGlyphRun(QPointF(3, 16), run);
    }
    TGlyphTarget target;
    target.Bits = ours.bits();
    target.BytesPerLine = ours.bytesPerLine();
    target.Scale = scale;
    target.Clip = ours.rect();
    target.Color = color.rgba();
    target.Underlay = kUnderlay;
    same = same && blender.Draw(target, raw, indexes, positions, QPoint(3, 16));
  }
  same = same && qt == ours;
  checked[scale] = same;
  return same;
}
