// Keystrokes as the sheet form delivers them, for tests that drive a sheet, or one element, headless.
// `Target` is a TSheet or a TVisualElement: anything with KeyDown(int &, modifiers), KeyPress(char16_t &)
// and KeyUp(int &, modifiers), which set the key or character they are given to 0 when they use it.
#pragma once

#include <QString>
#include <Qt>

// The key down alone; answers what is left of the key: 0 when something used it.
template <class Target> int SendKeyDown(Target &target, int key, Qt::KeyboardModifiers modifiers = {}) {
  target.KeyDown(key, modifiers);
  return key;
}

// The character alone; answers what is left of it: 0 when something used it.
template <class Target> char16_t SendKeyPress(Target &target, char16_t ch) {
  target.KeyPress(ch);
  return ch;
}

// A keystroke without a character: key down, then key up; answers whether the key down was used.
template <class Target> bool PressKey(Target &target, int key, Qt::KeyboardModifiers modifiers = {}) {
  const bool consumed = SendKeyDown(target, key, modifiers) == 0;
  int up = key;
  target.KeyUp(up, modifiers);
  return consumed;
}

// Each character as one keystroke: its key down (the code of the upper-case character), the character,
// its key up.
template <class Target> void TypeKeys(Target &target, const QString &text, Qt::KeyboardModifiers modifiers = {}) {
  for (QChar c : text) {
    int key = c.toUpper().unicode();
    target.KeyDown(key, modifiers);
    char16_t ch = c.unicode();
    target.KeyPress(ch);
    key = c.toUpper().unicode();
    target.KeyUp(key, modifiers);
  }
}

// The characters alone, without key downs and ups, as an input method delivers them.
template <class Target> void TypeChars(Target &target, const QString &text) {
  for (QChar c : text)
    SendKeyPress(target, c.unicode());
}
