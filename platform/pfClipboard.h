// The clipboard and the primary selection through Qt's clipboard. The rich form travels under the MIME
// type "application/x-loom-content" (UTF-8 XML text) beside the plain text; the image element's forms
// under "application/x-loom-binary-data" (packed bytes) and "application/x-loom-binary-data-type" (UTF-8
// type text), beside image/png.
#pragma once

#include "cuDesktop.h"

class TQtClipboard : public TClipboard {
public:
  QString Text() const override;
  void SetText(const QString &text) override;
  QString RichContent() const override;
  void SetRichContent(const QString &richContent, const QString &text) override;
  void AddHtml(const QString &html) override;
  QString SelectionText() const override;
  void SetSelectionText(const QString &text) override;
  QString Html() const override;
  QStringList FilePaths() const override;
  bool HasImage() const override;
  QByteArray ImageBytes() const override;
  void SetDataContent(const QByteArray &packed, const QString &type, const QByteArray &png) override;
  bool HasDataContent() const override;
  bool DataContent(QByteArray &packed, QString &type) const override;
};
