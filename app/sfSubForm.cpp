#include "sfSubForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>

TSubForm::TSubForm(QWidget *parent) : QWidget(parent) {}

QCheckBox *TSubForm::BoundCheckBox(const QString &caption, TBooleanAssociation &association) {
  auto *box = new QCheckBox(caption, this);
  box->setChecked(association.Checked());
  connect(box, &QCheckBox::toggled, this, [&association](bool checked) { association.SetChecked(checked); });
  return box;
}

QComboBox *TSubForm::BoundComboBox(TChoiceAssociation &association) {
  auto *list = new QComboBox(this);
  list->addItems(association.Texts());
  list->setCurrentIndex(association.Index());
  connect(list, &QComboBox::currentIndexChanged, this, [&association](int index) { association.SetIndex(index); });
  return list;
}

QSpinBox *TSubForm::BoundSpinBox(TIntegerAssociation &association) {
  auto *field = new QSpinBox(this);
  field->setRange(association.Min(), association.Max());
  field->setValue(association.Value());
  connect(field, &QSpinBox::valueChanged, this, [&association](int value) { association.SetValue(value); });
  return field;
}

QGroupBox *TSubForm::AppearanceGroup(TChoiceAssociation &theme, TChoiceAssociation &fontSize) {
  auto *group = new QGroupBox(LoadString(sidAppearance), this);
  auto *layout = new QFormLayout(group);
  QComboBox *themes = BoundComboBox(theme);
  themes->setObjectName(QStringLiteral("Theme"));
  layout->addRow(LoadString(sidAppearanceTheme), themes);
  QComboBox *sizes = BoundComboBox(fontSize);
  sizes->setObjectName(QStringLiteral("FontSize"));
  layout->addRow(LoadString(sidFontSize), sizes);
  return group;
}
