// An X server of a test's own (Xvfb on a display it chose itself) and the X tools run against it; for the
// end-to-end tests that start windows and drive them with xdotool.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

class TXServer {
public:
  // `screen` is Xvfb's screen geometry and depth, "WxHxD".
  explicit TXServer(const QString &screen = QStringLiteral("1280x800x24")) {
    FProcess.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
    FProcess.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", screen});
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start();
    if (!FProcess.waitForStarted(5000))
      return;
    QElapsedTimer timer;
    timer.start();
    while (!FProcess.canReadLine() && timer.elapsed() < 10000)
      FProcess.waitForReadyRead(200);
    const QByteArray line = FProcess.readLine().trimmed();
    if (!line.isEmpty())
      FDisplay = QStringLiteral(":") + QString::fromLatin1(line);
  }
  ~TXServer() {
    FProcess.terminate();
    if (!FProcess.waitForFinished(3000))
      FProcess.kill();
    FProcess.waitForFinished(1000);
  }
  TXServer(const TXServer &) = delete;
  TXServer &operator=(const TXServer &) = delete;

  // Empty when the server did not start.
  const QString &Display() const { return FDisplay; }
  // The server's process, for a test that ends it together with another.
  qint64 ProcessId() const { return FProcess.processId(); }

  // The standard output of an X tool run on this display, trimmed.
  QString Tool(const QString &tool, const QStringList &arguments, int timeoutMs = 5000) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FDisplay);
    process.setProcessEnvironment(environment);
    process.start(tool, arguments);
    process.waitForFinished(timeoutMs);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
  }

  // Polls `condition` every 50 ms until it holds (true) or `ms` passed (false).
  static bool Eventually(const std::function<bool()> &condition, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > ms)
        return false;
      QThread::msleep(50);
    }
    return true;
  }

private:
  QProcess FProcess;
  QString FDisplay;
};
