/*
 * Installs the Linux implementation of each desktop service when the object is created and removes
 * them all when it is destroyed. The hotkey implementation depends on the platform plugin Qt runs
 * on: xcb grabs keys directly, any other platform goes through the desktop portal on the session
 * bus.
 */
#include "pfPlatform.h"

#include "pfAutoStart.h"
#include "pfClipboard.h"
#include "pfClock.h"
#include "pfFileDialogs.h"
#include "pfHotKey.h"
#include "pfPortalHotKey.h"
#include "pfShell.h"
#include "pfSingleInstance.h"
#include "pfSound.h"
#include "pfTrayIcon.h"
#include "pfUserInterface.h"

#include <QGuiApplication>

TPlatformServices::TPlatformServices() {
  InstallUserInterface(std::make_unique<TQtUserInterface>());
  InstallShell(std::make_unique<TXdgShell>());
  InstallSingleInstance(std::make_unique<TLocalSingleInstance>());
  InstallFileDialogs(std::make_unique<TQtFileDialogs>());
  InstallSound(std::make_unique<TAlsaSound>());
  InstallClock(std::make_unique<TQtClock>());
  InstallTrayIcon(std::make_unique<TQtTrayIcon>());
  // X11 lets a program grab a key itself; elsewhere (Wayland) the desktop portal binds it.
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    InstallGlobalHotKey(std::make_unique<TX11GlobalHotKey>());
  else
    InstallGlobalHotKey(std::make_unique<TPortalGlobalHotKey>(QDBusConnection::sessionBus()));
  InstallAutoStart(std::make_unique<TXdgAutoStart>());
  InstallClipboard(std::make_unique<TQtClipboard>());
}

TPlatformServices::~TPlatformServices() {
  // The services are removed in the reverse order they were installed, so the user interface,
  // installed first, stays in place while the others go.
  InstallClipboard(nullptr);
  InstallAutoStart(nullptr);
  InstallGlobalHotKey(nullptr);
  InstallTrayIcon(nullptr);
  InstallClock(nullptr);
  InstallSound(nullptr);
  InstallFileDialogs(nullptr);
  InstallSingleInstance(nullptr);
  InstallShell(nullptr);
  InstallUserInterface(nullptr);
}
