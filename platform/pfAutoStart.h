// TAutoStart through an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<base name>.desktop, which the
// desktop session starts at login.
#pragma once

#include "cuDesktop.h"

class TXdgAutoStart : public TAutoStart {
public:
  bool Exists(const QString &baseName) const override;
  void Create(const QString &baseName, const QString &programFileName) override;
  void Remove(const QString &baseName) override;

  // The entry's path for `baseName`.
  static QString EntryFileName(const QString &baseName);
  // The text of the entry that starts `programFileName`.
  static QByteArray EntryText(const QString &programFileName);
  // `argument` as one argument of an "Exec" value, quoted as the desktop entry rules require and then
  // escaped as a string value, so that a reader that resolves both gets the argument back unchanged.
  static QString ExecArgument(const QString &argument);
};
