/*
 * Lets a global shortcut call a handler while another program has focus, on X11. ParseX11Shortcut
 * turns the shortcut text into a keysym and a modifier mask. KeyCodeOf finds a key code that
 * produces that keysym. GrabLockVariants grabs that code on the root window. The chosen code and
 * mask are kept in FKeyCode and FModifiers, which Unregister and nativeEventFilter both read; a
 * nonzero FKeyCode means a grab is held. Register and Probe need the connection, which the
 * constructor only sets when Qt runs on xcb.
 */
#include "pfHotKey.h"

#include <QGuiApplication>
#include <QKeySequence>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The four combinations of Lock and Mod2. Each grab names an exact modifier state, so the key is
// grabbed once per combination to fire whichever of these is on.
constexpr std::uint16_t IgnoredLocks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// X keysyms of the keys a shortcut may name beside letters and digits.
std::uint32_t KeySymOf(int key) {
  // Qt::Key_A is uppercase 'A', and letter keysyms are the lowercase codes. So Key_E gives 'e';
  // Shift is carried in the mask, not in the keysym.
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    return std::uint32_t(key - Qt::Key_A + 'a');
  // Qt's digit keys and the digit keysyms are both the ASCII codes, so the value passes through
  // unchanged.
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return std::uint32_t(key);
  // The function keysyms run in order, so Key_F3 gives 0xffbe + 2 = 0xffc0.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
    return 0xffbe + std::uint32_t(key - Qt::Key_F1);
  switch (key) {
  case Qt::Key_Space: return 0x0020;
  case Qt::Key_Escape: return 0xff1b;
  case Qt::Key_Tab: return 0xff09;
  case Qt::Key_Backspace: return 0xff08;
  case Qt::Key_Return: return 0xff0d;
  case Qt::Key_Insert: return 0xff63;
  case Qt::Key_Delete: return 0xffff;
  case Qt::Key_Pause: return 0xff13;
  case Qt::Key_Print: return 0xff61;
  case Qt::Key_Home: return 0xff50;
  case Qt::Key_End: return 0xff57;
  case Qt::Key_Left: return 0xff51;
  case Qt::Key_Up: return 0xff52;
  case Qt::Key_Right: return 0xff53;
  case Qt::Key_Down: return 0xff54;
  case Qt::Key_PageUp: return 0xff55;
  case Qt::Key_PageDown: return 0xff56;
  default: return 0;
  }
}

// The first key code whose mapping holds `keySym`; 0 when the keyboard has none.
std::uint8_t KeyCodeOf(xcb_connection_t *connection, std::uint32_t keySym) {
  const xcb_setup_t *setup = xcb_get_setup(connection);
  const int first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  // One request covers the whole key code range. The reply is heap memory the caller must free, so
  // it is freed with std::free.
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
      xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, xcb_keycode_t(first), std::uint8_t(count)),
                                     nullptr),
      &std::free);
  if (!mapping)
    return 0;
  const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
  const int perCode = mapping->keysyms_per_keycode;
  // Only the first two columns are searched. A keysym reachable only through other groups or
  // levels is not found, and the caller then reports failure.
  for (int code = 0; code < count; ++code)
    for (int i = 0; i < perCode && i < 2; ++i)  // the plain and the shifted symbol
      if (symbols[code * perCode + i] == keySym)
        return std::uint8_t(first + code);
  return 0;
}

// Grabs `keyCode` with `modifiers` under each lock combination the hotkey ignores (Caps Lock, Num Lock);
// true when another client holds any of them (BadAccess). The variants that were granted stay grabbed.
bool GrabLockVariants(xcb_connection_t *connection, xcb_window_t root, std::uint16_t modifiers,
                      std::uint8_t keyCode) {
  // Every grab is sent before any is checked, so the variants cost one round trip instead of four.
  xcb_void_cookie_t cookies[std::size(IgnoredLocks)];
  for (size_t i = 0; i < std::size(IgnoredLocks); ++i)
    cookies[i] = xcb_grab_key_checked(connection, 1, root, std::uint16_t(modifiers | IgnoredLocks[i]), keyCode,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  bool taken = false;
  for (xcb_void_cookie_t cookie : cookies)
    if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
      taken = true;
      std::free(error);
    }
  return taken;
}

}  // namespace

std::optional<TX11Shortcut> ParseX11Shortcut(const QString &text) {
  const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
  // Rejects sequences of several chords. It also rejects empty or blank text, which would
  // otherwise reach the parsed combination.
  if (sequence.count() != 1 || text.trimmed().isEmpty())
    return std::nullopt;
  const QKeyCombination combination = sequence[0];
  const std::uint32_t keySym = KeySymOf(combination.key());
  if (!keySym)
    return std::nullopt;
  // With "Ctrl+Alt+F3" this gives KeySym 0xffc0 and Modifiers 0x04 | 0x08 = 0x0c. Keypad and other
  // modifiers are dropped.
  TX11Shortcut shortcut{.KeySym = keySym};
  const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  if (modifiers & Qt::ShiftModifier)
    shortcut.Modifiers |= XCB_MOD_MASK_SHIFT;
  if (modifiers & Qt::ControlModifier)
    shortcut.Modifiers |= XCB_MOD_MASK_CONTROL;
  if (modifiers & Qt::AltModifier)
    shortcut.Modifiers |= XCB_MOD_MASK_1;
  if (modifiers & Qt::MetaModifier)
    shortcut.Modifiers |= XCB_MOD_MASK_4;
  return shortcut;
}

TX11GlobalHotKey::TX11GlobalHotKey() {
  // qGuiApp can be null, and the interface is null on other platforms. Either way FConnection
  // stays null and every grab method fails early.
  if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
    FConnection = x11->connection();
    if (FConnection) {
      // Grabs go on the root window of the first screen.
      FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
      qGuiApp->installNativeEventFilter(this);
    }
  }
}

TX11GlobalHotKey::~TX11GlobalHotKey() {
  // The grab is released first, while the connection is still usable. The filter is removed only
  // if the constructor installed it.
  Unregister();
  if (FConnection && qGuiApp)
    qGuiApp->removeNativeEventFilter(this);
}

bool TX11GlobalHotKey::Register(const QString &shortcut) {
  // Releases the previous grab even when the new shortcut then fails to parse or grab.
  Unregister();
  if (!FConnection)
    return false;
  const std::optional<TX11Shortcut> parsed = ParseX11Shortcut(shortcut);
  if (!parsed)
    return false;
  const std::uint8_t keyCode = KeyCodeOf(FConnection, parsed->KeySym);
  if (!keyCode)
    return false;
  const bool taken = GrabLockVariants(FConnection, FRoot, parsed->Modifiers, keyCode);
  // Set before the failure check so that Unregister knows which key and mask to release for the
  // variants that were granted.
  FKeyCode = keyCode;
  FModifiers = parsed->Modifiers;
  if (taken) {
    Unregister();  // what was grabbed of the variants goes again
    return false;
  }
  return true;
}

THotKeyAvailability TX11GlobalHotKey::Probe(const QString &shortcut) {
  if (!FConnection)
    return THotKeyAvailability::Unsupported;
  const std::optional<TX11Shortcut> parsed = ParseX11Shortcut(shortcut);
  const std::uint8_t keyCode = parsed ? KeyCodeOf(FConnection, parsed->KeySym) : 0;
  if (!keyCode)
    return THotKeyAvailability::Unsupported;
  // A grab of our own would be replaced by the probe's and then released with it.
  if (keyCode == FKeyCode && parsed->Modifiers == FModifiers)
    return THotKeyAvailability::Free;
  // This grab needs no Unregister bookkeeping because every variant is released right after.
  const bool taken = GrabLockVariants(FConnection, FRoot, parsed->Modifiers, keyCode);
  // Releases only the variants this client grabbed; another client's grabs are not ours to release.
  for (std::uint16_t locks : IgnoredLocks)
    xcb_ungrab_key(FConnection, keyCode, FRoot, std::uint16_t(parsed->Modifiers | locks));
  // Ungrab requests are unchecked, so they would stay buffered without a flush. The flush sends
  // them at once.
  xcb_flush(FConnection);
  return taken ? THotKeyAvailability::Taken : THotKeyAvailability::Free;
}

void TX11GlobalHotKey::Unregister() {
  // X key codes start at 8 or higher, so 0 safely means that nothing is grabbed.
  if (!FKeyCode || !FConnection)
    return;
  for (std::uint16_t locks : IgnoredLocks)
    xcb_ungrab_key(FConnection, FKeyCode, FRoot, std::uint16_t(FModifiers | locks));
  xcb_flush(FConnection);
  FKeyCode = 0;
  FModifiers = 0;
}

void TX11GlobalHotKey::SetHandler(std::function<void()> handler) { FHandler = std::move(handler); }

bool TX11GlobalHotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (!FKeyCode || eventType != "xcb_generic_event_t")
    return false;
  auto *event = static_cast<xcb_generic_event_t *>(message);
  // The top bit of response_type marks events sent by another client. It is cleared so such a key
  // press also counts.
  if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
    return false;
  auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
  constexpr std::uint16_t locks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
  constexpr std::uint16_t modifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
  // Only Shift, Control, Mod1 and Mod4 are compared. The locks and other state bits do not matter,
  // but extra modifiers do: Ctrl+Shift+E does not fire a Ctrl+E hotkey.
  if (press->detail != FKeyCode || (press->state & modifiers & ~locks) != FModifiers)
    return false;
  if (FHandler)
    FHandler();
  // Returning true stops Qt from delivering the press any further. Presses that do not match are
  // passed on.
  return true;
}
