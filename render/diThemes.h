// Appearance themes: five fonts, thirty-five element skins cut out of one theme image, the colours of
// disabled and selected areas and a few spacing values, read from a theme info text and a PNG image.
#pragma once

#include "cuEnumIndex.h"
#include "diBitmap32.h"
#include "umUniversalImage.h"

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class TKnot;

enum class TSheetThemeFont { Stone, Value, Fixed, Art, Comment };
constexpr int kSheetThemeFontCount = 5;

enum class TSheetThemeImage { Char, Small, Large };
constexpr int kSheetThemeImageCount = 3;

enum class TSheetThemeElement {
  Sheet, Line, Unaccepted, Element, ElementCommand, ElementTechnical, ElementExpression, Description,
  Collapsed, CollapsedData, Expanded, ExpandedData, Field, Name, NamePrivate, NamePublic, CheckBox,
  CheckBoxChecked, CheckBoxUnchecked, Container, ImageContainer, Substitution, SubstitutionBegin,
  SubstitutionContinue, SubstitutionEnd, Comment, ErrorSign, NeedValueSign, ReferenceSign, FrameDot,
  FrameSingle, Mark, ExternalEditingMode, LogicFrame, ImageChess
};
constexpr int kSheetThemeElementCount = 35;

// The tag of a font ("ElementFont", ...) and of a skin ("Sheet", ..., "Error" for ErrorSign) in the
// theme info; the skin a missing tag falls back to (the skin itself at the end of a chain); whether a
// skin is drawn in nine slices (the others ignore fill modes and zones).
QString SheetThemeFontTag(TSheetThemeFont font);
QString SheetThemeElementTag(TSheetThemeElement element);
TSheetThemeElement SheetThemeElementFallback(TSheetThemeElement element);
bool SheetThemeElementIsNineSlice(TSheetThemeElement element);

// How an edge or the centre of a nine-slice skin is filled.
// The numbers are the theme files' (FillModeLeft="1").
enum class TSheetThemeFillMode : quint8 { Stretch = 0, Tile = 1, LeaveOut = 2 };

struct TSheetThemeFontData {
  QString Name;  // the face found installed; empty when none of the listed faces is
  int BaseSize = 0, Size = 0;  // points; Size = BaseSize + the font-size step
  TFontStyles Style;           // Bold, Italic, Underline
  TColor Color = 0;            // opaque
  TColor SecondColor = clNone; // shadow colour
};

// A tinted copy of a skin's cut.
struct TColorOverImage {
  TColor32 Color = 0;
  std::unique_ptr<TBitmap32> Image;
};

struct TSheetThemeElementData {
  const TBitmap32 *Image = nullptr;  // the theme's image; not owned
  // The theme's image at twice the size, for dense screens; nullptr when the theme has none. Not owned.
  const TBitmap32 *DenseImage = nullptr;
  std::vector<TColorOverImage> TintCache;
  std::vector<TColorOverImage> DenseTintCache;  // tinted copies of the cut of DenseImage
  QRect Cut;               // area of the theme image, inside it
  TColor32 ColorOver = 0;  // default tint; 0 for none
  QMargins MouseTransparent;
  QMargins BaseMargins, Margins;  // Margins and Padding are the scaled copies
  QMargins BasePadding, Padding;
  TSheetThemeFillMode FillModeLeft = TSheetThemeFillMode::Stretch, FillModeTop = TSheetThemeFillMode::Stretch,
                      FillModeRight = TSheetThemeFillMode::Stretch, FillModeBottom = TSheetThemeFillMode::Stretch,
                      FillModeClient = TSheetThemeFillMode::Stretch;
  QMargins Zone;  // nine-slice border widths in image pixels (never scaled)
};

struct TSheetThemeImageData {
  QMargins BaseMargins, Margins;
  int BaseSpacing = 0, Spacing = 0;
};

class TSheetTheme {
public:
  // The built-in theme's resource name; its info and image are the resources with "Info" and "Image"
  // appended.
  static QString BuiltInName() { return QStringLiteral("LoomDefaultTheme"); }

  // Every font, skin and colour at its default; an empty image.
  TSheetTheme();
  ~TSheetTheme();
  TSheetTheme(const TSheetTheme &) = delete;
  TSheetTheme &operator=(const TSheetTheme &) = delete;

  // The info text from the file, the image from the file of the same name with the extension ".png".
  // Raises when either cannot be read or the image does not decode; missing tags and attributes take
  // their defaults and numbers out of range are clamped. A file of the same name ending in "@2x.png" is
  // the dense image (see LoadFromData); a theme without one, or with one that cannot be read, draws its
  // skins on dense screens from the image itself.
  void LoadFromFile(const QString &infoFileName);
  // The render resources name + "Info" and name + "Image", and name + "Image@2x" when present.
  void LoadFromResource(const QString &name);
  // The info text and the image as bytes (what both loaders come down to). `denseImage`, when not empty,
  // is the same art drawn at twice the size, each cut at twice its coordinates: skins drawn at more than
  // one device pixel per sheet pixel take their pixels from it. It is ignored when it does not decode or
  // is not exactly twice the image's size. Colours are always read from the image.
  void LoadFromData(const QByteArray &info, const QByteArray &image, const QByteArray &denseImage = {});
  // "Default" (without regard to case) selects the built-in theme; any other name N loads
  // themesFolder/N.txt and N.png, and falls back to the built-in theme when that raises.
  void LoadByName(const QString &name, const QString &themesFolder = ThemesFolder());

  // Fonts grow by fontStep points, margins, paddings and spacings are scaled by percent (truncating).
  // Kept across loads.
  void SetScale(int fontStep, int percent);

  const TBitmap32 &Image() const;
  // The dense image; nullptr when the theme has none.
  const TBitmap32 *DenseImage() const;
  const TSheetThemeFontData &Fonts(TSheetThemeFont font) const { return FFonts[Index(font)]; }
  const TSheetThemeElementData &Elements(TSheetThemeElement element) const { return FElements[Index(element)]; }
  TSheetThemeElementData &Elements(TSheetThemeElement element) { return FElements[Index(element)]; }
  const TSheetThemeImageData &Images(TSheetThemeImage image) const { return FImages[Index(image)]; }

  TColor32 DisableColor = MakeColor32(220, 220, 220, 190);
  TColor32 SelectColor = MakeColor32(95, 143, 216, 130);
  TColor32 SelectInactiveColor = MakeColor32(237, 237, 230, 185);
  // The page under the sheet's skin ("PageColor"), and the colours links are drawn in ("LinkColor",
  // "VisitedLinkColor"): text stores the stand-ins LinkStandIn and VisitedLinkStandIn for them, so that
  // a link reads well in every theme.
  TColor32 PageColor = MakeColor32(255, 255, 255);
  TColor32 LinkColor = MakeColor32(0, 0, 255);
  TColor32 VisitedLinkColor = MakeColor32(128, 0, 0);
  static constexpr TColor LinkStandIn = 0xFF0000;        // blue, as links are stored
  static constexpr TColor VisitedLinkStandIn = 0x000080;  // maroon, as the log marks a visited link
  // The colour text is drawn in for a stored colour: the link stand-ins of a link become the theme's link
  // colours, the desktop's window text (clWindowText) the theme's element font colour, so that text stays
  // readable on the theme's page whatever the desktop style; any other colour stays as stored.
  enum class TTextUse : std::uint8_t { Plain, Link };
  QColor TextColor(TColor stored, TTextUse use) const;
  // Between table cells (3 at 100 %), and around the caption of titled elements ((3, 0, 3, 0) at 100 %).
  int HorizontalSpacing() const { return FHorizontalSpacing; }
  int VerticalSpacing() const { return FVerticalSpacing; }
  QMargins TitleInsets() const { return FTitleInsets; }

  // The skin's cut at `at`, at its own size; tinted with `tint`, or with the skin's ColorOver when tint
  // is 0, or not at all when both are 0. Blended onto the bitmap.
  void DrawImage(TSheetThemeElement skin, TBitmap32 &bitmap, const QPoint &at, TColor32 tint = 0);
  // The skin in nine slices onto `rect`: corners at their size, edges and centre stretched or tiled by
  // their fill modes. Nothing is drawn outside `rect`.
  // The slices of a skin, tint and size are composed once and kept in a cache of at most
  // NineSliceCacheLimit() pixels, least recently used dropped first; a later draw of the same skin, tint
  // and size blends that composition, with the same pixels as composing it again. Draws larger than an
  // eighth of the limit are composed every time.
  void DrawNineSlice(TSheetThemeElement skin, TBitmap32 &bitmap, const QRect &rect, TColor32 tint = 0);
  // The same two at a device pixel ratio above 1, onto a bitmap of device pixels: `rect` is the skin's
  // place in the bitmap's pixels. The image fills `rect`; the nine-slice borders are split as for the
  // sheet-pixel size of the rect and scaled by `ratio`, the device pixels per sheet pixel. The source is
  // the dense image's cut (at twice the size) when the theme has one, else the image's, resampled where
  // its size is not the target's. Nothing is drawn outside `rect`; nothing is cached here (the canvas
  // keeps what it draws).
  void DrawImageDense(TSheetThemeElement skin, TBitmap32 &bitmap, const QRect &rect, TColor32 tint = 0);
  void DrawNineSliceDense(TSheetThemeElement skin, TBitmap32 &bitmap, const QRect &rect, qreal ratio,
                          TColor32 tint = 0);
  // The cache's limit (4 bytes a pixel) and the pixels it holds now. A limit of 0 turns the cache off;
  // lowering it drops compositions until the rest fit.
  static constexpr std::size_t kDefaultNineSliceCacheLimit = std::size_t(2) << 20;
  std::size_t NineSliceCacheLimit() const;
  void SetNineSliceCacheLimit(std::size_t pixels);
  std::size_t NineSliceCachePixels() const;

  // The widths of the left and right (or top and bottom) borders of a nine-slice skin drawn `size`
  // pixels wide (high): the zones when they fit; otherwise the first border is
  // min(first, round(size * (first + second) / first)) and the second what remains. A zone of 0 gives a
  // border of 0 and neither border leaves the target.
  static std::pair<int, int> SplitBorders(int size, int first, int second);

  // The folder of the theme files, with a trailing separator: the "Themes" folder next to the program
  // when there is one, else that of a system-wide install (<prefix>/share/quillnote/Themes for a program
  // in <prefix>/bin), else the one next to the program again (which does not exist).
  static QString ThemesFolder();
  // The same for a program in `programFolder` (with a trailing separator).
  static QString ThemesFolder(const QString &programFolder);
  // "Default", then the names without extension of the files "*.txt" (any case) in the folder, sorted
  // without regard to case.
  static QStringList ThemeNames(const QString &themesFolder = ThemesFolder());

private:
  class TNineSliceCache;

  void ResetDefaults();
  void ReadInfo(TKnot &root);
  // Which image of a skin: the one at the sheet's pixels, or the one at twice that (for dense screens).
  enum class TDensity : std::uint8_t { Normal, Dense };
  // The cut of the image (or of the dense image), tinted with `color`; made once and kept in the skin.
  const TBitmap32 &TintedCopy(TSheetThemeElementData &element, TColor32 color, TDensity density = TDensity::Normal);
  // Where a skin's pixels come from: the bitmap, the area of its cut and its pixels per sheet pixel.
  struct TSkinSource {
    const TBitmap32 *Bitmap = nullptr;
    QRect From;
    int Scale = 1;
  };
  TSkinSource SourceOf(TSheetThemeElementData &element, TColor32 tint, TDensity density);
  // The slices of `element` from `from` of `source` onto `target` of `bitmap`, inside the bitmap's clip
  // rectangle; appends to `drawn` (when given) the target rectangle of every slice drawn. The source has
  // `sourceScale` pixels and the bitmap `ratio` pixels per sheet pixel (both 1 for a sheet-pixel draw):
  // the borders are split for the sheet-pixel size of the target and scaled for each.
  static void DrawSlices(const TSheetThemeElementData &element, const TBitmap32 &source, const QRect &from,
                         TBitmap32 &bitmap, const QRect &target, std::vector<QRect> *drawn, int sourceScale = 1,
                         qreal ratio = 1);
  void ApplyScale();

  TUniversalImage FImage;
  TUniversalImage FDenseImage;  // empty when the theme has no dense image
  TBitmap32 FNoImage;
  std::array<TSheetThemeFontData, kSheetThemeFontCount> FFonts;
  std::array<TSheetThemeElementData, kSheetThemeElementCount> FElements;
  std::array<TSheetThemeImageData, kSheetThemeImageCount> FImages;
  int FHorizontalSpacing = 3, FVerticalSpacing = 3;
  QMargins FTitleInsets{3, 0, 3, 0};
  int FFontStep = 0, FPercent = 100;
  std::unique_ptr<TNineSliceCache> FNineSlices;
};

// The first face of a comma-separated list that is installed, as the font database spells it. A face
// also counts as installed through its metric-compatible stand-in, which is then the face used: Arial ->
// Liberation Sans, Times New Roman -> Liberation Serif, Courier New -> Liberation Mono, Tahoma -> DejaVu
// Sans. Empty when none is installed.
QString ResolveFontFace(const QString &faceList);
