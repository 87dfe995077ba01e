// One file write at a time away from the interface thread, for saves that would hold up typing: the work
// runs on a thread of its own and its result comes back to the thread that started it, through that
// thread's event loop or at once when that thread waits for it.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <thread>

class QObject;

class TBackgroundSave {
public:
  // The result of a write: an empty Error means it succeeded.
  using TDone = std::function<void(const QString &error)>;

  TBackgroundSave();
  // Waits for a write still running; its result is dropped.
  ~TBackgroundSave();
  TBackgroundSave(const TBackgroundSave &) = delete;
  TBackgroundSave &operator=(const TBackgroundSave &) = delete;

  // Runs `write` on a new thread. `write` must touch nothing that the starting thread uses meanwhile (it
  // gets a snapshot of its own); an EException or another exception it raises becomes the error. `done`
  // runs later on the starting thread, from its event loop or from Wait, whichever comes first, exactly
  // once. Only one write at a time: Start while Busy raises EException.
  void Start(std::function<void()> write, TDone done);
  // A write was started and its `done` has not run yet.
  bool Busy() const { return static_cast<bool>(FDone); }
  // Waits for the running write to end and runs its `done` now; nothing when none is running.
  void Wait();

private:
  // Runs `done` when the write of `generation` is still the one waited for.
  void Deliver(quint64 generation);

  std::unique_ptr<QObject> FReceiver;  // delivers the results on the starting thread; its queued calls die with it
  std::thread FThread;
  TDone FDone;
  QString FError;  // written by the thread before it ends, read after the join
  quint64 FGeneration = 0;
};
