/*
 * Implements the palette's drawing helpers: colour mixing, nine-patch drawing, the drop-down
 * arrow, item images with a cached greyed copy, and the built-in bitmaps, drawn in code on first
 * use. TPaletteLook::Of switches to the themed look only for a dark page. The colour accessors
 * then either return fixed light-look colours or blend the theme's page towards its text.
 * MenuPalette always blends from Page and Text.
 */
#include "diPaletteLook.h"

#include "cuColors.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "diCanvas.h"
#include "diPaletteStrip.h"
#include "diSchemeImages.h"
#include "diSheet.h"
#include "diThemes.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <memory>

using namespace PaletteMetrics;

namespace {

const QColor kTextColour(32, 38, 48);
const QColor kDisabledColour(0xBA, 0xBA, 0xBA);  // 12237498, as the group captions
const QColor kHeadingColour(0x7A, 0x84, 0x92);

// Premultiplied ARGB cleared to transparent, so unpainted pixels let the background show through.
QImage NewImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A rounded button face: a vertical gradient inside a one-pixel border.
QImage ButtonFace(int size, const QColor &top, const QColor &bottom, const QColor &border) {
  QImage image = NewImage(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, size);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.setBrush(fill);
  p.setPen(border);
  // The half-pixel inset puts the one-pixel border on pixel centres, so antialiasing keeps it
  // sharp.
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 2.5, 2.5);
  return image;
}

}  // namespace

QFont PaletteFont() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont); }

QColor MixedColour(const QColor &from, const QColor &to, double share) {
  // Rounds half up: red 0 towards 255 at share 0.3 gives int(76.5 + 0.5) = 77. Alpha is not mixed,
  // so the result is opaque.
  const auto mix = [share](int a, int b) { return int(a + (b - a) * share + 0.5); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

void DrawNinePatch(QPainter &painter, const QImage &image, const QRect &target, const QMargins &m) {
  if (image.isNull() || target.isEmpty())
    return;
  const int sw = image.width(), sh = image.height();
  // xs and ys cut the source into three columns and rows at the margins, and xt and yt cut the
  // target the same way (QRect's right() is inclusive, hence the +1). With margins (0,0,0,1), a
  // 24-high source and a 60-high target, row 0 is empty and skipped, source rows 0 to 23 stretch
  // over target rows 0 to 59, and source row 23 stays one row at 59.
  const int xs[] = {0, m.left(), sw - m.right(), sw};
  const int ys[] = {0, m.top(), sh - m.bottom(), sh};
  const int xt[] = {target.left(), target.left() + m.left(), target.right() + 1 - m.right(), target.right() + 1};
  const int yt[] = {target.top(), target.top() + m.top(), target.bottom() + 1 - m.bottom(), target.bottom() + 1};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const QRect source(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]);
      const QRect to(xt[column], yt[row], xt[column + 1] - xt[column], yt[row + 1] - yt[row]);
      if (!source.isEmpty() && !to.isEmpty())
        painter.drawImage(to, image, source);
    }
}

QImage PaletteArrow(const QColor &colour) {
  QImage image = NewImage(kArrowWidth, kArrowHeight);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  // A triangle pointing down, filling the whole arrow cell.
  p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(kArrowWidth, 0), QPointF(kArrowWidth / 2.0, kArrowHeight)}));
  return image;
}

QImage PaletteImage(TPaletteImageList imageList, int index, TImageLook look) {
  const bool large = imageList == TPaletteImageList::Large;
  // Uses the application's device pixel ratio, not the ratio of the screen a button is on.
  const qreal ratio = qApp->devicePixelRatio();
  if (index < 0)
    return {};
  TSchemeImages &list = large ? SchemeLargeImages() : SchemeSmallImages();
  if (index >= list.Count())
    return {};
  if (look == TImageLook::Normal)
    return list.CellImage(index, ratio);
  // One greyed copy per list, indexed by `large`; it is made again whenever its cell count differs
  // from the list's.
  static std::unique_ptr<TSchemeImages> greyed[2];
  std::unique_ptr<TSchemeImages> &grey = greyed[large];
  if (!grey || grey->Count() != list.Count())
    grey = TSchemeImages::CreateGreyed(list);
  return grey->CellImage(index, ratio);
}

QString PaletteKeyName(const QString &shortcut) {
  return shortcut == QLatin1String(" ") ? LoadString(sidKeySpace) : shortcut;
}

// ---------------------------------------------------------------------------------------------------------
// Shared bitmaps

const TPaletteBitmaps &PaletteBitmaps() {
  // Initialised once, on the first call, and shared afterwards.
  static const TPaletteBitmaps bitmaps = [] {
    TPaletteBitmaps b;
    // The strip: a light, slightly cool gradient closed by a line at the bottom.
    b.Background = NewImage(8, 24);
    {
      QPainter p(&b.Background);
      QLinearGradient fill(0, 0, 0, 23);
      fill.setColorAt(0, QColor(0xFB, 0xFC, 0xFE));
      fill.setColorAt(1, QColor(0xE8, 0xED, 0xF4));
      // Rows 0 to 22 take the gradient, and row 23 is the closing line.
      p.fillRect(QRect(0, 0, 8, 23), fill);
      p.fillRect(QRect(0, 23, 8, 1), QColor(0xB9, 0xC4, 0xD3));
    }
    // A panel: transparent, with an engraved separator in its last three pixels that fades at both ends.
    b.Group = NewImage(8, 24);
    {
      QPainter p(&b.Group);
      QLinearGradient line(0, 0, 0, 24);
      line.setColorAt(0, QColor(0xC3, 0xCC, 0xD8, 0));
      line.setColorAt(0.25, QColor(0xC3, 0xCC, 0xD8));
      line.setColorAt(0.75, QColor(0xC3, 0xCC, 0xD8));
      line.setColorAt(1, QColor(0xC3, 0xCC, 0xD8, 0));
      // A dark line in column 6 and a white one in column 7; both fade to transparent at the top
      // and bottom.
      p.fillRect(QRect(6, 0, 1, 24), line);
      QLinearGradient light(0, 0, 0, 24);
      light.setColorAt(0, QColor(255, 255, 255, 0));
      light.setColorAt(0.5, QColor(255, 255, 255, 230));
      light.setColorAt(1, QColor(255, 255, 255, 0));
      p.fillRect(QRect(7, 0, 1, 24), light);
    }
    // 12-pixel faces: the hot one lightest at the top, the pressed one darker at the top with a
    // stronger border.
    b.ButtonHot = ButtonFace(12, QColor(0xF4, 0xF8, 0xFE), QColor(0xDA, 0xE7, 0xF8), QColor(0x9D, 0xB9, 0xE0));
    b.ButtonPressed = ButtonFace(12, QColor(0xC9, 0xDC, 0xF5), QColor(0xDB, 0xE8, 0xF9), QColor(0x74, 0x9C, 0xD3));
    return b;
  }();
  return bitmaps;
}

// ---------------------------------------------------------------------------------------------------------
// The look

TPaletteLook TPaletteLook::Of(const TSheet *sheet) {
  TPaletteLook look;
  if (!sheet)
    return look;
  const TSheetTheme &theme = sheet->Canvas().Theme();
  const TColor32 page = theme.PageColor;
  const QColor pageColour(RedOf(page), GreenOf(page), BlueOf(page));
  // A page with lightness 128 or more keeps the strip's own look; for example, a page of
  // (40,40,40) has lightness 40 and turns the themed look on.
  if (pageColour.lightness() >= 128)
    return look;
  look.Themed = true;
  look.Page = pageColour;
  look.Text = theme.TextColor(clWindowText, TSheetTheme::TTextUse::Plain);
  return look;
}

QColor TPaletteLook::TextColour() const { return Themed ? Text : kTextColour; }
// Disabled text is the page moved 45% towards the text colour; headings are moved 60%.
QColor TPaletteLook::DisabledColour() const { return Themed ? MixedColour(Page, Text, 0.45) : kDisabledColour; }
QColor TPaletteLook::HeadingColour() const { return Themed ? MixedColour(Page, Text, 0.6) : kHeadingColour; }

QPalette TPaletteLook::MenuPalette() const {
  QPalette colours;
  // Menu surfaces are raised 8% from the page towards the text, and the highlight 25%.
  const QColor raised = MixedColour(Page, Text, 0.08), highlight = MixedColour(Page, Text, 0.25);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Window, raised);
    colours.setColor(group, QPalette::Base, raised);
    colours.setColor(group, QPalette::Button, raised);
    colours.setColor(group, QPalette::WindowText, Text);
    colours.setColor(group, QPalette::Text, Text);
    colours.setColor(group, QPalette::ButtonText, Text);
    colours.setColor(group, QPalette::Highlight, highlight);
    colours.setColor(group, QPalette::HighlightedText, Text);
    colours.setColor(group, QPalette::ToolTipBase, raised);
    colours.setColor(group, QPalette::ToolTipText, Text);
    colours.setColor(group, QPalette::Light, MixedColour(Page, Text, 0.3));
    colours.setColor(group, QPalette::Mid, MixedColour(Page, Text, 0.3));
    colours.setColor(group, QPalette::Dark, Page);
  }
  // Only these roles of the Disabled group are set; its other roles keep QPalette's defaults.
  colours.setColor(QPalette::Disabled, QPalette::Window, raised);
  colours.setColor(QPalette::Disabled, QPalette::Base, raised);
  colours.setColor(QPalette::Disabled, QPalette::WindowText, DisabledColour());
  colours.setColor(QPalette::Disabled, QPalette::Text, DisabledColour());
  colours.setColor(QPalette::Disabled, QPalette::ButtonText, DisabledColour());
  colours.setColor(QPalette::Disabled, QPalette::Light, Page);
  return colours;
}
