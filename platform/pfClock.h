// The clock and timers of the main loop, on Qt's monotonic clock and QTimer.
#pragma once

#include "cuDesktop.h"

#include <QElapsedTimer>

class TQtClock : public TClock {
public:
  TQtClock();
  qint64 NowMs() const override;
  QDateTime WallNow() const override;
  std::unique_ptr<TTimer> CreateTimer(TTimerMode mode, std::function<void()> handler) override;

private:
  QElapsedTimer FElapsed;
};
