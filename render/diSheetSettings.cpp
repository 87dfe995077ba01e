/*
 * Builds the sheet and print settings nodes and keeps a sheet node's cached theme and font
 * attributes in step with its "Theme" and "FontSize" values.
 */
#include "diSheetSettings.h"

#include "diThemes.h"

// The position of each name is the "FontSize" value that indexes kFontSteps and kPercents.
QStringList FontSizeNames() { return {QString(), QStringLiteral("Large"), QStringLiteral("Great")}; }

// The children are created in the order in which the settings file lists them.
TSheetSettings::TSheetSettings(TProperty *owner, QString name)
    : TProperty(owner, std::move(name)),
      FTheme(new TStringProperty(this, QStringLiteral("Theme"), QStringLiteral("Default"))),
      FFontSize(new TEnumProperty(this, QStringLiteral("FontSize"), FontSizeNames())),
      FNonPrintingCharacters(new TBooleanProperty(this, QStringLiteral("NonPrintingCharacters"), false)),
      FCaretSize(new TIntegerProperty(this, QStringLiteral("CaretSize"), 1, 1, 20)),
      FFocusNew(new TBooleanProperty(this, QStringLiteral("FocusNew"), false)),
      FDropDownOnFocusNew(new TBooleanProperty(this, QStringLiteral("DropDownOnFocusNew"), true)),
      FIncreaseWorkspaceHeight(new TBooleanProperty(this, QStringLiteral("IncreaseWorkspaceHeight"), true)) {}

TSheetSettings::~TSheetSettings() = default;

namespace {
// Font steps and percentages of the font sizes.
constexpr int kFontSteps[] = {0, 2, 4};
constexpr int kPercents[] = {100, 140, 180};
}  // namespace

// Large turns 10 into 14; Great turns 7 into 7 x 180 / 100 = 12, truncated.
int TSheetSettings::ScaleValue(int n) const { return n * kPercents[FFontSize->Value()] / 100; }

void TSheetSettings::FollowProperties() {
  const int size = FFontSize->Value();
  // After a theme reset FThemeCache is null, so the rescale below is skipped and GetTheme scales
  // the reload itself.
  if (FThemeCache && FThemeCacheName != FTheme->Value()) {
    FThemeCache.reset();
    for (auto &a : FAttributes)
      a.Assign(nullptr);
  }
  if (FThemeCache && FThemeCacheSize != size) {
    FThemeCache->SetScale(kFontSteps[size], kPercents[size]);
    FThemeCacheSize = size;
  }
  // Tracked apart from the theme's size because the attributes are dropped even when no theme is
  // cached.
  if (FAttributesSize != size) {
    for (auto &a : FAttributes)
      a.Assign(nullptr);
    FAttributesSize = size;
  }
}

void TSheetSettings::ReloadTheme() {
  FThemeCache.reset();
  for (auto &a : FAttributes)
    a.Assign(nullptr);
  FTheme->Changed();
}

TSheetTheme &TSheetSettings::GetTheme() {
  // Followed first so a property change not yet heard still drops or rescales the cache before it
  // is used.
  FollowProperties();
  if (!FThemeCache) {
    auto theme = std::make_unique<TSheetTheme>();
    theme->LoadByName(FTheme->Value());
    const int size = FFontSize->Value();
    theme->SetScale(kFontSteps[size], kPercents[size]);
    FThemeCache = std::move(theme);
    FThemeCacheName = FTheme->Value();
    FThemeCacheSize = size;
  }
  return *FThemeCache;
}

TRichTextAttributes &TSheetSettings::FontAttributesOf(int i) {
  static constexpr TSheetThemeFont fonts[] = {TSheetThemeFont::Value, TSheetThemeFont::Fixed, TSheetThemeFont::Art,
                                              TSheetThemeFont::Comment};
  // GetTheme runs FollowProperties, so stale attributes are dropped before the check below.
  TSheetTheme &theme = GetTheme();
  if (!FAttributes[i]) {
    // The index i picks from `fonts`: 0 Value, 1 Fixed, 2 Art, 3 Comment.
    const TSheetThemeFontData &font = theme.Fonts(fonts[i]);
    FAttributes[i].Assign(FontAttributes(font.Name, font.Size, font.Color, font.Style));
  }
  return *FAttributes[i].Get();
}

// Scale defaults to 50 per cent, within 1 to 500.
TPrintSettings::TPrintSettings(TProperty *owner)
    : TProperty(owner, QStringLiteral("Print")),
      FTheme(new TStringProperty(this, QStringLiteral("Theme"), QStringLiteral("Default"))),
      FFontSize(new TEnumProperty(this, QStringLiteral("FontSize"), FontSizeNames())),
      FScale(new TIntegerProperty(this, QStringLiteral("Scale"), 50, 1, 500)) {}
