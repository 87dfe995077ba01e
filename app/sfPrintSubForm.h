// The Print page: the printed document's theme, font size and scale.
#pragma once

#include "sfSettingsBindings.h"
#include "sfSubForm.h"

class TPrintSubForm : public TSubForm {
  Q_OBJECT

public:
  TPrintSubForm(QWidget *parent, TSettingsBindings &bindings);
};
