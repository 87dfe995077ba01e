#include "diFindDialogs.h"

#include "cuLocalization.h"
#include "cuStrings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget *parent, bool withReplace) : QDialog(parent) {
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
  FDown->setChecked(true);
  auto *direction = new QHBoxLayout(FDirection);
  direction->addWidget(FUp);
  direction->addWidget(FDown);
  auto *options = new QHBoxLayout;
  options->addWidget(FMatchCase, 0, Qt::AlignBottom);
  options->addStretch();
  options->addWidget(FDirection);

  auto *left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(options);
  left->addStretch();
  auto *buttons = new QVBoxLayout;
  FFindButton = new QPushButton(this);
  FFindButton->setDefault(true);
  buttons->addWidget(FFindButton);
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
  connect(FCloseButton, &QPushButton::clicked, this, &QDialog::close);
  auto *layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  connect(FFindText, &QLineEdit::textChanged, this, &TFindDialog::UpdateButtons);
  ApplyCaptions();
  UpdateButtons();
}

QString TFindDialog::FindText() const { return FFindText->text(); }
void TFindDialog::SetFindText(const QString &text) { FFindText->setText(text); }
QString TFindDialog::ReplaceText() const { return FReplaceText ? FReplaceText->text() : QString(); }
bool TFindDialog::MatchCase() const { return FMatchCase->isChecked(); }
bool TFindDialog::Forward() const { return FDown->isChecked(); }

void TFindDialog::ApplyCaptions() {
  const bool replace = FReplaceText != nullptr;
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
  const bool has = !FFindText->text().isEmpty();
  FFindButton->setEnabled(has);
  if (FReplaceButton) {
    FReplaceButton->setEnabled(has);
    FReplaceAllButton->setEnabled(has);
  }
}
