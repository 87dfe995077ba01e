// The program's entry point.
#include "cuClasses.h"
#include "cuUtils.h"
#include "diResources.h"
#include "pfApplication.h"
#include "pfPlatform.h"
#include "unStartup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv) {
  // X11 (or XWayland) unless the user chose a platform; the native Wayland platform cannot yet do what
  // the program needs of the window system (activation by a second start, among others).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  TGuardedApplication application(argc, argv);
  // The desktop entry's id is the window's class (X11) and app id (Wayland), and the tray item's id:
  // the desktop finds the installed entry's name and icon by it.
  QCoreApplication::setApplicationName(QStringLiteral(QN_APP_ID));
  QGuiApplication::setDesktopFileName(QStringLiteral(QN_APP_ID));
  // The icon theme's picture of that id where one is installed, the built-in one otherwise.
  QIcon builtIn;
  for (int size : {16, 32, 48, 64})
    builtIn.addFile(RenderResourcePath(QStringLiteral("QuillnoteIcon%1").arg(size)));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(QN_APP_ID), builtIn));
  TPlatformServices services;
  try {
    return RunProgram(QCoreApplication::applicationFilePath());
  } catch (const EException &e) {
    ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
    return 1;
  }
}
