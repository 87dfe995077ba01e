// The palette's Ctrl mode, without widgets: while Ctrl is held over the document, the keys that follow it
// spell a button's shortcut ("L", "3", "12") and run that button. The mode starts with Ctrl's key press,
// asks after 550 ms for the shortcut labels to be shown, and ends when Ctrl is let go (its key release, or
// the 10 ms poll of the keyboard, since the release may reach another window), or with Left or Right.
// Each key answers what the owner does with it; the timers report through the hooks.
#pragma once

#include "cuDesktop.h"

#include <QString>
#include <QStringList>
#include <qnamespace.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

enum class TCtrlKeyVerdict : std::uint8_t {
  Pass,      // the key goes on to the document
  Consumed,  // the key continued a shortcut that others share: the mode waits for the next one
  Run,       // the key completed the shortcut of Entry, which is enabled: click its button
  Beep,      // the key completed a shortcut that is disabled, or no shortcut at all
};

struct TCtrlKeyAnswer {
  TCtrlKeyVerdict Verdict = TCtrlKeyVerdict::Pass;
  std::size_t Entry = 0;  // with Run: the index in the shortcut table
  bool operator==(const TCtrlKeyAnswer &) const = default;
};

class TPaletteCtrlMode {
public:
  struct THooks {
    // Whether Ctrl is still held, polled every 10 ms while the mode runs.
    std::function<bool()> CtrlHeld;
    // Whether the button of a table entry runs now.
    std::function<bool(std::size_t entry)> Enabled;
    // The sheet form's own Ctrl shortcuts (copy, paste, undo...), which win over the palette's.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> SheetShortcut;
    // LabelsShown() or Prefix() changed: the owner shows the labels ShownEntries() names.
    std::function<void()> LabelsChanged;
    // The poll found Ctrl let go while a prefix waited: what that prefix does.
    std::function<void(const TCtrlKeyAnswer &answer)> Released;
  };

  // The timers come from `clock`, which must outlive the mode.
  TPaletteCtrlMode(TClock &clock, THooks hooks);
  ~TPaletteCtrlMode();

  // The shortcut table of the strip shown now, in button order. A new table hides the labels for the rest
  // of the mode (unless their delay is still running) and keeps the prefix typed so far.
  void SetShortcuts(QStringList table);
  const QStringList &Shortcuts() const { return FShortcuts; }

  // The document's key listeners: a key pressed or let go with these modifiers, a character typed.
  TCtrlKeyAnswer KeyDown(int key, Qt::KeyboardModifiers modifiers);
  TCtrlKeyAnswer KeyUp(int key);
  // A character the mode swallows: in the mode, every character that could spell a shortcut.
  bool SwallowsCharacter(char16_t ch) const;

  // Ends the mode without running anything (a new sheet, a new window).
  void End();

  bool Active() const { return FActive; }
  const QString &Prefix() const { return FPrefix; }
  bool LabelsShown() const { return FLabelsShown; }
  // Whether the label of `entry` is shown: labels are, and its shortcut begins with the prefix.
  bool LabelShown(std::size_t entry) const;

private:
  void Start();
  TCtrlKeyAnswer Type(QChar c);
  TCtrlKeyAnswer RunPrefix();
  TCtrlKeyAnswer Release();
  void SetLabels(bool shown);

  THooks FHooks;
  QStringList FShortcuts;
  bool FActive = false;
  bool FLabelsShown = false;
  QString FPrefix;
  std::unique_ptr<TTimer> FPollTimer;
  std::unique_ptr<TTimer> FLabelTimer;
};
