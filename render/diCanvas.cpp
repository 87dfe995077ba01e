#include "diCanvas.h"

#include "cuClasses.h"
#include "diGlyphBlend.h"
#include "diSchemeImages.h"
#include "diSheetSettings.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <optional>
#include <utility>

TCustomSheetCanvas::TCustomSheetCanvas(TSheetSettings &settings)
    : FSettings(settings), FBufferStorage(std::make_unique<TBitmap32>()) {
  ReloadFonts();
}

TCustomSheetCanvas::~TCustomSheetCanvas() = default;

TSheetTheme &TCustomSheetCanvas::Theme() const { return FSettings.GetTheme(); }

TBitmap32 &TCustomSheetCanvas::PaintBuffer() const {
  if (!FBuffer)
    throw EException(QStringLiteral("The sheet canvas draws only between BeginPaint and EndPaint"));
  return *FBuffer;
}

// ---------------------------------------------------------------------------------------------------------
// Painting and coordinates

namespace {

// The place of `rect` (the painter's coordinates) in the image the painter draws on, when the painter's
// pixels can be written directly there: a raster engine on an unshared Format_RGB32 image, a whole-pixel
// translation, no clip of its own, source-over at full opacity, and the place inside the image. The
// painter's system clip, the region being repainted, holds the whole rectangle when the rectangle is a
// part of that region, as the rectangles a repaint hands out are.
std::optional<std::pair<QImage *, QRect>> InPlaceArea(QPainter &painter, const QRect &rect) {
  QPaintEngine *engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
      engine->paintDevice()->devType() != QInternal::Image)
    return std::nullopt;
  auto *image = static_cast<QImage *>(engine->paintDevice());
  const QTransform transform = painter.deviceTransform();
  if (image->format() != QImage::Format_RGB32 || !image->isDetached() ||
      transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
      transform.dy() != std::floor(transform.dy()) || painter.hasClipping() || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return std::nullopt;
  const QRect area = rect.translated(int(transform.dx()), int(transform.dy()));
  if (!image->rect().contains(area))
    return std::nullopt;
  return std::make_pair(image, area);
}

}  // namespace

void TCustomSheetCanvas::BeginPaint(const QRect &rect, QPainter *target) {
  if (Painting())
    throw EException(QStringLiteral("The sheet canvas is already painting"));
  if (rect.isEmpty())
    throw EException(QStringLiteral("The sheet canvas cannot paint an empty rectangle"));
  // Opaque: the page colour fills it first, and the text drawn on it takes the painter's direct path.
  const auto inPlace = target ? InPlaceArea(*target, rect) : std::nullopt;
  if (inPlace) {
    FBufferStorage->Borrow(*inPlace->first, inPlace->second);
    FInPlaceTarget = target;
  } else {
    FBufferStorage->SetSize(rect.width(), rect.height(), TPixelFormat::Opaque);
  }
  FBuffer = FBufferStorage.get();
  // The theme's page, not the desktop's window colour: the document looks the same under any style.
  const TColor32 window = Theme().PageColor;
  FBuffer->SetDrawMode(TDrawMode::Opaque);
  FBuffer->SetOuterColor(window);
  FBuffer->Clear(window);
  FOrigin = rect.topLeft();
  FOffset = QPoint(0, 0);
  FClip = rect;
}

void TCustomSheetCanvas::BeginVectorPaint(QPainter &target, const QRect &rect, qreal pictureRatio) {
  if (Painting())
    throw EException(QStringLiteral("The sheet canvas is already painting"));
  if (rect.isEmpty())
    throw EException(QStringLiteral("The sheet canvas cannot paint an empty rectangle"));
  FVector = &target;
  target.save();
  FVectorBase = target.transform();
  FVectorSize = rect.size();
  FVectorRatio = pictureRatio > 1 ? pictureRatio : 1;
  target.setClipRect(rect, Qt::IntersectClip);
  FOrigin = rect.topLeft();
  FOffset = QPoint(0, 0);
  FClip = rect;
  const QColor page = QColor::fromRgb(Theme().PageColor);
  FPageFill = TGlyphBlender::Target(target, page);
  if (FPageFill) {
    FPageRect = rect;
    FPageFilledTo = rect.top();
  } else
    target.fillRect(rect, page);
}

void TCustomSheetCanvas::FillPageDownTo(int bottom) {
  if (!FPageFill || bottom < FPageFilledTo)
    return;
  // Whole bands of rows: a fill per line of text would be hundreds of short fills.
  constexpr int kBand = 32;
  const int last = FPageRect.bottom();
  const int to = bottom >= last - kBand ? last + 1 : bottom + kBand;
  FillDirect(*FPageFill, QRect(FPageRect.left(), FPageFilledTo, FPageRect.width(), to - FPageFilledTo));
  FPageFilledTo = to;
  if (FPageFilledTo > last)
    FPageFill.reset();
}

void TCustomSheetCanvas::EndPaint(QPainter *target) {
  if (FVector) {
    FillPageDownTo(INT_MAX);
    QPainter *painter = std::exchange(FVector, nullptr);
    painter->restore();
    FOffset = QPoint(0, 0);
    return;
  }
  TBitmap32 &buffer = PaintBuffer();
  FBuffer = nullptr;
  FOffset = QPoint(0, 0);
  if (buffer.Borrowed()) {
    // The pixels are in the target's image already. Another target gets a copy, and the borrowed ones are
    // let go, so that nothing refers to the window's pixels between paints.
    if (target && target != FInPlaceTarget)
      buffer.DrawToDevice(*target, FOrigin.x(), FOrigin.y());
    FInPlaceTarget = nullptr;
    buffer.SetSize(0, 0, TPixelFormat::Opaque);
    return;
  }
  if (target)
    buffer.DrawToDevice(*target, FOrigin.x(), FOrigin.y());
}

void TCustomSheetCanvas::Translate(int dx, int dy) {
  FOffset += QPoint(dx, dy);
  FClip.translate(-dx, -dy);
}

bool TCustomSheetCanvas::IsVisible(const QRect &rect) const {
  if (FVector)
    return ToBuffer(rect).intersects(QRect(QPoint(0, 0), FVectorSize));
  return FBuffer && ToBuffer(rect).intersects(FBuffer->BoundsRect());
}

QPainter &TCustomSheetCanvas::DeviceContext() {
  FillPageDownTo(INT_MAX);
  return PaintContext();
}

QPainter &TCustomSheetCanvas::DeviceContext(const QRect &area) {
  if (FPageFill)
    FillPageDownTo(area.bottom() + FOffset.y());
  return PaintContext();
}

QPainter &TCustomSheetCanvas::PaintContext() {
  if (FVector) {
    FVector->setTransform(QTransform::fromTranslate(FOffset.x(), FOffset.y()) * FVectorBase);
    FVector->setRenderHint(QPainter::Antialiasing, false);
    FVector->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return *FVector;
  }
  QPainter &painter = PaintBuffer().Painter();
  const QPoint shift = FOffset - FOrigin;
  painter.setTransform(QTransform::fromTranslate(shift.x(), shift.y()));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  return painter;
}

// ---------------------------------------------------------------------------------------------------------
// Skins and images

// Pictures of a vector paint are kept while they hold fewer pixels than this; then the store starts again.
constexpr qint64 kPictureStoreLimit = qint64(4) << 20;

// Kinds of the pictures a vector paint keeps (TPictureKey's first member).
enum : qint64 { pkSkinImage = 1, pkNineSlice = 2, pkImageCell = 3, pkNineSliceBand = 4, pkBitmap = 5 };

namespace {

// Whether `part` of the nine-slice `skin` drawn over `rect` lies in its middle band (below the top border,
// above the bottom one) and every row of that band is the same: the source rows the band is made of are
// all one row (a tint changes each pixel on its own, so it keeps rows equal). Such a part looks the same at
// every height of the skin: a long frame or the page's background gives one picture for all its pages.
bool RepeatsInMiddleBand(const TSheetThemeElementData &e, const QRect &rect, const QRect &part) {
  if (!e.Image)
    return false;
  const auto [top, bottom] = TSheetTheme::SplitBorders(rect.height(), e.Zone.top(), e.Zone.bottom());
  if (part.top() < rect.top() + top || part.bottom() > rect.bottom() - bottom)
    return false;
  // The source rows of the band, as the slices are cut (see TSheetTheme::DrawSlices).
  const QRect from = e.Cut & e.Image->BoundsRect();
  const int first = std::min(top, from.height());
  const int last = std::min(bottom, from.height() - first);
  const int rows = from.height() - first - last;
  if (rows <= 0 || from.width() <= 0)
    return false;
  const std::size_t bytes = std::size_t(from.width()) * sizeof(TColor32);
  const TColor32 *model = e.Image->ScanLine(from.top() + first) + from.left();
  for (int y = 1; y < rows; ++y)
    if (std::memcmp(e.Image->ScanLine(from.top() + first + y) + from.left(), model, bytes) != 0)
      return false;
  return true;
}

// `rect` (sheet pixels) in the pixels of a bitmap of `ratio` device pixels per sheet pixel: its edges
// rounded, so that pictures side by side meet.
QRect ToDevicePixels(const QRect &rect, qreal ratio) {
  const auto at = [ratio](int v) { return int(std::lround(v * ratio)); };
  return QRect(QPoint(at(rect.left()), at(rect.top())),
               QPoint(at(rect.left() + rect.width()) - 1, at(rect.top() + rect.height()) - 1));
}

}  // namespace

void TCustomSheetCanvas::DrawPictureVector(TPictureKey key, const QRect &target, qreal ratio,
                                           const std::function<void(TBitmap32 &)> &paint) {
  key.back() = std::llround(ratio * 1024);
  auto it = FPictures.find(key);
  if (it == FPictures.end()) {
    if (FPicturePixels > kPictureStoreLimit) {
      FPictures.clear();
      FPicturePixels = 0;
    }
    // The pictures of one print are mostly page-sized parts of the page's skin, a new key on every page:
    // drawn in one bitmap kept for them, so that each is not a fresh allocation of megabytes.
    if (!FPictureScratch)
      FPictureScratch = std::make_unique<TBitmap32>();
    TBitmap32 &bitmap = *FPictureScratch;
    const QSize pixels = ratio == 1 ? target.size()
                                    : QSize(int(std::ceil(target.width() * ratio)), int(std::ceil(target.height() * ratio)));
    bitmap.SetSize(pixels.width(), pixels.height());
    bitmap.Clear(0);
    paint(bitmap);
    // A picture of one colour (the page under the text, the inside of a long frame) goes out as a fill, or
    // as nothing when transparent: a page-sized image on every page would make the PDF large and slow.
    TPicture picture;
    const TColor32 first = bitmap.Pixel(0, 0);
    const TColor32 *firstLine = bitmap.ScanLine(0);
    const std::size_t lineBytes = std::size_t(bitmap.Width()) * sizeof(TColor32);
    bool uniform = std::all_of(firstLine, firstLine + bitmap.Width(), [first](TColor32 c) { return c == first; });
    for (int y = 1; y < bitmap.Height() && uniform; ++y)
      uniform = std::memcmp(bitmap.ScanLine(y), firstLine, lineBytes) == 0;
    if (uniform && (first >> 24) == 0xFF)
      picture.Fill = QColor::fromRgb(first);
    else if (!uniform || (first >> 24) != 0) {
      // Premultiplied, the painter's own form: drawn without a conversion of every pixel each time.
      picture.Image = bitmap.ToImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      picture.Image.setDevicePixelRatio(ratio);
    }
    FPicturePixels += picture.Image.isNull() ? 1 : qint64(pixels.width()) * pixels.height();
    it = FPictures.emplace(key, std::move(picture)).first;
  }
  if (it->second.Fill)
    DeviceContext(target).fillRect(target, *it->second.Fill);
  else if (!it->second.Image.isNull())
    DeviceContext(target).drawImage(target.topLeft(), it->second.Image);
}

void TCustomSheetCanvas::DrawSkinImage(TSheetThemeElement skin, const QPoint &at, TColor32 tint) {
  if (FVector) {
    const QRect rect(at, SkinSize(skin));
    const qreal ratio = FVectorRatio;
    if (!rect.isEmpty() && IsVisible(rect))
      DrawPictureVector({pkSkinImage, qint64(Index(skin)), tint, 0, 0, 0, 0}, rect, ratio, [&](TBitmap32 &bitmap) {
        if (ratio == 1)
          Theme().DrawImage(skin, bitmap, QPoint(0, 0), tint);
        else
          Theme().DrawImageDense(skin, bitmap, ToDevicePixels(QRect(QPoint(0, 0), rect.size()), ratio), tint);
      });
    return;
  }
  Theme().DrawImage(skin, PaintBuffer(), ToBuffer(at), tint);
}

void TCustomSheetCanvas::DrawSkin(TSheetThemeElement skin, const QRect &rect, TColor32 tint) {
  if (!IsVisible(rect))
    return;
  // A skin of no pieces but its centre, and that left out, draws nothing (the built-in theme's page): a
  // vector paint would otherwise make a picture of the whole part for it, of a new size on every scroll.
  const TSheetThemeElementData &e = Theme().Elements(skin);
  if (e.Cut.isEmpty() ||
      (SheetThemeElementIsNineSlice(skin) && e.Zone.isNull() && e.FillModeClient == TSheetThemeFillMode::LeaveOut))
    return;
  if (FVector) {
    // Only the part on the page becomes a picture: a frame may be many pages tall.
    const QRect part = rect & FClip;
    if (part.isEmpty())
      return;
    const QPoint within = part.topLeft() - rect.topLeft();
    const qreal ratio = FVectorRatio;
    const auto paint = [&](TBitmap32 &bitmap) {
      const QRect place = rect.translated(-part.topLeft());
      if (ratio == 1)
        Theme().DrawNineSlice(skin, bitmap, place, tint);
      else
        Theme().DrawNineSliceDense(skin, bitmap, ToDevicePixels(place, ratio), ratio, tint);
    };
    const qint64 skinKey = qint64(Index(skin));
    if (RepeatsInMiddleBand(Theme().Elements(skin), rect, part))
      DrawPictureVector({pkNineSliceBand, skinKey, tint, rect.width(), within.x() | (qint64(part.width()) << 32),
                         part.height(), 0, 0},
                        part, ratio, paint);
    else
      DrawPictureVector({pkNineSlice, skinKey, tint, rect.width(), rect.height(),
                         within.x() | (qint64(part.width()) << 32), within.y() | (qint64(part.height()) << 32), 0},
                        part, ratio, paint);
    return;
  }
  Theme().DrawNineSlice(skin, PaintBuffer(), ToBuffer(rect), tint);
}

QSize TCustomSheetCanvas::SkinSize(TSheetThemeElement skin) const { return Theme().Elements(skin).Cut.size(); }

int TCustomSheetCanvas::SkinZoneWidth(TSheetThemeElement skin) const {
  const QMargins &zone = Theme().Elements(skin).Zone;
  return zone.left() + zone.right();
}

int TCustomSheetCanvas::SkinZoneHeight(TSheetThemeElement skin) const {
  const QMargins &zone = Theme().Elements(skin).Zone;
  return zone.top() + zone.bottom();
}

QMargins TCustomSheetCanvas::SkinMargins(TSheetThemeElement skin) const { return Theme().Elements(skin).Margins; }
QMargins TCustomSheetCanvas::SkinPadding(TSheetThemeElement skin) const { return Theme().Elements(skin).Padding; }
QMargins TCustomSheetCanvas::SkinMouseTransparent(TSheetThemeElement skin) const {
  return Theme().Elements(skin).MouseTransparent;
}

void TCustomSheetCanvas::DrawCellVector(const TSchemeImages &images, int x, int y, int index) {
  const QRect rect(x, y, images.CellWidth(), images.CellHeight());
  const qreal ratio = FVectorRatio;
  if (IsVisible(rect))
    DrawPictureVector({pkImageCell, qint64(reinterpret_cast<quintptr>(&images)), index, 0, 0, 0, 0, 0}, rect, ratio,
                      [&](TBitmap32 &bitmap) {
                        if (ratio == 1)
                          images.Draw(bitmap, 0, 0, index);
                        else
                          images.DrawDense(bitmap, ToDevicePixels(QRect(QPoint(0, 0), rect.size()), ratio), index);
                      });
}

void TCustomSheetCanvas::DrawCellImage(const TSchemeImages &images, int x, int y, int index) {
  if (FVector) {
    DrawCellVector(images, x, y, index);
    return;
  }
  const QPoint at = ToBuffer(QPoint(x, y));
  images.Draw(PaintBuffer(), at.x(), at.y(), index);
}

void TCustomSheetCanvas::DrawCharImage(int x, int y, int index) { DrawCellImage(SchemeCharImages(), x, y, index); }
void TCustomSheetCanvas::DrawSmallImage(int x, int y, int index) { DrawCellImage(SchemeSmallImages(), x, y, index); }
void TCustomSheetCanvas::DrawLargeImage(int x, int y, int index) { DrawCellImage(SchemeLargeImages(), x, y, index); }

void TCustomSheetCanvas::DrawBitmap(int x, int y, const TBitmap32 &bitmap, qint64 serial) {
  const QRect rect(x, y, bitmap.Width(), bitmap.Height());
  if (FVector) {
    if (IsVisible(rect))
      DrawPictureVector({pkBitmap, serial, bitmap.Width(), bitmap.Height(), 0, 0, 0, 0}, rect, 1,
                        [&](TBitmap32 &target) { bitmap.DrawTo(target, 0, 0); });
    return;
  }
  const QPoint at = ToBuffer(QPoint(x, y));
  bitmap.DrawTo(PaintBuffer(), at.x(), at.y());
}

// ---------------------------------------------------------------------------------------------------------
// Text

const TLogicalFont &TCustomSheetCanvas::ThemeFont(TSheetThemeFont font) const {
  const TSheetThemeFontData &data = Theme().Fonts(font);
  return LogicalFont(data.Name, data.Size, data.Style);
}

void TCustomSheetCanvas::ReloadFonts() {
  FStoneFont = &ThemeFont(TSheetThemeFont::Stone);
  FValueFont = &ThemeFont(TSheetThemeFont::Value);
  FFixedFont = &ThemeFont(TSheetThemeFont::Fixed);
  FFixedLineHeight = FFixedFont->Height();
  FStoneLineHeight = FStoneFont->Height();
  FValueLineHeight = FValueFont->Height();
  FWidthCache.clear();
  FLastFixedText.clear();
  FLastFixedWidth = 0;
}

int TCustomSheetCanvas::FixedTextWidth(const QString &text) const {
  if (text != FLastFixedText) {
    FLastFixedWidth = FFixedFont->TextWidth(text);
    FLastFixedText = text;
  }
  return FLastFixedWidth;
}

QRgb TCustomSheetCanvas::TextUnderlay() const { return QColor::fromRgb(Theme().PageColor).rgba(); }

void TCustomSheetCanvas::TextOutFixed(int x, int y, TColor color, const QString &text) {
  if (color == clNone)
    return;
  const int baseline = y + FFixedFont->Ascent();
  FFixedFont->DrawText(DeviceContext(FFixedFont->TextArea(x, baseline, FixedTextWidth(text))), x, baseline, text,
                       QColorFromPlatform(color), TextUnderlay());
}

void TCustomSheetCanvas::DrawStoneText(int x, int y, const QString &text) {
  const TSheetThemeFontData &data = Theme().Fonts(TSheetThemeFont::Stone);
  const int baseline = y + FStoneFont->Ascent();
  QPainter &painter = DeviceContext(FStoneFont->TextArea(x, baseline + 1, StoneTextWidth(text) + 1));
  if (data.SecondColor != clNone)
    FStoneFont->DrawText(painter, x + 1, baseline + 1, text, QColorFromPlatform(data.SecondColor), TextUnderlay());
  FStoneFont->DrawText(painter, x, baseline, text, QColorFromPlatform(data.Color), TextUnderlay());
}

// The texts of one sheet's element labels are few; a sheet that measures many different texts starts the
// cache again instead of growing it without bound.
constexpr int kWidthCacheLimit = 4096;

int TCustomSheetCanvas::StoneTextWidth(const QString &text) {
  auto it = FWidthCache.constFind(text);
  if (it != FWidthCache.constEnd())
    return *it;
  if (FWidthCache.size() >= kWidthCacheLimit)
    FWidthCache.clear();
  return *FWidthCache.insert(text, FStoneFont->TextWidth(text));
}

// ---------------------------------------------------------------------------------------------------------
// Shapes

void TCustomSheetCanvas::FillRect(const QRect &rect, TColor color) {
  if (color == clNone)
    return;
  if (FVector) {
    DeviceContext(rect).fillRect(rect, QColorFromPlatform(color));
    return;
  }
  const QRect r = ToBuffer(rect);
  PaintBuffer().FillRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), Color32FromPlatform(color));
}

void TCustomSheetCanvas::DrawRect(const QRect &rect, int radius, TColor brushColor, TColor penColor) {
  if (rect.isEmpty())
    return;
  if (radius <= 0 && FVector) {
    if (penColor != clNone) {
      QPainter &painter = DeviceContext(rect);
      const QColor pen = QColorFromPlatform(penColor);
      painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), pen);
      painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), pen);
      painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), pen);
      painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), pen);
    }
    FillRect(rect.adjusted(1, 1, -1, -1), brushColor);
    return;
  }
  if (radius <= 0) {
    const QRect r = ToBuffer(rect);
    const int x1 = r.left(), y1 = r.top(), x2 = x1 + r.width(), y2 = y1 + r.height();
    if (penColor != clNone)
      PaintBuffer().FrameRect(x1, y1, x2, y2, Color32FromPlatform(penColor));
    if (brushColor != clNone)
      PaintBuffer().FillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, Color32FromPlatform(brushColor));
    return;
  }
  QPainter &painter = DeviceContext(rect);
  painter.save();
  painter.setPen(penColor == clNone ? QPen(Qt::NoPen) : QPen(QColorFromPlatform(penColor), 0));
  painter.setBrush(brushColor == clNone ? QBrush(Qt::NoBrush) : QBrush(QColorFromPlatform(brushColor)));
  // An outline covers its path's right and bottom edge pixels too, a plain fill does not: the outlined
  // path is one pixel smaller so that both cover exactly the rectangle.
  const QRectF path = penColor == clNone ? QRectF(rect) : QRectF(rect).adjusted(0, 0, -1, -1);
  painter.drawRoundedRect(path, radius / 2.0, radius / 2.0);
  painter.restore();
}

void TCustomSheetCanvas::DrawDisabledOverlay(const QRect &rect) {
  if (FVector) {
    DeviceContext(rect).fillRect(rect, QColor::fromRgba(Theme().DisableColor));
    return;
  }
  const QRect r = ToBuffer(rect);
  PaintBuffer().FillRectBlended(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), Theme().DisableColor);
}

void TCustomSheetCanvas::DrawSelection(const QRect &rect, TSelectionLook look) {
  const bool active = look == TSelectionLook::Active;
  const TSheetTheme &theme = Theme();
  if (FVector) {
    DeviceContext(rect).fillRect(rect, QColor::fromRgba(active ? theme.SelectColor : theme.SelectInactiveColor));
    return;
  }
  const QRect r = ToBuffer(rect);
  PaintBuffer().FillRectBlended(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(),
                                active ? theme.SelectColor : theme.SelectInactiveColor);
}

// The dots sit where the sheet coordinates x + y are even, so a frame drawn in two partial repaints
// matches, and inverting keeps it visible on any background.
void TCustomSheetCanvas::FocusRect(const QRect &rect) {
  if (FVector)
    return;
  TBitmap32 &buffer = PaintBuffer();
  const QRect r = ToBuffer(rect);
  const QRect visible = r & buffer.BoundsRect();
  auto invert = [&](int x, int y) {
    if (visible.contains(x, y) && ((x + y + FOrigin.x() + FOrigin.y()) & 1) == 0)
      *buffer.PixelPtr(x, y) ^= 0x00FFFFFFu;
  };
  for (int x = r.left(); x <= r.right(); ++x) {
    invert(x, r.top());
    if (r.bottom() != r.top())
      invert(x, r.bottom());
  }
  for (int y = r.top() + 1; y < r.bottom(); ++y) {
    invert(r.left(), y);
    if (r.right() != r.left())
      invert(r.right(), y);
  }
}

void TCustomSheetCanvas::DrawCaretFrame(const QRect &rect) {
  if (!rect.isEmpty())
    FocusRect(rect);
}

void TCustomSheetCanvas::DrawCaretDoubleFrame(const QRect &rect) {
  QRect r = rect;
  for (int i = 0; i < 2 && !r.isEmpty(); ++i, r.adjust(1, 1, -1, -1))
    FocusRect(r);
}
