/*
 * Builds the find or replace dialog, answers the edit form's questions about its fields, and moves
 * a visible dialog off a rectangle it covers. The constructor lays out the fields, the options and
 * a column of buttons whose clicks are passed on as the FindNext, Replace and ReplaceAll signals.
 * The replace row and its two buttons exist only for the Replace kind, so every use of them first
 * checks for null. Editing the search text turns the buttons on or off and clears the note.
 * MoveAside only picks the screen; the free function PlaceAside does the geometry from its three
 * rectangles alone.
 */
#include "diFindDialogs.h"

#include "cuLocalization.h"
#include "cuStrings.h"

#include <algorithm>
#include <cstdlib>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget *parent, TFindDialogKind kind) : QDialog(parent) {
  // Only the Replace kind creates the replace label, field and buttons; for Find they stay null
  // and ReplaceText answers an empty string.
  const bool withReplace = kind == TFindDialogKind::Replace;
  setModal(false);
  setObjectName(withReplace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
  auto *fields = new QGridLayout;
  FFindLabel = new QLabel(this);
  FFindText = new QLineEdit(this);
  FFindLabel->setBuddy(FFindText);
  fields->addWidget(FFindLabel, 0, 0);
  fields->addWidget(FFindText, 0, 1);
  if (withReplace) {
    FReplaceLabel = new QLabel(this);
    FReplaceText = new QLineEdit(this);
    FReplaceLabel->setBuddy(FReplaceText);
    fields->addWidget(FReplaceLabel, 1, 0);
    fields->addWidget(FReplaceText, 1, 1);
  }
  FMatchCase = new QCheckBox(this);
  FDirection = new QGroupBox(this);
  FUp = new QRadioButton(FDirection);
  FDown = new QRadioButton(FDirection);
  // Down starts checked, so Forward is true until the user picks Up; radio buttons with the same
  // parent exclude each other, so exactly one stays checked.
  FDown->setChecked(true);
  auto *direction = new QHBoxLayout(FDirection);
  direction->addWidget(FUp);
  direction->addWidget(FDown);
  auto *options = new QHBoxLayout;
  options->addWidget(FMatchCase, 0, Qt::AlignBottom);
  options->addStretch();
  options->addWidget(FDirection);

  FNote = new QLabel(this);
  FNote->setObjectName(QStringLiteral("Note"));
  FNote->setWordWrap(true);
  // Hidden until SetNote gives it a non-empty text, so an empty note takes no room.
  FNote->hide();

  auto *left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(options);
  left->addWidget(FNote);
  left->addStretch();
  auto *buttons = new QVBoxLayout;
  FFindButton = new QPushButton(this);
  // As the default button it is pressed by Enter in the text fields.
  FFindButton->setDefault(true);
  buttons->addWidget(FFindButton);
  // A signal connected to a signal: a click simply re-emits FindNext for the edit form.
  connect(FFindButton, &QPushButton::clicked, this, &TFindDialog::FindNext);
  if (withReplace) {
    FReplaceButton = new QPushButton(this);
    FReplaceAllButton = new QPushButton(this);
    buttons->addWidget(FReplaceButton);
    buttons->addWidget(FReplaceAllButton);
    connect(FReplaceButton, &QPushButton::clicked, this, &TFindDialog::Replace);
    connect(FReplaceAllButton, &QPushButton::clicked, this, &TFindDialog::ReplaceAll);
  }
  FCloseButton = new QPushButton(this);
  buttons->addWidget(FCloseButton);
  buttons->addStretch();
  // QDialog::close only hides this dialog, so the texts and options are still there the next time
  // it is shown.
  connect(FCloseButton, &QPushButton::clicked, this, &QDialog::close);
  auto *layout = new QHBoxLayout(this);
  // Stretch 1 gives the fields column all the extra width; the button column keeps its size.
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  connect(FFindText, &QLineEdit::textChanged, this, &TFindDialog::UpdateButtons);
  connect(FFindText, &QLineEdit::textChanged, this, [this] { SetNote(QString()); });
  ApplyCaptions();
  // Runs once with the empty search text, so Find and both replace buttons start disabled.
  UpdateButtons();
}

QString TFindDialog::FindText() const { return FFindText->text(); }
void TFindDialog::SetFindText(const QString &text) { FFindText->setText(text); }
QString TFindDialog::ReplaceText() const { return FReplaceText ? FReplaceText->text() : QString(); }
bool TFindDialog::MatchCase() const { return FMatchCase->isChecked(); }
bool TFindDialog::Forward() const { return FDown->isChecked(); }

void TFindDialog::SetNote(const QString &text) {
  FNote->setText(text);
  FNote->setVisible(!text.isEmpty());
  // The window grows for the note now, so that a following MoveAside places it at its new size.
  layout()->activate();
}

QString TFindDialog::Note() const { return FNote->text(); }

void TFindDialog::MoveAside(const QRect &avoid) {
  // A hidden dialog covers nothing, and an empty rectangle has nothing to avoid.
  if (!isVisible() || avoid.isEmpty())
    return;
  const QRect frame = frameGeometry();
  // The screen under the centre of the match; when that point lies on no screen, the dialog's own
  // screen is used instead.
  QScreen *screen = QGuiApplication::screenAt(avoid.center());
  if (!screen)
    screen = this->screen();
  const QRect placed = PlaceAside(frame, avoid, screen->availableGeometry());
  // Moves only on a real change, so a dialog that covers nothing is never touched.
  if (placed != frame)
    move(placed.topLeft());
}

QRect PlaceAside(const QRect &window, const QRect &avoid, const QRect &screen) {
  // Example: screen (0,0,1920x1080), avoid (100,500,200x20) so its bottom is 519, window 300x200
  // at (50,450); they overlap. below = 1079-519 = 560 and above = 500, so both fit. down.top = 520
  // and up.top = 300; |520-450| = 70 beats |300-450| = 150, so the window goes down.
  if (!window.intersects(avoid))
    return window;
  const int w = window.width(), h = window.height();
  // Room on each side of `avoid` within the screen.
  const int below = screen.bottom() - avoid.bottom(), above = avoid.top() - screen.top();
  const int right = screen.right() - avoid.right(), left = avoid.left() - screen.left();
  const auto clampX = [&](int x) {
    // Keeps the window wholly on the screen; the max makes the left edge win when the window is
    // wider than the screen.
    return std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - w));
  };
  const auto clampY = [&](int y) {
    return std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - h));
  };
  const QRect down(clampX(window.left()), avoid.bottom() + 1, w, h);
  const QRect up(clampX(window.left()), avoid.top() - h, w, h);
  const bool downFits = below >= h, upFits = above >= h;
  if (downFits && upFits)
    return std::abs(down.top() - window.top()) <= std::abs(up.top() - window.top()) ? down : up;
  if (downFits)
    return down;
  if (upFits)
    return up;
  if (right >= w)
    return {avoid.right() + 1, clampY(window.top()), w, h};
  if (left >= w)
    return {avoid.left() - w, clampY(window.top()), w, h};
  // No side has room for the whole window: the side with the most room, kept on the screen.
  const int most = std::max({below, above, right, left});
  // When sides tie, the order below, above, right, left decides.
  if (most == below)
    return {clampX(window.left()), clampY(avoid.bottom() + 1), w, h};
  if (most == above)
    return {clampX(window.left()), clampY(avoid.top() - h), w, h};
  if (most == right)
    return {clampX(avoid.right() + 1), clampY(window.top()), w, h};
  return {clampX(avoid.left() - w), clampY(window.top()), w, h};
}

void TFindDialog::ApplyCaptions() {
  const bool replace = FReplaceText != nullptr;
  // The title is stripped of '&' because a title cannot show an accelerator.
  setWindowTitle(LoadString(replace ? sidReplaceCaption : sidFindCaption).remove(QLatin1Char('&')));
  FFindLabel->setText(LoadString(sidFindWhat));
  if (replace) {
    FReplaceLabel->setText(LoadString(sidReplaceWith));
    FReplaceButton->setText(LoadString(sidReplaceCaption));
    FReplaceAllButton->setText(LoadString(sidReplaceAll));
  }
  FMatchCase->setText(LoadString(sidMatchCase));
  FDirection->setTitle(LoadString(sidDirection));
  FUp->setText(LoadString(sidDirectionUp));
  FDown->setText(LoadString(sidDirectionDown));
  // The menu's accelerator letter would clash with the labels' here; the button is the default one (Enter).
  FFindButton->setText(WithoutAccelerator(LoadString(sidEditFindNext)));
  FCloseButton->setText(LoadString(sidClose));
}

void TFindDialog::UpdateButtons() {
  // An empty search text disables every action button, so the edit form is never asked to search
  // for nothing.
  const bool has = !FFindText->text().isEmpty();
  FFindButton->setEnabled(has);
  if (FReplaceButton) {
    FReplaceButton->setEnabled(has);
    FReplaceAllButton->setEnabled(has);
  }
}
