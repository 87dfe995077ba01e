// Readability of the shipped themes: every text colour against the background it is drawn on reaches the
// contrast ratio 4.5:1 (relative luminance of sRGB colours, as accessibility guidelines compute it).
#include "cuColors.h"
#include "diThemes.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>

namespace {

double Luminance(const QColor &c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor &a, const QColor &b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` blended over the opaque `under`.
QColor Over(TColor32 top, const QColor &under) {
  const double a = AlphaOf(top) / 255.0;
  const auto mix = [a](int t, int u) { return int(std::lround(t * a + u * (1 - a))); };
  return QColor(mix(RedOf(top), under.red()), mix(GreenOf(top), under.green()), mix(BlueOf(top), under.blue()));
}

// What a skin shows in its middle over `under`: the centre pixel of its cut, or `under` when the skin
// leaves its middle out or has no cut.
QColor SkinMiddle(const TSheetTheme &theme, TSheetThemeElement skin, const QColor &under) {
  const TSheetThemeElementData &e = theme.Elements(skin);
  if (e.Cut.isEmpty() || e.FillModeClient == TSheetThemeFillMode::LeaveOut)
    return under;
  return Over(theme.Image().Pixel(e.Cut.center().x(), e.Cut.center().y()), under);
}

void ExpectReadable(const char *themeName, TSheetTheme &theme) {
  const QColor page = SkinMiddle(theme, TSheetThemeElement::Sheet,
                                 QColor(RedOf(theme.PageColor), GreenOf(theme.PageColor), BlueOf(theme.PageColor)));
  struct TText {
    const char *What;
    QColor Text;
    QColor Background;
  };
  std::vector<TText> texts;
  const char *fontNames[] = {"element font", "code font", "fixed font", "art font"};
  const TSheetThemeFont pageFonts[] = {TSheetThemeFont::Stone, TSheetThemeFont::Value, TSheetThemeFont::Fixed,
                                       TSheetThemeFont::Art};
  const QColor selected = Over(theme.SelectColor, page), selectedInactive = Over(theme.SelectInactiveColor, page);
  for (int i = 0; i < 4; ++i) {
    const QColor text = QColorFromPlatform(theme.Fonts(pageFonts[i]).Color);
    texts.push_back({fontNames[i], text, page});
    texts.push_back({fontNames[i], text, selected});
    texts.push_back({fontNames[i], text, selectedInactive});
  }
  const QColor commentText = QColorFromPlatform(theme.Fonts(TSheetThemeFont::Comment).Color);
  const QColor comment = SkinMiddle(theme, TSheetThemeElement::Comment, page);
  texts.push_back({"comment font", commentText, comment});
  texts.push_back({"comment font selected", commentText, Over(theme.SelectColor, comment)});
  for (const auto &[what, stored] : {std::pair{"link", TSheetTheme::LinkStandIn},
                                     std::pair{"visited link", TSheetTheme::VisitedLinkStandIn}}) {
    texts.push_back({what, theme.TextColor(stored, TSheetTheme::TTextUse::Link), page});
    texts.push_back({what, theme.TextColor(stored, TSheetTheme::TTextUse::Link), selected});
  }
  // The log's text asks for the desktop's window text; the theme answers.
  texts.push_back({"log text", theme.TextColor(clWindowText, TSheetTheme::TTextUse::Plain), page});
  for (const TText &t : texts)
    EXPECT_GE(Contrast(t.Text, t.Background), 4.5)
        << themeName << ": " << t.What << " " << t.Text.name().toStdString() << " on "
        << t.Background.name().toStdString();
}

TEST(ThemeContrast, EveryTextOfTheBuiltInThemeIsReadable) {
  TSheetTheme theme;
  theme.LoadFromResource(TSheetTheme::BuiltInName());
  ExpectReadable("built-in", theme);
}

TEST(ThemeContrast, EveryTextOfTheDarkThemeIsReadable) {
  TSheetTheme theme;
  theme.LoadFromFile(QStringLiteral(QN_SOURCE_DIR "/Themes/Dark.txt"));
  // The dark theme really is dark: its page is the Sheet skin, not the desktop's window colour.
  EXPECT_LT(Luminance(QColor(RedOf(theme.PageColor), GreenOf(theme.PageColor), BlueOf(theme.PageColor))), 0.05);
  ExpectReadable("dark", theme);
}

TEST(ThemeContrast, StoredLinkColoursStandInForTheThemes) {
  TSheetTheme theme;
  theme.LoadFromFile(QStringLiteral(QN_SOURCE_DIR "/Themes/Dark.txt"));
  EXPECT_EQ(theme.TextColor(TSheetTheme::LinkStandIn, TSheetTheme::TTextUse::Link), QColor(170, 205, 255));
  EXPECT_EQ(theme.TextColor(TSheetTheme::VisitedLinkStandIn, TSheetTheme::TTextUse::Link), QColor(225, 190, 255));
  // Blue text that is no link keeps its colour, and so does a link of another colour.
  EXPECT_EQ(theme.TextColor(TSheetTheme::LinkStandIn, TSheetTheme::TTextUse::Plain), QColor(0, 0, 255));
  EXPECT_EQ(theme.TextColor(0x00FF00, TSheetTheme::TTextUse::Link), QColor(0, 255, 0));
}

}  // namespace
