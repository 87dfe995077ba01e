#include "pfApplication.h"

#include "cuClasses.h"
#include "cuUtils.h"

#include <cstdio>
#include <exception>

namespace {

// Reports a fault that ended an event handler. Nothing may leave this function: it runs where the
// exception was stopped, and a second one would reach the event loop after all.
void ReportHandlerFault(const QString &message) noexcept {
  std::fprintf(stderr, "Quillnote: %s\n", message.toLocal8Bit().constData());
  try {
    ShowMessageBox(message, {}, {.Icon = TMessageIcon::Error});
  } catch (const std::exception &) {
    // No user interface installed yet (the first events come before the desktop's services) or the box
    // failed: standard error is then the only trace.
  }
}

}  // namespace

bool TGuardedApplication::notify(QObject *receiver, QEvent *event) {
  // Every exception of the program derives from std::exception (EException, the allocation failures).
  try {
    return QApplication::notify(receiver, event);
  } catch (const EException &e) {
    ReportHandlerFault(e.Message());
  } catch (const std::exception &e) {
    ReportHandlerFault(QString::fromLocal8Bit(e.what()));
  }
  return false;
}
