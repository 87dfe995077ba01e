/*
 * Builds the Editor settings page from the shared bindings: an appearance group, then check boxes
 * each bound to one setting. The drop-down box stays hidden but bound, and it asks the bindings
 * again whether it is enabled each time the focus box is toggled.
 */
#include "sfEditorSubForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

TEditorSubForm::TEditorSubForm(QWidget *parent, TSettingsBindings &bindings) : TSubForm(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(AppearanceGroup(bindings.SheetTheme(), bindings.SheetFontSize(), bindings.OpenThemesPage()));
  QCheckBox *focusNew = BoundCheckBox(LoadString(sidFocusNew), bindings.FocusNew());
  focusNew->setObjectName(QStringLiteral("FocusNew"));
  layout->addWidget(focusNew);
  // No element of this program opens a drop-down list, so the choice stays hidden; it keeps its value.
  QCheckBox *dropDown = BoundCheckBox(LoadString(sidDropDownOnFocusNew), bindings.DropDownOnFocusNew());
  dropDown->setObjectName(QStringLiteral("DropDownOnFocusNew"));
  dropDown->setEnabled(bindings.DropDownOnFocusNewEnabled());
  dropDown->hide();
  connect(focusNew, &QCheckBox::toggled, dropDown,
          [dropDown, &bindings] { dropDown->setEnabled(bindings.DropDownOnFocusNewEnabled()); });
  layout->addWidget(dropDown);
  layout->addWidget(BoundCheckBox(LoadString(sidShowSheetHints), bindings.SheetShowHints()));
  layout->addWidget(BoundCheckBox(LoadString(sidIncreaseWorkspaceHeight), bindings.IncreaseWorkspaceHeight()));
  layout->addStretch(1);
}
