/*
 * Shows the application's tray icon through QSystemTrayIcon, rebuilds its context menu from item
 * lists and forwards plain clicks to a handler. Messages go to the desktop's notification service
 * when one is registered, and otherwise to a balloon at the icon. A timer started in the
 * constructor calls PollArea, which compares the area's presence with the last value it recorded
 * and calls the area-changed handler only when that value changes.
 */
#include "pfTrayIcon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>

// Recording the current state at construction means the first poll reports only a real change.
TQtTrayIcon::TQtTrayIcon() : FAreaAvailable(QSystemTrayIcon::isSystemTrayAvailable()) {
  FIcon.setContextMenu(&FMenu);
  QObject::connect(&FIcon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click runs FOnClick; the context menu is shown by QSystemTrayIcon itself.
    if (reason == QSystemTrayIcon::Trigger && FOnClick)
      FOnClick();
  });
  QObject::connect(&FAreaPoll, &QTimer::timeout, [this] { PollArea(); });
  FAreaPoll.start(AreaPollMs);
}

bool TQtTrayIcon::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool TQtTrayIcon::Add(const QString &tip) {
  if (!IsAvailable())
    return false;
  FIcon.setIcon(QGuiApplication::windowIcon());
  FIcon.setToolTip(tip);
  FIcon.show();
  return FIcon.isVisible();
}

void TQtTrayIcon::Remove() { FIcon.hide(); }

void TQtTrayIcon::SetTip(const QString &tip) { FIcon.setToolTip(tip); }

void TQtTrayIcon::SetMenu(const QList<TTrayMenuItem> &items) {
  FMenu.clear();
  for (const TTrayMenuItem &item : items) {
    // An item with empty text becomes a separator.
    if (item.Text.isEmpty()) {
      FMenu.addSeparator();
      continue;
    }
    QAction *action = FMenu.addAction(item.Text);
    // Using the action as the context object drops the connection when FMenu.clear() deletes the
    // action.
    if (item.Action)
      QObject::connect(action, &QAction::triggered, action, item.Action);
    if (item.Default) {
      FMenu.setDefaultAction(action);
    }
  }
}

void TQtTrayIcon::ShowMessage(const QString &title, const QString &text) {
  // A desktop notification where the desktop runs a notification service; Qt's own balloon beside the
  // icon otherwise.
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QStringLiteral("org.freedesktop.Notifications");
  if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
    QDBusMessage notify = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                         service, QStringLiteral("Notify"));
    // The Notify arguments are application name, replaces id 0 (a new notification), icon,
    // summary, body, actions, hints and a timeout of 5000 ms.
    notify << title << uint(0) << QStringLiteral("dialog-information") << title << text << QStringList()
           << QVariantMap() << 5000;
    bus.asyncCall(notify);
    return;
  }
  FIcon.showMessage(title, text, QSystemTrayIcon::Information, 5000);
}

void TQtTrayIcon::SetHandlers(std::function<void()> onClick, std::function<void()> onAreaChanged) {
  FOnClick = std::move(onClick);
  FOnAreaChanged = std::move(onAreaChanged);
}

void TQtTrayIcon::PollArea() {
  const bool available = IsAvailable();
  if (available == FAreaAvailable)
    return;
  FAreaAvailable = available;
  // The icon is hidden when the area goes away.
  if (!available)
    FIcon.hide();
  if (FOnAreaChanged)
    FOnAreaChanged();
}
