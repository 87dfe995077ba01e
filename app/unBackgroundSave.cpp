#include "unBackgroundSave.h"

#include "cuClasses.h"

#include <QMetaObject>
#include <QObject>

#include <exception>
#include <utility>

TBackgroundSave::TBackgroundSave() : FReceiver(std::make_unique<QObject>()) {}

TBackgroundSave::~TBackgroundSave() {
  if (FThread.joinable())
    FThread.join();
}

void TBackgroundSave::Start(std::function<void()> write, TDone done) {
  if (Busy())
    throw EException(QStringLiteral("A background save is running already"));
  FDone = std::move(done);
  FError.clear();
  const quint64 generation = ++FGeneration;
  QObject *receiver = FReceiver.get();
  FThread = std::thread([this, write = std::move(write), generation, receiver]() mutable {
    QString error;
    try {
      write();
    } catch (const EException &e) {
      error = e.Message();
    } catch (const std::exception &e) {
      error = QString::fromLocal8Bit(e.what());
    }
    // The write's copy of the document goes here, before the result is posted: freed with the thread's
    // state after it, it would hold up the starting thread in the join that takes the result.
    write = nullptr;
    FError = error;
    // Queued to the receiver's thread; dropped when the receiver is gone first (the destructor joins this
    // thread before it lets the receiver go).
    QMetaObject::invokeMethod(receiver, [this, generation] { Deliver(generation); }, Qt::QueuedConnection);
  });
}

void TBackgroundSave::Wait() {
  if (Busy())
    Deliver(FGeneration);
}

void TBackgroundSave::Deliver(quint64 generation) {
  if (generation != FGeneration || !Busy())
    return;  // delivered already by Wait (a later write may be running now)
  if (FThread.joinable())
    FThread.join();
  const TDone done = std::exchange(FDone, {});
  done(FError);
}
