/*
 * Makes the controls the settings pages are built from. Each control starts from its association's
 * value and then pushes every edit into it through a lambda holding the association by reference,
 * so the association has to live as long as the control.
 */
#include "sfSubForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

TSubForm::TSubForm(QWidget *parent) : QWidget(parent) {}

QCheckBox *TSubForm::BoundCheckBox(const QString &caption, TBooleanAssociation &association) {
  auto *box = new QCheckBox(caption, this);
  // The box is checked before the connection is made, so showing the stored value writes nothing
  // back.
  box->setChecked(association.Checked());
  connect(box, &QCheckBox::toggled, this, [&association](bool checked) { association.SetChecked(checked); });
  return box;
}

QComboBox *TSubForm::BoundComboBox(TChoiceAssociation &association) {
  auto *list = new QComboBox(this);
  // Items and index come before the connection, because adding the first item already makes the
  // current index 0 and would write it.
  list->addItems(association.Texts());
  list->setCurrentIndex(association.Index());
  connect(list, &QComboBox::currentIndexChanged, this, [&association](int index) { association.SetIndex(index); });
  return list;
}

QSpinBox *TSubForm::BoundSpinBox(TIntegerAssociation &association) {
  auto *field = new QSpinBox(this);
  // The range comes first: under the spin box's initial range of 0 to 99, a value of 150 would be
  // cut to 99.
  field->setRange(association.Min(), association.Max());
  field->setValue(association.Value());
  connect(field, &QSpinBox::valueChanged, this, [&association](int value) { association.SetValue(value); });
  return field;
}

QGroupBox *TSubForm::AppearanceGroup(TChoiceAssociation &theme, TChoiceAssociation &fontSize,
                                     const std::function<void()> &openThemesPage) {
  auto *group = new QGroupBox(LoadString(sidAppearance), this);
  auto *layout = new QFormLayout(group);
  QComboBox *themes = BoundComboBox(theme);
  themes->setObjectName(QStringLiteral("Theme"));
  layout->addRow(LoadString(sidAppearanceTheme), themes);
  if (openThemesPage) {
    // A link the keyboard reaches too (Tab, then Enter).
    auto *more = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(LoadString(sidGetMoreThemes).toHtmlEscaped()), group);
    more->setObjectName(QStringLiteral("GetMoreThemes"));
    more->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The lambda keeps its own copy of the callback, since the reference passed in need not
    // outlive this call.
    connect(more, &QLabel::linkActivated, this, [openThemesPage] { openThemesPage(); });
    layout->addRow(QString(), more);
  }
  QComboBox *sizes = BoundComboBox(fontSize);
  sizes->setObjectName(QStringLiteral("FontSize"));
  layout->addRow(LoadString(sidFontSize), sizes);
  return group;
}
