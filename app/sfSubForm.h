// What the pages of the settings dialog share: controls made from their associations. A control shows its
// association's value when it is made and writes every edit back into the association at once.
#pragma once

#include "baPropertyAssociator.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;

class TSubForm : public QWidget {
  Q_OBJECT

public:
  explicit TSubForm(QWidget *parent = nullptr);

protected:
  QCheckBox *BoundCheckBox(const QString &caption, TBooleanAssociation &association);
  QComboBox *BoundComboBox(TChoiceAssociation &association);
  // Limited to the association's range.
  QSpinBox *BoundSpinBox(TIntegerAssociation &association);
  // The group "Appearance": the theme list, the link "Get More Themes" (when `openThemesPage` is set) and
  // the font size list.
  QGroupBox *AppearanceGroup(TChoiceAssociation &theme, TChoiceAssociation &fontSize,
                             const std::function<void()> &openThemesPage);
};
