// quillnote-cli theme-sheet [--theme NAME] [--font-size normal|large|great] OUT.png: one picture of a theme
// for a person to look at - every skin at three sizes with its tag, the five fonts, the overlay colours, and
// every cell of every image strip (and the program's icons) labelled with its meaning.
#include "cliCommands.h"
#include "cuClasses.h"
#include "cuFileSystem.h"
#include "diResources.h"
#include "diSchemeImages.h"
#include "diThemes.h"
#include "umUniversalImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// The page is this many pixels wide at every font size; only the gaps below pass through Scaled,
// and Png crops the page to the height actually used.
constexpr int kPageWidth = 960;
constexpr int kMargin = 16;

// The strips in registration order, with the meaning of each cell.
struct TStripInfo {
  const char *Name;
  int Cell;
  std::vector<const char *> Meanings;
};
// Cell is the edge of a square cell in pixels and is given to TSchemeImages as both width and
// height. Meanings label cells by index: a cell past the end of the list is drawn as
// "(unlabelled)", and a meaning with no cell is never shown.
const TStripInfo kStrips[] = {
    {"diClassesCharImages", 12, {"collapsed", "expanded"}},
    {"diClassesSmallImages", 16, {"default command", "spare"}},
    {"diDataElementSmallImages", 16, {"image element", "image element (2)"}},
    {"diTableElementSmallImages", 16, {"table"}},
    {"diCommonElementsSmallImages",
     16,
     {"comment", "logic frame", "star", "information", "question", "important", "ready", "stop", "grey box"}},
    {"diClassesLargeImages", 32, {"default command", "Disabled", "spare"}},
    {"diDataElementLargeImages",
     32,
     {"Edit", "Apply", "Cancel", "image format", "Load from File", "Save to File", "spare", "insert Image"}},
    {"diSimpleElementsLargeImages", 32, {"Choose Color"}},
    {"diTitledLargeImages", 32, {"Collapsed", "Description"}},
    {"diTableElementLargeImages", 32, {"insert column", "insert row", "insert Table"}},
    {"diLogImages", 9, {"hint", "warning", "highest"}},
};
// Resource names that Strips loads through RenderResourcePath; a name with no resource throws, and
// no PNG is written.
const char *const kPictures[] = {"QuillnoteIcon16", "QuillnoteIcon32", "QuillnoteIcon48", "QuillnoteIcon64", "Logo"};

// Draws everything onto one page bitmap, 6000 pixels high, from top to bottom. FY is the top of
// the next thing to draw, and every section moves it down. The order of calls therefore sets the
// layout, and Png must come last.
class TSheetPainter {
public:
  // The whole page is filled with the window colour first, then covered by the theme's Sheet
  // nine-slice, so every section is drawn over the sheet background.
  TSheetPainter(TSheetTheme &theme, int percent) : FTheme(theme), FPercent(percent) {
    FPage.SetSize(kPageWidth, 6000);
    FPage.Clear(Color32FromPlatform(clWindow));
    FTheme.DrawNineSlice(TSheetThemeElement::Sheet, FPage, FPage.BoundsRect());
  }

  // Integer percent, truncated: at 140, Scaled(10) is 14 and Scaled(6) is 8.
  int Scaled(int n) const { return n * FPercent / 100; }

  // This changes the page's font as a side effect, so callers such as Heading and the shadow step
  // in Text adjust it after this call.
  void UseFont(TSheetThemeFont font) {
    const TSheetThemeFontData &data = FTheme.Fonts(font);
    FPage.Font().Name = data.Name;
    FPage.Font().Size = data.Size;
    FPage.Font().Style = data.Style;
    FPage.Font().Color = Color32FromPlatform(data.Color);
  }
  // Text in a theme font (with its shadow colour first, as element captions are drawn); answers its width.
  int Text(int x, int y, const QString &text, TSheetThemeFont font = TSheetThemeFont::Stone) {
    UseFont(font);
    const TSheetThemeFontData &data = FTheme.Fonts(font);
    // The shadow is drawn one pixel right and down in SecondColor; the main colour is then set
    // back before the text itself is drawn on top.
    if (data.SecondColor != clNone) {
      FPage.Font().Color = Color32FromPlatform(data.SecondColor);
      FPage.TextOut(x + 1, y + 1, text);
      FPage.Font().Color = Color32FromPlatform(data.Color);
    }
    FPage.TextOut(x, y, text);
    return FPage.TextWidth(text);
  }
  int LineHeight(TSheetThemeFont font = TSheetThemeFont::Stone) {
    UseFont(font);
    // This sets the font as a side effect and measures a "0", so the height depends only on the
    // font, not on the text.
    return FPage.TextHeight(QStringLiteral("0"));
  }
  void Heading(const QString &text) {
    // The gap above the heading is scaled; the heading is Stone made bold and two points larger.
    FY += Scaled(10);
    UseFont(TSheetThemeFont::Stone);
    FPage.Font().Style = TFontStyle::Bold;
    FPage.Font().Size += 2;
    FPage.TextOut(kMargin, FY, text);
    FY += FPage.TextHeight(text) + Scaled(6);
  }

  // One row per theme element: the tag in the left column, the samples from Scaled(190) to its
  // right.
  void Skins() {
    Heading(QStringLiteral("Skins"));
    for (int i = 0; i < kSheetThemeElementCount; ++i) {
      const auto skin = TSheetThemeElement(i);
      const TSheetThemeElementData &e = FTheme.Elements(skin);
      const QString label = SheetThemeElementTag(skin) +
                            (SheetThemeElementIsNineSlice(skin) ? QString() : QStringLiteral(" (image)"));
      // The row starts at the label's line height, so a row is never shorter than its label.
      int rowHeight = LineHeight();
      int x = kMargin + Scaled(190);
      if (SheetThemeElementIsNineSlice(skin)) {
        // Three sizes; thin cuts (a line) keep their height.
        const int widths[] = {24, 64, 150}, heights[] = {16, 28, 48};
        for (int k = 0; k < 3; ++k) {
          const int w = Scaled(widths[k]);
          // A cut at most 4 pixels high is drawn at its own height at every width. At 100% the
          // three samples are 24×16, 64×28 and 150×48.
          const int h = e.Cut.height() <= 4 ? e.Cut.height() : Scaled(heights[k]);
          FTheme.DrawNineSlice(skin, FPage, QRect(x, FY, w, h));
          x += w + Scaled(16);
          rowHeight = std::max(rowHeight, h);
        }
      } else {
        // Drawn at its own size, then magnified 2 and 3 times to show its pixels.
        TBitmap32 image;
        // An image skin is drawn into a transparent bitmap the size of its cut, and that bitmap is
        // copied pixel by pixel at zoom 1, 2 and 3.
        image.SetSize(e.Cut.width(), e.Cut.height());
        image.Clear(0);
        FTheme.DrawImage(skin, image, QPoint(0, 0));
        image.SetDrawMode(TDrawMode::Blend);
        for (int zoom = 1; zoom <= 3; ++zoom) {
          Magnified(image, x, FY, zoom);
          // The widths grow with the zoom but not with the percent; only the gap between samples
          // is scaled.
          x += image.Width() * zoom + Scaled(16);
          rowHeight = std::max(rowHeight, image.Height() * zoom);
        }
      }
      // The label is centred on the row: with a row of 48 and a line of 16 it sits 16 pixels below
      // the row top.
      Text(kMargin, FY + (rowHeight - LineHeight()) / 2, label);
      FY += rowHeight + Scaled(8);
    }
  }

  void Fonts() {
    Heading(QStringLiteral("Fonts"));
    // Each font row shows the tag in Stone, then a sample in the font itself, naming its face,
    // size and style words.
    for (int f = 0; f < kSheetThemeFontCount; ++f) {
      const auto font = TSheetThemeFont(f);
      const TSheetThemeFontData &data = FTheme.Fonts(font);
      QString style;
      if (data.Style & TFontStyle::Bold)
        style += QStringLiteral(" bold");
      if (data.Style & TFontStyle::Italic)
        style += QStringLiteral(" italic");
      if (data.Style & TFontStyle::Underline)
        style += QStringLiteral(" underline");
      // An empty Name is shown as "(default face)" rather than an empty word.
      const QString face = data.Name.isEmpty() ? QStringLiteral("(default face)") : data.Name;
      Text(kMargin, FY, SheetThemeFontTag(font));
      Text(kMargin + Scaled(190), FY, QStringLiteral("%1 %2 pt%3: The quick brown fox, 0123456789").arg(face).arg(data.Size).arg(style), font);
      // The row is as tall as the taller of the tag's font and the sample's font.
      FY += std::max(LineHeight(), LineHeight(font)) + Scaled(6);
    }
  }

  void Colours() {
    Heading(QStringLiteral("Overlays"));
    // Each overlay colour is filled blended over text that has already been drawn, so the sample
    // shows how text looks under it.
    const std::pair<const char *, TColor32> overlays[] = {{"DisableColor", FTheme.DisableColor},
                                                          {"SelectColor", FTheme.SelectColor},
                                                          {"SelectInactiveColor", FTheme.SelectInactiveColor}};
    for (const auto &[name, colour] : overlays) {
      Text(kMargin, FY, QString::fromLatin1(name));
      const int x = kMargin + Scaled(190);
      // The text starts 4 scaled pixels into the box, and adding 8 leaves the same margin on its
      // right.
      const int w =
          Text(x + Scaled(4), FY, QStringLiteral("Text under the overlay"), TSheetThemeFont::Value) + Scaled(8);
      // The box reaches 2 scaled pixels above and below the line of the Value font.
      FPage.FillRectBlended(x, FY - Scaled(2), x + w, FY + LineHeight(TSheetThemeFont::Value) + Scaled(2), colour);
      FY += LineHeight() + Scaled(10);
    }
  }

  void Strips() {
    Heading(QStringLiteral("Image strips"));
    for (const TStripInfo &strip : kStrips) {
      // cells holds pointers into list, so Cells must be called in the same pass while list still
      // exists.
      TSchemeImages list(strip.Cell, strip.Cell);
      list.AddStrip(QString::fromLatin1(strip.Name));
      std::vector<std::pair<const TBitmap32 *, QString>> cells;
      for (int i = 0; i < list.Count(); ++i)
        cells.emplace_back(&list.Cell(i), i < int(strip.Meanings.size()) ? QString::fromLatin1(strip.Meanings[i])
                                                                          : QStringLiteral("(unlabelled)"));
      Cells(QStringLiteral("%1 (%2 px)").arg(QString::fromLatin1(strip.Name)).arg(strip.Cell), cells);
    }
    // The vector is sized before the loop and never grows, so the pointers to Images(0) stored in
    // cells stay valid until Cells draws them.
    std::vector<TUniversalImage> pictures(std::size(kPictures));
    std::vector<std::pair<const TBitmap32 *, QString>> cells;
    for (std::size_t i = 0; i < std::size(kPictures); ++i) {
      QFile file(RenderResourcePath(QString::fromLatin1(kPictures[i])));
      if (!file.open(QIODevice::ReadOnly))
        throw EException(QStringLiteral("The picture \"%1\" is missing from the resources").arg(kPictures[i]));
      pictures[i].LoadFromStream(file);
      cells.emplace_back(&pictures[i].Images(0), QString::fromLatin1(kPictures[i]));
    }
    Cells(QStringLiteral("window and tray icon, logo"), cells);
  }

  // Writes the used part of the page as PNG.
  QByteArray Png() {
    TBitmap32 out;
    out.SetSize(kPageWidth, FY + kMargin);
    FPage.SetDrawMode(TDrawMode::Opaque);
    FPage.DrawTo(out, 0, 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!out.ToImage().save(&buffer, "PNG"))
      throw EException(QStringLiteral("The theme sheet could not be encoded as PNG"));
    return bytes;
  }

  // These let RunThemeSheet draw the title before the sections and then move FY below it.
  int Top() const { return FY; }
  void SetTop(int y) { FY = y; }

private:
  // Each source pixel becomes a zoom×zoom square filled blended, so the pixel's transparency is
  // kept at every zoom.
  void Magnified(const TBitmap32 &image, int x, int y, int zoom) {
    for (int sy = 0; sy < image.Height(); ++sy)
      for (int sx = 0; sx < image.Width(); ++sx)
        FPage.FillRectBlended(x + sx * zoom, y + sy * zoom, x + (sx + 1) * zoom, y + (sy + 1) * zoom,
                              image.Pixel(sx, sy));
  }

  // A labelled row of cells (wrapping), each at its size and magnified twice, its meaning below.
  void Cells(const QString &title, const std::vector<std::pair<const TBitmap32 *, QString>> &cells) {
    Text(kMargin, FY, title);
    FY += LineHeight() + Scaled(4);
    int x = kMargin, rowHeight = 0;
    for (const auto &[cell, meaning] : cells) {
      UseFont(TSheetThemeFont::Comment);
      // A slot holds the cell and its double side by side (three cell widths plus a 6 gap), or the
      // meaning's text if that is wider, plus 14. A 16-pixel cell at 100% with a short meaning
      // takes 48+6+14 = 68.
      const int w = std::max(cell->Width() * 3 + Scaled(6), FPage.TextWidth(meaning)) + Scaled(14);
      // A slot wraps to a new row only when it is not the first in its row, so a slot wider than
      // the page still gets placed on a row of its own.
      if (x + w > kPageWidth - kMargin && x > kMargin) {
        FY += rowHeight + Scaled(8);
        x = kMargin, rowHeight = 0;
      }
      cell->DrawTo(FPage, x, FY);
      Magnified(*cell, x + cell->Width() + Scaled(6), FY, 2);
      const int textTop = FY + cell->Height() * 2 + Scaled(3);
      Text(x, textTop, meaning, TSheetThemeFont::Comment);
      // The row height is measured from the row top to the bottom of the meaning text below the
      // doubled cell.
      rowHeight = std::max(rowHeight, textTop - FY + LineHeight(TSheetThemeFont::Comment));
      x += w;
    }
    FY += rowHeight + Scaled(12);
  }

  TSheetTheme &FTheme;
  TBitmap32 FPage;
  int FPercent;
  int FY = kMargin;
};

TCliStatus RunThemeSheet(TCliContext &context) {
  QString themeName = QStringLiteral("Default"), fontSize = QStringLiteral("normal"), output;
  const QStringList &args = context.Args;
  // "--theme" and "--font-size" take the next argument, and the first argument without a dash is
  // OUT. Anything else clears OUT and ends the loop, so usage is printed: a second OUT, an unknown
  // option, or an option given last without its value.
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--theme") && i + 1 < args.size())
      themeName = args[++i];
    else if (args[i] == QLatin1String("--font-size") && i + 1 < args.size())
      fontSize = args[++i];
    else if (output.isEmpty() && !args[i].startsWith(QLatin1Char('-')))
      output = args[i];
    else
      output.clear(), i = int(args.size());
  }
  // Maps each font size to the step and percent given to SetScale; the percent also sets the
  // painter's gaps ("large": step 2, 140%).
  const std::map<QString, std::pair<int, int>> scales = {
      {QStringLiteral("normal"), {0, 100}}, {QStringLiteral("large"), {2, 140}}, {QStringLiteral("great"), {4, 180}}};
  if (output.isEmpty() || !scales.count(fontSize)) {
    context.Err << "usage: quillnote-cli theme-sheet [--theme NAME] [--font-size normal|large|great] OUT.png\n";
    return TCliStatus::Usage;
  }

  TSheetTheme theme;
  // "Default" in any case means the built-in resource; any other name is read as NAME.txt in
  // ThemesFolder.
  if (themeName.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
    theme.LoadFromResource(TSheetTheme::BuiltInName());
  else {
    // The program falls back to the built-in theme without a word; a person looking at a theme is told.
    const QString file = QDir(TSheetTheme::ThemesFolder()).filePath(themeName + QStringLiteral(".txt"));
    // A theme file that throws is reported on standard error, and the built-in theme is drawn in
    // its place; the status is still Ok.
    try {
      theme.LoadFromFile(file);
    } catch (const EException &e) {
      context.Err << "quillnote-cli theme-sheet: " << e.Message() << "; drawing the built-in theme\n";
      theme.LoadFromResource(TSheetTheme::BuiltInName());
    }
  }
  const auto [step, percent] = scales.at(fontSize);
  // The scale is applied after the theme is loaded, whichever source was used.
  theme.SetScale(step, percent);

  TSheetPainter painter(theme, percent);
  // The title uses the Art font at the top margin; SetTop then moves the sections below it.
  painter.Text(kMargin, painter.Top(), QStringLiteral("Theme \"%1\", font size %2").arg(themeName, fontSize),
               TSheetThemeFont::Art);
  painter.SetTop(painter.Top() + painter.LineHeight(TSheetThemeFont::Art));
  painter.Skins();
  painter.Fonts();
  painter.Colours();
  painter.Strips();
  // An exception from Strips or Png leaves this function before this line, so OUT is not written.
  AtomicWriteFile(output, painter.Png());
  return TCliStatus::Ok;
}

} // namespace

// This registers the command under the name "theme-sheet" with its usage text and help line.
QN_CLI_COMMAND("theme-sheet", "[--theme NAME] [--font-size normal|large|great] OUT.png",
               "draws every skin, font and image strip cell of a theme into a PNG file", RunThemeSheet);
