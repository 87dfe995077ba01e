/*
 * Builds the sounds setting, with its Enabled flag on by default, and reaches the process-wide
 * instance.
 */
#include "diSoundSettings.h"

TSoundSettings::TSoundSettings(TProperty *owner)
    : TProperty(owner, QStringLiteral("Sounds")), FEnabled(new TBooleanProperty(this, QStringLiteral("Enabled"), true)) {}

TSoundSettings &SoundSettings() { return TGlobalSettings<TSoundSettings>::Get(); }
