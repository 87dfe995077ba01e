/*
 * Builds the palette settings node with three boolean children, each true by default, and gives
 * access to the process-wide instance.
 */
#include "diPaletteFormSettings.h"

TPaletteFormSettings::TPaletteFormSettings(TProperty *owner)
    : TProperty(owner, QStringLiteral("PaletteForm")),
      FShowHeaders(new TBooleanProperty(this, QStringLiteral("ShowHeaders"), true)),
      FShowCaptions(new TBooleanProperty(this, QStringLiteral("ShowCaptions"), true)),
      FShowHints(new TBooleanProperty(this, QStringLiteral("ShowHints"), true)) {}

TPaletteFormSettings &PaletteFormSettings() { return TGlobalSettings<TPaletteFormSettings>::Get(); }
