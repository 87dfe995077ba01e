/*
 * Builds the Sounds page: a single check box bound to the sounds association, held at the top.
 */
#include "sfSoundsSubForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"

#include <QCheckBox>
#include <QVBoxLayout>

TSoundsSubForm::TSoundsSubForm(QWidget *parent, TSettingsBindings &bindings) : TSubForm(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(BoundCheckBox(LoadString(sidSoundsEnabled), bindings.SoundsEnabled()));
  layout->addStretch(1);
}
