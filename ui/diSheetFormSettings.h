// The sheet forms' settings ("SheetForm", kept under the settings root).
#pragma once

#include "cuProps.h"

class TSheetFormSettings : public TProperty {
public:
  explicit TSheetFormSettings(TProperty *owner);

  // Elements show their hints as tooltips.
  TBooleanProperty &ShowHints() const { return *FShowHints; }

private:
  TBooleanProperty *FShowHints;
};

// The process-wide instance (TGlobalSettings): owned by the settings tree while it is attached there,
// else made unattached on first use.
TSheetFormSettings &SheetFormSettings();
