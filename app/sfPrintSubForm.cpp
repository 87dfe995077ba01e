/*
 * Builds the Print page from two parts, held at the top by a stretch: the shared Appearance group,
 * bound to the print theme and font size, and a labelled spin box for the print scale.
 */
#include "sfPrintSubForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

TPrintSubForm::TPrintSubForm(QWidget *parent, TSettingsBindings &bindings) : TSubForm(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(AppearanceGroup(bindings.PrintTheme(), bindings.PrintFontSize(), bindings.OpenThemesPage()));
  auto *scaleRow = new QFormLayout();
  QSpinBox *scale = BoundSpinBox(bindings.PrintScale());
  scale->setObjectName(QStringLiteral("Scale"));
  // The box is at most twice as wide as "00000" in its font, which is room for ten digits.
  scale->setMaximumWidth(scale->fontMetrics().horizontalAdvance(QStringLiteral("00000")) * 2);
  scaleRow->addRow(LoadString(sidPrintScale), scale);
  layout->addLayout(scaleRow);
  layout->addStretch(1);
}
