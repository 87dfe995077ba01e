#include "diPaletteForm.h"

#include "cuDesktop.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuColors.h"
#include "diCanvas.h"
#include "diPaletteFormSettings.h"
#include "diSchemeImages.h"
#include "diSheet.h"
#include "diSheetInput.h"
#include "diThemes.h"
#include "diVisualElements.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// The window's own queue: a click posts one of these, a rebuild removes those still waiting.
constexpr QEvent::Type kExecuteEvent = QEvent::Type(QEvent::User + 1);
constexpr QEvent::Type kSubCommandEvent = QEvent::Type(QEvent::User + 2);

class TExecuteEvent : public QEvent {
public:
  TExecuteEvent(QEvent::Type type, TPaletteItem *item, bool state, const QString &value)
      : QEvent(type), Item(item), State(state), Value(value) {}
  TPaletteItem *Item;
  bool State;
  QString Value;
};

constexpr int kPollMs = 10;
constexpr int kLabelDelayMs = 550;
constexpr int kHintMs = 16000;

// Painter paddings (left, top, right, bottom) and spacings of the four looks.
constexpr QMargins kSmallPadding(3, 2, 6, 2);
constexpr int kLargePadding = 4;
constexpr QMargins kImagePartPadding(10, 4, 10, 4);
constexpr int kCaptionPartPadding = 4;
constexpr int kImageTextSpacing = 4;  // small: image to caption; large: image to caption below it
constexpr int kSignSpacing = 10;      // caption to drop-down arrow
constexpr int kArrowWidth = 7;
constexpr int kArrowHeight = 4;
constexpr int kCaptionGap = 3;  // heading to the first row

const QColor kTextColour(32, 38, 48);
const QColor kDisabledColour(0xBA, 0xBA, 0xBA);  // 12237498, as the group captions
const QColor kHeadingColour(0x7A, 0x84, 0x92);

QFont PaletteFont() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont); }

// `from` moved towards `to` by `share` (0 to 1).
QColor Mixed(const QColor &from, const QColor &to, double share) {
  const auto mix = [share](int a, int b) { return int(a + (b - a) * share + 0.5); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

// Draws `image` into `target` as a nine-patch: the corners as they are, the edges stretched along them
// and the centre both ways.
void DrawNinePatch(QPainter &painter, const QImage &image, const QRect &target, const QMargins &m) {
  if (image.isNull() || target.isEmpty())
    return;
  const int sw = image.width(), sh = image.height();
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
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 2.5, 2.5);
  return image;
}

QImage ArrowFor(const QColor &colour) {
  QImage image = NewImage(kArrowWidth, kArrowHeight);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(kArrowWidth, 0), QPointF(kArrowWidth / 2.0, kArrowHeight)}));
  return image;
}

enum class TImageList : std::uint8_t { Small, Large };
enum class TImageLook : std::uint8_t { Normal, Greyed };

TImageList ImageListOf(TPaletteItemOptions options) {
  return options.testFlag(TPaletteItemOption::LargeImage) ? TImageList::Large : TImageList::Small;
}

// The images of the palette: cells of the small or the large list, and their greyed copies for disabled
// buttons (made again when a unit added cells since). On a dense screen they have the screen's device
// pixel ratio, drawn from the cells at twice the size: as sharp as the text beside them.
QImage PaletteImage(TImageList which, int index, TImageLook look) {
  const qreal ratio = qApp->devicePixelRatio();
  if (index < 0)
    return {};
  const bool large = which == TImageList::Large;
  TSchemeImages &list = large ? SchemeLargeImages() : SchemeSmallImages();
  if (index >= list.Count())
    return {};
  if (look == TImageLook::Normal)
    return list.CellImage(index, ratio);
  static std::unique_ptr<TSchemeImages> greyed[2];
  std::unique_ptr<TSchemeImages> &grey = greyed[large];
  if (!grey || grey->Count() != list.Count())
    grey = TSchemeImages::CreateGreyed(list);
  return grey->CellImage(index, ratio);
}

// The size an image covers on the screen, in the widget's pixels.
QSize ShownSize(const QImage &image) { return image.deviceIndependentSize().toSize(); }

QString KeyName(const QString &shortcut) { return shortcut == QLatin1String(" ") ? LoadString(sidKeySpace) : shortcut; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Shared bitmaps

const TPaletteBitmaps &PaletteBitmaps() {
  static const TPaletteBitmaps bitmaps = [] {
    TPaletteBitmaps b;
    // The strip: a light, slightly cool gradient closed by a line at the bottom.
    b.Background = NewImage(8, 24);
    {
      QPainter p(&b.Background);
      QLinearGradient fill(0, 0, 0, 23);
      fill.setColorAt(0, QColor(0xFB, 0xFC, 0xFE));
      fill.setColorAt(1, QColor(0xE8, 0xED, 0xF4));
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
      p.fillRect(QRect(6, 0, 1, 24), line);
      QLinearGradient light(0, 0, 0, 24);
      light.setColorAt(0, QColor(255, 255, 255, 0));
      light.setColorAt(0.5, QColor(255, 255, 255, 230));
      light.setColorAt(1, QColor(255, 255, 255, 0));
      p.fillRect(QRect(7, 0, 1, 24), light);
    }
    b.ButtonHot = ButtonFace(12, QColor(0xF4, 0xF8, 0xFE), QColor(0xDA, 0xE7, 0xF8), QColor(0x9D, 0xB9, 0xE0));
    b.ButtonPressed = ButtonFace(12, QColor(0xC9, 0xDC, 0xF5), QColor(0xDB, 0xE8, 0xF9), QColor(0x74, 0x9C, 0xD3));
    return b;
  }();
  return bitmaps;
}

// ---------------------------------------------------------------------------------------------------------
// The button

TPaletteButton::TPaletteButton(TPaletteForm &form, QWidget *panel, TPaletteItem &item, TPaletteButtonKind kind)
    : QAbstractButton(panel), FForm(&form), FItem(&item), FKind(kind) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, &TPaletteButton::Clicked);
}

bool TPaletteButton::ArrowShown() const { return FBox.Arrow != TPaletteArrow::None && FBox.ArrowShown; }

int TPaletteButton::ImageWidth() const {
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
  return (width() - ImageWidth()) / 2;
}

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
        w = 2 * kCaptionPartPadding + (c ? text : 0) + (a ? (c ? kSignSpacing : 0) + kArrowWidth : 0);
        break;
      }
      FBox.Widths[caption][arrow] = w;
    }
}

QSize TPaletteButton::sizeHint() const { return QSize(FBox.Width(), FBox.Bounds.height()); }

void TPaletteButton::SetHot(bool hot) {
  if (hot == FHot)
    return;
  FHot = hot;
  update();
}

void TPaletteButton::enterEvent(QEnterEvent *event) {
  QAbstractButton::enterEvent(event);
  SetHot(true);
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
    if (!FHint.isEmpty())
      FForm->ShowHint(this, static_cast<QHelpEvent *>(event)->globalPos());
    return true;
  }
  return QAbstractButton::event(event);
}

void TPaletteButton::Clicked() {
  FForm->HideHint();
  if (FExecutes) {
    FForm->PostExecute(FItem, isCheckable() && isChecked());
    return;
  }
  if (!FMenu)
    return;
  // The menu takes the user's attention: an activation the sheet was about to run would come too late.
  if (TSheet *sheet = FForm->Sheet())
    sheet->CancelDelayedActivation();
  FMenu->popup(mapToGlobal(QPoint(0, height())));
}

void TPaletteButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const TPaletteBitmaps &bitmaps = PaletteBitmaps();
  const TPaletteLook &look = FForm->Look();
  const QRect face = rect();
  const bool enabled = isEnabled();
  const bool pressed = enabled && (isDown() || isChecked() || (FMenu && FMenu->isVisible()));
  if (look.Themed && (pressed || (enabled && FHot))) {
    // The theme's text colour laid thinly over its page, stronger when pressed.
    QColor fill = look.Text;
    fill.setAlpha(pressed ? 64 : 32);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pressed ? Mixed(look.Page, look.Text, 0.4) : Qt::transparent);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(face).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    p.setRenderHint(QPainter::Antialiasing, false);
  } else if (pressed) {
    DrawNinePatch(p, bitmaps.ButtonPressed, face, QMargins(3, 4, 3, 4));
  } else if (enabled && FHot) {
    DrawNinePatch(p, bitmaps.ButtonHot, face, QMargins(3, 3, 3, 3));
  }

  const QImage &image = enabled ? FImage : FDisabledImage;
  const QString caption = Caption();
  const QColor colour = enabled ? look.TextColour() : look.DisabledColour();
  const QImage arrow = ArrowFor(colour);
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
    if (FKind == TPaletteButtonKind::ImagePart)
      break;
    const int textWidth = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    if (!caption.isEmpty()) {
      const bool after = showArrow && FBox.Arrow == TPaletteArrow::AfterCaption;
      const int line = textWidth + (after ? kSignSpacing + kArrowWidth : 0);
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
// Panels, labels and the hint window

TPalettePanel::TPalettePanel(QWidget *parent, TPaletteGroup &group) : QWidget(parent), FGroup(&group) {}

QString TPalettePanel::ShownCaption() const {
  if (!FShowCaption)
    return {};
  return QFontMetrics(font()).elidedText(FGroup->Caption(), Qt::ElideRight, std::max(0, width() - 10));
}

void TPalettePanel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const TPaletteLook &look = static_cast<const TPaletteForm *>(parentWidget())->Look();
  if (look.Themed) {
    // The separator in the last pixels, in the theme's colours.
    p.fillRect(QRect(width() - 2, 4, 1, std::max(0, height() - 8)), Mixed(look.Page, look.Text, 0.25));
  } else {
    DrawNinePatch(p, PaletteBitmaps().Group, rect(), QMargins(0, 0, 3, 0));
  }
  if (!FShowCaption)
    return;
  p.setPen(look.HeadingColour());
  p.setFont(font());
  const QFontMetrics fm(font());
  p.drawText(QRect(5, 2, width() - 10, fm.height() + 2), Qt::AlignHCenter | Qt::AlignVCenter, ShownCaption());
}

namespace {
constexpr Qt::WindowFlags kPopupFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
}

TPalettePopup::TPalettePopup() : QWidget(nullptr, kPopupFlags) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(PaletteFont());
}

void TPalettePopup::PaintFrame(QPainter &p) const {
  const QPalette colours = FLook.Themed ? FLook.MenuPalette() : QToolTip::palette();
  const QColor text = colours.color(QPalette::ToolTipText);
  p.fillRect(rect(), colours.color(QPalette::ToolTipBase));
  p.setPen(FLook.Themed ? Mixed(FLook.Page, FLook.Text, 0.45) : text.lighter(165));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(text);
}

void TPaletteShortcutLabel::SetText(const QString &text) {
  FText = text;
  const QFontMetrics fm(font());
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
  const QString title = FLines.takeFirst();
  const int paren = title.indexOf(QLatin1Char('('));
  FBoldTitle = paren < 0 ? title : title.left(paren);
  FTitleRest = paren < 0 ? QString() : title.mid(paren);
  const QFontMetrics normal(font()), bold(Bold(font()));
  const int titleWidth = bold.horizontalAdvance(FBoldTitle) + normal.horizontalAdvance(FTitleRest);
  FTitleHeight = std::max(normal.height(), bold.height());
  int widest = titleWidth;
  for (const QString &line : FLines)
    widest = std::max(widest, normal.horizontalAdvance(line) + kHintTextLeft);
  const int maxWidth = screen.isEmpty() ? 400 : screen.width() / 3 + 2;
  const int width = std::min(std::max(widest + kHintTextLeft + kHintTextRight, titleWidth + 4 + 8), maxWidth);
  int height = 2 + FTitleHeight;
  for (int i = 0; i < FLines.size(); ++i) {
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
  p.drawText(QRect(4 + QFontMetrics(boldFont).horizontalAdvance(FBoldTitle), 2, width(), FTitleHeight),
             Qt::AlignLeft | Qt::AlignVCenter, FTitleRest);
  int y = 2 + FTitleHeight;
  for (int i = 0; i < FLines.size(); ++i) {
    y += i == 0 ? 4 : 5;
    const QRect box(kHintTextLeft, y, width() - kHintTextLeft - kHintTextRight, height() - y);
    QRect used;
    p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, FLines[i], &used);
    y += used.height();
  }
}

// ---------------------------------------------------------------------------------------------------------
// The window

struct TPaletteForm::TRecord {
  TPaletteItem *Item;
  TPaletteItemTune Tune;
};

TPaletteForm::TPaletteForm(QWidget *parent)
    : QWidget(parent), FHintWindow(new TPaletteHintWindow),
      FModifierPoll([] { return QGuiApplication::queryKeyboardModifiers(); }) {
  FPollTimer = Clock().CreateTimer(TTimerMode::Repeating, [this] { CtrlPolled(); });
  FLabelTimer = Clock().CreateTimer(TTimerMode::SingleShot, [this] { ShowLabels(); });
  FHintTimer = Clock().CreateTimer(TTimerMode::SingleShot, [this] { HideHint(); });
  setObjectName(QStringLiteral("PaletteWindow"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(PaletteFont());
  Localization().Subscribe(NotifyMethod<&TPaletteForm::LanguageNotified>, this);
  PaletteFormSettings().Subscribe(NotifyMethod<&TPaletteForm::SettingsNotified>, this);
  ComputeHeights();
}

TPaletteForm::~TPaletteForm() {
  SetSheet(nullptr);
  PaletteFormSettings().Unsubscribe(NotifyMethod<&TPaletteForm::SettingsNotified>, this);
  Localization().Unsubscribe(NotifyMethod<&TPaletteForm::LanguageNotified>, this);
  QCoreApplication::removePostedEvents(this, kExecuteEvent);
  QCoreApplication::removePostedEvents(this, kSubCommandEvent);
  for (TPaletteShortcutLabel *label : FLabels)
    delete label;
  delete FHintWindow;
}

void TPaletteForm::SetSheet(TSheet *sheet) {
  if (sheet == FSheet)
    return;
  if (FSheet)
    FSheet->Unsubscribe(NotifyMethod<&TPaletteForm::SheetNotified>, this);
  FSheet = sheet;
  if (FSheet)
    FSheet->Subscribe(NotifyMethod<&TPaletteForm::SheetNotified>, this);
  EndCtrlMode();
  UpdateLook();
  Rebuild();
}

void TPaletteForm::SheetNotified(TItfObject *, int code, TNotifyArg a, TNotifyArg) {
  switch (code) {
  // A repaint of everything follows a change of the theme.
  case shnRepaint:
    if (!TSheetNotice::Read(code, a).Area && !(TPaletteLook::Of(FSheet) == FLook)) {
      UpdateLook();
      Rebuild();  // the menus take the new colours
    }
    break;
  case shnFocusChanged:
  case shnSelectionChanged:
  case shnActiveChanged:
    Rebuild();
    break;
  // The focused element's own states (a format switched on at the caret, say) come as code 4.
  case shnPaletteChanged:
  case shnEditabilityChanged:
  case shnReadOnlyChanged:
    RefreshStates();
    break;
  default:
    break;
  }
}

void TPaletteForm::LanguageNotified(TItfObject *, int code, TNotifyArg, TNotifyArg) {
  if (code == 1)
    Rebuild();
}

void TPaletteForm::SettingsNotified(TItfObject *, int code, TNotifyArg, TNotifyArg) {
  if (code != 1)
    return;
  ComputeHeights();
  qDeleteAll(FPanels);
  FPanels.clear();
  Rebuild();
  update();
}

TVisualElement *TPaletteForm::Element() const { return FSheet && FSheet->Active() ? FSheet->Focused() : nullptr; }

std::vector<TPaletteButton *> TPaletteForm::Buttons() const {
  std::vector<TPaletteButton *> all;
  for (TPalettePanel *panel : FPanels)
    all.insert(all.end(), panel->Buttons().begin(), panel->Buttons().end());
  return all;
}

void TPaletteForm::ComputeHeights() {
  const QFontMetrics fm(font());
  const int text = fm.height();
  const int smallImage = SchemeSmallImages().CellHeight();
  const int largeImage = SchemeLargeImages().CellHeight();
  FMetrics.SmallHeight = std::max(smallImage, fm.boundingRect(QStringLiteral("0")).height()) + kSmallPadding.top() +
                         kSmallPadding.bottom();
  FMetrics.SmallHeight = std::max(FMetrics.SmallHeight, text + 2);
  FMetrics.LargeHeight =
      std::max(3 * FMetrics.SmallHeight, text + kLargePadding + largeImage + kImageTextSpacing / 2 + kLargePadding);
  const bool headers = PaletteFormSettings().ShowHeaders().Value();
  const int captionHeight = text + 2;
  FMetrics.Top = 2 + (headers ? captionHeight + kCaptionGap : 0);
  FWindowHeight = (headers ? captionHeight + 2 + 5 : 2) + FMetrics.LargeHeight + 4;
  setFixedHeight(FWindowHeight);
}

void TPaletteForm::Rebuild() {
  if (FRebuilding)
    return;
  FRebuilding = true;
  // The queued executions refer to items of the buttons about to go.
  QCoreApplication::removePostedEvents(this, kExecuteEvent);
  QCoreApplication::removePostedEvents(this, kSubCommandEvent);
  HideLabels();
  HideHint();
  FShortcuts.clear();

  TVisualElement *element = Element();
  TPaletteItemList items;
  FGroupMode = element && GetPaletteFor(*element, items);
  std::stable_sort(items.begin(), items.end(),
                   [](const TPaletteItem *a, const TPaletteItem *b) { return a->Weight() > b->Weight(); });
  std::vector<TRecord> records;
  records.reserve(items.size());
  for (TPaletteItem *item : items)
    records.push_back({item, GetPaletteItemTune(*element, *item)});

  std::vector<TPaletteGroup *> groups;
  for (TNode *n = Palette().FirstChild(); n; n = n->Next()) {
    auto *group = static_cast<TPaletteGroup *>(n);
    if (std::any_of(records.begin(), records.end(), [group](const TRecord &r) { return r.Tune.Group == group; }))
      groups.push_back(group);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const TPaletteGroup *a, const TPaletteGroup *b) { return a->Weight() > b->Weight(); });

  const bool headers = PaletteFormSettings().ShowHeaders().Value();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i == FPanels.size()) {
      auto *panel = new TPalettePanel(this, *groups[i]);
      FPanels.push_back(panel);
    }
    TPalettePanel &panel = *FPanels[i];
    panel.SetGroup(*groups[i]);
    panel.FShowCaption = headers;
    panel.setAccessibleName(groups[i]->Caption());
    qDeleteAll(panel.FButtons);
    panel.FButtons.clear();
    FillPanel(panel, *groups[i], records);
  }
  while (FPanels.size() > groups.size()) {
    delete FPanels.back();
    FPanels.pop_back();
  }
  FRebuilding = false;
  RefreshStates();
  LayOut();
  for (TPalettePanel *panel : FPanels)
    panel->show();
  update();
}

void TPaletteForm::FillPanel(TPalettePanel &panel, TPaletteGroup &group, const std::vector<TRecord> &records) {
  for (const TRecord &record : records) {
    if (record.Tune.Group != &group)
      continue;
    const TPaletteItemOptions o = record.Tune.Options;
    if (o.testFlag(TPaletteItemOption::Split)) {
      CreateButton(panel, record, records, TPaletteButtonKind::ImagePart);
      CreateButton(panel, record, records, TPaletteButtonKind::CaptionPart);
      TPaletteButton *image = panel.FButtons[panel.FButtons.size() - 2];
      TPaletteButton *caption = panel.FButtons.back();
      image->FPartner = caption;
      caption->FPartner = image;
    } else {
      CreateButton(panel, record, records,
                   o.testFlag(TPaletteItemOption::LargeImage) ? TPaletteButtonKind::Large : TPaletteButtonKind::Small);
    }
  }
}

void TPaletteForm::CreateButton(TPalettePanel &panel, const TRecord &r, const std::vector<TRecord> &records,
                                TPaletteButtonKind kind) {
  const TPaletteItemOptions o = r.Tune.Options;
  auto *button = new TPaletteButton(*this, &panel, *r.Item, kind);
  panel.FButtons.push_back(button);
  button->setFont(font());

  button->FShortcut = r.Tune.Shortcut.isEmpty() ? QString::number(FShortcuts.size() + 1) : r.Tune.Shortcut.toUpper();
  FShortcuts.emplace_back(button->FShortcut, button);

  const bool imagePart = kind == TPaletteButtonKind::ImagePart;
  const bool captionPart = kind == TPaletteButtonKind::CaptionPart;
  if (PaletteFormSettings().ShowCaptions().Value() && !o.testFlag(TPaletteItemOption::NoCaption) && !imagePart)
    button->FCaption = r.Tune.Caption;
  // Screen readers name every button by its caption, shown or not, and describe it by the item's hint.
  button->setAccessibleName(r.Tune.Caption);
  button->setAccessibleDescription(r.Item->Description());
  button->setText(r.Tune.Caption);
  if (!captionPart) {
    const TImageList list = ImageListOf(o);
    const int index = list == TImageList::Large ? r.Tune.LargeImage : r.Tune.SmallImage;
    button->FImage = PaletteImage(list, index, TImageLook::Normal);
    button->FDisabledImage = PaletteImage(list, index, TImageLook::Greyed);
    if (o.testFlag(TPaletteItemOption::Radio)) {
      button->setCheckable(true);
      button->setAutoExclusive(true);
    } else if (o.testFlag(TPaletteItemOption::Toggle)) {
      button->setCheckable(true);
    }
  }

  // The menu: the item's sub-items, or the sub-commands of a sub-executable item.
  if (!imagePart)
    button->FMenu = CreateMenu(*button, r, records);
  const bool menu = o.testFlag(TPaletteItemOption::Menu);
  button->FExecutes = imagePart || !menu;
  TPaletteButtonBox &box = button->FBox;
  box.Kind = kind;
  box.NewColumn = o.testFlag(TPaletteItemOption::NewColumn);
  box.CaptionShown = !button->FCaption.isEmpty();
  box.ArrowShown = true;
  if (menu && !imagePart) {
    if (captionPart && button->FCaption.isEmpty())
      box.Arrow = TPaletteArrow::Alone;
    else if (kind == TPaletteButtonKind::Large && button->FCaption.isEmpty())
      box.Arrow = button->FImage.isNull() ? TPaletteArrow::Alone : TPaletteArrow::UnderImage;
    else
      box.Arrow = TPaletteArrow::AfterCaption;
  }
  button->Measure(QFontMetrics(font()));
  // A reused panel is shown already: its new children are not shown with it.
  button->show();

  if (PaletteFormSettings().ShowHints().Value()) {
    QString hint =
        r.Tune.Caption + QLatin1Char(' ') + LoadString(sidPaletteShortcutKey).arg(KeyName(button->FShortcut));
    if (const QString description = r.Item->Description(); !description.isEmpty())
      hint += QLatin1Char('\n') + description;
    button->FHint = hint;
  }
}

QMenu *TPaletteForm::CreateMenu(TPaletteButton &button, const TRecord &r, const std::vector<TRecord> &records) {
  const bool hints = PaletteFormSettings().ShowHints().Value();
  QMenu *menu = nullptr;
  auto ensure = [&] {
    if (!menu) {
      menu = new QMenu(&button);
      menu->setToolTipsVisible(hints);
      if (FLook.Themed)
        menu->setPalette(FLook.MenuPalette());
      connect(menu, &QMenu::aboutToHide, &button, [&button] { button.update(); });
    }
    return menu;
  };
  if (auto *sub = dynamic_cast<TSubExecutablePaletteItem *>(r.Item)) {
    QStringList captions, values;
    if (TVisualElement *element = Element())
      sub->GetSubCommands(*element, captions, values);
    for (int i = 0; i < captions.size(); ++i) {
      QAction *action = ensure()->addAction(captions[i]);
      const QString value = values.value(i);
      connect(action, &QAction::triggered, this, [this, sub, value] { PostSubCommand(sub, value); });
    }
    return menu;
  }
  for (const TRecord &entry : records) {
    if (entry.Tune.Group != r.Item)
      continue;
    const TPaletteItemOptions o = entry.Tune.Options;
    if (o.testFlag(TPaletteItemOption::NewColumn))
      ensure()->addSeparator();
    const TImageList list = ImageListOf(o);
    const QImage image =
        PaletteImage(list, list == TImageList::Large ? entry.Tune.LargeImage : entry.Tune.SmallImage, TImageLook::Normal);
    QAction *action = ensure()->addAction(entry.Tune.Caption);
    if (!image.isNull())
      action->setIcon(QIcon(QPixmap::fromImage(image)));
    action->setCheckable(o.testFlag(TPaletteItemOption::Toggle) || o.testFlag(TPaletteItemOption::Radio));
    action->setData(QVariant::fromValue(static_cast<void *>(entry.Item)));
    if (hints)
      action->setToolTip(entry.Tune.Caption + QLatin1Char('\n') + entry.Item->Description());
    TPaletteItem *item = entry.Item;
    connect(action, &QAction::triggered, this, [this, item](bool checked) { PostExecute(item, checked); });
  }
  return menu;
}

void TPaletteForm::RefreshStates() {
  TVisualElement *element = Element();
  TVisualElement *target = element;
  if (element && FGroupMode) {
    const TVisualElementList selected = SelectedVisualChildren(*element);
    target = selected.empty() ? element : selected.front();
  }
  auto stateOf = [target](TPaletteItem *item) {
    return target ? GetPaletteItemDisplayState(*target, *item) : TPaletteItemState{.Enabled = false};
  };
  for (TPaletteButton *button : Buttons()) {
    const TPaletteItemState state = stateOf(&button->Item());
    bool enabled = state.Enabled;
    if (QMenu *menu = button->Menu()) {
      bool any = false;
      for (QAction *action : menu->actions()) {
        if (action->isSeparator())
          continue;
        auto *item = static_cast<TPaletteItem *>(action->data().value<void *>());
        // Sub-command entries carry no item: they follow their button's item.
        const TPaletteItemState entry = item ? stateOf(item) : state;
        action->setEnabled(entry.Enabled);
        if (action->isCheckable())
          action->setChecked(entry.Checked);
        any = any || entry.Enabled;
      }
      // A menu button of a plain item (Other) is enabled by its entries alone.
      enabled = (enabled || !dynamic_cast<TSchemePaletteItem *>(&button->Item())) && any;
    }
    button->setEnabled(enabled);
    if (button->isCheckable()) {
      const bool exclusive = button->autoExclusive();
      button->setAutoExclusive(false);
      button->setChecked(state.Checked);
      button->setAutoExclusive(exclusive);
    }
  }
}

void TPaletteForm::LayOut() {
  std::vector<TPalettePanelBox> boxes(FPanels.size());
  for (std::size_t p = 0; p < FPanels.size(); ++p) {
    TPalettePanel &panel = *FPanels[p];
    // In the font the panel draws its heading with, rounded up: the heading is elided against the exact
    // width, which a rounded-down whole pixel count would miss by a fraction.
    const QFontMetricsF fm(panel.font());
    boxes[p].CaptionNeed =
        panel.FShowCaption ? int(std::ceil(fm.horizontalAdvance(panel.Group().Caption()))) + 10 : 0;
    for (TPaletteButton *button : panel.Buttons()) {
      TPaletteButtonBox box = button->FBox;
      // Every layout starts from the full looks: a wider window gives captions and arrows back.
      box.CaptionShown = !button->FCaption.isEmpty();
      box.ArrowShown = true;
      boxes[p].Buttons.push_back(box);
    }
  }
  PlacePanels(boxes, FMetrics);
  if (!boxes.empty() && boxes.back().Left + boxes.back().Width > width())
    CompressPalette(boxes, FMetrics, width());
  for (std::size_t p = 0; p < FPanels.size(); ++p) {
    TPalettePanel &panel = *FPanels[p];
    panel.setGeometry(boxes[p].Left, 0, boxes[p].Width, FWindowHeight - 1);
    for (std::size_t b = 0; b < panel.Buttons().size(); ++b) {
      TPaletteButton *button = panel.Buttons()[b];
      button->FBox = boxes[p].Buttons[b];
      button->setGeometry(button->FBox.Bounds);
      button->update();
    }
    panel.update();
  }
}

void TPaletteForm::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (FRebuilding)
    return;
  if (FLook.Themed) {
    p.fillRect(rect(), FLook.Page);
    p.fillRect(QRect(0, height() - 1, width(), 1), Mixed(FLook.Page, FLook.Text, 0.3));
    return;
  }
  DrawNinePatch(p, PaletteBitmaps().Background, rect(), QMargins(0, 0, 0, 1));
}

void TPaletteForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void TPaletteForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  ComputeHeights();
  Rebuild();
}

void TPaletteForm::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ComputeHeights();
    for (TPalettePanel *panel : FPanels)
      panel->setFont(font());
    Rebuild();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Execution

void TPaletteForm::PostExecute(TPaletteItem *item, bool state) {
  QCoreApplication::postEvent(this, new TExecuteEvent(kExecuteEvent, item, state, QString()));
}

void TPaletteForm::PostSubCommand(TPaletteItem *item, const QString &value) {
  QCoreApplication::postEvent(this, new TExecuteEvent(kSubCommandEvent, item, false, value));
}

bool TPaletteForm::event(QEvent *event) {
  if (event->type() == kExecuteEvent || event->type() == kSubCommandEvent) {
    auto *execute = static_cast<TExecuteEvent *>(event);
    Execute(execute->Item, execute->State, event->type() == kSubCommandEvent ? &execute->Value : nullptr);
    return true;
  }
  return QWidget::event(event);
}

void TPaletteForm::Execute(TPaletteItem *item, bool state, const QString *value) {
  TVisualElement *element = Element();
  auto *scheme = dynamic_cast<TSchemePaletteItem *>(item);
  if (!element || !scheme)
    return;
  // An element that repaints on activation hears of it first, as before any command of the window.
  if (element->VisualState().testFlag(TVisualState::RepaintOnActivation))
    element->ActivationChanged();
  auto *sub = dynamic_cast<TSubExecutablePaletteItem *>(item);
  if (FGroupMode) {
    const TVisualElementList selected = SelectedVisualChildren(*element);
    if (value && sub)
      ExecutePaletteSubCommandOnGroup(selected, *sub, *value);
    else if (!value)
      ExecutePaletteItemOnGroup(selected, *scheme, state);
  } else if (value && sub) {
    ExecutePaletteSubCommandOn(*element, *sub, *value);
  } else if (!value) {
    ExecutePaletteItemOn(*element, *scheme, state);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The hint

void TPaletteForm::ShowHint(TPaletteButton *button, const QPoint &screenPos) {
  QScreen *screen = button->screen();
  FHintWindow->setFont(font());
  FHintWindow->SetHint(button->Hint(), screen ? screen->availableGeometry() : QRect());
  QPoint at = screenPos + QPoint(2, 20);
  if (screen) {
    const QRect area = screen->availableGeometry();
    at.setX(std::min(at.x(), area.right() - FHintWindow->width()));
    at.setY(std::min(at.y(), area.bottom() - FHintWindow->height()));
  }
  FHintWindow->move(at);
  FHintWindow->show();
  FHintTimer->Start(kHintMs);
}

void TPaletteForm::HideHint() {
  FHintTimer->Stop();
  FHintWindow->hide();
}

// ---------------------------------------------------------------------------------------------------------
// Ctrl mode

namespace {
// The character a key adds to the prefix: Space, a digit or a letter; none for the rest.
QChar PrefixChar(int key) {
  if (key == Qt::Key_Space || (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
    return QChar(key);
  return {};
}
}  // namespace

void TPaletteForm::SheetKeyDown(int &key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Control) {
    if (!FCtrlMode)
      StartCtrlMode();
    return;
  }
  if (!FCtrlMode)
    return;
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    EndCtrlMode();
    return;
  }
  // The sheet form's own Ctrl shortcuts (copy, paste, undo...) win over the palette's.
  if (ShortcutCommand(key, modifiers))
    return;
  const QChar c = PrefixChar(key);
  if (!c.isNull() && TypePrefix(c))
    key = 0;
}

void TPaletteForm::SheetKeyPress(char16_t &ch) {
  if (FCtrlMode && !PrefixChar(QChar(ch).toUpper().unicode()).isNull())
    ch = 0;
}

void TPaletteForm::SheetKeyUp(int &key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_Control && FCtrlMode)
    CtrlReleased();
}

void TPaletteForm::StartCtrlMode() {
  FCtrlMode = true;
  FPrefix.clear();
  FPollTimer->Start(kPollMs);
  FLabelTimer->Start(kLabelDelayMs);
}

void TPaletteForm::EndCtrlMode() {
  FCtrlMode = false;
  FPrefix.clear();
  FPollTimer->Stop();
  FLabelTimer->Stop();
  HideLabels();
}

bool TPaletteForm::TypePrefix(QChar c) {
  const QString prefix = FPrefix + c;
  const auto matching = std::count_if(FShortcuts.begin(), FShortcuts.end(),
                                      [&prefix](const auto &entry) { return entry.first.startsWith(prefix); });
  if (matching == 0)
    return false;
  FPrefix = prefix;
  HideLabelsNotMatching();
  if (matching == 1) {
    HideLabels();
    ExecutePrefix();
  }
  return true;
}

void TPaletteForm::ExecutePrefix() {
  const QString prefix = FPrefix;
  FPrefix.clear();
  const auto it = std::find_if(FShortcuts.begin(), FShortcuts.end(),
                               [&prefix](const auto &entry) { return entry.first == prefix; });
  if (it != FShortcuts.end() && it->second->isEnabled())
    it->second->click();
  else
    UserInterface().Beep();
}

// Ctrl let go: the mode ends, and a prefix still waiting for its next key (Ctrl+1 while "1" and "12"
// both exist) runs as it stands.
void TPaletteForm::CtrlReleased() {
  const QString pending = FPrefix;
  EndCtrlMode();
  if (!pending.isEmpty()) {
    FPrefix = pending;
    ExecutePrefix();
  }
}

void TPaletteForm::CtrlPolled() {
  if (!(FModifierPoll() & Qt::ControlModifier))
    CtrlReleased();
}

void TPaletteForm::ShowLabels() {
  HideLabels();
  // A size smaller than the captions', so that a label covers little of its button.
  QFont labelFont = font();
  if (labelFont.pointSizeF() > 0)
    labelFont.setPointSizeF(labelFont.pointSizeF() * 0.85);
  std::size_t shown = 0;
  for (const auto &[shortcut, button] : FShortcuts) {
    if (!shortcut.startsWith(FPrefix) || !button->isVisible())
      continue;
    if (shown == FLabels.size())
      FLabels.push_back(new TPaletteShortcutLabel);
      FLabels.back()->SetLook(FLook);
    TPaletteShortcutLabel *label = FLabels[shown++];
    label->setFont(labelFont);
    label->SetText(KeyName(shortcut));
    label->Shortcut = shortcut;
    const int centre = button->Kind() == TPaletteButtonKind::Large
                           ? button->ImageWidth() + (button->width() - button->ImageWidth()) / 2 - 4
                           : button->ImageLeft() + button->ImageWidth() + 2;
    label->move(button->mapToGlobal(QPoint(centre - label->width() / 2, 2 - label->height() / 2)));
    label->show();
  }
}

void TPaletteForm::HideLabels() {
  for (TPaletteShortcutLabel *label : FLabels)
    label->hide();
}

void TPaletteForm::HideLabelsNotMatching() {
  for (TPaletteShortcutLabel *label : FLabels)
    if (label->isVisible() && !label->Shortcut.startsWith(FPrefix))
      label->hide();
}

QStringList TPaletteForm::ShownLabels() const {
  QStringList shown;
  for (const TPaletteShortcutLabel *label : FLabels)
    if (label->isVisible())
      shown << label->Text();
  return shown;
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
  if (pageColour.lightness() >= 128)
    return look;
  look.Themed = true;
  look.Page = pageColour;
  look.Text = theme.TextColor(clWindowText, false);
  return look;
}

QColor TPaletteLook::TextColour() const { return Themed ? Text : kTextColour; }
QColor TPaletteLook::DisabledColour() const { return Themed ? Mixed(Page, Text, 0.45) : kDisabledColour; }
QColor TPaletteLook::HeadingColour() const { return Themed ? Mixed(Page, Text, 0.6) : kHeadingColour; }

QPalette TPaletteLook::MenuPalette() const {
  QPalette colours;
  const QColor raised = Mixed(Page, Text, 0.08), highlight = Mixed(Page, Text, 0.25);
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
    colours.setColor(group, QPalette::Light, Mixed(Page, Text, 0.3));
    colours.setColor(group, QPalette::Mid, Mixed(Page, Text, 0.3));
    colours.setColor(group, QPalette::Dark, Page);
  }
  colours.setColor(QPalette::Disabled, QPalette::Window, raised);
  colours.setColor(QPalette::Disabled, QPalette::Base, raised);
  colours.setColor(QPalette::Disabled, QPalette::WindowText, DisabledColour());
  colours.setColor(QPalette::Disabled, QPalette::Text, DisabledColour());
  colours.setColor(QPalette::Disabled, QPalette::ButtonText, DisabledColour());
  colours.setColor(QPalette::Disabled, QPalette::Light, Page);
  return colours;
}

void TPaletteForm::UpdateLook() {
  const TPaletteLook look = TPaletteLook::Of(FSheet);
  if (look == FLook)
    return;
  FLook = look;
  FHintWindow->SetLook(FLook);
  for (TPaletteShortcutLabel *label : FLabels)
    label->SetLook(FLook);
  update();
  for (TPalettePanel *panel : FPanels)
    panel->update();
}

