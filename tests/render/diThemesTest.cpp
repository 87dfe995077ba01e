#include "diThemes.h"

#include "cuClasses.h"
#include "testSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

constexpr TColor32 Red = 0xFFFF0000, Black = 0xFF000000;

QByteArray Png(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A 12 x 12 theme image, solid red except for the 6 x 6 square at (3, 3), whose pixels are opaque
// (0, 10 x, 10 y) apart from the translucent (0, 150, 200, 128) at (6, 6); pixel (0, 11) holds a tint colour.
QImage FixtureImage() {
  QImage image(12, 12, QImage::Format_ARGB32);
  image.fill(Red);
  for (int y = 3; y < 9; ++y)
    for (int x = 3; x < 9; ++x)
      image.setPixel(x, y, qRgb(0, 10 * x, 10 * y));
  image.setPixel(6, 6, qRgba(0, 150, 200, 128));
  image.setPixel(0, 11, qRgba(255, 0, 0, 128));
  image.setPixel(1, 11, 0);
  return image;
}

// The fixture's art at twice the size: red around the square as in the fixture, the square (6..17) opaque
// (0, 5 x, 200), so that its pixels are told from the fixture's own.
QImage DenseFixtureImage() {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Red);
  for (int y = 6; y < 18; ++y)
    for (int x = 6; x < 18; ++x)
      image.setPixel(x, y, qRgb(0, 5 * x, 200));
  return image;
}

void Load(TSheetTheme &theme, const char *info, const QImage &image = FixtureImage()) {
  theme.LoadFromData(QByteArray(info), Png(image));
}

TEST(SheetTheme, SkinsFallBackAlongTheirChain) {
  TSheetTheme theme;
  Load(theme, "<ThemeInfo><Element Cut=3,3,8,8 Zone=2,2,2,2 Padding=1,2,3,4/></ThemeInfo>");
  for (TSheetThemeElement skin : {TSheetThemeElement::Element, TSheetThemeElement::LogicFrame,
                                  TSheetThemeElement::Unaccepted, TSheetThemeElement::ElementCommand}) {
    EXPECT_EQ(theme.Elements(skin).Cut, QRect(3, 3, 6, 6)) << int(skin);
    EXPECT_EQ(theme.Elements(skin).Zone, QMargins(2, 2, 2, 2)) << int(skin);
    EXPECT_EQ(theme.Elements(skin).BasePadding, QMargins(1, 2, 3, 4)) << int(skin);
  }
  // No tag and no fallback: all defaults, the whole image.
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Sheet).Cut, QRect(0, 0, 12, 12));
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Sheet).Zone, QMargins());
  // Two steps: NamePrivate -> Name -> Field.
  Load(theme, "<T><Field Cut=0,0,1,1/></T>");
  EXPECT_EQ(theme.Elements(TSheetThemeElement::NamePrivate).Cut, QRect(0, 0, 2, 2));
  EXPECT_EQ(theme.Elements(TSheetThemeElement::ImageContainer).Cut, QRect(0, 0, 2, 2));
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Description).Cut, QRect(0, 0, 12, 12));
}

TEST(SheetTheme, ValueGrammar) {
  TSheetTheme theme;
  Load(theme, R"(<ThemeInfo DisableColor=0,11 SelectColor=999,-5>
      <Sheet Cut=0,0,0,0 Margins=-20000,5 Padding=-5,x,20000,7,99 Zone=1,1,1,1 FillModeTop=3 FillModeClient=2/>
      <Line Cut="1, 2, 3, 4" MouseTransparent=1,,3 FillModeLeft=1/>
      <Collapsed Cut=3,3,8,8 Zone=1,1,1,1 FillModeClient=1 ColorOver=0,11/>
      <Mark Cut=20,20,30,30/>
      <FrameDot Cut=8,8,3,3/>
      <ElementFont Name="NoSuchFace,Liberation Sans" Size=11 Bold=1 Italic=0 Underline=1 Color=4,5 SecondColor=1,11/>
      <CodeFont Name=NoSuchFace,AlsoMissing SecondColor=5,5/>
    </ThemeInfo>)");
  const TSheetThemeElementData &sheet = theme.Elements(TSheetThemeElement::Sheet);
  EXPECT_EQ(sheet.Cut, QRect(0, 0, 12, 12));  // four zeros: the whole image
  EXPECT_EQ(sheet.BaseMargins, QMargins(-10000, 5, 0, 0));
  EXPECT_EQ(sheet.BasePadding, QMargins(0, 0, 10000, 7));
  EXPECT_EQ(sheet.Zone, QMargins(1, 1, 1, 1));
  EXPECT_EQ(sheet.FillModeTop, TSheetThemeFillMode::Stretch);  // out of range reads as 0
  EXPECT_EQ(sheet.FillModeClient, TSheetThemeFillMode::LeaveOut);
  const TSheetThemeElementData &line = theme.Elements(TSheetThemeElement::Line);
  EXPECT_EQ(line.Cut, QRect(QPoint(1, 2), QPoint(3, 4)));  // right and bottom inclusive
  EXPECT_EQ(line.MouseTransparent, QMargins(1, 0, 3, 0));
  EXPECT_EQ(line.FillModeLeft, TSheetThemeFillMode::Tile);
  // Not a nine-slice skin: fill modes and zone are ignored.
  const TSheetThemeElementData &collapsed = theme.Elements(TSheetThemeElement::Collapsed);
  EXPECT_EQ(collapsed.Zone, QMargins());
  EXPECT_EQ(collapsed.FillModeClient, TSheetThemeFillMode::Stretch);
  EXPECT_EQ(collapsed.ColorOver, 0x80FF0000u);
  EXPECT_TRUE(theme.Elements(TSheetThemeElement::Mark).Cut.isEmpty());      // entirely outside the image
  EXPECT_TRUE(theme.Elements(TSheetThemeElement::FrameDot).Cut.isEmpty());  // reversed

  EXPECT_EQ(theme.DisableColor, 0x80FF0000u);
  EXPECT_EQ(theme.SelectColor, Red);  // (11, 0), coordinates clamped into the image
  EXPECT_EQ(theme.SelectInactiveColor, MakeColor32(237, 237, 230, 185));

  const TSheetThemeFontData &element = theme.Fonts(TSheetThemeFont::Stone);
  EXPECT_EQ(element.Name, "Liberation Sans");
  EXPECT_EQ(element.BaseSize, 11);
  EXPECT_EQ(element.Style, TFontStyle::Bold | TFontStyle::Underline);
  EXPECT_EQ(element.Color, PlatformColorOf(0xFF002832));  // the pixel at (4, 5), opaque
  EXPECT_EQ(element.SecondColor, clNone);                  // a pixel of value 0 means none
  const TSheetThemeFontData &code = theme.Fonts(TSheetThemeFont::Value);
  EXPECT_EQ(code.Name, "");  // no listed face is installed
  EXPECT_EQ(code.Color, 0);  // opaque black by default
  EXPECT_EQ(code.SecondColor, PlatformColorOf(0xFF003232));
  EXPECT_EQ(theme.Fonts(TSheetThemeFont::Comment).BaseSize, 0);  // a missing tag counts as an empty one

  // The images' margins and spacing follow the Field skin (here all defaults).
  EXPECT_EQ(theme.Images(TSheetThemeImage::Large).BaseMargins, QMargins(5, 0, 5, 0));
  EXPECT_EQ(theme.Images(TSheetThemeImage::Char).BaseSpacing, 2);
}

TEST(SheetTheme, FaceListsFindStandInsForTheUsualFaces) {
  if (!QFontDatabase::families().contains(QStringLiteral("Liberation Mono")))
    GTEST_SKIP() << "fonts-liberation is not installed";
  const bool hasCourierNew = QFontDatabase::families().contains(QStringLiteral("Courier New"));
  EXPECT_EQ(ResolveFontFace(QStringLiteral("Courier New")), hasCourierNew ? "Courier New" : "Liberation Mono");
  EXPECT_EQ(ResolveFontFace(QStringLiteral("Seqoe, liberation serif")), "Liberation Serif");  // as installed
  EXPECT_EQ(ResolveFontFace(QStringLiteral("NoSuchFace,Tahoma")).isEmpty(), false);
  EXPECT_EQ(ResolveFontFace(QStringLiteral("NoSuchFace,Verdana Pro Black")), "");
  EXPECT_EQ(ResolveFontFace(QString()), "");
}

TEST(SheetTheme, ScaleGrowsFontsByPointsAndSpacingsByPercent) {
  TSheetTheme theme;
  Load(theme, "<T><ElementFont Size=10/><Field Padding=7,1,7,1 Margins=-3,4,3,4/></T>");
  theme.SetScale(4, 180);  // "Great"
  EXPECT_EQ(theme.Fonts(TSheetThemeFont::Stone).Size, 14);
  EXPECT_EQ(theme.Fonts(TSheetThemeFont::Stone).BaseSize, 10);
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Field).Padding, QMargins(12, 1, 12, 1));
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Field).Margins, QMargins(-5, 7, 5, 7));  // truncated toward zero
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Name).Padding, QMargins(12, 1, 12, 1));
  // (4, Field top, 4, Field bottom) x 1.8
  EXPECT_EQ(theme.Images(TSheetThemeImage::Small).Margins, QMargins(7, 7, 7, 7));
  EXPECT_EQ(theme.Images(TSheetThemeImage::Small).Spacing, 3);                    // max(2, 7 x 2 / 5) x 1.8
  EXPECT_EQ(theme.HorizontalSpacing(), 5);
  EXPECT_EQ(theme.TitleInsets(), QMargins(5, 0, 5, 0));
  // The scale stays for the next load; cut and zone are never scaled.
  Load(theme, "<T><ElementFont Size=10/><Element Cut=3,3,8,8 Zone=2,2,2,2/></T>");
  EXPECT_EQ(theme.Fonts(TSheetThemeFont::Stone).Size, 14);
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Element).Zone, QMargins(2, 2, 2, 2));
  theme.SetScale(0, 100);
  EXPECT_EQ(theme.Fonts(TSheetThemeFont::Stone).Size, 10);
}

TEST(SheetTheme, NineSliceBorders) {
  using TSplit = std::pair<int, int>;
  EXPECT_EQ(TSheetTheme::SplitBorders(30, 11, 11), TSplit(11, 11));
  EXPECT_EQ(TSheetTheme::SplitBorders(22, 11, 11), TSplit(11, 11));
  EXPECT_EQ(TSheetTheme::SplitBorders(15, 11, 11), TSplit(11, 4));
  EXPECT_EQ(TSheetTheme::SplitBorders(5, 11, 11), TSplit(5, 0));   // clamped to the target
  EXPECT_EQ(TSheetTheme::SplitBorders(10, 0, 11), TSplit(0, 10));  // a zero zone gives a zero border
  EXPECT_EQ(TSheetTheme::SplitBorders(0, 4, 4), TSplit(0, 0));
  EXPECT_EQ(TSheetTheme::SplitBorders(3, 0, 0), TSplit(0, 0));
}

// A nine-slice draw of a cut whose neighbours are solid red shows no red, at any size and fill mode, and
// leaves every pixel outside its rectangle alone.
TEST(SheetTheme, NineSliceDrawsOnlyTheCutAndOnlyInsideItsRectangle) {
  const char *infos[] = {
      "<T><Element Cut=3,3,8,8 Zone=2,2,2,2/></T>",
      ("<T><Element Cut=3,3,8,8 Zone=2,2,2,2 FillModeLeft=1 FillModeTop=1 FillModeRight=1 FillModeBottom=1 "
       "FillModeClient=1/></T>"),
      "<T><Element Cut=3,3,8,8 Zone=0,5,0,9 FillModeClient=1/></T>",
      "<T><Element Cut=3,3,8,8 Zone=11,11,11,11/></T>",
  };
  for (const char *info : infos)
    for (QSize size : {QSize(20, 15), QSize(6, 6), QSize(5, 3), QSize(1, 1), QSize(3, 40)}) {
      SCOPED_TRACE(std::string(info) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      TSheetTheme theme;
      Load(theme, info);
      TBitmap32 target;
      target.SetSize(50, 50);
      target.Clear(Black);
      const QRect rect(QPoint(7, 9), size);
      theme.DrawNineSlice(TSheetThemeElement::Element, target, rect);
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
          ASSERT_EQ(RedOf(target.Pixel(x, y)), 0) << x << "," << y;
          if (!rect.contains(x, y))
            ASSERT_EQ(target.Pixel(x, y), Black) << x << "," << y;
        }
    }
}

TEST(SheetTheme, NineSliceKeepsCornersAndTilesEdges) {
  TSheetTheme theme;
  Load(theme, "<T><Element Cut=3,3,8,8 Zone=2,2,2,2 FillModeTop=1 FillModeClient=2/></T>");
  TBitmap32 target;
  target.SetSize(20, 10);
  target.Clear(Black);
  theme.DrawNineSlice(TSheetThemeElement::Element, target, target.BoundsRect());
  EXPECT_EQ(target.Pixel(0, 0), MakeColor32(0, 30, 30));    // the cut's top-left corner at its size
  EXPECT_EQ(target.Pixel(19, 9), MakeColor32(0, 80, 80));   // its bottom-right corner
  EXPECT_EQ(target.Pixel(10, 5), Black);                    // the centre is left out
  // The top edge (source columns 5 and 6, two wide) tiles from the edge's left end: 5, 6, 5, 6, ...
  for (int x = 2; x < 18; ++x)
    EXPECT_EQ(target.Pixel(x, 0), MakeColor32(0, x % 2 ? 60 : 50, 30)) << x;
  // The left edge (stretched) covers the rows between the corners.
  EXPECT_EQ(GreenOf(target.Pixel(0, 5)), 30);

  // The clip rectangle of the target is kept and respected.
  target.Clear(Black);
  target.SetClipRect(QRect(0, 0, 5, 5));
  theme.DrawNineSlice(TSheetThemeElement::Element, target, target.BoundsRect());
  EXPECT_EQ(target.ClipRect(), QRect(0, 0, 5, 5));
  EXPECT_EQ(target.Pixel(19, 9), Black);
}

TEST(SheetTheme, TintsAreCachedPerColour) {
  TSheetTheme theme;
  Load(theme, "<T><Collapsed Cut=6,6,7,6 ColorOver=0,11/><Expanded Cut=3,3,4,3/></T>");
  TBitmap32 target;
  target.SetSize(4, 2);
  target.Clear(0);
  theme.DrawImage(TSheetThemeElement::Collapsed, target, QPoint(0, 0));  // tinted by ColorOver (255, 0, 0, 128)
  EXPECT_EQ(target.Pixel(0, 0), MakeColor32(128, 75, 100, 128));  // the pixel's own alpha stays
  EXPECT_EQ(target.Pixel(1, 0), MakeColor32(128, 35, 30));         // (0, 70, 60) half way to red
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Collapsed).TintCache.size(), 1u);
  theme.DrawImage(TSheetThemeElement::Collapsed, target, QPoint(2, 0));
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Collapsed).TintCache.size(), 1u);
  theme.DrawImage(TSheetThemeElement::Collapsed, target, QPoint(0, 1), 0xFF0000FF);  // the argument wins
  EXPECT_EQ(target.Pixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Collapsed).TintCache.size(), 2u);
  // No tint: the cut at its own size.
  target.Clear(0);
  theme.DrawImage(TSheetThemeElement::Expanded, target, QPoint(1, 1));
  EXPECT_EQ(target.Pixel(1, 1), MakeColor32(0, 30, 30));
  EXPECT_EQ(target.Pixel(2, 1), MakeColor32(0, 40, 30));
  EXPECT_EQ(target.Pixel(3, 1), 0u);
}

TEST(SheetTheme, FullyTransparentPixelsAreNotTinted) {
  TSheetTheme theme;
  Load(theme, "<T><Error Cut=1,11,1,11 ColorOver=0,11/></T>");
  TBitmap32 target;
  target.SetSize(1, 1);
  target.Clear(0xFF00FF00);
  theme.DrawImage(TSheetThemeElement::ErrorSign, target, QPoint(0, 0));
  EXPECT_EQ(target.Pixel(0, 0), 0xFF00FF00u);
}

// A background of every kind of destination pixel: mostly opaque, some translucent, some transparent.
void FillBackground(TBitmap32 &bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int alpha = (x * y) % 3 == 0 ? 255 : (x * 13 + y * 7) % 3 == 0 ? 0 : (x * 13 + y) & 0xFF;
      bitmap.SetPixel(x, y, MakeColor32(x * 7, y * 5, (x + y) * 3, alpha));
    }
}

// The first pixel where two bitmaps differ, or an empty text.
std::string FirstDifference(const TBitmap32 &a, const TBitmap32 &b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return "different sizes";
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y))
        return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.Pixel(x, y)) + " vs " +
               std::to_string(b.Pixel(x, y));
  return {};
}

// Draws the skin on a fresh background with `theme` and with a theme that composes every draw anew, and
// answers where the two differ.
struct TNineSliceComparison {
  TSheetTheme &Cached, &Uncached;
  std::string operator()(TSheetThemeElement skin, const QRect &rect, TColor32 tint, const QRect &clip) {
    TBitmap32 expected, actual;
    FillBackground(expected, 90, 60);
    FillBackground(actual, 90, 60);
    if (!clip.isNull()) {
      expected.SetClipRect(clip);
      actual.SetClipRect(clip);
    }
    Uncached.DrawNineSlice(skin, expected, rect, tint);
    Cached.DrawNineSlice(skin, actual, rect, tint);
    if (actual.ClipRect() != expected.ClipRect())
      return "clip rectangle changed";
    return FirstDifference(actual, expected);
  }
};

TEST(SheetTheme, CachedNineSliceDrawsThePixelsOfComposingAnew) {
  TSheetTheme builtIn, builtInUncached, fixture, fixtureUncached;
  builtIn.LoadFromResource(TSheetTheme::BuiltInName());
  builtInUncached.LoadFromResource(TSheetTheme::BuiltInName());
  builtInUncached.SetNineSliceCacheLimit(0);
  // Tiled edges and centre, a left-out centre, zones wider than the cut.
  const char *info = "<T><Element Cut=3,3,8,8 Zone=2,2,2,2 FillModeLeft=1 FillModeTop=1 FillModeRight=1 "
                     "FillModeBottom=1 FillModeClient=1/><Mark Cut=3,3,8,8 Zone=2,3,1,2 FillModeTop=1 "
                     "FillModeClient=2/><Line Cut=3,3,8,8 Zone=11,11,11,11/></T>";
  Load(fixture, info);
  Load(fixtureUncached, info);
  fixtureUncached.SetNineSliceCacheLimit(0);
  // An opaque (copying) image as a skin's source: only the drawn slices may be copied back.
  TBitmap32 opaque;
  opaque.Assign(builtIn.Image());
  opaque.SetDrawMode(TDrawMode::Opaque);
  builtIn.Elements(TSheetThemeElement::Mark).Image = builtInUncached.Elements(TSheetThemeElement::Mark).Image = &opaque;

  struct TTheme {
    TSheetTheme &Cached, &Uncached;
    std::vector<TSheetThemeElement> Skins;
  };
  using enum TSheetThemeElement;
  const TTheme themes[] = {
      {builtIn, builtInUncached,
       {Element, Field, LogicFrame, FrameDot, Mark, Comment, SubstitutionBegin, Description, Sheet}},
      {fixture, fixtureUncached, {Element, Mark, Line}}};
  const QSize sizes[] = {{40, 20}, {1, 1}, {5, 30}, {23, 23}, {100, 7}, {64, 48}, {11, 11}, {300, 5}};
  const TColor32 tints[] = {0, MakeColor32(90, 140, 220), 0x80FF00FF};
  for (const TTheme &theme : themes) {
    TNineSliceComparison compare{theme.Cached, theme.Uncached};
    for (TSheetThemeElement skin : theme.Skins)
      for (QSize size : sizes)
        for (TColor32 tint : tints) {
          // Inside the bitmap, across its top-left and its bottom-right corners, and cut by a clip rectangle.
          const QPoint farCorner(90 - size.width() / 2, 60 - size.height() / 2);
          const std::pair<QPoint, QRect> placements[] = {{QPoint(10, 8), QRect()},
                                                         {QPoint(-7, -5), QRect()},
                                                         {farCorner, QRect()},
                                                         {QPoint(10, 8), QRect(15, 12, 17, 9)}};
          for (const auto &[at, clip] : placements) {
            SCOPED_TRACE(::testing::Message() << "skin " << int(skin) << " " << size.width() << "x" << size.height()
                                              << " tint " << tint << " at " << at.x() << "," << at.y());
            // The first draw composes and keeps, the second reuses.
            ASSERT_EQ(compare(skin, QRect(at, size), tint, clip), "");
            ASSERT_EQ(compare(skin, QRect(at, size), tint, clip), "");
          }
        }
    EXPECT_GT(theme.Cached.NineSliceCachePixels(), 0u);
    EXPECT_EQ(theme.Uncached.NineSliceCachePixels(), 0u);
  }

  // A skin changed after a draw is drawn with its new look.
  TNineSliceComparison compare{builtIn, builtInUncached};
  for (TSheetTheme *theme : {&builtIn, &builtInUncached})
    theme->Elements(TSheetThemeElement::Element).Zone = QMargins(3, 4, 5, 6);
  EXPECT_EQ(compare(TSheetThemeElement::Element, QRect(10, 8, 40, 20), 0, QRect()), "");
  for (TSheetTheme *theme : {&builtIn, &builtInUncached})
    theme->Elements(TSheetThemeElement::Element).FillModeClient = TSheetThemeFillMode::Tile;
  EXPECT_EQ(compare(TSheetThemeElement::Element, QRect(10, 8, 40, 20), 0, QRect()), "");
}

TEST(SheetTheme, NineSliceCacheStaysWithinItsLimit) {
  TSheetTheme theme, uncached;
  theme.LoadFromResource(TSheetTheme::BuiltInName());
  uncached.LoadFromResource(TSheetTheme::BuiltInName());
  uncached.SetNineSliceCacheLimit(0);
  theme.SetNineSliceCacheLimit(4000);  // compositions of up to 500 pixels
  EXPECT_EQ(theme.NineSliceCacheLimit(), 4000u);
  TNineSliceComparison compare{theme, uncached};
  ASSERT_EQ(compare(TSheetThemeElement::Element, QRect(0, 0, 25, 20), 0, QRect()), "");
  EXPECT_EQ(theme.NineSliceCachePixels(), 500u);
  ASSERT_EQ(compare(TSheetThemeElement::Element, QRect(0, 0, 30, 20), 0, QRect()), "");  // too large to keep
  EXPECT_EQ(theme.NineSliceCachePixels(), 500u);
  // Many sizes, each kept and dropped again: every draw still right, the cache never over its limit.
  for (int round = 0; round < 2; ++round)
    for (int width = 1; width <= 40; ++width) {
      SCOPED_TRACE(width);
      ASSERT_EQ(compare(TSheetThemeElement::Element, QRect(3, 2, width, 12), 0, QRect()), "");
      ASSERT_EQ(compare(TSheetThemeElement::Field, QRect(3, 2, 12, width), 0, QRect()), "");
      ASSERT_LE(theme.NineSliceCachePixels(), 4000u);
    }
  EXPECT_GT(theme.NineSliceCachePixels(), 3000u);
  theme.SetNineSliceCacheLimit(1000);
  EXPECT_LE(theme.NineSliceCachePixels(), 1000u);
  theme.LoadFromResource(TSheetTheme::BuiltInName());  // a new look drops everything
  EXPECT_EQ(theme.NineSliceCachePixels(), 0u);
  theme.SetNineSliceCacheLimit(0);
  ASSERT_EQ(compare(TSheetThemeElement::Element, QRect(0, 0, 2, 2), 0, QRect()), "");
  EXPECT_EQ(theme.NineSliceCachePixels(), 0u);
}

TEST(SheetTheme, BuiltInThemeAndSelectionByName) {
  TSheetTheme builtIn;
  builtIn.LoadFromResource(TSheetTheme::BuiltInName());
  EXPECT_GE(builtIn.Image().Width(), 150);
  EXPECT_GE(builtIn.Image().Height(), 129);
  EXPECT_EQ(builtIn.Elements(TSheetThemeElement::Element).Cut, QRect(0, 0, 23, 23));
  EXPECT_EQ(builtIn.Elements(TSheetThemeElement::Description).BaseMargins, QMargins(-3, -5, 0, 0));
  EXPECT_EQ(builtIn.Fonts(TSheetThemeFont::Art).BaseSize, 13);
  ASSERT_NE(builtIn.DenseImage(), nullptr);  // the built-in art is also drawn at twice the size
  EXPECT_EQ(builtIn.DenseImage()->BoundsRect().size(), builtIn.Image().BoundsRect().size() * 2);
  EXPECT_EQ(builtIn.Fonts(TSheetThemeFont::Comment).Style, TFontStyle::Italic);
  if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
    EXPECT_FALSE(builtIn.Fonts(TSheetThemeFont::Stone).Name.isEmpty());

  QTemporaryDir dir;
  WriteFileBytes(dir.filePath("Mine.txt"), "<ThemeInfo><Element Cut=3,3,8,8/></ThemeInfo>");
  WriteFileBytes(dir.filePath("Mine.png"), Png(FixtureImage()));
  WriteFileBytes(dir.filePath("NoImage.txt"), "<ThemeInfo><Element Cut=3,3,8,8/></ThemeInfo>");
  WriteFileBytes(dir.filePath("BadImage.txt"), "<ThemeInfo/>");
  WriteFileBytes(dir.filePath("BadImage.png"), "not a picture");
  struct TCase {
    const char *Name;
    QRect ElementCut;
  };
  const TCase cases[] = {{"Mine", QRect(3, 3, 6, 6)},       {"Default", QRect(0, 0, 23, 23)},
                         {"dEFAULT", QRect(0, 0, 23, 23)},  {"Missing", QRect(0, 0, 23, 23)},
                         {"NoImage", QRect(0, 0, 23, 23)},  {"BadImage", QRect(0, 0, 23, 23)}};
  for (const TCase &c : cases) {
    TSheetTheme theme;
    theme.LoadByName(QString::fromLatin1(c.Name), dir.path());
    EXPECT_EQ(theme.Elements(TSheetThemeElement::Element).Cut, c.ElementCut) << c.Name;
  }
  EXPECT_THROW(TSheetTheme().LoadFromFile(dir.filePath("NoImage.txt")), EException);
  // The file beside the image with "@2x" before the extension is the dense image.
  TSheetTheme mine;
  mine.LoadFromFile(dir.filePath("Mine.txt"));
  EXPECT_EQ(mine.DenseImage(), nullptr);
  WriteFileBytes(dir.filePath("Mine@2x.png"), Png(DenseFixtureImage()));
  mine.LoadFromFile(dir.filePath("Mine.txt"));
  ASSERT_NE(mine.DenseImage(), nullptr);
  EXPECT_EQ(mine.DenseImage()->Width(), 24);
}

TEST(SheetTheme, ThemeListStartsWithDefaultAndSortsWithoutRegardToCase) {
  QTemporaryDir dir;
  for (const char *name : {"beta.txt", "Alpha.TXT", "gamma.Txt", "picture.png", "default.txt", "noext"})
    WriteFileBytes(dir.filePath(name), "<T/>");
  QDir(dir.path()).mkdir(QStringLiteral("folder.txt"));
  EXPECT_EQ(TSheetTheme::ThemeNames(dir.path()), QStringList({"Default", "Alpha", "beta", "gamma"}));
  EXPECT_EQ(TSheetTheme::ThemeNames(dir.filePath("absent")), QStringList({"Default"}));
}

TEST(SheetTheme, ThemesFolderBesideTheProgramComesBeforeTheSystemWideOne) {
  // A prefix with bin/ and share/quillnote/Themes, as a package installs it; which folders exist differs.
  struct TCase {
    bool Beside, Shared;
    const char *Expected;
  };
  const TCase cases[] = {{true, true, "bin/Themes/"},
                         {false, true, "share/quillnote/Themes/"},
                         {true, false, "bin/Themes/"},
                         {false, false, "bin/Themes/"}};
  for (const TCase &c : cases) {
    QTemporaryDir prefix;
    QDir(prefix.path()).mkpath(QStringLiteral("bin"));
    if (c.Beside)
      QDir(prefix.path()).mkpath(QStringLiteral("bin/Themes"));
    if (c.Shared)
      QDir(prefix.path()).mkpath(QStringLiteral("share/quillnote/Themes"));
    EXPECT_EQ(TSheetTheme::ThemesFolder(prefix.filePath(QStringLiteral("bin/"))),
              prefix.filePath(QString::fromLatin1(c.Expected)))
        << c.Beside << c.Shared;
  }
  // A file of that name is no folder.
  QTemporaryDir prefix;
  QDir(prefix.path()).mkpath(QStringLiteral("share/quillnote"));
  QDir(prefix.path()).mkpath(QStringLiteral("bin"));
  WriteFileBytes(prefix.filePath(QStringLiteral("bin/Themes")), "x");
  QDir(prefix.path()).mkpath(QStringLiteral("share/quillnote/Themes"));
  EXPECT_EQ(TSheetTheme::ThemesFolder(prefix.filePath(QStringLiteral("bin/"))),
            prefix.filePath(QStringLiteral("share/quillnote/Themes/")));
}

TEST(SheetTheme, DamagedInfoTextKeepsWhatWasRead) {
  TSheetTheme theme;
  Load(theme, "<ThemeInfo><Element Cut=3,3,8,8/><Line Cut=1,1,2,2");
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Element).Cut, QRect(3, 3, 6, 6));
  TSheetTheme noImage;
  EXPECT_THROW(noImage.LoadFromData("<T/>", QByteArray()), EException);
}

TEST(SheetTheme, DenseImageGivesSkinsTheirPixelsAtRatioTwo) {
  TSheetTheme theme;
  theme.LoadFromData("<T><Element Cut=3,3,8,8 Zone=2,2,2,2/><Collapsed Cut=4,4,5,5/></T>", Png(FixtureImage()),
                     Png(DenseFixtureImage()));
  ASSERT_NE(theme.DenseImage(), nullptr);
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Element).DenseImage, theme.DenseImage());
  // At its own size the skin is the dense cut, pixel for pixel.
  TBitmap32 target;
  target.SetSize(12, 12);
  target.Clear(Black);
  theme.DrawNineSliceDense(TSheetThemeElement::Element, target, target.BoundsRect(), 2);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(target.Pixel(x, y), MakeColor32(0, 5 * (x + 6), 200)) << x << "," << y;
  // Larger, the corners keep the dense pixels of their zones (2 sheet pixels, 4 device pixels).
  target.SetSize(40, 30);
  target.Clear(Black);
  theme.DrawNineSliceDense(TSheetThemeElement::Element, target, target.BoundsRect(), 2);
  EXPECT_EQ(target.Pixel(0, 0), MakeColor32(0, 30, 200));
  EXPECT_EQ(target.Pixel(3, 3), MakeColor32(0, 45, 200));
  EXPECT_EQ(target.Pixel(39, 29), MakeColor32(0, 85, 200));
  // A tint is applied to the dense cut, once per colour.
  theme.DrawNineSliceDense(TSheetThemeElement::Element, target, target.BoundsRect(), 2, 0xFF0000FF);
  EXPECT_EQ(target.Pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(theme.Elements(TSheetThemeElement::Element).DenseTintCache.size(), 1u);
  EXPECT_TRUE(theme.Elements(TSheetThemeElement::Element).TintCache.empty());
  // A picture skin at twice its size.
  target.SetSize(4, 4);
  target.Clear(Black);
  theme.DrawImageDense(TSheetThemeElement::Collapsed, target, target.BoundsRect());
  EXPECT_EQ(target.Pixel(0, 0), MakeColor32(0, 40, 200));
  EXPECT_EQ(target.Pixel(3, 3), MakeColor32(0, 55, 200));
}

TEST(SheetTheme, DenseImageOfAnotherSizeOrUndecodableIsIgnored) {
  const QByteArray image = Png(FixtureImage());
  const QByteArray denseImages[] = {Png(FixtureImage()), Png(QImage(24, 25, QImage::Format_ARGB32)),
                                    QByteArray("not a picture"), QByteArray()};
  for (const QByteArray &dense : denseImages) {
    TSheetTheme theme;
    theme.LoadFromData("<T><Element Cut=3,3,8,8/></T>", image, dense);
    EXPECT_EQ(theme.DenseImage(), nullptr);
    EXPECT_EQ(theme.Elements(TSheetThemeElement::Element).DenseImage, nullptr);
    EXPECT_EQ(theme.Elements(TSheetThemeElement::Element).Cut, QRect(3, 3, 6, 6));
  }
}

// At any device pixel ratio, from the dense image or resampled from the image, a nine-slice draw shows
// nothing of the cut's red neighbours and leaves every pixel outside its rectangle alone.
TEST(SheetTheme, DenseNineSliceDrawsOnlyTheCutAndOnlyInsideItsRectangle) {
  const char *infos[] = {
      "<T><Element Cut=3,3,8,8 Zone=2,2,2,2/></T>",
      ("<T><Element Cut=3,3,8,8 Zone=2,2,2,2 FillModeLeft=1 FillModeTop=1 FillModeRight=1 FillModeBottom=1 "
       "FillModeClient=1/></T>"),
      "<T><Element Cut=3,3,8,8 Zone=0,5,0,9 FillModeClient=1/></T>",
  };
  for (const char *info : infos)
    for (bool withDense : {true, false})
      for (qreal ratio : {1.5, 2.0, 3.0})
        for (QSize size : {QSize(31, 23), QSize(9, 9), QSize(5, 3), QSize(2, 2), QSize(4, 60)}) {
          SCOPED_TRACE(std::string(info) + (withDense ? " dense " : " ") + std::to_string(ratio) + " " +
                       std::to_string(size.width()) + "x" + std::to_string(size.height()));
          TSheetTheme theme;
          theme.LoadFromData(QByteArray(info), Png(FixtureImage()), withDense ? Png(DenseFixtureImage()) : QByteArray());
          TBitmap32 target;
          target.SetSize(100, 100);
          target.Clear(Black);
          const QRect rect(QPoint(7, 9), size);
          theme.DrawNineSliceDense(TSheetThemeElement::Element, target, rect, ratio);
          bool drawn = false;
          for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
              ASSERT_EQ(RedOf(target.Pixel(x, y)), 0) << x << "," << y;
              if (!rect.contains(x, y))
                ASSERT_EQ(target.Pixel(x, y), Black) << x << "," << y;
              drawn = drawn || target.Pixel(x, y) != Black;
            }
          EXPECT_TRUE(drawn);
        }
}

} // namespace
