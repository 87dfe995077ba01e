// The program's QApplication: the one place where an exception thrown by an event handler stops.
#pragma once

#include <QApplication>

// Every event of the program (input, timers, posted calls, the actions they trigger) is delivered through
// notify. An exception that leaves a handler is caught here, before it can unwind through the event loop,
// which Qt does not allow for: the message goes to standard error and into the error box of the installed
// user interface, the event counts as not handled, and the program and its document go on. Handlers stay
// responsible for keeping their own objects whole (the scope guards of cuClasses.h close every pair).
class TGuardedApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override;
};
