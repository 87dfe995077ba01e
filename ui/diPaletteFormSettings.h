// The palette window's settings ("PaletteForm", kept under the settings root).
#pragma once

#include "cuProps.h"

class TPaletteFormSettings : public TProperty {
public:
  explicit TPaletteFormSettings(TProperty *owner);

  // Each group shows its caption above its buttons.
  TBooleanProperty &ShowHeaders() const { return *FShowHeaders; }
  // Buttons show the item caption.
  TBooleanProperty &ShowCaptions() const { return *FShowCaptions; }
  // Buttons and menu items carry hints.
  TBooleanProperty &ShowHints() const { return *FShowHints; }

private:
  TBooleanProperty *FShowHeaders;
  TBooleanProperty *FShowCaptions;
  TBooleanProperty *FShowHints;
};

// The process-wide instance (TGlobalSettings): owned by the settings tree while it is attached there,
// else made unattached on first use.
TPaletteFormSettings &PaletteFormSettings();
