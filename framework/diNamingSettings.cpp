/*
 * Builds the "Naming" property with its five child settings under the given owner, and gives the
 * process-wide instance through TGlobalSettings.
 */
#include "diNamingSettings.h"

// Each child takes this property as its owner; the first choice of FillMode is the empty name.
TNamingSettings::TNamingSettings(TProperty *owner)
    : TProperty(owner, QStringLiteral("Naming")),
      FFillEnabled(new TBooleanProperty(this, QStringLiteral("FillEnabled"), true)),
      FFillMode(new TEnumProperty(this, QStringLiteral("FillMode"),
                                  {QString(), QStringLiteral("Upper"), QStringLiteral("Lower"), QStringLiteral("Extra")})),
      FFillNumberFirst(new TBooleanProperty(this, QStringLiteral("FillNumberFirst"), true)),
      FFillUnderscore(new TBooleanProperty(this, QStringLiteral("FillUnderscore"), false)),
      FFillDigits(new TIntegerProperty(this, QStringLiteral("FillDigits"), 1, 1, 12)) {}

TNamingSettings &NamingSettings() { return TGlobalSettings<TNamingSettings>::Get(); }
