/*
 * Builds the about box and the texts it shows. CurrentAboutFacts gathers the facts of the running
 * process once. TAboutForm keeps a copy of them: the box shows them through AboutDetailLines, and
 * its Copy button hands the same copy to AboutDetailsText, so the box and the clipboard agree. The
 * dialog is stacked top to bottom as a coloured band with the icon and title, a one-pixel line,
 * the about and detail labels, and a button row. ShowAbout builds the form on the stack and runs
 * it modally.
 */
#include "cuAboutForm.h"

#include "cuDesktop.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "diResources.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TAboutFacts CurrentAboutFacts(const QString &dataFileName) {
  // Under a Wayland session Qt may still run on X. When the platform is xcb and WAYLAND_DISPLAY is
  // set, the name becomes "xcb (XWayland)".
  QString windowSystem = QGuiApplication::platformName();
  if (windowSystem == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    windowSystem += QStringLiteral(" (XWayland)");
  // qVersion reports the Qt library loaded at run time, not the one the program was built against.
  return {QString::fromLatin1(qVersion()), windowSystem, QDir::toNativeSeparators(dataFileName)};
}

QString AboutTitle() {
  return LoadString(sidAppTitle) + QLatin1Char(' ') + QStringLiteral(QN_VERSION) + QStringLiteral(" Portable");
}

QString AboutText() {
  return QStringLiteral("© " QN_RELEASE_YEAR " the Quillnote developers\n" QN_MAKER_ADDRESS "\nAll rights reserved.");
}

QStringList AboutDetailLines(const TAboutFacts &facts) {
  return {FormatString(sidAboutQtVersion, {facts.QtVersion}), FormatString(sidAboutWindowSystem, {facts.WindowSystem}),
          FormatString(sidAboutDataFile, {facts.DataFileName})};
}

QString AboutDetailsText(const TAboutFacts &facts) {
  QString text = AboutTitle() + QLatin1Char('\n');
  // Each line gets its own break, so three detail lines give four lines with a trailing break; the
  // box joins the same lines without one.
  for (const QString &line : AboutDetailLines(facts))
    text += line + QLatin1Char('\n');
  return text;
}

TAboutForm::TAboutForm(QWidget *owner, const TAboutFacts &facts) : QDialog(owner), FFacts(facts) {
  setObjectName(QStringLiteral("AboutForm"));
  // A dialog border: a title and a close button, neither minimized nor maximized.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(FormatString(sidAboutCaption, {LoadString(sidAppTitle)}));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The band at the top, in the window background colour with a silver line at its bottom.
  auto *band = new QFrame(this);
  band->setAutoFillBackground(true);
  QPalette bandPalette = band->palette();
  // autoFillBackground paints the Window role, and that role takes the palette's Base colour, so
  // the band stands apart from the body below.
  bandPalette.setColor(QPalette::Window, bandPalette.color(QPalette::Base));
  band->setPalette(bandPalette);
  auto *bandLayout = new QHBoxLayout(band);
  bandLayout->setContentsMargins(16, 12, 24, 12);
  bandLayout->setSpacing(16);
  auto *icon = new QLabel(band);
  icon->setFixedSize(64, 64);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(QPixmap(RenderResourcePath(QStringLiteral("QuillnoteIcon64"))));
  bandLayout->addWidget(icon);
  auto *title = new QLabel(AboutTitle(), band);
  title->setObjectName(QStringLiteral("AboutTitle"));
  title->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont titleFont = title->font();
  // Ten points above the label's default size on this desktop.
  titleFont.setPointSizeF(titleFont.pointSizeF() + 10);
  title->setFont(titleFont);
  // Stretch 1 gives the title the band's free width; the icon stays at its fixed 64 by 64.
  bandLayout->addWidget(title, 1);
  layout->addWidget(band);
  auto *line = new QFrame(this);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette linePalette = line->palette();
  linePalette.setColor(QPalette::Window, QColor(192, 192, 192));
  line->setPalette(linePalette);
  layout->addWidget(line);

  auto *body = new QVBoxLayout;
  body->setContentsMargins(16, 12, 16, 12);
  body->setSpacing(10);
  auto *about = new QLabel(AboutText(), this);
  about->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->addWidget(about);
  auto *details = new QLabel(AboutDetailLines(FFacts).join(QLatin1Char('\n')), this);
  details->setObjectName(QStringLiteral("AboutDetails"));
  details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  details->setWordWrap(true);
  body->addWidget(details);
  layout->addLayout(body);

  auto *buttons = new QHBoxLayout;
  buttons->setContentsMargins(16, 0, 16, 12);
  // The maker's logo, centred in its button; a click opens the maker's address, which is its hint.
  auto *logo = new QToolButton(this);
  logo->setObjectName(QStringLiteral("AboutLogo"));
  logo->setAutoRaise(true);
  logo->setIcon(QIcon(RenderResourcePath(QStringLiteral("Logo"))));
  logo->setIconSize(QSize(24, 16));
  logo->setToolTip(QStringLiteral(QN_MAKER_ADDRESS));
  logo->setCursor(Qt::PointingHandCursor);
  connect(logo, &QToolButton::clicked, this, [] { Shell().OpenAddress(QUrl(QStringLiteral(QN_MAKER_ADDRESS))); });
  buttons->addWidget(logo);
  buttons->addStretch(1);
  auto *copy = new QPushButton(LoadString(sidAboutCopyDetails), this);
  copy->setObjectName(QStringLiteral("AboutCopyDetails"));
  // Without autoDefault, the Copy button does not become the default when it has the focus, so
  // Return keeps closing the box through OK.
  copy->setAutoDefault(false);
  connect(copy, &QPushButton::clicked, this, [this] { Clipboard().SetText(AboutDetailsText(FFacts)); });
  buttons->addWidget(copy);
  auto *ok = new QPushButton(LoadString(sidOk), this);
  ok->setObjectName(QStringLiteral("AboutOk"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  // The dialog's size follows its contents, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ok->setFocus();
}

void ShowAbout(QWidget *owner, const QString &dataFileName) {
  // exec blocks in its own event loop until the box is closed, and the form is destroyed when this
  // returns.
  TAboutForm form(owner, CurrentAboutFacts(dataFileName));
  form.exec();
}
