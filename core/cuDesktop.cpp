/*
 * Keeps one current implementation of each desktop facility, each in its own function-local static
 * slot. An Install function swaps a new object into its slot and hands back the one it replaced.
 * Each named accessor reads its slot through Required, which raises EException when the slot is
 * empty. InstalledClock alone answers null instead of raising. PlaySoundData builds on the
 * installed sound player and refuses to start a sound while another is playing.
 */
#include "cuDesktop.h"

#include "cuClasses.h"

namespace {

// Each slot is a function-local static, so it is constructed on first use rather than in static
// initialisation order, and the object it owns is destroyed when the program's statics are.
std::unique_ptr<TUserInterface> &CurrentUserInterface() {
  static std::unique_ptr<TUserInterface> current;
  return current;
}
std::unique_ptr<TShell> &CurrentShell() {
  static std::unique_ptr<TShell> current;
  return current;
}
std::unique_ptr<TSingleInstance> &CurrentSingleInstance() {
  static std::unique_ptr<TSingleInstance> current;
  return current;
}
std::unique_ptr<TSound> &CurrentSound() {
  static std::unique_ptr<TSound> current;
  return current;
}
std::unique_ptr<TFileDialogs> &CurrentFileDialogs() {
  static std::unique_ptr<TFileDialogs> current;
  return current;
}

std::unique_ptr<TClock> &CurrentClock() {
  static std::unique_ptr<TClock> current;
  return current;
}

std::unique_ptr<TTrayIcon> &CurrentTrayIcon() {
  static std::unique_ptr<TTrayIcon> current;
  return current;
}
std::unique_ptr<TGlobalHotKey> &CurrentGlobalHotKey() {
  static std::unique_ptr<TGlobalHotKey> current;
  return current;
}
std::unique_ptr<TAutoStart> &CurrentAutoStart() {
  static std::unique_ptr<TAutoStart> current;
  return current;
}
std::unique_ptr<TClipboard> &CurrentClipboard() {
  static std::unique_ptr<TClipboard> current;
  return current;
}

// Raises EException with `what` filled into the message, e.g. "clock" gives "No clock is
// installed"; otherwise answers the installed object, which its slot keeps owning.
template <class T> T &Required(const std::unique_ptr<T> &current, const char *what) {
  if (!current)
    throw EException(QStringLiteral("No %1 is installed").arg(QLatin1String(what)));
  return *current;
}

}  // namespace

std::unique_ptr<TUserInterface> InstallUserInterface(std::unique_ptr<TUserInterface> userInterface) {
  // After the swap the slot owns the new object and the parameter owns the previous one (null when
  // none), which is returned; installing null therefore empties the slot.
  CurrentUserInterface().swap(userInterface);
  return userInterface;
}

std::unique_ptr<TShell> InstallShell(std::unique_ptr<TShell> shell) {
  CurrentShell().swap(shell);
  return shell;
}

std::unique_ptr<TSingleInstance> InstallSingleInstance(std::unique_ptr<TSingleInstance> singleInstance) {
  CurrentSingleInstance().swap(singleInstance);
  return singleInstance;
}

std::unique_ptr<TSound> InstallSound(std::unique_ptr<TSound> sound) {
  CurrentSound().swap(sound);
  return sound;
}

std::unique_ptr<TFileDialogs> InstallFileDialogs(std::unique_ptr<TFileDialogs> fileDialogs) {
  CurrentFileDialogs().swap(fileDialogs);
  return fileDialogs;
}

std::unique_ptr<TClock> InstallClock(std::unique_ptr<TClock> clock) {
  CurrentClock().swap(clock);
  return clock;
}

std::unique_ptr<TTrayIcon> InstallTrayIcon(std::unique_ptr<TTrayIcon> trayIcon) {
  CurrentTrayIcon().swap(trayIcon);
  return trayIcon;
}

std::unique_ptr<TGlobalHotKey> InstallGlobalHotKey(std::unique_ptr<TGlobalHotKey> hotKey) {
  CurrentGlobalHotKey().swap(hotKey);
  return hotKey;
}

std::unique_ptr<TAutoStart> InstallAutoStart(std::unique_ptr<TAutoStart> autoStart) {
  CurrentAutoStart().swap(autoStart);
  return autoStart;
}

std::unique_ptr<TClipboard> InstallClipboard(std::unique_ptr<TClipboard> clipboard) {
  CurrentClipboard().swap(clipboard);
  return clipboard;
}

TUserInterface &UserInterface() { return Required(CurrentUserInterface(), "user interface"); }
TShell &Shell() { return Required(CurrentShell(), "desktop shell"); }
TSingleInstance &SingleInstance() { return Required(CurrentSingleInstance(), "single-instance service"); }
TSound &Sound() { return Required(CurrentSound(), "sound player"); }

// Sound() raises when no player is installed; the IsPlaying check comes first so a new request is
// dropped, answering false, rather than interrupting the sound already playing.
bool PlaySoundData(const QByteArray &wave) {
  TSound &sound = Sound();
  if (sound.IsPlaying())
    return false;
  sound.Start(wave);
  return true;
}
TFileDialogs &FileDialogs() { return Required(CurrentFileDialogs(), "file dialog service"); }
TClock &Clock() { return Required(CurrentClock(), "clock"); }
// Reads the slot directly instead of through Required, so an empty slot answers null rather than
// raising.
TClock *InstalledClock() { return CurrentClock().get(); }
TTrayIcon &TrayIcon() { return Required(CurrentTrayIcon(), "tray icon"); }
TGlobalHotKey &GlobalHotKey() { return Required(CurrentGlobalHotKey(), "global hotkey service"); }
TAutoStart &SessionAutoStart() { return Required(CurrentAutoStart(), "autostart service"); }
TClipboard &Clipboard() { return Required(CurrentClipboard(), "clipboard"); }
