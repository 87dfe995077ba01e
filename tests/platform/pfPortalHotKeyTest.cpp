// The portal hotkey against a stand-in portal on a private session bus (dbus-daemon --session), so that the
// real D-Bus calls, their types and the request-response signals are exercised.
#include "pfPortalHotKey.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The GlobalShortcuts interface of the desktop portal as far as the program uses it: every request is
// answered at once by a Response signal on its request object, a binding with BindAnswer.
class TStandInPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")

public:
  explicit TStandInPortal(QDBusConnection bus) : FBus(std::move(bus)) {}

  uint BindAnswer = 0;  // 0 bound, 1 the user cancelled
  QStringList Calls;
  QString Session;

public Q_SLOTS:
  QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &message) {
    Calls << QStringLiteral("CreateSession");
    Session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                  .arg(Sender(message), options.value(QStringLiteral("session_handle_token")).toString());
    return Answer(message, options, 0, {{QStringLiteral("session_handle"), Session}});
  }
  QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<TPortalShortcut> &shortcuts,
                                const QString &, const QVariantMap &options, const QDBusMessage &message) {
    for (const TPortalShortcut &s : shortcuts)
      Calls << QStringLiteral("BindShortcuts %1 %2 %3")
                   .arg(session.path() == Session ? QStringLiteral("session") : session.path(), s.Id,
                        s.Options.value(QStringLiteral("preferred_trigger")).toString());
    QDBusArgument bound;
    bound.beginArray(qMetaTypeId<TPortalShortcut>());
    for (const TPortalShortcut &s : shortcuts)
      bound << TPortalShortcut{s.Id, {{QStringLiteral("trigger_description"), QStringLiteral("Ctrl+Shift+E")}}};
    bound.endArray();
    return Answer(message, options, BindAnswer, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
  }

public:
  void Press(const QString &id) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                     QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(Session)) << id << qulonglong(0) << QVariantMap();
    FBus.send(signal);
  }

private:
  static QString Sender(const QDBusMessage &message) { return message.service().mid(1).replace(u'.', u'_'); }
  QDBusObjectPath Answer(const QDBusMessage &message, const QVariantMap &options, uint response, const QVariantMap &results) {
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(Sender(message), options.value(QStringLiteral("handle_token")).toString());
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << response << results;
    // After the reply, as a real portal answers.
    QTimer::singleShot(0, this, [this, signal] { FBus.send(signal); });
    return QDBusObjectPath(path);
  }
  QDBusConnection FBus;
};

class PortalHotKey : public ::testing::Test {
protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
      GTEST_SKIP() << "dbus-daemon is not installed";
    FDaemon.start(daemon, {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(FDaemon.waitForStarted(5000));
    QElapsedTimer timer;
    timer.start();
    while (!FDaemon.canReadLine() && timer.elapsed() < 5000)
      FDaemon.waitForReadyRead(100);
    FAddress = QString::fromLatin1(FDaemon.readLine().trimmed());
    ASSERT_FALSE(FAddress.isEmpty());
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    FDaemon.terminate();
    FDaemon.waitForFinished(3000);
  }
  QDBusConnection Bus(const QString &name) { return QDBusConnection::connectToBus(FAddress, name); }
  std::unique_ptr<TStandInPortal> StartPortal() {
    QDBusConnection bus = Bus(QStringLiteral("portal"));
    auto portal = std::make_unique<TStandInPortal>(bus);
    EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal.get(),
                                   QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    return portal;
  }
  static bool ProcessUntil(const std::function<bool()> &done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  QProcess FDaemon;
  QString FAddress;
};

TEST_F(PortalHotKey, BindsTheShortcutInASessionAndRunsTheHandlerWhenTheDesktopReportsIt) {
  std::unique_ptr<TStandInPortal> portal = StartPortal();
  TPortalGlobalHotKey hotKey(Bus(QStringLiteral("client")), 3000);
  int presses = 0;
  hotKey.SetHandler([&] { ++presses; });
  ASSERT_TRUE(hotKey.Register(QStringLiteral("Ctrl+Shift+E"))) << portal->Calls.join(u'|').toStdString();
  EXPECT_EQ(portal->Calls, QStringList({"CreateSession", "BindShortcuts session show-window CTRL+SHIFT+e"}));
  portal->Press(QStringLiteral("show-window"));
  EXPECT_TRUE(ProcessUntil([&] { return presses == 1; }));
  portal->Press(QStringLiteral("something-else"));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(presses, 1);
  // Declined in the desktop's dialog: nothing is registered.
  hotKey.Unregister();
  portal->BindAnswer = 1;
  EXPECT_FALSE(hotKey.Register(QStringLiteral("Alt+F12")));
  EXPECT_EQ(portal->Calls.last(), QStringLiteral("BindShortcuts session show-window ALT+F12"));
}

TEST_F(PortalHotKey, WithoutAPortalNothingIsRegistered) {
  TPortalGlobalHotKey hotKey(Bus(QStringLiteral("client")), 1000);
  EXPECT_FALSE(hotKey.Register(QStringLiteral("Ctrl+Shift+E")));
  EXPECT_EQ(PortalTrigger(QStringLiteral("Shift+Ctrl+Alt+Meta+PgDown")), QStringLiteral("CTRL+ALT+SHIFT+LOGO+Page_Down"));
  EXPECT_EQ(PortalTrigger(QStringLiteral("Ctrl+")), QString());
}

}  // namespace

#include "pfPortalHotKeyTest.moc"
