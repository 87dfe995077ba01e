// The sheet canvas: what elements draw with.
//
// A sheet paints the invalid part of its surface into an off-screen ARGB buffer and copies the buffer to
// the window (or the printer) at the end:
//
//   canvas.BeginPaint(rect);                     // rect in sheet coordinates
//   root.PaintElement(canvas, flags);            // elements inside Translate(left, top) ... (-left, -top)
//   canvas.EndPaint(&windowPainter);             // copied at the rect's top-left; nullptr copies nothing
//
// Coordinates. Every drawing operation takes element coordinates: those of the element being painted,
// (0, 0) at its top-left, as set up by the translations since BeginPaint. `Offset` is the sum of those
// translations, `Origin` the top-left of the painted rectangle in sheet coordinates, and a point p of the
// element lies at p + Offset - Origin in the buffer (`ToBuffer`). `ClipRect` is the painted rectangle in
// element coordinates; elements skip children that do not meet it (`IsVisible`). `DeviceContext` is a
// painter on the buffer already translated into element coordinates, for drawing that has no operation
// here.
//
// Colours of shapes are platform colours (cuColors.h): explicit, system (resolved from the palette at the
// moment of drawing) or clNone (nothing drawn).
#pragma once

#include "cuColors.h"
#include "cuDeviceContextManager.h"
#include "diBitmap32.h"
#include "diGlyphBlend.h"
#include "diThemes.h"

#include <QHash>
#include <QMargins>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTransform>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QPainter;
class TSchemeImages;
class TSheetSettings;

// QPainter::save for the lifetime of the scope, restore at its end.
class TPainterStateScope {
public:
  explicit TPainterStateScope(QPainter &painter) : FPainter(painter) { FPainter.save(); }
  ~TPainterStateScope() { FPainter.restore(); }
  TPainterStateScope(const TPainterStateScope &) = delete;
  TPainterStateScope &operator=(const TPainterStateScope &) = delete;

private:
  QPainter &FPainter;
};

// Which colour a selection is drawn in: the active selection's or the inactive one's.
enum class TSelectionLook : std::uint8_t { Inactive, Active };

class TCustomSheetCanvas {
public:
  // Measures the line heights of the settings' theme fonts.
  explicit TCustomSheetCanvas(TSheetSettings &settings);
  TCustomSheetCanvas(const TCustomSheetCanvas &) = delete;
  TCustomSheetCanvas &operator=(const TCustomSheetCanvas &) = delete;
  virtual ~TCustomSheetCanvas();

  TSheetSettings &Settings() const { return FSettings; }
  // The settings' theme (loaded on first use there).
  TSheetTheme &Theme() const;

  // Painting. BeginPaint makes a buffer of the rectangle's size filled with the window colour, Origin
  // the rectangle's top-left, Offset (0, 0) and ClipRect the rectangle; it raises for an empty rectangle
  // or while a paint is going on. EndPaint copies the buffer to `target` (when given) with its top-left
  // at Origin in the target's coordinates, opaque, and ends the paint.
  //
  // The target may be named at BeginPaint already. When its pixels can be reached in place (a raster
  // painter on an unshared opaque image, moved by whole pixels only, not clipped, drawing source-over at
  // full opacity, with the rectangle's place inside the image), the buffer is that place in the target's
  // image: the paint goes straight into the window's pixels, and EndPaint with the same target has
  // nothing left to copy. The buffer behaves the same either way.
  void BeginPaint(const QRect &rect, QPainter *target = nullptr);
  void EndPaint(QPainter *target);
  // Whether the paint going on draws into its target's pixels in place.
  bool PaintingInPlace() const { return FBuffer && FBuffer->Borrowed(); }
  // BeginPaint for the lifetime of the scope. Finish copies the buffer to the target and ends the paint;
  // a scope left without Finish (by an exception) ends it copying nothing.
  class TPaintScope {
  public:
    TPaintScope(TCustomSheetCanvas &canvas, const QRect &rect, QPainter *target = nullptr) : FCanvas(canvas) {
      FCanvas.BeginPaint(rect, target);
    }
    ~TPaintScope() {
      if (!FFinished)
        FCanvas.EndPaint(nullptr);
    }
    void Finish(QPainter *target) {
      FFinished = true;
      FCanvas.EndPaint(target);
    }
    TPaintScope(const TPaintScope &) = delete;
    TPaintScope &operator=(const TPaintScope &) = delete;

  private:
    TCustomSheetCanvas &FCanvas;
    bool FFinished = false;
  };
  // Painting onto a painter as drawing, for a printer or a PDF file: nothing is rasterised but pictures
  // (skins and image cells become images at their own resolution), text goes out as text. The painter's
  // transform at this call maps sheet coordinates onto its device (the page's scale and place); the paint
  // is clipped to `rect` (sheet coordinates), Origin is its top-left. There is no buffer (Buffer answers
  // nullptr) and the dotted focus frames are not drawn (printing shows no caret). EndPaint ends it; its
  // target is ignored, the drawing is on the painter already. The painter must stay active until then.
  //
  // `pictureRatio` is the device pixels per sheet pixel the pictures are made at: a window on a dense
  // screen passes its device pixel ratio, so that skins and image cells are drawn from their sources at
  // twice the size with the device's pixels, and each picture, kept across paints, goes onto the window
  // without being scaled. Pictures of image elements stay at their own resolution.
  void BeginVectorPaint(QPainter &target, const QRect &rect, qreal pictureRatio = 1);
  // BeginVectorPaint for the lifetime of the scope.
  class TVectorPaintScope {
  public:
    TVectorPaintScope(TCustomSheetCanvas &canvas, QPainter &target, const QRect &rect, qreal pictureRatio = 1)
        : FCanvas(canvas) {
      FCanvas.BeginVectorPaint(target, rect, pictureRatio);
    }
    ~TVectorPaintScope() { FCanvas.EndPaint(nullptr); }
    TVectorPaintScope(const TVectorPaintScope &) = delete;
    TVectorPaintScope &operator=(const TVectorPaintScope &) = delete;

  private:
    TCustomSheetCanvas &FCanvas;
  };
  bool Painting() const { return FBuffer != nullptr || FVector != nullptr; }
  bool PaintingVector() const { return FVector != nullptr; }
  // The buffer, between BeginPaint and EndPaint; nullptr otherwise.
  TBitmap32 *Buffer() const { return FBuffer; }
  QPoint Origin() const { return FOrigin; }
  QPoint Offset() const { return FOffset; }
  QRect ClipRect() const { return FClip; }

  // Moves element coordinates by (dx, dy): drawing at (0, 0) afterwards lands where (dx, dy) was.
  void Translate(int dx, int dy);
  // Translate(dx, dy) for the lifetime of the scope and back at its end.
  class TTranslateScope {
  public:
    TTranslateScope(TCustomSheetCanvas &canvas, int dx, int dy) : FCanvas(canvas), FDx(dx), FDy(dy) {
      FCanvas.Translate(dx, dy);
    }
    ~TTranslateScope() { FCanvas.Translate(-FDx, -FDy); }
    TTranslateScope(const TTranslateScope &) = delete;
    TTranslateScope &operator=(const TTranslateScope &) = delete;

  private:
    TCustomSheetCanvas &FCanvas;
    int FDx, FDy;
  };
  QPoint ToBuffer(const QPoint &point) const { return point + FOffset - FOrigin; }
  QRect ToBuffer(const QRect &rect) const { return rect.translated(FOffset - FOrigin); }
  // The rectangle (element coordinates) meets the buffer; false when not painting.
  bool IsVisible(const QRect &rect) const;
  // A painter on the buffer in element coordinates, source-over, without antialiasing. Raises when not
  // painting. The form with `area` is for drawing that stays inside it (element coordinates): a vector
  // paint onto a window's pixels fills its page just ahead of the drawing (see FillPageDownTo), and a
  // drawing below `area` could be covered by that fill later. A vector paint's painter is drawn on
  // through these only, between BeginVectorPaint and EndPaint.
  QPainter &DeviceContext();
  QPainter &DeviceContext(const QRect &area);

  // Theme skins, in element coordinates; a tint of 0 takes the skin's own.
  void DrawSkinImage(TSheetThemeElement skin, const QPoint &at, TColor32 tint = 0);
  void DrawSkin(TSheetThemeElement skin, const QRect &rect, TColor32 tint = 0);
  QSize SkinSize(TSheetThemeElement skin) const;  // of the cut
  int SkinHeight(TSheetThemeElement skin) const { return SkinSize(skin).height(); }
  int SkinZoneWidth(TSheetThemeElement skin) const;   // left + right zone
  int SkinZoneHeight(TSheetThemeElement skin) const;  // top + bottom zone
  QMargins SkinMargins(TSheetThemeElement skin) const;
  QMargins SkinPadding(TSheetThemeElement skin) const;
  QMargins SkinMouseTransparent(TSheetThemeElement skin) const;

  // Cells of the 12-, 16- and 32-pixel scheme image lists, blended with their top-left at (x, y).
  void DrawCharImage(int x, int y, int index);
  void DrawSmallImage(int x, int y, int index);
  void DrawLargeImage(int x, int y, int index);
  // A cell of any scheme image list (the log's signs have a list of their own).
  void DrawCellImage(const TSchemeImages &images, int x, int y, int index);
  // A picture blended by its draw mode with its top-left at (x, y). `serial` names the picture's content
  // for vector paints, which keep each content once (a new content takes a new serial).
  void DrawBitmap(int x, int y, const TBitmap32 &bitmap, qint64 serial);

  // The opaque colour (0xAARRGGBB) a paint fills its area with first, the page's: what text mostly stands on
  // (TLogicalFont::DrawText's underlay).
  QRgb TextUnderlay() const;

  // Text in the theme fonts; (x, y) is the top-left of the text cell. The stone text is drawn first in
  // the font's second colour one pixel right and down (when it has one), then in its colour.
  void TextOutFixed(int x, int y, TColor color, const QString &text);
  void DrawStoneText(int x, int y, const QString &text);
  // The width of the last text measured is kept until the fonts are reloaded: the fixed font shows the
  // elements of unknown kinds, whose lines mostly repeat.
  int FixedTextWidth(const QString &text) const;
  int ValueTextWidth(const QString &text) const { return FValueFont->TextWidth(text); }
  // Cached per text until the fonts are reloaded.
  int StoneTextWidth(const QString &text);
  // Heights of a line of text in Fixed, Stone and Value.
  int FixedLineHeight() const { return FFixedLineHeight; }
  int StoneLineHeight() const { return FStoneLineHeight; }
  int ValueLineHeight() const { return FValueLineHeight; }
  // The font service's font of a theme font (face, size and style).
  const TLogicalFont &ThemeFont(TSheetThemeFont font) const;
  // After a change of theme or font size: takes the fonts again, measures the line heights again and
  // empties the width cache.
  void ReloadFonts();

  // An opaque fill of the rectangle; nothing for clNone.
  void FillRect(const QRect &rect, TColor color);
  // Radius 0: the 1-pixel frame in the pen colour and the inside (the rectangle less 1 pixel on every
  // side) in the brush colour, each skipped when clNone. Radius > 0: a rounded rectangle with corner
  // ellipses `radius` pixels across, its outline in the pen colour and its inside in the brush colour,
  // covering exactly the rectangle.
  void DrawRect(const QRect &rect, int radius, TColor brushColor, TColor penColor);
  // Blended with the theme's DisableColor.
  void DrawDisabledOverlay(const QRect &rect);
  // Blended with the theme's SelectColor when Active, else with SelectInactiveColor.
  void DrawSelection(const QRect &rect, TSelectionLook look);
  // Caret kind 1: a dotted frame around the rectangle's edge pixels, every other pixel inverted (drawing
  // it twice restores the pixels). Kind 2: the same frame and a second one 1 pixel inside it, as far as
  // the rectangle is not empty.
  void DrawCaretFrame(const QRect &rect);
  void DrawCaretDoubleFrame(const QRect &rect);

private:
  TBitmap32 &PaintBuffer() const;
  // DeviceContext's painter set up for element coordinates, the page's fill left as it is.
  QPainter &PaintContext();
  // Fills the vector paint's page rows not filled yet down to `bottom` (sheet coordinates) and a band
  // beyond it; all of them with INT_MAX.
  void FillPageDownTo(int bottom);
  void FocusRect(const QRect &rect);
  // Vector painting of an image cell at (x, y), element coordinates.
  void DrawCellVector(const TSchemeImages &images, int x, int y, int index);
  // Vector painting of a picture onto `target` (element coordinates): `paint` draws it into a transparent
  // bitmap of the target's size times `ratio` (device pixels per sheet pixel, rounded up) the first time
  // its key is met at that ratio; later draws of the key take the same image object, so that a PDF holds
  // it once and a window draws it without converting or scaling it. A picture of one colour is drawn as a
  // fill (opaque) or not at all (transparent).
  using TPictureKey = std::array<qint64, 8>;
  void DrawPictureVector(TPictureKey key, const QRect &target, qreal ratio,
                         const std::function<void(TBitmap32 &)> &paint);

  TSheetSettings &FSettings;
  std::unique_ptr<TBitmap32> FBufferStorage;  // kept between paints, so the pixels are not reallocated
  TBitmap32 *FBuffer = nullptr;               // FBufferStorage while painting
  QPainter *FInPlaceTarget = nullptr;         // the target whose pixels FBufferStorage borrows
  QPainter *FVector = nullptr;                // the painter of a vector paint
  QTransform FVectorBase;                     // its transform from sheet coordinates at BeginVectorPaint
  QSize FVectorSize;                          // the painted rectangle's size
  qreal FVectorRatio = 1;                     // device pixels per sheet pixel of its pictures
  // A vector paint straight into a window's pixels fills the page colour band by band just ahead of the
  // drawing, not all at once: a page at ratio 2 is 16 MB, and glyphs blended into rows filled long before
  // wait for those rows to come back from memory. The fill's target as it was at BeginVectorPaint (so
  // that no later state of the painter narrows it), and the rows of the painted rectangle (sheet
  // coordinates) from FPageFilledTo down, which are still to be filled.
  std::optional<TGlyphTarget> FPageFill;
  QRect FPageRect;
  int FPageFilledTo = 0;
  // Pictures drawn by vector paints, by key, kept across paints up to a bounded number of pixels.
  struct TPicture {
    QImage Image;               // null when the picture is one colour
    std::optional<QColor> Fill;  // the colour of an opaque picture of one colour
  };
  std::map<TPictureKey, TPicture> FPictures;
  std::unique_ptr<TBitmap32> FPictureScratch;  // where a picture is drawn before it is kept
  qint64 FPicturePixels = 0;
  QPoint FOrigin, FOffset;
  QRect FClip;
  const TLogicalFont *FStoneFont = nullptr, *FValueFont = nullptr, *FFixedFont = nullptr;
  int FFixedLineHeight = 0, FStoneLineHeight = 0, FValueLineHeight = 0;
  QHash<QString, int> FWidthCache;
  mutable QString FLastFixedText;
  mutable int FLastFixedWidth = 0;
};

// The canvas a sheet makes.
class TSheetCanvas : public TCustomSheetCanvas {
public:
  using TCustomSheetCanvas::TCustomSheetCanvas;
};
