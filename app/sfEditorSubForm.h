// The Editor page: the sheet's theme and font size, and how new elements, tooltips and the workspace
// behave.
#pragma once

#include "sfSettingsBindings.h"
#include "sfSubForm.h"

class TEditorSubForm : public TSubForm {
  Q_OBJECT

public:
  TEditorSubForm(QWidget *parent, TSettingsBindings &bindings);
};
