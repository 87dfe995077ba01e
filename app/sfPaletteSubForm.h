// The Palette page: a group "Palette" with the palette window's three check boxes, in the order of its
// settings (headings, text on buttons, tooltips).
#pragma once

#include "sfSettingsBindings.h"
#include "sfSubForm.h"

class TPaletteSubForm : public TSubForm {
  Q_OBJECT

public:
  TPaletteSubForm(QWidget *parent, TSettingsBindings &bindings);
};
