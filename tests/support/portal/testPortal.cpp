#include "testPortal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Turns a unique bus name into a path element: ":1.42" drops its colon and its dots become
// underscores, giving "1_42".
QString Sender(const QDBusMessage &message) { return message.service().mid(1).replace(u'.', u'_'); }

}  // namespace

// One session's object, whose Close the portal records.
class TStandInPortalSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
  // The session keeps a reference to the portal; the portal owns every session through FSessions,
  // so the portal outlives them.
  TStandInPortalSession(TStandInPortal &portal, QString path) : Path(std::move(path)), FPortal(portal) {}
  const QString Path;

public Q_SLOTS:
  void Close() { FPortal.Closed(Path); }

private:
  TStandInPortal &FPortal;
};

TStandInPortal::TStandInPortal(QDBusConnection bus) : FBus(std::move(bus)) {}

TStandInPortal::~TStandInPortal() {
  // Only the session objects are unregistered here; they are destroyed afterwards together with
  // FSessions.
  for (const auto &session : FSessions)
    FBus.unregisterObject(session->Path);
}

QString TStandInPortal::SessionPath(int n) const {
  // Numbers start at 1, so with two sessions n = 2 reads FSessions[1]; 0 or too large a number
  // gives an empty path.
  return n >= 1 && n <= int(FSessions.size()) ? FSessions[std::size_t(n - 1)]->Path : QString();
}

int TStandInPortal::SessionNumber(const QString &path) const {
  for (std::size_t i = 0; i < FSessions.size(); ++i)
    if (FSessions[i]->Path == path)
      return int(i) + 1;
  // An unknown path gives 0, so Calls shows "Close 0" for a session this portal did not create.
  return 0;
}

void TStandInPortal::Closed(const QString &path) { Calls << QStringLiteral("Close %1").arg(SessionNumber(path)); }

QDBusObjectPath TStandInPortal::CreateSession(const QVariantMap &options, const QDBusMessage &message) {
  // The sender ":1.42" with token "t1" gives ".../session/1_42/t1"; a missing token leaves the
  // last element empty.
  const QString path = DesktopPath + QStringLiteral("/session/%1/%2").arg(
                                         Sender(message), options.value(QStringLiteral("session_handle_token")).toString());
  FSessions.push_back(std::make_unique<TStandInPortalSession>(*this, path));
  FBus.registerObject(path, FSessions.back().get(), QDBusConnection::ExportAllSlots);
  // The count just after the push is the new session's number, the one SessionNumber gives for its
  // path.
  Calls << QStringLiteral("CreateSession %1").arg(FSessions.size());
  return Answer(message, options, 0, {{QStringLiteral("session_handle"), path}});
}

QDBusObjectPath TStandInPortal::BindShortcuts(const QDBusObjectPath &session, const QList<TPortalShortcut> &shortcuts,
                                              const QString &, const QVariantMap &options, const QDBusMessage &message) {
  // A line is recorded for each shortcut, whatever BindAnswer is.
  for (const TPortalShortcut &s : shortcuts)
    Calls << QStringLiteral("BindShortcuts %1 %2 %3")
                 .arg(QString::number(SessionNumber(session.path())), s.Id,
                      s.Options.value(QStringLiteral("preferred_trigger")).toString());
  QDBusArgument bound;
  // The element type is given up front, so an empty shortcut list still forms a typed array.
  bound.beginArray(qMetaTypeId<TPortalShortcut>());
  for (const TPortalShortcut &s : shortcuts) {
    const QString trigger =
        BoundTrigger.isEmpty() ? s.Options.value(QStringLiteral("preferred_trigger")).toString() : BoundTrigger;
    bound << TPortalShortcut{s.Id, {{QStringLiteral("description"), s.Options.value(QStringLiteral("description"))},
                                    {QStringLiteral("trigger_description"), trigger}}};
  }
  bound.endArray();
  // A cancel (any nonzero answer) sends its response code with empty results.
  return Answer(message, options, BindAnswer,
                BindAnswer == 0 ? QVariantMap{{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}} : QVariantMap());
}

void TStandInPortal::Press(int session, const QString &id) {
  QDBusMessage signal = QDBusMessage::createSignal(DesktopPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                   QStringLiteral("Activated"));
  // The Activated arguments are the session path, the shortcut id, timestamp 0 and no options.
  signal << QVariant::fromValue(QDBusObjectPath(SessionPath(session))) << id << qulonglong(0) << QVariantMap();
  FBus.send(signal);
}

QDBusObjectPath TStandInPortal::Answer(const QDBusMessage &message, const QVariantMap &options, uint response,
                                       const QVariantMap &results) {
  const QString path = DesktopPath + QStringLiteral("/request/%1/%2")
                                         .arg(Sender(message), options.value(QStringLiteral("handle_token")).toString());
  QDBusMessage signal =
      QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
  signal << response << results;
  // After the reply, as a real portal answers.
  QTimer::singleShot(0, this, [this, signal] { FBus.send(signal); });
  return QDBusObjectPath(path);
}

TPrivateSessionBus::TPrivateSessionBus() {
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  // A missing daemon leaves FAddress empty, which is how callers tell that the bus is unavailable.
  if (daemon.isEmpty())
    return;
  FDaemon.start(daemon, {"--session", "--nofork", "--print-address"});
  if (!FDaemon.waitForStarted(5000))
    return;
  QElapsedTimer timer;
  timer.start();
  // --print-address writes the address as one line; this waits up to 5 s for that line, 100 ms at
  // a time.
  while (!FDaemon.canReadLine() && timer.elapsed() < 5000)
    FDaemon.waitForReadyRead(100);
  // If no line came, readLine gives nothing and the address stays empty.
  FAddress = QString::fromLatin1(FDaemon.readLine().trimmed());
}

TPrivateSessionBus::~TPrivateSessionBus() {
  // Each named connection is closed before the daemon is stopped.
  for (const QString &name : FNames)
    QDBusConnection::disconnectFromBus(name);
  if (FDaemon.state() != QProcess::NotRunning) {
    FDaemon.terminate();
    FDaemon.waitForFinished(3000);
  }
}

QDBusConnection TPrivateSessionBus::Connect(const QString &name) {
  // The name is kept even when the connection fails, so the destructor still disconnects it.
  FNames.append(name);
  return QDBusConnection::connectToBus(FAddress, name);
}

std::unique_ptr<TStandInPortal> TPrivateSessionBus::StartPortal() {
  QDBusConnection bus = Connect(QStringLiteral("portal"));
  auto portal = std::make_unique<TStandInPortal>(bus);
  // A failure to export the object or to claim the name destroys the portal and gives nullptr.
  if (!bus.registerObject(DesktopPath, portal.get(), QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
    return nullptr;
  return portal;
}

bool ProcessEventsUntil(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // done is asked again after the loop, so a success at the very end of the 3 s still counts.
  return done();
}

#include "testPortal.moc"
