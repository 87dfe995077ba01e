#include "pfClock.h"

#include <QTimer>

namespace {

// Qt delivers a QTimer's timeout from the event loop, never from start() or stop(), which is the contract
// of TTimer. Precise timers keep the autosave and Ctrl-mode delays at the millisecond the caller asked for.
class TQtTimer : public TTimer {
public:
  TQtTimer(TTimerMode mode, std::function<void()> handler) {
    FTimer.setSingleShot(mode == TTimerMode::SingleShot);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, std::move(handler));
  }
  void Start(int intervalMs) override { FTimer.start(qMax(0, intervalMs)); }
  void Stop() override { FTimer.stop(); }
  bool IsActive() const override { return FTimer.isActive(); }

private:
  QTimer FTimer;
};

}  // namespace

TQtClock::TQtClock() { FElapsed.start(); }

qint64 TQtClock::NowMs() const { return FElapsed.elapsed(); }

QDateTime TQtClock::WallNow() const { return QDateTime::currentDateTime(); }

std::unique_ptr<TTimer> TQtClock::CreateTimer(TTimerMode mode, std::function<void()> handler) {
  return std::make_unique<TQtTimer>(mode, std::move(handler));
}
