/*
 * Builds the Palette page: one group whose three check boxes each show and edit one palette
 * association of the bindings, with a stretch beneath that holds the group at the top of the page.
 */
#include "sfPaletteSubForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

TPaletteSubForm::TPaletteSubForm(QWidget *parent, TSettingsBindings &bindings) : TSubForm(parent) {
  auto *layout = new QVBoxLayout(this);
  auto *group = new QGroupBox(LoadString(sidPagePalette), this);
  auto *boxes = new QVBoxLayout(group);
  boxes->addWidget(BoundCheckBox(LoadString(sidShowHeaders), bindings.PaletteShowHeaders()));
  boxes->addWidget(BoundCheckBox(LoadString(sidShowCaptions), bindings.PaletteShowCaptions()));
  boxes->addWidget(BoundCheckBox(LoadString(sidShowPaletteHints), bindings.PaletteShowHints()));
  layout->addWidget(group);
  layout->addStretch(1);
}
