// What the orderly end of the program needs: the document's side of it, the recovery file for a
// document that could not be saved while the session ends, and the signals that ask for the end.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QEvent;
class QSocketNotifier;

// The document holder as the shutdown sees it.
class TShutdownDocument {
public:
  virtual ~TShutdownDocument() = default;
  // The document changed since it was last written to the data file.
  virtual bool ChangesPending() const = 0;
  // Writes the document to the data file (with the backup rule); raises EException on failure.
  virtual void SaveNow() = 0;
  // Writes the whole document to `fileName` only (through a temporary file in its folder, flushed and
  // renamed over it), leaving the data file and the pending state alone; raises EException on failure.
  virtual void SaveCopy(const QString &fileName) = 0;
};

// Writes the document to a new file "<base name>Recovery<n>.qnt" in RecoveryFolder() (created when
// missing), n the first number not taken, so that no existing file, the data file included, is ever
// overwritten; answers its path. On failure nothing is left behind and the error passes on.
QString WriteRecoveryFile(TShutdownDocument &document, const QString &baseName);
// The path of those recovery files without the number and the extension: "<folder>/<base name>Recovery".
QString RecoveryFilePattern(const QString &baseName);

// Catches SIGTERM, SIGINT and SIGHUP while it exists. The handler only writes the signal's number into a
// pipe; the main loop reads it there and calls `onSignal` with it. One object at a time; destroying it
// puts the previous handlers back.
class TShutdownSignals {
public:
  explicit TShutdownSignals(std::function<void(int)> onSignal);
  ~TShutdownSignals();
  TShutdownSignals(const TShutdownSignals &) = delete;
  TShutdownSignals &operator=(const TShutdownSignals &) = delete;

private:
  void ReadSignals();

  int FPipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> FNotifier;
  std::function<void(int)> FOnSignal;
};

// Whether a message of Qt's says that the connection to the display server is lost: Qt ends the process
// right after it (the X11 platform with exit(1) from inside its event handling, the Wayland one with _exit).
bool IsDisplayConnectionLoss(QtMsgType type, const QString &message);

// Turns the loss of the display connection into an orderly end while it exists. Qt's message handler is
// replaced by one that passes every message on to the previous handler and, for a loss reported on the main
// thread, runs `onLoss` (which must save what is pending without any window system call: the connection is
// gone) and then ends the process at once with exit code 0, before Qt tears down objects still in use. A
// loss reported on another thread is only passed on. One object at a time; destroying it puts the previous
// handler back.
class TDisplayLossGuard {
public:
  explicit TDisplayLossGuard(std::function<void()> onLoss);
  ~TDisplayLossGuard();
  TDisplayLossGuard(const TDisplayLossGuard &) = delete;
  TDisplayLossGuard &operator=(const TDisplayLossGuard &) = delete;
};

// Turns a request to end the program that reaches the application object as a Quit event (the session
// manager's die message at a logout, the window system ending the program) into `onQuit` while it exists,
// instead of Qt's way of closing every window, which the main window takes for a click on its close button
// and answers by hiding. The event is consumed; `onQuit` must end the program in its own orderly way.
class TQuitRequests {
public:
  explicit TQuitRequests(std::function<void()> onQuit);
  ~TQuitRequests();
  TQuitRequests(const TQuitRequests &) = delete;
  TQuitRequests &operator=(const TQuitRequests &) = delete;

private:
  class TFilter;
  std::unique_ptr<TFilter> FFilter;
};
