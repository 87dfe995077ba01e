/*
 * Builds the "SheetForm" settings node with its ShowHints switch, on by default, and hands out the
 * process-wide instance.
 */
#include "diSheetFormSettings.h"

TSheetFormSettings::TSheetFormSettings(TProperty *owner)
    : TProperty(owner, QStringLiteral("SheetForm")),
      FShowHints(new TBooleanProperty(this, QStringLiteral("ShowHints"), true)) {}

TSheetFormSettings &SheetFormSettings() { return TGlobalSettings<TSheetFormSettings>::Get(); }
