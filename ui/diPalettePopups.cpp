/*
 * Sizes and paints the palette's two popup windows: a one-line shortcut label and a hint with a
 * title and lines below it. Both derive from TPalettePopup, which opens as a frameless tooltip
 * window that shows without being activated and lets mouse events pass through. Each paintEvent
 * calls PaintFrame first, which fills the background, draws the border and leaves the text pen
 * set. SetHint must run before the hint is painted: it splits the text and stores FTitleHeight,
 * and paintEvent repeats the same 2, 4 and 5 pixel offsets that SetHint used to compute the
 * height.
 */
#include "diPalettePopups.h"

#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr Qt::WindowFlags kPopupFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
}

TPalettePopup::TPalettePopup() : QWidget(nullptr, kPopupFlags) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(PaletteFont());
}

void TPalettePopup::PaintFrame(QPainter &p) const {
  // A themed look takes the menu palette; otherwise the desktop's tooltip palette gives the
  // background and text colours.
  const QPalette colours = FLook.Themed ? FLook.MenuPalette() : QToolTip::palette();
  const QColor text = colours.color(QPalette::ToolTipText);
  p.fillRect(rect(), colours.color(QPalette::ToolTipBase));
  p.setPen(FLook.Themed ? MixedColour(FLook.Page, FLook.Text, 0.45) : text.lighter(165));
  // Shrinking by one pixel keeps the outline inside the widget, since drawRect with a one-pixel
  // pen covers width plus one pixel.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(text);
}

void TPaletteShortcutLabel::SetText(const QString &text) {
  FText = text;
  const QFontMetrics fm(font());
  // The width is the text plus 6 pixels but never less than the height, so a one-character label
  // is square: with an advance of 5 and a height of 14, max(11, 14) gives 14 by 14.
  resize(std::max(fm.horizontalAdvance(text) + 6, fm.height()), fm.height());
  update();
}

void TPaletteShortcutLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  PaintFrame(p);
  p.drawText(rect(), Qt::AlignCenter, FText);
}

namespace {
QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}
// The hint's text lines: 4 pixels below the title, 5 between each other, from 12 pixels right of the left
// edge to 8 before the right edge.
constexpr int kHintTextLeft = 12;
constexpr int kHintTextRight = 8;
}  // namespace

void TPaletteHintWindow::SetHint(const QString &hint, const QRect &screen) {
  FHint = hint;
  FLines = hint.split(QLatin1Char('\n'));
  // split always returns at least one element, even for an empty hint, so takeFirst has a title to
  // take.
  const QString title = FLines.takeFirst();
  const int paren = title.indexOf(QLatin1Char('('));
  // The title splits before its first "(": "Copy (Ctrl+C)" gives "Copy " in bold and "(Ctrl+C)" in
  // the normal font; a title with no "(" is all bold.
  FBoldTitle = paren < 0 ? title : title.left(paren);
  FTitleRest = paren < 0 ? QString() : title.mid(paren);
  const QFontMetrics normal(font()), bold(Bold(font()));
  const int titleWidth = bold.horizontalAdvance(FBoldTitle) + normal.horizontalAdvance(FTitleRest);
  FTitleHeight = std::max(normal.height(), bold.height());
  int widest = titleWidth;
  for (const QString &line : FLines)
    widest = std::max(widest, normal.horizontalAdvance(line) + kHintTextLeft);
  // The limit is 400 pixels when no screen is given, else a third of the screen plus 2, so 1920
  // gives 642.
  const int maxWidth = screen.isEmpty() ? 400 : screen.width() / 3 + 2;
  const int width = std::min(std::max(widest + kHintTextLeft + kHintTextRight, titleWidth + 4 + 8), maxWidth);
  int height = 2 + FTitleHeight;
  for (int i = 0; i < FLines.size(); ++i) {
    // The box is 10000 pixels tall so that only the width limits the wrap, and the measured height
    // matches what paintEvent draws.
    const QRect r = normal.boundingRect(QRect(0, 0, width - kHintTextLeft - kHintTextRight, 10000),
                                        Qt::TextWordWrap, FLines[i]);
    height += (i == 0 ? 4 : 5) + r.height();
  }
  resize(width, height + 5);
  update();
}

void TPaletteHintWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  PaintFrame(p);
  const QFont boldFont = Bold(font());
  p.setFont(boldFont);
  p.drawText(QRect(4, 2, width(), FTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, FBoldTitle);
  p.setFont(font());
  // The rest of the title starts where the bold part ends, measured with the bold font it was
  // drawn in.
  p.drawText(QRect(4 + QFontMetrics(boldFont).horizontalAdvance(FBoldTitle), 2, width(), FTitleHeight),
             Qt::AlignLeft | Qt::AlignVCenter, FTitleRest);
  int y = 2 + FTitleHeight;
  for (int i = 0; i < FLines.size(); ++i) {
    y += i == 0 ? 4 : 5;
    const QRect box(kHintTextLeft, y, width() - kHintTextLeft - kHintTextRight, height() - y);
    QRect used;
    // used receives the wrapped text's rectangle, so y moves down by the real wrapped height, the
    // same height SetHint added up.
    p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, FLines[i], &used);
    y += used.height();
  }
}

