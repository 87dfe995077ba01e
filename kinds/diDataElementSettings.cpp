/*
 * Builds the image element's settings: one node with five groups of external-editor settings, each
 * group holding a default-action choice and a custom editor path. On a reset to defaults, the
 * bitmap group's custom editor is filled with the first painting program found on the search path.
 */
#include "diDataElementSettings.h"

#include <QStandardPaths>

TExternalEditorSettings::TExternalEditorSettings(TProperty *owner, QString name)
    : TProperty(owner, std::move(name)),
      FDefaultAction(new TEnumProperty(this, QStringLiteral("DefaultAction"),
                                       {QString(), QStringLiteral("CustomEditor"), QStringLiteral("None")})),
      FCustomEditor(new TStringProperty(this, QStringLiteral("CustomEditor"), QString())) {}

TDataElementSettings::TDataElementSettings(TProperty *owner)
    : TProperty(owner, QStringLiteral("Data")),
      FBitmaps(new TExternalEditorSettings(this, QStringLiteral("ExternalEditorBitmaps"))),
      FIcons(new TExternalEditorSettings(this, QStringLiteral("ExternalEditorIcons"))),
      FCursors(new TExternalEditorSettings(this, QStringLiteral("ExternalEditorCursors"))),
      FMetafiles(new TExternalEditorSettings(this, QStringLiteral("ExternalEditorMetafiles"))),
      FOther(new TExternalEditorSettings(this, QStringLiteral("ExternalEditorOther"))) {}

void TDataElementSettings::ResettingToDefaults() { FBitmaps->CustomEditor().SetValue(DefaultBitmapEditor()); }

QString DefaultBitmapEditor() {
  // The list order is the order of preference, because the first program found returns at once. On
  // a system that has both krita and gimp, the bitmap editor becomes the path of krita.
  for (const char *program : {"kolourpaint", "pinta", "krita", "gimp"}) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (!path.isEmpty())
      return path;
  }
  return QString();
}

TDataElementSettings &DataElementSettings() { return TGlobalSettings<TDataElementSettings>::Get(); }
