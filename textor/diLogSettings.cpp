/*
 * Builds the "Log" settings node with its three message switches, each starting on, and hands out
 * the process-wide instance through TGlobalSettings.
 */
#include "diLogSettings.h"

TLogSettings::TLogSettings(TProperty *owner)
    : TProperty(owner, QStringLiteral("Log")),
      FWriteInformation(new TBooleanProperty(this, QStringLiteral("WriteInformation"), true)),
      FWriteHints(new TBooleanProperty(this, QStringLiteral("WriteHints"), true)),
      FWriteWarnings(new TBooleanProperty(this, QStringLiteral("WriteWarnings"), true)) {}

TLogSettings &LogSettings() { return TGlobalSettings<TLogSettings>::Get(); }
