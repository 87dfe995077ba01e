// The desktop portal's GlobalShortcuts interface as far as the program uses it, on a private session bus:
// every request is answered by a Response signal on its request object right after the call's reply, as a
// real portal answers; BindShortcuts stands for the desktop's dialog, in which the person confirms a
// trigger (BindAnswer 0, described as BoundTrigger or, when that is empty, as proposed) or cancels
// (BindAnswer 1). Sessions are objects of their own whose Close is recorded.
#pragma once

#include "pfPortalHotKey.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TStandInPortalSession;

class TStandInPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")

public:
  explicit TStandInPortal(QDBusConnection bus);
  ~TStandInPortal() override;

  uint BindAnswer = 0;   // 0 bound, 1 the person cancelled the desktop's dialog
  QString BoundTrigger;  // how the desktop describes what it bound; empty: the proposed trigger
  // "CreateSession <n>", "BindShortcuts <n> <id> <preferred trigger>", "Close <n>", n counting sessions
  // from 1.
  QStringList Calls;
  // The object path of session n (from 1).
  QString SessionPath(int n) const;
  int SessionCount() const { return int(FSessions.size()); }

  // The desktop reports that the person pressed the shortcut `id` of session n.
  void Press(int session, const QString &id);
  void Closed(const QString &path);

public Q_SLOTS:
  QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &message);
  QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<TPortalShortcut> &shortcuts,
                                const QString &parentWindow, const QVariantMap &options, const QDBusMessage &message);

private:
  int SessionNumber(const QString &path) const;
  QDBusObjectPath Answer(const QDBusMessage &message, const QVariantMap &options, uint response,
                         const QVariantMap &results);
  QDBusConnection FBus;
  std::vector<std::unique_ptr<TStandInPortalSession>> FSessions;
};

// A session bus of its own: a dbus-daemon started for the test, and connections to it by name.
class TPrivateSessionBus {
public:
  // Starts the daemon; Address() is empty when dbus-daemon is missing or did not start.
  TPrivateSessionBus();
  ~TPrivateSessionBus();
  const QString &Address() const { return FAddress; }
  QDBusConnection Connect(const QString &name);
  // A stand-in portal serving on the connection "portal".
  std::unique_ptr<TStandInPortal> StartPortal();

private:
  QProcess FDaemon;
  QString FAddress;
  QStringList FNames;
};

// Runs the event loop until `done` answers true or 3 s have passed; answers `done`.
bool ProcessEventsUntil(const std::function<bool()> &done);
