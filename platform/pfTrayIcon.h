// TTrayIcon through QSystemTrayIcon: a status notifier item over D-Bus where a watcher runs, an XEmbed icon
// otherwise. The icon is the application's window icon. Qt tells nobody when a notification area appears
// or goes away, so a timer watches for it.
#pragma once

#include "cuDesktop.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

class TQtTrayIcon : public TTrayIcon {
public:
  // How often the presence of a notification area is checked.
  static constexpr int AreaPollMs = 1000;

  TQtTrayIcon();
  bool IsAvailable() const override;
  bool Add(const QString &tip) override;
  void Remove() override;
  void SetTip(const QString &tip) override;
  void SetMenu(const QList<TTrayMenuItem> &items) override;
  void ShowMessage(const QString &title, const QString &text) override;
  void SetHandlers(std::function<void()> onClick, std::function<void()> onAreaChanged) override;

private:
  void PollArea();

  QSystemTrayIcon FIcon;
  QMenu FMenu;
  QTimer FAreaPoll;
  bool FAreaAvailable = false;
  std::function<void()> FOnClick;
  std::function<void()> FOnAreaChanged;
};
