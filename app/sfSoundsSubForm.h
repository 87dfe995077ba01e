// The Sounds page: whether the sheets play their sounds, for the current run only.
#pragma once

#include "sfSettingsBindings.h"
#include "sfSubForm.h"

class TSoundsSubForm : public TSubForm {
  Q_OBJECT

public:
  TSoundsSubForm(QWidget *parent, TSettingsBindings &bindings);
};
