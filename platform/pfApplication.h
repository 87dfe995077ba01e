// The program's QApplication: the one place where an exception thrown by an event handler stops.
#pragma once

#include <QApplication>

// Every event of the program (input, timers, posted calls, the actions they trigger) is delivered through
// notify. An exception that leaves a handler is caught here, before it can unwind through the event loop,
// which Qt does not allow for: the message goes to standard error and into the error box of the installed
// user interface, the event counts as not handled, and the program and its document go on. This is the last
// resort, not the way to report errors: on its way here the exception also unwinds the frames of Qt's own
// code between the handler and notify (a widget's mouse handling, an action's activation), which are built
// without exception support and so skip their cleanup, leaking a little memory each time. Handlers that can
// fail catch their own errors; they stay responsible for keeping their own objects whole (the scope guards
// of cuClasses.h close every pair).
class TGuardedApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override;
};
