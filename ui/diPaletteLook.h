// How the palette strip looks: its colours (the strip's own light look, or a dark theme's), the shared
// nine-patch bitmaps, the button paddings the buttons and the window measure with, and the images of the
// palette's items. Drawing only: what is shown and when comes from framework/diPaletteStrip.h.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QPalette>
#include <QString>

#include <cstdint>

enum class TPaletteImageList : std::uint8_t;

class QPainter;
class QRect;
class TSheet;

// The colours the strip is drawn in. On a light document (the built-in theme) the strip keeps its own
// looks (PaletteBitmaps) and the popups the desktop's hint colours; on a dark one (a theme whose page is
// darker than mid grey) the strip, its menus, its hint and its shortcut labels take the theme's page and
// text colours, as the document does.
struct TPaletteLook {
  bool Themed = false;
  QColor Page, Text;  // the theme's, while Themed

  // The look of the theme of `sheet` (none: the strip's own).
  static TPaletteLook Of(const TSheet *sheet);
  QColor TextColour() const;
  QColor DisabledColour() const;
  QColor HeadingColour() const;
  // The Qt palette of the strip's menus while Themed.
  QPalette MenuPalette() const;
  bool operator==(const TPaletteLook &) const = default;
};

// The shared looks, drawn once by the program: "PaletteBackground", "PaletteGroup", "PaletteButtonHot"
// and "PaletteButtonPressed", each a nine-patch with its margins.
struct TPaletteBitmaps {
  QImage Background, Group, ButtonHot, ButtonPressed;
};
const TPaletteBitmaps &PaletteBitmaps();

// Painter paddings (left, top, right, bottom) and spacings of the four button looks.
namespace PaletteMetrics {
constexpr QMargins kSmallPadding(3, 2, 6, 2);
constexpr int kLargePadding = 4;
constexpr QMargins kImagePartPadding(10, 4, 10, 4);
constexpr int kCaptionPartPadding = 4;
constexpr int kImageTextSpacing = 4;  // small: image to caption; large: image to caption below it
constexpr int kSignSpacing = 10;      // caption to drop-down arrow
constexpr int kArrowWidth = 7;
constexpr int kArrowHeight = 4;
constexpr int kCaptionGap = 3;  // heading to the first row
}  // namespace PaletteMetrics

// The strip's font: the desktop's general font.
QFont PaletteFont();
// `from` moved towards `to` by `share` (0 to 1).
QColor MixedColour(const QColor &from, const QColor &to, double share);
// Draws `image` into `target` as a nine-patch: the corners as they are, the edges stretched along them
// and the centre both ways.
void DrawNinePatch(QPainter &painter, const QImage &image, const QRect &target, const QMargins &margins);
// The drop-down arrow in `colour`.
QImage PaletteArrow(const QColor &colour);

enum class TImageLook : std::uint8_t { Normal, Greyed };
// A cell of the large (32-pixel) or the small (16-pixel) list, or its greyed copy for disabled buttons
// (made again when a unit added cells since); null for -1 or a cell out of range. On a dense screen the
// image has the screen's device pixel ratio, drawn from the cells at twice the size: as sharp as the text
// beside it.
QImage PaletteImage(TPaletteImageList list, int index, TImageLook look);
// The size an image covers on the screen, in the widget's pixels.
inline QSize ShownSize(const QImage &image) { return image.deviceIndependentSize().toSize(); }

// A shortcut as its label and hint name it ("Space" for the space).
QString PaletteKeyName(const QString &shortcut);
