#include "diPaletteCtrlMode.h"

#include <algorithm>

namespace {

constexpr int kPollMs = 10;
constexpr int kLabelDelayMs = 550;

// The character a key adds to the prefix: Space, a digit or a letter; none for the rest.
QChar PrefixChar(int key) {
  if (key == Qt::Key_Space || (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
    return QChar(key);
  return {};
}

}  // namespace

TPaletteCtrlMode::TPaletteCtrlMode(TClock &clock, THooks hooks) : FHooks(std::move(hooks)) {
  FPollTimer = clock.CreateTimer(TTimerMode::Repeating, [this] {
    if (FHooks.CtrlHeld())
      return;
    const TCtrlKeyAnswer answer = Release();
    if (answer.Verdict != TCtrlKeyVerdict::Pass)
      FHooks.Released(answer);
  });
  FLabelTimer = clock.CreateTimer(TTimerMode::SingleShot, [this] { SetLabels(true); });
}

TPaletteCtrlMode::~TPaletteCtrlMode() = default;

void TPaletteCtrlMode::SetShortcuts(QStringList table) {
  FShortcuts = std::move(table);
  SetLabels(false);
}

bool TPaletteCtrlMode::LabelShown(std::size_t entry) const {
  return FLabelsShown && entry < std::size_t(FShortcuts.size()) && FShortcuts[qsizetype(entry)].startsWith(FPrefix);
}

void TPaletteCtrlMode::SetLabels(bool shown) {
  if (shown == FLabelsShown)
    return;
  FLabelsShown = shown;
  if (FHooks.LabelsChanged)
    FHooks.LabelsChanged();
}

void TPaletteCtrlMode::Start() {
  FActive = true;
  FPrefix.clear();
  FPollTimer->Start(kPollMs);
  FLabelTimer->Start(kLabelDelayMs);
}

void TPaletteCtrlMode::End() {
  FActive = false;
  FPrefix.clear();
  FPollTimer->Stop();
  FLabelTimer->Stop();
  SetLabels(false);
}

TCtrlKeyAnswer TPaletteCtrlMode::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Control) {
    if (!FActive)
      Start();
    return {};
  }
  if (!FActive)
    return {};
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    End();
    return {};
  }
  if (FHooks.SheetShortcut && FHooks.SheetShortcut(key, modifiers))
    return {};
  const QChar c = PrefixChar(key);
  return c.isNull() ? TCtrlKeyAnswer{} : Type(c);
}

TCtrlKeyAnswer TPaletteCtrlMode::KeyUp(int key) {
  if (key == Qt::Key_Control && FActive)
    return Release();
  return {};
}

bool TPaletteCtrlMode::SwallowsCharacter(char16_t ch) const {
  return FActive && !PrefixChar(QChar(ch).toUpper().unicode()).isNull();
}

// Adds `c` to the prefix when a shortcut continues with it. A prefix only one shortcut begins with runs.
TCtrlKeyAnswer TPaletteCtrlMode::Type(QChar c) {
  const QString prefix = FPrefix + c;
  const auto matching = std::count_if(FShortcuts.begin(), FShortcuts.end(),
                                      [&prefix](const QString &shortcut) { return shortcut.startsWith(prefix); });
  if (matching == 0)
    return {};
  FPrefix = prefix;
  if (FLabelsShown && FHooks.LabelsChanged)
    FHooks.LabelsChanged();
  if (matching > 1)
    return {.Verdict = TCtrlKeyVerdict::Consumed};
  SetLabels(false);
  return RunPrefix();
}

// The prefix typed so far runs when it is a whole shortcut whose button is enabled; otherwise it beeps.
// Either way the prefix starts again.
TCtrlKeyAnswer TPaletteCtrlMode::RunPrefix() {
  const QString prefix = FPrefix;
  FPrefix.clear();
  const auto it = std::find(FShortcuts.begin(), FShortcuts.end(), prefix);
  const std::size_t entry = std::size_t(it - FShortcuts.begin());
  if (it != FShortcuts.end() && FHooks.Enabled(entry))
    return {.Verdict = TCtrlKeyVerdict::Run, .Entry = entry};
  return {.Verdict = TCtrlKeyVerdict::Beep};
}

// Ctrl let go: the mode ends, and a prefix still waiting for its next key (Ctrl+1 while "1" and "12" both
// exist) runs as it stands.
TCtrlKeyAnswer TPaletteCtrlMode::Release() {
  const QString pending = FPrefix;
  End();
  if (pending.isEmpty())
    return {};
  FPrefix = pending;
  return RunPrefix();
}
