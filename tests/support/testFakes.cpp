/*
 * Provides a manual clock and a bundle that swaps each desktop service for a fake. The clock keeps
 * its time and a list of timer entries in one shared state. Each timer owns its entry and lists
 * the entry's address there for as long as it lives. Advance repeatedly takes the earliest due
 * active entry, moves time to it and runs its handler. The desktop installs its fakes when built
 * and puts the replaced services back when destroyed.
 */
#include "testFakes.h"

#include <vector>

// Shared by the clock and every timer it made; the timers hold only a weak pointer, so once the
// clock is destroyed they stop touching it.
struct TFakeClock::TState {
  struct TEntry {
    bool Active = false;
    bool Repeating = false;
    qint64 Due = 0;
    qint64 Interval = 0;
    quint64 Order = 0;  // when it was started, to keep ties in start order
    std::function<void()> Handler;
  };
  qint64 Now = 0;
  qint64 StepPerReading = 0;
  QDateTime WallAtZero{QDate(2026, 6, 15), QTime(12, 0)};  // the calendar reading when Now was 0
  quint64 NextOrder = 0;
  std::vector<TEntry *> Timers;  // every living timer of this clock
};

namespace {

// The entry lives inside the timer and its address sits in the state's list while the timer lives,
// so Advance reaches it without owning it.
class TFakeTimer : public TTimer {
public:
  TFakeTimer(const std::shared_ptr<TFakeClock::TState> &state, TTimerMode mode, std::function<void()> handler)
      : FState(state) {
    FEntry.Handler = std::move(handler);
    FEntry.Repeating = mode == TTimerMode::Repeating;
    state->Timers.push_back(&FEntry);
  }
  ~TFakeTimer() override {
    if (auto state = FState.lock())
      std::erase(state->Timers, &FEntry);
  }
  // Re-arms from the current time: with Now at 100, Start(-5) clamps the interval to 0 and makes
  // the timer due at 100; the fresh Order puts it after timers started earlier with the same due
  // time.
  void Start(int intervalMs) override {
    auto state = FState.lock();
    if (!state)
      return;
    FEntry.Active = true;
    FEntry.Interval = qMax(0, intervalMs);
    FEntry.Due = state->Now + FEntry.Interval;
    FEntry.Order = state->NextOrder++;
  }
  void Stop() override { FEntry.Active = false; }
  bool IsActive() const override { return FEntry.Active; }

private:
  std::weak_ptr<TFakeClock::TState> FState;
  TFakeClock::TState::TEntry FEntry;
};

}  // namespace

TFakeClock::TFakeClock() : FState(std::make_shared<TState>()) {}

// Returns the time before stepping it: with a step of 5 from 0, three readings give 0, 5 and 10.
qint64 TFakeClock::NowMs() const {
  const qint64 now = FState->Now;
  FState->Now += FState->StepPerReading;
  return now;
}

void TFakeClock::SetStepPerReading(qint64 ms) { FState->StepPerReading = qMax<qint64>(0, ms); }

QDateTime TFakeClock::WallNow() const { return FState->WallAtZero.addMSecs(FState->Now); }

// Stores the calendar reading for time 0 rather than for now: with Now at 1000, setting T makes
// WallNow() answer T now and T plus 500 ms after Advance(500).
void TFakeClock::SetWallNow(const QDateTime &now) { FState->WallAtZero = now.addMSecs(-FState->Now); }

std::unique_ptr<TTimer> TFakeClock::CreateTimer(TTimerMode mode, std::function<void()> handler) {
  return std::make_unique<TFakeTimer>(FState, mode, std::move(handler));
}

void TFakeClock::Advance(qint64 ms) {
  // The target is fixed before any handler runs, so a timer that a handler starts fires in this
  // call only if it falls due by then.
  const qint64 target = FState->Now + qMax<qint64>(0, ms);
  for (;;) {
    TState::TEntry *next = nullptr;
    // The list is scanned again after each firing, so timers that the last handler started,
    // stopped or destroyed are taken into account.
    for (TState::TEntry *entry : FState->Timers)
      if (entry->Active && entry->Due <= target &&
          (!next || entry->Due < next->Due || (entry->Due == next->Due && entry->Order < next->Order)))
        next = entry;
    if (!next)
      break;
    // Readings in earlier handlers may already have stepped Now past this due time, and time never
    // goes back.
    FState->Now = qMax(FState->Now, next->Due);
    if (next->Repeating) {
      // A zero interval would fire forever within one Advance; it fires once per millisecond instead.
      next->Due += qMax<qint64>(1, next->Interval);
      // A repeating timer with an interval of 100 that is due at 100 becomes due at 200, and it
      // counts as started now when due times tie.
      next->Order = FState->NextOrder++;
    } else {
      next->Active = false;
    }
    // A copy: the handler may destroy its own timer.
    const std::function<void()> handler = next->Handler;
    handler();
  }
  FState->Now = qMax(FState->Now, target);  // readings in the handlers may have moved it on (SetStepPerReading)
}

int TFakeClock::ActiveTimers() const {
  int count = 0;
  for (const TState::TEntry *entry : FState->Timers)
    count += entry->Active ? 1 : 0;
  return count;
}

TFakeDesktop::TFakeDesktop()
    : TFakeDesktop(std::make_unique<TFakeUserInterface>(), std::make_unique<TFakeShell>(),
                   std::make_unique<TFakeSingleInstance>(), std::make_unique<TFakeFileDialogs>(),
                   std::make_unique<TFakeSound>(), std::make_unique<TFakeClock>(), std::make_unique<TFakeTrayIcon>(),
                   std::make_unique<TFakeGlobalHotKey>(), std::make_unique<TFakeAutoStart>(),
                   std::make_unique<TFakeClipboard>()) {}

// The references are bound to the fakes before ownership moves into the installed services, and
// each install hands back the service it replaced, which is kept for the destructor.
TFakeDesktop::TFakeDesktop(std::unique_ptr<TFakeUserInterface> ui, std::unique_ptr<TFakeShell> shell,
                           std::unique_ptr<TFakeSingleInstance> instance,
                           std::unique_ptr<TFakeFileDialogs> dialogs, std::unique_ptr<TFakeSound> sound,
                           std::unique_ptr<TFakeClock> clock, std::unique_ptr<TFakeTrayIcon> tray,
                           std::unique_ptr<TFakeGlobalHotKey> hotKey, std::unique_ptr<TFakeAutoStart> autoStart,
                           std::unique_ptr<TFakeClipboard> clipboard)
    : Ui(*ui), Shell(*shell), Instance(*instance), Dialogs(*dialogs), Sound(*sound), Clock(*clock), Tray(*tray),
      HotKey(*hotKey), AutoStart(*autoStart), Clipboard(*clipboard) {
  FPreviousUi = InstallUserInterface(std::move(ui));
  FPreviousShell = InstallShell(std::move(shell));
  FPreviousInstance = InstallSingleInstance(std::move(instance));
  FPreviousDialogs = InstallFileDialogs(std::move(dialogs));
  FPreviousSound = InstallSound(std::move(sound));
  FPreviousClock = InstallClock(std::move(clock));
  FPreviousTray = InstallTrayIcon(std::move(tray));
  FPreviousHotKey = InstallGlobalHotKey(std::move(hotKey));
  FPreviousAutoStart = InstallAutoStart(std::move(autoStart));
  FPreviousClipboard = InstallClipboard(std::move(clipboard));
}

TFakeDesktop::~TFakeDesktop() {
  // Puts the previous services back in the reverse of the install order.
  InstallClipboard(std::move(FPreviousClipboard));
  InstallAutoStart(std::move(FPreviousAutoStart));
  InstallGlobalHotKey(std::move(FPreviousHotKey));
  InstallTrayIcon(std::move(FPreviousTray));
  InstallClock(std::move(FPreviousClock));
  InstallSound(std::move(FPreviousSound));
  InstallFileDialogs(std::move(FPreviousDialogs));
  InstallSingleInstance(std::move(FPreviousInstance));
  InstallShell(std::move(FPreviousShell));
  InstallUserInterface(std::move(FPreviousUi));
}
