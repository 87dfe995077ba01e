/*
 * Loads a sheet theme from a text description, a PNG image and an optional double-density image,
 * and draws its skins. A load resets everything and reads the images. ReadInfo then takes colours
 * as pixels of the image and reads each skin's section along a chain of fallback tags. ApplyScale
 * derives the scaled margins, spacings and font sizes from the base values. Drawing cuts a skin
 * from the image, with tinted copies cached per element and colour, and either copies it or splits
 * it into nine slices that stretch or tile. Normal-density nine-slice results are kept whole in a
 * pixel-limited, most-recently-used cache, keyed by everything their pixels depend on.
 */
#include "diThemes.h"

#include "cuFileSystem.h"

#include "cuKnot.h"
#include "cuUtils.h"
#include "diResources.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>

namespace {

// One entry per skin: its tag in the info text, the skin whose section it reads when it has none
// of its own, and whether it is drawn as nine slices rather than as a plain image.
struct TElementInfo {
  const char *Tag;
  TSheetThemeElement Fallback;
  bool NineSlice;
};

// The entries must follow the order of TSheetThemeElement, since every lookup indexes this table
// by Index(element); an entry that is its own fallback ends a fallback chain.
const TElementInfo kElementInfo[kSheetThemeElementCount] = {
    {"Sheet", TSheetThemeElement::Sheet, true},
    {"Line", TSheetThemeElement::Line, true},
    {"Unaccepted", TSheetThemeElement::Element, true},
    {"Element", TSheetThemeElement::Element, true},
    {"ElementCommand", TSheetThemeElement::Element, true},
    {"ElementTechnical", TSheetThemeElement::Element, true},
    {"ElementExpression", TSheetThemeElement::Element, true},
    {"Description", TSheetThemeElement::Description, true},
    {"Collapsed", TSheetThemeElement::Collapsed, false},
    {"CollapsedData", TSheetThemeElement::Collapsed, false},
    {"Expanded", TSheetThemeElement::Expanded, false},
    {"ExpandedData", TSheetThemeElement::Expanded, false},
    {"Field", TSheetThemeElement::Field, true},
    {"Name", TSheetThemeElement::Field, true},
    {"NamePrivate", TSheetThemeElement::Name, true},
    {"NamePublic", TSheetThemeElement::Name, true},
    {"CheckBox", TSheetThemeElement::CheckBox, true},
    {"CheckBoxChecked", TSheetThemeElement::CheckBoxChecked, false},
    {"CheckBoxUnchecked", TSheetThemeElement::CheckBoxUnchecked, false},
    {"Container", TSheetThemeElement::Field, true},
    {"ImageContainer", TSheetThemeElement::Container, true},
    {"Substitution", TSheetThemeElement::Substitution, true},
    {"SubstitutionBegin", TSheetThemeElement::Substitution, true},
    {"SubstitutionContinue", TSheetThemeElement::Substitution, true},
    {"SubstitutionEnd", TSheetThemeElement::Substitution, true},
    {"Comment", TSheetThemeElement::Comment, true},
    {"Error", TSheetThemeElement::ErrorSign, false},
    {"NeedValue", TSheetThemeElement::ErrorSign, false},
    {"Referenced", TSheetThemeElement::ReferenceSign, false},
    {"FrameDot", TSheetThemeElement::FrameDot, true},
    {"FrameSingle", TSheetThemeElement::FrameSingle, true},
    {"Mark", TSheetThemeElement::Mark, true},
    {"ExternalEditingMode", TSheetThemeElement::ExternalEditingMode, true},
    {"LogicFrame", TSheetThemeElement::Element, true},
    {"ImageChess", TSheetThemeElement::ImageChess, true},
};

// Indexed by Index of TSheetThemeFont, as SheetThemeFontTag and ReadInfo use it.
const char *const kFontTags[kSheetThemeFontCount] = {"ElementFont", "CodeFont", "FixedFont", "ArtFont",
                                                      "CommentFont"};

// Up to four comma-separated decimal integers; missing or unreadable items are 0, the others clamped.
std::array<int, 4> ReadIntList(const QString &text, int min, int max) {
  // Zero-filled, so a shorter list leaves its trailing values at 0.
  std::array<int, 4> values{};
  const QStringList items = text.split(QLatin1Char(','));
  for (int i = 0; i < 4 && i < items.size(); ++i) {
    bool ok = false;
    // Parsed as 64-bit, so a number beyond int range is clamped rather than rejected. Example: "5,
    // x,300" with the range 0 to 100 gives {5, 0, 100, 0}.
    const qlonglong v = items[i].trimmed().toLongLong(&ok, 10);
    values[i] = ok ? int(std::clamp<qlonglong>(v, min, max)) : 0;
  }
  return values;
}

QMargins ReadMargins(TKnot &knot, QStringView name, int min = 0, int max = 10000) {
  const auto v = ReadIntList(knot.ReadStr(name), min, max);
  // Read in the order left, top, right, bottom.
  return QMargins(v[0], v[1], v[2], v[3]);
}

// "x,y": the pixel of the theme image there, each coordinate clamped into the image; `fallback` when the
// attribute is missing.
TColor32 ReadColor(TKnot &knot, QStringView name, const TBitmap32 &image, TColor32 fallback) {
  if (!knot.HasParam(name))
    return fallback;
  // Example: "900,-3" on a 256 by 64 image reads the pixel at (255, 0).
  const auto v = ReadIntList(knot.ReadStr(name), INT_MIN, INT_MAX);
  return image.Pixel(std::clamp(v[0], 0, std::max(0, image.Width() - 1)),
                     std::clamp(v[1], 0, std::max(0, image.Height() - 1)));
}

// Everything the pixels of a nine-slice composition depend on. The skin's fields are part of it, so that a
// skin changed through Elements() never reuses a composition of its former look.
struct TNineSliceKey {
  // The effective tint after ColorOver, so the same skin drawn plain and tinted gets separate
  // entries.
  TSheetThemeElement Skin{};
  TColor32 Tint = 0;
  // Size without position: targets of equal size anywhere share one composition.
  int Width = 0, Height = 0;
  const TBitmap32 *Image = nullptr;
  QRect Cut;
  QMargins Zone;
  // Fill modes in the order left, top, right, bottom, client.
  std::array<TSheetThemeFillMode, 5> Modes{};
  bool operator==(const TNineSliceKey &) const = default;
};

struct TNineSliceKeyHash {
  std::size_t operator()(const TNineSliceKey &key) const noexcept {
    // Hashes only some of the fields; keys that differ elsewhere share a hash, and the defaulted
    // operator== tells them apart.
    return qHashMulti(0, Index(key.Skin), key.Tint, key.Width, key.Height);
  }
};

// A skin's slices drawn onto a transparent bitmap of the target's size. Blending it onto a target gives
// the pixels of drawing the slices there: every target pixel gets at most one slice pixel, and a slice
// pixel blended onto transparency stays itself (or transparent, which blends to no change). An opaque
// source is copied, which is why the drawn rectangles are kept: only they are copied back.
struct TNineSliceComposition {
  TNineSliceKey Key;
  TBitmap32 Image;
  // Only these rectangles carry slice pixels; copying just them leaves the target's other pixels
  // untouched.
  std::vector<QRect> Drawn;  // in Image's coordinates, neighbours merged
};

// Joins each rectangle to the one before it when the two are side by side in one row, then when they
// are stacked in one column.
void MergeNeighbours(std::vector<QRect> &rects) {
  // Each pass compares a rectangle only with the last merged one, so the merging depends on
  // DrawSlices recording its cells row by row, left to right.
  const auto merge = [&rects](auto adjacent) {
    std::vector<QRect> merged;
    for (const QRect &r : rects)
      if (!merged.empty() && adjacent(merged.back(), r))
        merged.back() |= r;
      else
        merged.push_back(r);
    rects.swap(merged);
  };
  // Example: three cells 10, 80 and 10 pixels wide in one 10-pixel-high row become a single 100 by
  // 10 strip; the second pass then stacks equal-width strips into one rectangle.
  merge([](const QRect &a, const QRect &b) {
    return a.top() == b.top() && a.height() == b.height() && a.right() + 1 == b.left();
  });
  merge([](const QRect &a, const QRect &b) {
    return a.left() == b.left() && a.width() == b.width() && a.bottom() + 1 == b.top();
  });
}

} // namespace

// The compositions, most recently used first, with their total pixels kept within the limit.
class TSheetTheme::TNineSliceCache {
public:
  std::size_t Limit() const { return FLimit; }
  std::size_t Pixels() const { return FPixels; }
  // Lowering the limit drops least recently used compositions at once.
  void SetLimit(std::size_t pixels) {
    FLimit = pixels;
    Trim(0);
  }
  // Whether a composition of width x height pixels may be kept.
  bool Admits(int width, int height) const { return qint64(width) * height <= qint64(FLimit / 8); }

  // The composition of `key`, now the most recently used; null when there is none.
  const TNineSliceComposition *Find(const TNineSliceKey &key) {
    // Splicing the found node to the front marks it as most recently used; list nodes never move,
    // so the iterators held in FIndex stay valid.
    const auto found = FIndex.find(key);
    if (found == FIndex.end())
      return nullptr;
    FEntries.splice(FEntries.begin(), FEntries, found->second);
    return &*found->second;
  }
  // Takes the one composition of `fresh` (whose key is not held), dropping the least recently used ones
  // until it fits.
  const TNineSliceComposition &Insert(std::list<TNineSliceComposition> &&fresh) {
    // Trimming before linking ensures that the new composition is never the one evicted.
    const std::size_t pixels = Size(fresh.front());
    Trim(pixels);
    // Reserved before the splice, so the emplace below does not rehash.
    FIndex.reserve(FIndex.size() + 1);
    FEntries.splice(FEntries.begin(), fresh);
    FIndex.emplace(FEntries.front().Key, FEntries.begin());
    FPixels += pixels;
    return FEntries.front();
  }
  void Clear() {
    FIndex.clear();
    FEntries.clear();
    FPixels = 0;
  }

private:
  static std::size_t Size(const TNineSliceComposition &c) {
    // Counted in pixels, the unit of the limit.
    return std::size_t(c.Image.Width()) * std::size_t(c.Image.Height());
  }
  // Drops the least recently used compositions until `room` more pixels fit.
  void Trim(std::size_t room) {
    // Evicts from the back, the least recently used. The loop also stops on an empty list, so a
    // room larger than the limit empties the cache instead of looping.
    while (!FEntries.empty() && FPixels + room > FLimit) {
      FPixels -= Size(FEntries.back());
      FIndex.erase(FEntries.back().Key);
      FEntries.pop_back();
    }
  }

  std::size_t FLimit = kDefaultNineSliceCacheLimit, FPixels = 0;
  std::list<TNineSliceComposition> FEntries;
  // Maps each key to its list node, so Find and Trim reach the entry directly.
  std::unordered_map<TNineSliceKey, std::list<TNineSliceComposition>::iterator, TNineSliceKeyHash> FIndex;
};

QString SheetThemeFontTag(TSheetThemeFont font) { return QString::fromLatin1(kFontTags[Index(font)]); }
QString SheetThemeElementTag(TSheetThemeElement element) {
  return QString::fromLatin1(kElementInfo[Index(element)].Tag);
}
TSheetThemeElement SheetThemeElementFallback(TSheetThemeElement element) {
  return kElementInfo[Index(element)].Fallback;
}
bool SheetThemeElementIsNineSlice(TSheetThemeElement element) { return kElementInfo[Index(element)].NineSlice; }

// Returns the installed family's own spelling of the first item that resolves, either directly or
// through its substitute family, and an empty string when none does. Example: "Foo, Arial" with
// only Liberation Sans installed gives "Liberation Sans".
QString ResolveFontFace(const QString &faceList) {
  static const std::pair<const char *, const char *> standIns[] = {{"Arial", "Liberation Sans"},
                                                                     {"Times New Roman", "Liberation Serif"},
                                                                     {"Courier New", "Liberation Mono"},
                                                                     {"Tahoma", "DejaVu Sans"}};
  // The family list is fetched once per call; each item is compared with it case-insensitively.
  const QStringList installed = QFontDatabase::families();
  auto find = [&](const QString &face) {
    for (const QString &family : installed)
      if (family.compare(face, Qt::CaseInsensitive) == 0)
        return family;
    return QString();
  };
  for (const QString &item : faceList.split(QLatin1Char(','))) {
    const QString face = item.trimmed();
    if (face.isEmpty())
      continue;
    if (QString found = find(face); !found.isEmpty())
      return found;
    for (const auto &[name, standIn] : standIns)
      if (face.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
        if (QString found = find(QLatin1String(standIn)); !found.isEmpty())
          return found;
  }
  return QString();
}

// ---------------------------------------------------------------------------------------------------------

TSheetTheme::TSheetTheme() : FNineSlices(std::make_unique<TNineSliceCache>()) { ResetDefaults(); }
TSheetTheme::~TSheetTheme() = default;

void TSheetTheme::ResetDefaults() {
  // Cleared before the images are replaced, because its keys hold pointers to the images that this
  // reset replaces.
  FNineSlices->Clear();
  FImage.Clear();
  FDenseImage.Clear();
  FFonts.fill(TSheetThemeFontData());
  // Replacing each element's data with a fresh value also drops its tint caches.
  for (TSheetThemeElementData &e : FElements)
    e = TSheetThemeElementData();
  FImages.fill(TSheetThemeImageData());
  DisableColor = MakeColor32(220, 220, 220, 190);
  SelectColor = MakeColor32(95, 143, 216, 130);
  SelectInactiveColor = MakeColor32(237, 237, 230, 185);
  PageColor = MakeColor32(255, 255, 255);
  LinkColor = MakeColor32(0, 0, 255);
  VisitedLinkColor = MakeColor32(128, 0, 0);
  // Until an image loads, each element points at Image(), which gives FNoImage while FImage is
  // empty, and has no dense image.
  for (TSheetThemeElementData &e : FElements) {
    e.Image = &Image();
    e.DenseImage = nullptr;
  }
  // Derives the scaled values from the reset base values with the current font step and percent.
  ApplyScale();
}

QColor TSheetTheme::TextColor(TColor stored, TTextUse use) const {
  const bool link = use == TTextUse::Link;
  // The theme colour's alpha is dropped; only red, green and blue reach the text.
  const auto opaque = [](TColor32 c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); };
  // The link colours replace the stored value only for text drawn as a link; plain text with the
  // same stored value falls through to the cases below.
  if (link && stored == LinkStandIn)
    return opaque(LinkColor);
  if (link && stored == VisitedLinkStandIn)
    return opaque(VisitedLinkColor);
  // Window-text colour follows the Stone font's colour in the theme.
  if (stored == clWindowText)
    return QColorFromPlatform(FFonts[Index(TSheetThemeFont::Stone)].Color);
  return QColorFromPlatform(stored);
}

// When no image is loaded, FNoImage is returned, so callers always get a bitmap.
const TBitmap32 &TSheetTheme::Image() const { return FImage.IsEmpty() ? FNoImage : FImage.Images(0); }
const TBitmap32 *TSheetTheme::DenseImage() const { return FDenseImage.IsEmpty() ? nullptr : &FDenseImage.Images(0); }

namespace {

// The bytes of a dense image beside a theme's image, or nothing when there is none or it cannot be read:
// a theme without one is drawn from its image alone.
QByteArray ReadOptionalFile(const QString &fileName) {
  // A missing file is not an error: the empty result means no dense image to LoadFromData, and a
  // file that cannot be read gives the same result.
  if (!QFileInfo::exists(fileName))
    return {};
  try {
    return ReadWholeFile(fileName);
  } catch (const EException &) {
    return {};
  }
}

}  // namespace

void TSheetTheme::LoadFromFile(const QString &infoFileName) {
  const QFileInfo info(infoFileName);
  const QString imageFileName = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
  // One read after the other: the order of a call's arguments is unspecified, and the first missing file
  // is the one reported.
  const QByteArray infoBytes = ReadWholeFile(infoFileName);
  const QByteArray imageBytes = ReadWholeFile(imageFileName);
  const QByteArray denseBytes =
      ReadOptionalFile(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("@2x.png"));
  LoadFromData(infoBytes, imageBytes, denseBytes);
}

void TSheetTheme::LoadFromResource(const QString &name) {
  // The resources are the theme name followed by Info, Image and Image@2x; only the dense one may
  // be missing.
  const QByteArray info = ReadWholeFile(RenderResourcePath(name + QStringLiteral("Info")));
  const QByteArray image = ReadWholeFile(RenderResourcePath(name + QStringLiteral("Image")));
  LoadFromData(info, image, ReadOptionalFile(RenderResourcePath(name + QStringLiteral("Image@2x"))));
}

void TSheetTheme::LoadFromData(const QByteArray &info, const QByteArray &image, const QByteArray &denseImage) {
  // Starting from the defaults means every value the info text omits takes its default, not a
  // leftover of the previous theme.
  ResetDefaults();
  QBuffer imageStream;
  imageStream.setData(image);
  imageStream.open(QIODevice::ReadOnly);
  // The image must load before ReadInfo, which reads its colours as pixels of this image.
  FImage.LoadFromStream(imageStream);
  if (!denseImage.isEmpty()) {
    // A dense image that fails to load is dropped, and the theme is drawn from its normal image
    // alone.
    try {
      QBuffer denseStream;
      denseStream.setData(denseImage);
      denseStream.open(QIODevice::ReadOnly);
      FDenseImage.LoadFromStream(denseStream);
    } catch (const EException &) {
      FDenseImage.Clear();
    }
    // Cuts index it at twice their coordinates: an image of another size would show the wrong pieces.
    if (!FDenseImage.IsEmpty() && FDenseImage.Size() != Image().BoundsRect().size() * 2)
      FDenseImage.Clear();
  }
  // The elements point at the images only now, after the dense image has passed or failed the size
  // test.
  for (TSheetThemeElementData &e : FElements) {
    e.Image = &Image();
    e.DenseImage = DenseImage();
  }
  TNodePtr<TKnot> root = MakeNode<TKnot>();
  root->LoadFromBytes(info);
  ReadInfo(*root);
  // Base values are read before scaling, so the scaled values belong to the new theme.
  ApplyScale();
}

void TSheetTheme::LoadByName(const QString &name, const QString &themesFolder) {
  // "Default", in any letter case, never reads a file.
  if (name.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0) {
    try {
      LoadFromFile(QDir(themesFolder).filePath(name + QStringLiteral(".txt")));
      return;
    } catch (const EException &) {
      // Any failure of a named theme falls back to the built-in one, without a message.
    }
  }
  // Also reached when a named theme fails to load; because loading resets first, the built-in
  // theme replaces whatever the failed load left behind.
  LoadFromResource(BuiltInName());
}

void TSheetTheme::ReadInfo(TKnot &root) {
  // Every colour below is a pixel of the theme image, chosen by its coordinates.
  const TBitmap32 &image = Image();
  DisableColor = ReadColor(root, u"DisableColor", image, DisableColor);
  SelectColor = ReadColor(root, u"SelectColor", image, SelectColor);
  SelectInactiveColor = ReadColor(root, u"SelectInactiveColor", image, SelectInactiveColor);
  PageColor = ReadColor(root, u"PageColor", image, PageColor);
  LinkColor = ReadColor(root, u"LinkColor", image, LinkColor);
  VisitedLinkColor = ReadColor(root, u"VisitedLinkColor", image, VisitedLinkColor);

  for (int f = 0; f < kSheetThemeFontCount; ++f) {
    TKnot *found = root.FindChild(QString::fromLatin1(kFontTags[f]));
    // A missing section is read from an empty node, so the same reads run whether or not the theme
    // has the section.
    TNodePtr<TKnot> empty = MakeNode<TKnot>();
    TKnot &knot = found ? *found : *empty;
    TSheetThemeFontData &font = FFonts[f];
    // A face list that resolves to no installed family leaves the name empty.
    font.Name = ResolveFontFace(knot.ReadStr(u"Name"));
    // Sizes beyond 1000 points are no use on a sheet and only strain the rasteriser.
    font.BaseSize = std::clamp(knot.ReadInt(u"Size", 0), 0, 1000);
    font.Style = {};
    font.Style.setFlag(TFontStyle::Bold, knot.ReadBool(u"Bold", false));
    font.Style.setFlag(TFontStyle::Italic, knot.ReadBool(u"Italic", false));
    font.Style.setFlag(TFontStyle::Underline, knot.ReadBool(u"Underline", false));
    font.Color = PlatformColorOf(ReadColor(knot, u"Color", image, 0xFF000000));
    const TColor32 second = ReadColor(knot, u"SecondColor", image, 0);
    // A SecondColor that is missing or reads as 0 becomes clNone.
    font.SecondColor = second == 0 ? clNone : PlatformColorOf(second);
  }

  for (int i = 0; i < kSheetThemeElementCount; ++i) {
    // The skin's own tag, else along its fallback chain.
    TKnot *found = nullptr;
    // Example: ImageContainer reads its own section if present, else Container's, else Field's,
    // where the chain ends because Field is its own fallback.
    for (std::size_t s = i;;) {
      found = root.FindChild(QString::fromLatin1(kElementInfo[s].Tag));
      if (found || Index(kElementInfo[s].Fallback) == s)
        break;
      s = Index(kElementInfo[s].Fallback);
    }
    TNodePtr<TKnot> empty = MakeNode<TKnot>();
    TKnot &knot = found ? *found : *empty;
    TSheetThemeElementData &e = FElements[i];
    // Example: a Cut of "1,2,5,6" gives the rectangle from (1,2) to (5,6), 5 by 5 pixels, clipped
    // to the image; a missing or all-zero Cut takes the whole image.
    const auto cut = ReadIntList(knot.ReadStr(u"Cut"), 0, 10000);
    if (cut == std::array<int, 4>{})
      e.Cut = image.BoundsRect();
    else if (cut[2] < cut[0] || cut[3] < cut[1])  // reversed: nothing to draw
      e.Cut = QRect();
    else  // right and bottom are inclusive in the text
      e.Cut = QRect(QPoint(cut[0], cut[1]), QPoint(cut[2], cut[3])) & image.BoundsRect();
    e.ColorOver = ReadColor(knot, u"ColorOver", image, 0);
    e.MouseTransparent = ReadMargins(knot, u"MouseTransparent");
    e.BaseMargins = ReadMargins(knot, u"Margins", -10000, 10000);
    e.BasePadding = ReadMargins(knot, u"Padding");
    // Fill modes and zones are read only for nine-slice skins; other skins keep the reset values.
    if (kElementInfo[i].NineSlice) {
      e.FillModeLeft = TSheetThemeFillMode(knot.ReadInt(u"FillModeLeft", 0, 0, 2));
      e.FillModeTop = TSheetThemeFillMode(knot.ReadInt(u"FillModeTop", 0, 0, 2));
      e.FillModeRight = TSheetThemeFillMode(knot.ReadInt(u"FillModeRight", 0, 0, 2));
      e.FillModeBottom = TSheetThemeFillMode(knot.ReadInt(u"FillModeBottom", 0, 0, 2));
      e.FillModeClient = TSheetThemeFillMode(knot.ReadInt(u"FillModeClient", 0, 0, 2));
      e.Zone = ReadMargins(knot, u"Zone");
    }
  }

  // The image entries derive from the Field skin's base margins and padding, with left and right
  // margins growing by one pixel per image index.
  const TSheetThemeElementData &field = FElements[Index(TSheetThemeElement::Field)];
  for (int i = 0; i < kSheetThemeImageCount; ++i) {
    const int n = 3 + i;
    FImages[i].BaseMargins = QMargins(n, field.BaseMargins.top(), n, field.BaseMargins.bottom());
    // Example: a Field left padding of 10 gives a spacing of 4; a padding of 4 gives 1, which is
    // raised to the minimum of 2.
    FImages[i].BaseSpacing = std::max(2, field.BasePadding.left() * 2 / 5);
  }
}

void TSheetTheme::SetScale(int fontStep, int percent) {
  FFontStep = fontStep;
  FPercent = percent;
  ApplyScale();
}

void TSheetTheme::ApplyScale() {
  // Truncates toward zero through a 64-bit product: 3 at 150 percent gives 4.
  const auto scale = [this](int v) { return int(qint64(v) * FPercent / 100); };
  const auto scaleMargins = [&](const QMargins &m) {
    return QMargins(scale(m.left()), scale(m.top()), scale(m.right()), scale(m.bottom()));
  };
  // Font sizes ignore the percent; the step is added to each base size, so a base of 9 with a step
  // of 2 gives 11.
  for (TSheetThemeFontData &font : FFonts)
    font.Size = font.BaseSize + FFontStep;
  for (TSheetThemeElementData &e : FElements) {
    e.Margins = scaleMargins(e.BaseMargins);
    e.Padding = scaleMargins(e.BasePadding);
  }
  for (TSheetThemeImageData &image : FImages) {
    image.Margins = scaleMargins(image.BaseMargins);
    image.Spacing = scale(image.BaseSpacing);
  }
  // A fixed base of 3 pixels for the spacings and for the horizontal title insets, scaled like the
  // rest.
  FHorizontalSpacing = FVerticalSpacing = scale(3);
  FTitleInsets = scaleMargins(QMargins(3, 0, 3, 0));
}

// ---------------------------------------------------------------------------------------------------------
// Drawing.

const TBitmap32 &TSheetTheme::TintedCopy(TSheetThemeElementData &element, TColor32 color, TDensity density) {
  const bool dense = density == TDensity::Dense;
  // A separate cache per density, since the two images hold different pixels.
  std::vector<TColorOverImage> &cache = dense ? element.DenseTintCache : element.TintCache;
  // A hit returns the bitmap made earlier; it stays at its address because the vector holds it
  // through a unique_ptr.
  for (const TColorOverImage &cached : cache)
    if (cached.Color == color)
      return *cached.Image;
  auto tinted = std::make_unique<TBitmap32>();
  const TBitmap32 &image = dense ? *element.DenseImage : *element.Image;
  // Dense cuts index the doubled image: a cut at (3,4) sized 10 by 6 becomes (6,8) sized 20 by 12.
  const QRect cut = (dense ? QRect(element.Cut.topLeft() * 2, element.Cut.size() * 2) : element.Cut) & image.BoundsRect();
  tinted->SetSize(cut.width(), cut.height());
  tinted->SetDrawMode(TDrawMode::Blend);
  tinted->SetCombineMode(TCombineMode::Blend);
  // Example: a tint alpha of 128 gives an a of about 0.5, so a tint red of 255 over a pixel red of
  // 0 yields 128; the pixel's own alpha is kept.
  const double a = AlphaOf(color) / 255.0;
  const auto mix = [a](int tint, int pixel) {
    return std::clamp(int(std::lround(a * tint + (1 - a) * pixel)), 0, 255);
  };
  for (int y = 0; y < cut.height(); ++y)
    for (int x = 0; x < cut.width(); ++x) {
      const TColor32 p = image.Pixel(cut.left() + x, cut.top() + y);
      // Fully transparent pixels are copied unchanged, so tinting never makes the skin's
      // transparent area visible.
      tinted->SetPixel(x, y, AlphaOf(p) == 0 ? p
                                             : MakeColor32(mix(RedOf(color), RedOf(p)), mix(GreenOf(color), GreenOf(p)),
                                                           mix(BlueOf(color), BlueOf(p)), AlphaOf(p)));
    }
  cache.push_back({color, std::move(tinted)});
  return *cache.back().Image;
}

TSheetTheme::TSkinSource TSheetTheme::SourceOf(TSheetThemeElementData &e, TColor32 tint, TDensity density) {
  // The dense image is used only when asked for and when the element has one; otherwise the normal
  // image serves at scale 1.
  const bool dense = density == TDensity::Dense && e.DenseImage;
  if (tint) {
    const TBitmap32 &tinted = TintedCopy(e, tint, dense ? TDensity::Dense : TDensity::Normal);
    // The tinted copy is already cut, so its whole bounds are the source; a scale of 2 marks a
    // copy taken from the dense image.
    return {&tinted, tinted.BoundsRect(), dense ? 2 : 1};
  }
  if (dense)
    return {e.DenseImage, QRect(e.Cut.topLeft() * 2, e.Cut.size() * 2) & e.DenseImage->BoundsRect(), 2};
  return {e.Image, e.Cut & e.Image->BoundsRect(), 1};
}

void TSheetTheme::DrawImageDense(TSheetThemeElement skin, TBitmap32 &bitmap, const QRect &rect, TColor32 tint) {
  TSheetThemeElementData &e = FElements[Index(skin)];
  const QRect target = rect.normalized();
  if (target.isEmpty())
    return;
  // An explicit tint wins, else the skin's ColorOver; when both are 0, the cut is drawn untinted.
  const TSkinSource source = SourceOf(e, tint ? tint : e.ColorOver, TDensity::Dense);
  if (source.From.isEmpty())
    return;
  // An equal size is copied pixel for pixel; any other size is scaled into the target.
  if (target.size() == source.From.size())
    source.Bitmap->DrawTo(bitmap, target.left(), target.top(), source.From);
  else
    source.Bitmap->DrawTo(bitmap, target, source.From);
}

void TSheetTheme::DrawNineSliceDense(TSheetThemeElement skin, TBitmap32 &bitmap, const QRect &rect, qreal ratio,
                                     TColor32 tint) {
  TSheetThemeElementData &e = FElements[Index(skin)];
  const QRect target = rect.normalized();
  // A non-positive ratio draws nothing.
  if (target.isEmpty() || ratio <= 0)
    return;
  const TSkinSource source = SourceOf(e, tint ? tint : e.ColorOver, TDensity::Dense);
  const QRect visible = bitmap.ClipRect() & target;
  if (source.From.isEmpty() || visible.isEmpty())
    return;
  // The clip is narrowed to the visible target so that no slice spills outside it, then restored.
  const QRect savedClip = bitmap.ClipRect();
  bitmap.SetClipRect(visible);
  // Dense draws bypass the composition cache.
  DrawSlices(e, *source.Bitmap, source.From, bitmap, target, nullptr, source.Scale, ratio);
  bitmap.SetClipRect(savedClip);
}

void TSheetTheme::DrawImage(TSheetThemeElement skin, TBitmap32 &bitmap, const QPoint &at, TColor32 tint) {
  TSheetThemeElementData &e = FElements[Index(skin)];
  // The same rule as for the dense draws: an explicit tint, else ColorOver, else the cut drawn
  // untinted.
  if (!tint)
    tint = e.ColorOver;
  if (tint)
    TintedCopy(e, tint).DrawTo(bitmap, at.x(), at.y());
  else
    e.Image->DrawTo(bitmap, at.x(), at.y(), e.Cut);
}

std::pair<int, int> TSheetTheme::SplitBorders(int size, int first, int second) {
  size = std::max(0, size);
  // Borders that fit together within the size are kept as they are; a negative size counts as 0.
  if (qint64(first) + second <= size)
    return {first, second};
  int left = 0;
  if (first > 0)
    left = int(std::min<qint64>(first, std::llround(double(size) * (double(first) + second) / first)));
  left = std::clamp(left, 0, size);
  return {left, size - left};
}

std::size_t TSheetTheme::NineSliceCacheLimit() const { return FNineSlices->Limit(); }
void TSheetTheme::SetNineSliceCacheLimit(std::size_t pixels) { FNineSlices->SetLimit(pixels); }
std::size_t TSheetTheme::NineSliceCachePixels() const { return FNineSlices->Pixels(); }

void TSheetTheme::DrawNineSlice(TSheetThemeElement skin, TBitmap32 &bitmap, const QRect &rect, TColor32 tint) {
  TSheetThemeElementData &e = FElements[Index(skin)];
  const QRect target = rect.normalized();
  if (target.isEmpty())
    return;
  if (!tint)
    tint = e.ColorOver;
  // Always the normal image here; DrawNineSliceDense handles the dense image.
  const TSkinSource skinSource = SourceOf(e, tint, TDensity::Normal);
  const TBitmap32 *source = skinSource.Bitmap;
  const QRect from = skinSource.From;
  // Nothing of this draw may leave the target rectangle.
  const QRect visible = bitmap.ClipRect() & target;
  if (from.isEmpty() || visible.isEmpty())
    return;

  // When drawing onto the source bitmap itself, or into a target too big for the cache to admit,
  // the slices are drawn directly under a narrowed clip and nothing is cached.
  if (&bitmap == source || !FNineSlices->Admits(target.width(), target.height())) {
    const QRect savedClip = bitmap.ClipRect();
    bitmap.SetClipRect(visible);
    DrawSlices(e, *source, from, bitmap, target, nullptr);
    bitmap.SetClipRect(savedClip);
    return;
  }
  // Built from the effective tint and the skin's current cut, zone and modes, so changing an
  // element's settings misses any stale entry.
  const TNineSliceKey key{skin,    tint,  target.width(), target.height(), e.Image, e.Cut, e.Zone,
                          {e.FillModeLeft, e.FillModeTop, e.FillModeRight, e.FillModeBottom, e.FillModeClient}};
  const TNineSliceComposition *composition = FNineSlices->Find(key);
  if (!composition) {
    // Made aside and handed over whole, so that a failure leaves the cache as it was.
    std::list<TNineSliceComposition> fresh(1);
    TNineSliceComposition &made = fresh.front();
    made.Key = key;
    // Composed on a fully transparent bitmap of the target's size with its origin at (0,0), so one
    // composition serves any target position.
    made.Image.SetSize(target.width(), target.height());
    made.Image.Clear(0);
    DrawSlices(e, *source, from, made.Image, made.Image.BoundsRect(), &made.Drawn);
    // The composition takes the source's draw mode, so copying it out behaves like drawing the
    // source directly.
    made.Image.SetDrawMode(source->DrawMode());
    MergeNeighbours(made.Drawn);
    composition = &FNineSlices->Insert(std::move(fresh));
  }
  // Only the drawn rectangles are copied, shifted to the target and clipped to the visible area.
  // Example: a 100 by 30 part with a target at (50,20) and a clip starting at x 80 copies target
  // columns 80 to 149 from composition columns 30 on.
  for (const QRect &part : composition->Drawn) {
    const QRect to = part.translated(target.topLeft()) & visible;
    if (!to.isEmpty())
      composition->Image.DrawTo(bitmap, to.left(), to.top(), to.translated(-target.topLeft()));
  }
}

void TSheetTheme::DrawSlices(const TSheetThemeElementData &e, const TBitmap32 &source, const QRect &from,
                             TBitmap32 &bitmap, const QRect &target, std::vector<QRect> *drawn, int sourceScale,
                             qreal ratio) {
  // The borders are split for the size in sheet pixels, then scaled into the target's and the source's
  // pixels.
  const bool sheetPixels = ratio == 1;
  // With a ratio of exactly 1, values pass through without rounding.
  const auto toDevice = [&](int v) { return sheetPixels ? v : int(std::lround(v * ratio)); };
  const auto toSheet = [&](int v) { return sheetPixels ? v : int(std::lround(v / ratio)); };
  // Example at ratio 2: a target 200 device pixels wide is 100 sheet pixels, so the borders are
  // split for 100, then doubled for the target and multiplied by sourceScale for the source.
  const auto [left, right] = SplitBorders(toSheet(target.width()), e.Zone.left(), e.Zone.right());
  const auto [top, bottom] = SplitBorders(toSheet(target.height()), e.Zone.top(), e.Zone.bottom());

  // Column and row k of the target and of the source: [start, start + length).
  const auto spans = [](int start, int length, int first, int last) {
    // The first border takes at most the whole length and the last at most what remains, so the
    // middle is never negative: length 10, first 4, last 8 gives 4, 0 and 6.
    first = std::min(first, length);
    last = std::min(last, length - first);
    return std::array<std::pair<int, int>, 3>{
        {{start, first}, {start + first, length - first - last}, {start + length - last, last}}};
  };
  const auto targetColumns = spans(target.left(), target.width(), toDevice(left), toDevice(right));
  const auto targetRows = spans(target.top(), target.height(), toDevice(top), toDevice(bottom));
  const auto sourceColumns = spans(from.left(), from.width(), left * sourceScale, right * sourceScale);
  const auto sourceRows = spans(from.top(), from.height(), top * sourceScale, bottom * sourceScale);
  // Tiles keep the source's pixels where its scale is the target's; otherwise each is resampled to its
  // size in the target's pixels.
  const bool tilesAsIs = ratio == sourceScale;
  // Tiles are copied as they are when the source's pixels per sheet pixel equal the target's.
  // Corners always stretch; edges and the centre use the skin's modes.
  const TSheetThemeFillMode modes[3][3] = {{TSheetThemeFillMode::Stretch, e.FillModeTop, TSheetThemeFillMode::Stretch},
                              {e.FillModeLeft, e.FillModeClient, e.FillModeRight},
                              {TSheetThemeFillMode::Stretch, e.FillModeBottom, TSheetThemeFillMode::Stretch}};

  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const QRect to(targetColumns[column].first, targetRows[row].first, targetColumns[column].second,
                     targetRows[row].second);
      const QRect slice(sourceColumns[column].first, sourceRows[row].first, sourceColumns[column].second,
                        sourceRows[row].second);
      // Empty cells, from a zero border or a collapsed middle, are skipped and not recorded as
      // drawn.
      if (to.isEmpty() || slice.isEmpty())
        continue;
      const TSheetThemeFillMode mode = modes[row][column];
      if (mode == TSheetThemeFillMode::Stretch)
        source.DrawTo(bitmap, to, slice);
      else if (mode == TSheetThemeFillMode::Tile && !tilesAsIs) {
        const QRect visible = to & bitmap.ClipRect();
        if (visible.isEmpty())
          continue;
        // Example: a 6-pixel slice of the dense image (scale 2) at ratio 1.5 gives tiles
        // lround(4.5) = 5 pixels wide, never less than 1.
        const int width = std::max(1, int(std::lround(slice.width() * ratio / sourceScale)));
        const int height = std::max(1, int(std::lround(slice.height() * ratio / sourceScale)));
        const QRect savedClip = bitmap.ClipRect();
        bitmap.SetClipRect(visible);
        // Integer division skips whole tiles lying left of and above the visible part; the
        // narrowed clip crops the partial ones.
        const int firstColumn = (visible.left() - to.left()) / width;
        const int firstRow = (visible.top() - to.top()) / height;
        for (int y = to.top() + firstRow * height; y <= visible.bottom(); y += height)
          for (int x = to.left() + firstColumn * width; x <= visible.right(); x += width)
            source.DrawTo(bitmap, QRect(x, y, width, height), slice);
        bitmap.SetClipRect(savedClip);
      } else if (mode == TSheetThemeFillMode::Tile) {
        const QRect visible = to & bitmap.ClipRect();
        if (visible.isEmpty())
          continue;
        // Tiles start at the slice's top-left corner; only those meeting the visible part are drawn.
        const int firstColumn = (visible.left() - to.left()) / slice.width();
        const int firstRow = (visible.top() - to.top()) / slice.height();
        for (int y = to.top() + firstRow * slice.height(); y <= visible.bottom(); y += slice.height())
          for (int x = to.left() + firstColumn * slice.width(); x <= visible.right(); x += slice.width()) {
            // The last tile in each direction is cut to what remains of the cell, so nothing is
            // drawn past it.
            const QRect tile(slice.left(), slice.top(), std::min(slice.width(), to.right() + 1 - x),
                             std::min(slice.height(), to.bottom() + 1 - y));
            source.DrawTo(bitmap, x, y, tile);
          }
      } else
        continue;
      // Only cells actually drawn are recorded, in row-major order, which MergeNeighbours relies
      // on.
      if (drawn)
        drawn->push_back(to);
    }
}

// ---------------------------------------------------------------------------------------------------------

QString TSheetTheme::ThemesFolder() { return ThemesFolder(ProgramFolder()); }

QString TSheetTheme::ThemesFolder(const QString &programFolder) {
  // The folder beside the program wins, then the shared data folder one level up; when neither
  // exists, the path beside the program is returned anyway.
  const QString beside = programFolder + QStringLiteral("Themes/");
  const QString shared = QDir::cleanPath(programFolder + QStringLiteral("../share/quillnote/Themes")) + QLatin1Char('/');
  for (const QString &folder : {beside, shared})
    if (QFileInfo(folder).isDir())
      return folder;
  return beside;
}

QStringList TSheetTheme::ThemeNames(const QString &themesFolder) {
  QStringList names;
  const QDir folder(themesFolder);
  // Without QDir::CaseSensitive the name filter ignores case.
  for (const QString &file : folder.entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Readable)) {
    // chopped(4) removes the extension, which the filter matched in any letter case.
    const QString name = file.chopped(4);
    // A file named "Default" could never be chosen: that name selects the built-in theme.
    if (name.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0)
      names << name;
  }
  // Ties under the case-insensitive order are broken case-sensitively, so the order is total and
  // stable across runs.
  std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  // "Default" always heads the list and stands for the built-in theme.
  names.prepend(QStringLiteral("Default"));
  return names;
}
