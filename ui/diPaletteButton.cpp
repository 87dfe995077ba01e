/*
 * Draws and drives one button of the palette strip, and the panel that holds a group's buttons.
 * The constructor takes the caption, images, shortcut and flags from the strip's record, builds
 * the drop-down menu, picks where the arrow goes, and measures the button's width for each
 * combination of caption and arrow. The layout starts from FullBox, decides which of those to
 * drop, and hands the result back through Place; painting then follows FBox. A click either asks
 * the form to run the item or opens the menu, and the hot state is shared with the partner of a
 * split button. The panel rebuilds its buttons on Fill and paints the group background and, when
 * asked, the group's heading.
 */
#include "diPaletteButton.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "diPaletteForm.h"
#include "diPaletteLook.h"
#include "diSheet.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace PaletteMetrics;

// ---------------------------------------------------------------------------------------------------------
// The button

TPaletteButton::TPaletteButton(TPaletteForm &form, QWidget *panel, const TPaletteStripButton &record,
                               const TPaletteButtonLooks &looks)
    : QAbstractButton(panel), FForm(&form), FItem(record.Item), FKind(record.Kind) {
  // The button never takes keyboard focus, so clicking it leaves the focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, &TPaletteButton::Clicked);
  setFont(form.font());
  FShortcut = record.Shortcut;
  // Without CaptionShown FCaption stays empty, so Measure and painting treat the button as
  // captionless, while setText and the accessible name below still carry the caption.
  if (record.CaptionShown)
    FCaption = record.Tune.Caption;
  // Screen readers name every button by its caption, shown or not, and describe it by the item's hint.
  setAccessibleName(record.Tune.Caption);
  setAccessibleDescription(record.Item->Description());
  setText(record.Tune.Caption);
  FImage = PaletteImage(record.ImageList, record.Image, TImageLook::Normal);
  FDisabledImage = PaletteImage(record.ImageList, record.Image, TImageLook::Greyed);
  setCheckable(record.Checkable);
  setAutoExclusive(record.Exclusive);
  // An ImagePart button never gets a menu, so a click on it either runs the item or does nothing.
  if (record.Kind != TPaletteButtonKind::ImagePart)
    FMenu = CreateMenu(record, looks);
  FExecutes = record.Executes;
  FBox.Kind = record.Kind;
  FBox.NewColumn = record.NewColumn;
  FBox.CaptionShown = !FCaption.isEmpty();
  // The layout may later clear ArrowShown to save width; Arrow itself records where an arrow would
  // go.
  FBox.ArrowShown = true;
  // Without a menu Arrow keeps its initial value. Otherwise: a captionless CaptionPart, or a
  // captionless Large button with no image, draws the arrow alone; a captionless Large button with
  // an image draws it under the image; every other case, including a captionless Small button,
  // draws it after the caption.
  if (record.HasMenu) {
    if (record.Kind == TPaletteButtonKind::CaptionPart && FCaption.isEmpty())
      FBox.Arrow = TPaletteArrow::Alone;
    else if (record.Kind == TPaletteButtonKind::Large && FCaption.isEmpty())
      FBox.Arrow = FImage.isNull() ? TPaletteArrow::Alone : TPaletteArrow::UnderImage;
    else
      FBox.Arrow = TPaletteArrow::AfterCaption;
  }
  // Must follow the arrow choice above, since Measure reads FBox.Arrow.
  Measure(QFontMetrics(font()));
  show();
  // The hint reads as the caption, a space and the shortcut line, then the item's description on a
  // second line when it has one.
  if (looks.Hints) {
    QString hint =
        record.Tune.Caption + QLatin1Char(' ') + LoadString(sidPaletteShortcutKey).arg(PaletteKeyName(FShortcut));
    if (const QString description = record.Item->Description(); !description.isEmpty())
      hint += QLatin1Char('\n') + description;
    FHint = hint;
  }
}

// The menu: the item's sub-items, or the sub-commands of a sub-executable item; none without entries.
QMenu *TPaletteButton::CreateMenu(const TPaletteStripButton &record, const TPaletteButtonLooks &looks) {
  // A record without menu entries gives no menu, so a button that does not execute then ignores
  // clicks.
  if (record.Menu.empty())
    return nullptr;
  auto *menu = new QMenu(this);
  menu->setToolTipsVisible(looks.Hints);
  if (FForm->Look().Themed)
    menu->setPalette(FForm->Look().MenuPalette());
  // Painting shows the button pressed while its menu is visible, so hiding the menu needs a
  // repaint.
  connect(menu, &QMenu::aboutToHide, this, [this] { update(); });
  TPaletteForm *form = FForm;
  TPaletteItem *owner = record.Item;
  for (const TPaletteMenuEntry &entry : record.Menu) {
    // An entry without an item is a sub-command: it runs the button's own item with the entry's
    // value.
    if (!entry.Item) {
      QAction *action = menu->addAction(entry.Caption);
      // The form is the connection's context object, so the connection ends when the form is
      // destroyed.
      connect(action, &QAction::triggered, form, [form, owner, value = entry.Value] {
        form->PostRun(owner, {.SubCommand = value});
      });
      continue;
    }
    // Separators are added only before entries that have an item.
    if (entry.SeparatorBefore)
      menu->addSeparator();
    QAction *action = menu->addAction(entry.Caption);
    const QImage image = PaletteImage(entry.ImageList, entry.Image, TImageLook::Normal);
    if (!image.isNull())
      action->setIcon(QIcon(QPixmap::fromImage(image)));
    action->setCheckable(entry.Checkable);
    action->setData(QVariant::fromValue(static_cast<void *>(entry.Item)));
    if (looks.Hints)
      action->setToolTip(entry.Caption + QLatin1Char('\n') + entry.Description);
    TPaletteItem *item = entry.Item;
    // The action's new checked state is sent as On or Off with the entry's own item.
    connect(action, &QAction::triggered, form, [form, item](bool checked) {
      form->PostRun(item, {.State = checked ? TPaletteCheck::On : TPaletteCheck::Off});
    });
  }
  return menu;
}

TPaletteButtonBox TPaletteButton::FullBox() const {
  TPaletteButtonBox box = FBox;
  // Every layout starts from the full looks: a wider window gives captions and arrows back.
  box.CaptionShown = !FCaption.isEmpty();
  box.ArrowShown = true;
  return box;
}

void TPaletteButton::Place(const TPaletteButtonBox &box) {
  FBox = box;
  setGeometry(FBox.Bounds);
  update();
}

bool TPaletteButton::ArrowShown() const { return FBox.Arrow != TPaletteArrow::None && FBox.ArrowShown; }

int TPaletteButton::ImageWidth() const {
  // A CaptionPart draws no image, so it reports no image width even if the record had one.
  if (FKind == TPaletteButtonKind::CaptionPart)
    return 0;
  return FImage.isNull() ? 0 : ShownSize(FImage).width();
}

int TPaletteButton::ImageLeft() const {
  switch (FKind) {
  case TPaletteButtonKind::Small:
    return kSmallPadding.left();
  case TPaletteButtonKind::ImagePart:
    return kImagePartPadding.left();
  case TPaletteButtonKind::CaptionPart:
    return kCaptionPartPadding;
  case TPaletteButtonKind::Large:
    break;
  }
  // A Large button centres its image: a 60-pixel button with a 32-pixel image puts the image at x
  // = 14.
  return (width() - ImageWidth()) / 2;
}

// Fills Widths[caption][arrow] for all four combinations; with no text, or Arrow None, the flag
// has no effect and those entries equal the ones without.
void TPaletteButton::Measure(const QFontMetrics &fm) {
  const int text = FCaption.isEmpty() ? 0 : fm.horizontalAdvance(FCaption);
  const int image = FImage.isNull() ? 0 : ShownSize(FImage).width();
  for (int caption = 0; caption < 2; ++caption)
    for (int arrow = 0; arrow < 2; ++arrow) {
      const bool c = caption && text > 0;
      const bool a = arrow && FBox.Arrow != TPaletteArrow::None;
      int w = 0;
      switch (FKind) {
      case TPaletteButtonKind::Small:
        w = kSmallPadding.left() + image + (c ? (image ? kImageTextSpacing : 0) + text : 0) +
            (a ? (c ? kSignSpacing : kImageTextSpacing) + kArrowWidth : 0) + kSmallPadding.right();
        break;
      case TPaletteButtonKind::Large: {
        int content = image;
        if (c)
          content = std::max(
              content, text + (a && FBox.Arrow == TPaletteArrow::AfterCaption ? kSignSpacing + kArrowWidth : 0));
        if (a)
          content = std::max(content, kArrowWidth);
        w = 2 * kLargePadding + content;
        break;
      }
      case TPaletteButtonKind::ImagePart:
        w = kImagePartPadding.left() + image + kImagePartPadding.right();
        break;
      case TPaletteButtonKind::CaptionPart:
        // The CaptionPart puts kSignSpacing between text and arrow only when both are present.
        w = 2 * kCaptionPartPadding + (c ? text : 0) + (a ? (c ? kSignSpacing : 0) + kArrowWidth : 0);
        break;
      }
      FBox.Widths[caption][arrow] = w;
    }
}

QSize TPaletteButton::sizeHint() const { return QSize(FBox.Width(), FBox.Bounds.height()); }

void TPaletteButton::SetHot(bool hot) {
  // Skips the repaint when the state does not change.
  if (hot == FHot)
    return;
  FHot = hot;
  update();
}

void TPaletteButton::enterEvent(QEnterEvent *event) {
  QAbstractButton::enterEvent(event);
  SetHot(true);
  // Both parts of a split button light up together when either is hovered.
  if (FPartner)
    FPartner->SetHot(true);
}

void TPaletteButton::leaveEvent(QEvent *event) {
  QAbstractButton::leaveEvent(event);
  SetHot(false);
  if (FPartner)
    FPartner->SetHot(false);
  FForm->HideHint();
}

bool TPaletteButton::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    // The event counts as handled even without a hint, so Qt's own tooltip never appears for these
    // buttons.
    if (!FHint.isEmpty())
      FForm->ShowHint(this, static_cast<QHelpEvent *>(event)->globalPos());
    return true;
  }
  return QAbstractButton::event(event);
}

void TPaletteButton::Clicked() {
  FForm->HideHint();
  if (FExecutes) {
    // clicked arrives after a checkable button has toggled, so isChecked already holds the new
    // state.
    FForm->PostRun(FItem, {.State = isCheckable() && isChecked() ? TPaletteCheck::On : TPaletteCheck::Off});
    return;
  }
  if (!FMenu)
    return;
  // The menu takes the user's attention: an activation the sheet was about to run would come too late.
  if (TSheet *sheet = FForm->Sheet())
    sheet->CancelDelayedActivation();
  // The menu opens at the button's bottom-left corner.
  FMenu->popup(mapToGlobal(QPoint(0, height())));
}

void TPaletteButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const TPaletteBitmaps &bitmaps = PaletteBitmaps();
  const TPaletteLook &look = FForm->Look();
  const QRect face = rect();
  const bool enabled = isEnabled();
  // A button also draws pressed while it is checked or its menu is open, but never while disabled.
  const bool pressed = enabled && (isDown() || isChecked() || (FMenu && FMenu->isVisible()));
  if (look.Themed && (pressed || (enabled && FHot))) {
    // The theme's text colour laid thinly over its page, stronger when pressed.
    QColor fill = look.Text;
    fill.setAlpha(pressed ? 64 : 32);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the pressed look has an outline; the hot look is the fill alone.
    p.setPen(pressed ? MixedColour(look.Page, look.Text, 0.4) : Qt::transparent);
    p.setBrush(fill);
    // The half-pixel inset puts the antialiased one-pixel outline exactly on the pixels at the
    // edge.
    p.drawRoundedRect(QRectF(face).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    p.setRenderHint(QPainter::Antialiasing, false);
  } else if (pressed) {
    DrawNinePatch(p, bitmaps.ButtonPressed, face, QMargins(3, 4, 3, 4));
  } else if (enabled && FHot) {
    DrawNinePatch(p, bitmaps.ButtonHot, face, QMargins(3, 3, 3, 3));
  }

  const QImage &image = enabled ? FImage : FDisabledImage;
  // Empty when the layout dropped the caption, even though the button has one.
  const QString caption = Caption();
  const QColor colour = enabled ? look.TextColour() : look.DisabledColour();
  const QImage arrow = PaletteArrow(colour);
  p.setPen(colour);
  p.setFont(font());
  const QFontMetrics fm(font());
  const bool showArrow = ArrowShown();

  switch (FKind) {
  case TPaletteButtonKind::Small: {
    int x = kSmallPadding.left();
    if (!image.isNull()) {
      p.drawImage(x, (height() - ShownSize(image).height()) / 2, image);
      x += ShownSize(image).width();
    }
    if (!caption.isEmpty()) {
      x += image.isNull() ? 0 : kImageTextSpacing;
      p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
      x += fm.horizontalAdvance(caption);
    }
    if (showArrow)
      p.drawImage(x + (caption.isEmpty() ? kImageTextSpacing : kSignSpacing), (height() - kArrowHeight) / 2, arrow);
    break;
  }
  case TPaletteButtonKind::Large:
  case TPaletteButtonKind::ImagePart: {
    const int top = FKind == TPaletteButtonKind::Large ? kLargePadding : kImagePartPadding.top();
    int y = top;
    if (!image.isNull()) {
      p.drawImage((width() - ShownSize(image).width()) / 2, y, image);
      y += ShownSize(image).height() + kImageTextSpacing / 2;
    }
    // An ImagePart button draws only its image; its caption and arrow are drawn by the partner.
    if (FKind == TPaletteButtonKind::ImagePart)
      break;
    const int textWidth = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    if (!caption.isEmpty()) {
      const bool after = showArrow && FBox.Arrow == TPaletteArrow::AfterCaption;
      const int line = textWidth + (after ? kSignSpacing + kArrowWidth : 0);
      // The caption and an arrow after it are centred together as one line.
      const int x = (width() - line) / 2;
      p.drawText(QRect(x, y, textWidth + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
      if (after)
        p.drawImage(x + textWidth + kSignSpacing, y + (fm.height() - kArrowHeight) / 2, arrow);
    } else if (showArrow) {
      // Under the image, or alone in the middle of a button with neither.
      const int ay = image.isNull() ? (height() - kArrowHeight) / 2 : y + (fm.height() - kArrowHeight) / 2;
      p.drawImage((width() - kArrowWidth) / 2, ay, arrow);
    }
    break;
  }
  case TPaletteButtonKind::CaptionPart: {
    const int textWidth = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    // The arrow ends the centred line; with no caption it is the whole line.
    const int line = textWidth + (showArrow ? (caption.isEmpty() ? 0 : kSignSpacing) + kArrowWidth : 0);
    const int x = (width() - line) / 2;
    if (!caption.isEmpty())
      p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
    if (showArrow)
      p.drawImage(x + line - kArrowWidth, (height() - kArrowHeight) / 2, arrow);
    break;
  }
  }
}

// ---------------------------------------------------------------------------------------------------------
// The panel

TPalettePanel::TPalettePanel(TPaletteForm &form, TPaletteGroup &group) : QWidget(&form), FForm(&form), FGroup(&group) {}

void TPalettePanel::Fill(const TPaletteStripGroup &group, bool showCaption, const TPaletteButtonLooks &looks) {
  FGroup = group.Group;
  FShowCaption = showCaption;
  setAccessibleName(FGroup->Caption());
  // The old buttons are deleted before the new ones are built for the new group.
  qDeleteAll(FButtons);
  FButtons.clear();
  for (const TPaletteStripButton &record : group.Buttons) {
    FButtons.push_back(new TPaletteButton(*FForm, this, record, looks));
    // A CaptionPart is paired with the button made just before it, whatever that button's kind.
    if (record.Kind == TPaletteButtonKind::CaptionPart && FButtons.size() >= 2) {
      TPaletteButton *image = FButtons[FButtons.size() - 2], *caption = FButtons.back();
      image->SetPartner(caption);
      caption->SetPartner(image);
    }
  }
}

int TPalettePanel::CaptionNeed() const {
  // In the font the panel draws its heading with, rounded up: the heading is elided against the exact
  // width, which a rounded-down whole pixel count would miss by a fraction.
  const QFontMetricsF fm(font());
  // Example: a caption 57.3 pixels wide asks for 58 + 10 = 68; the 10 matches the 5-pixel inset on
  // each side used by ShownCaption and paintEvent.
  return FShowCaption ? int(std::ceil(fm.horizontalAdvance(FGroup->Caption()))) + 10 : 0;
}

QString TPalettePanel::ShownCaption() const {
  if (!FShowCaption)
    return {};
  // The max keeps the elide width from going negative on a panel narrower than 10 pixels.
  return QFontMetrics(font()).elidedText(FGroup->Caption(), Qt::ElideRight, std::max(0, width() - 10));
}

void TPalettePanel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const TPaletteLook &look = FForm->Look();
  if (look.Themed) {
    // The separator in the last pixels, in the theme's colours.
    p.fillRect(QRect(width() - 2, 4, 1, std::max(0, height() - 8)), MixedColour(look.Page, look.Text, 0.25));
  } else {
    DrawNinePatch(p, PaletteBitmaps().Group, rect(), QMargins(0, 0, 3, 0));
  }
  if (!FShowCaption)
    return;
  p.setPen(look.HeadingColour());
  p.setFont(font());
  const QFontMetrics fm(font());
  // The heading box is inset 5 pixels on each side, matching the width ShownCaption elides to.
  p.drawText(QRect(5, 2, width() - 10, fm.height() + 2), Qt::AlignHCenter | Qt::AlignVCenter, ShownCaption());
}

