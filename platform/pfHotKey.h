// TGlobalHotKey on X11: a passive grab of the key on the root window (xcb), taken for every combination of
// the ignored locks (CapsLock, NumLock) so that the hotkey works whatever lock is on. A grab another program
// holds already fails with BadAccess: then nothing stays grabbed. Where the program does not run on X11,
// no hotkey can be registered.
#pragma once

#include "cuDesktop.h"

#include <QAbstractNativeEventFilter>
#include <QString>

#include <cstdint>
#include <optional>

// A shortcut text taken apart for the grab: the X keysym of the key and the X modifier mask.
struct TX11Shortcut {
  std::uint32_t KeySym = 0;
  std::uint16_t Modifiers = 0;  // ShiftMask 0x01, ControlMask 0x04, Mod1 (Alt) 0x08, Mod4 (Meta) 0x40
  bool operator==(const TX11Shortcut &) const = default;
};
// "Ctrl+Shift+E" -> XK_e with ControlMask | ShiftMask; none when the text is not one modifier list and one
// key, or the key has no keysym here.
std::optional<TX11Shortcut> ParseX11Shortcut(const QString &text);

class TX11GlobalHotKey : public TGlobalHotKey, public QAbstractNativeEventFilter {
public:
  TX11GlobalHotKey();
  ~TX11GlobalHotKey() override;
  bool Register(const QString &shortcut) override;
  void Unregister() override;
  // Grabs the combination for a moment and lets it go again; the registered one is Free without a grab.
  THotKeyAvailability Probe(const QString &shortcut) override;
  void SetHandler(std::function<void()> handler) override;
  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  struct xcb_connection_t *FConnection = nullptr;
  std::uint32_t FRoot = 0;
  std::uint8_t FKeyCode = 0;  // grabbed key; 0 when none
  std::uint16_t FModifiers = 0;
  std::function<void()> FHandler;
};
