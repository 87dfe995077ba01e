/*
 * Binds one global shortcut through the desktop portal's GlobalShortcuts interface over D-Bus and
 * runs a handler when the desktop reports it pressed. PortalTrigger turns shortcut text into the
 * portal's trigger form. Bind opens a session with CreateSession and then calls BindShortcuts;
 * each call goes through Request, which waits in a local event loop for the Response signal on a
 * request path it predicts. Two bindings are kept: FBound, whose presses run the handler, and
 * FChoice, which Choose holds aside and Register takes over when the trigger matches. Closing a
 * binding's session releases its shortcut.
 */
#include "pfPortalHotKey.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeySequence>
#include <QTimer>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The keysym name of a key, as the portal's trigger text spells it.
QString KeySymName(int key) {
  // Letters become lowercase keysyms, for example Qt::Key_E gives "e".
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    return QString(QChar(u'a' + (key - Qt::Key_A)));
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return QString(QChar(u'0' + (key - Qt::Key_0)));
  // Qt's F1 to F35 codes are consecutive, so Qt::Key_F12 gives "F12".
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
    return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
  switch (key) {
  case Qt::Key_Space: return QStringLiteral("space");
  case Qt::Key_Escape: return QStringLiteral("Escape");
  case Qt::Key_Tab: return QStringLiteral("Tab");
  case Qt::Key_Return: return QStringLiteral("Return");
  case Qt::Key_Insert: return QStringLiteral("Insert");
  case Qt::Key_Delete: return QStringLiteral("Delete");
  case Qt::Key_Pause: return QStringLiteral("Pause");
  case Qt::Key_Print: return QStringLiteral("Print");
  case Qt::Key_Home: return QStringLiteral("Home");
  case Qt::Key_End: return QStringLiteral("End");
  case Qt::Key_Left: return QStringLiteral("Left");
  case Qt::Key_Up: return QStringLiteral("Up");
  case Qt::Key_Right: return QStringLiteral("Right");
  case Qt::Key_Down: return QStringLiteral("Down");
  case Qt::Key_PageUp: return QStringLiteral("Page_Up");
  case Qt::Key_PageDown: return QStringLiteral("Page_Down");
  // Any other key has no name here, so PortalTrigger answers empty and Bind declines without
  // asking the desktop.
  default: return {};
  }
}

}  // namespace

// Marshals the entry as a D-Bus structure of a string and a string-to-variant map, in the shape
// the portal's shortcut lists use.
QDBusArgument &operator<<(QDBusArgument &argument, const TPortalShortcut &shortcut) {
  argument.beginStructure();
  argument << shortcut.Id << shortcut.Options;
  argument.endStructure();
  return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TPortalShortcut &shortcut) {
  argument.beginStructure();
  argument >> shortcut.Id >> shortcut.Options;
  argument.endStructure();
  return argument;
}

// The static initializer runs once per process. The types must be registered before a shortcut
// list is marshalled or an answered one is read.
void RegisterPortalTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<QList<TPortalShortcut>>();
    return true;
  }();
  Q_UNUSED(registered);
}

QString PortalTrigger(const QString &shortcut) {
  const QKeySequence sequence = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
  // A sequence of several chords, such as "Ctrl+K, Ctrl+C", or blank text gives no trigger.
  if (sequence.count() != 1 || shortcut.trimmed().isEmpty())
    return {};
  const QString key = KeySymName(sequence[0].key());
  if (key.isEmpty())
    return {};
  const Qt::KeyboardModifiers modifiers = sequence[0].keyboardModifiers();
  // Modifiers always come in the order CTRL, ALT, SHIFT, LOGO, then the key; for example "Meta+F5"
  // gives "LOGO+F5".
  QStringList parts;
  if (modifiers & Qt::ControlModifier)
    parts << QStringLiteral("CTRL");
  if (modifiers & Qt::AltModifier)
    parts << QStringLiteral("ALT");
  if (modifiers & Qt::ShiftModifier)
    parts << QStringLiteral("SHIFT");
  if (modifiers & Qt::MetaModifier)
    parts << QStringLiteral("LOGO");
  parts << key;
  return parts.join(u'+');
}

TPortalGlobalHotKey::TPortalGlobalHotKey(QDBusConnection bus, int waitMs) : FBus(std::move(bus)), FWaitMs(waitMs) {
  RegisterPortalTypes();
  // The handler listens to Activated from every session; Activated itself filters the presses down
  // to FBound's session.
  FBus.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
               SLOT(Activated(QDBusMessage)));
}

TPortalGlobalHotKey::~TPortalGlobalHotKey() {
  // Both sessions are closed so that the desktop releases their shortcuts.
  Unregister();
  DropChoice();
  FBus.disconnect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(Activated(QDBusMessage)));
}

bool TPortalGlobalHotKey::PortalPresent() const {
  return FBus.isConnected() && FBus.interface() && FBus.interface()->isServiceRegistered(PortalService);
}

bool TPortalGlobalHotKey::Request(const QString &method, QList<QVariant> arguments, QVariantMap &results) {
  if (!PortalPresent())
    return false;
  // The request's object path is known before the call (sender and token), so the answer cannot be missed.
  const QString token = QStringLiteral("quillnote%1").arg(++FNextToken);
  // The unique bus name, for example ":1.42", becomes "1_42", which gives a request path such as
  // ".../request/1_42/quillnote3".
  QString sender = FBus.baseService().mid(1);
  sender.replace(u'.', u'_');
  const QString requestPath = PortalPath + QLatin1String("/request/") + sender + u'/' + token;
  // Needs a non-empty argument list whose last element is the options map; the handle token is
  // added to that map.
  QVariantMap options = arguments.takeLast().toMap();
  options.insert(QStringLiteral("handle_token"), token);
  arguments.append(options);
  // The handler subscribes to Response before the call, so an answer that comes quickly still
  // reaches Responded.
  FBus.connect(PortalService, requestPath, RequestInterface, QStringLiteral("Response"), this,
               SLOT(Responded(uint, QVariantMap)));
  // Clears the answer left by an earlier request.
  FAnswered = false;
  QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, method);
  call.setArguments(arguments);
  // Asynchronous with a local loop: the portal (a stand-in in tests) may live on this very thread.
  QDBusPendingCall pending = FBus.asyncCall(call, FWaitMs);
  QEventLoop loop;
  QDBusPendingCallWatcher watcher(pending);
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  // A successful reply only carries the request handle, and the wait goes on until the Response
  // signal arrives. Only an error reply ends the wait early.
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
    if (watcher.isError())
      loop.quit();
  });
  QObject::connect(this, &TPortalGlobalHotKey::Answered, &loop, &QEventLoop::quit);
  timeout.start(FWaitMs);
  if (!FAnswered)
    loop.exec();
  // Unsubscribes so that a late answer on this path cannot overwrite the state of a later request.
  FBus.disconnect(PortalService, requestPath, RequestInterface, QStringLiteral("Response"), this,
                  SLOT(Responded(uint, QVariantMap)));
  // Only response 0 counts as success. Any other code, or no answer before the timeout, gives
  // false; FResponse starts at 2, so an unanswered request never looks successful.
  if (!FAnswered || FResponse != 0)
    return false;
  results = FResults;
  return true;
}

void TPortalGlobalHotKey::Responded(uint response, const QVariantMap &results) {
  FAnswered = true;
  FResponse = response;
  FResults = results;
  // Emitting Answered ends the event loop in Request.
  Q_EMIT Answered();
}

THotKeyChoiceOutcome TPortalGlobalHotKey::Bind(const QString &shortcut, TBinding &binding) {
  const QString trigger = PortalTrigger(shortcut);
  if (trigger.isEmpty())
    return THotKeyChoiceOutcome::Declined;
  if (!PortalPresent())
    return THotKeyChoiceOutcome::NoDialog;
  QVariantMap results;
  // Each binding has a session of its own, so that one held aside never disturbs the registered one.
  if (!Request(QStringLiteral("CreateSession"),
               {QVariantMap{{QStringLiteral("session_handle_token"), QStringLiteral("quillnote%1").arg(FNextToken + 1)}}},
               results))
    return THotKeyChoiceOutcome::Declined;
  TBinding made{results.value(QStringLiteral("session_handle")).toString(), trigger, QString()};
  if (made.Session.isEmpty())
    return THotKeyChoiceOutcome::Declined;
  const QList<TPortalShortcut> shortcuts{
      {QString::fromLatin1(ShortcutId),
       {{QStringLiteral("description"), QStringLiteral("Show the Quillnote window")},
        {QStringLiteral("preferred_trigger"), trigger}}}};
  // The arguments are the session path, the shortcut list, an empty parent window and the options
  // map, which Request fills.
  bool bound = Request(QStringLiteral("BindShortcuts"),
                       {QVariant::fromValue(QDBusObjectPath(made.Session)), QVariant::fromValue(shortcuts), QString(),
                        QVariantMap()},
                       results);
  if (bound) {
    // The desktop answers the shortcuts it bound (the person may have declined ours) and how it describes
    // each one's trigger.
    QList<TPortalShortcut> answered;
    // The answered list arrives as a raw QDBusArgument and is read through the operator>> above.
    results.value(QStringLiteral("shortcuts")).value<QDBusArgument>() >> answered;
    // The binding counts only if the desktop returned this program's identifier among the
    // shortcuts it bound.
    bound = false;
    for (const TPortalShortcut &s : answered)
      if (s.Id == QLatin1String(ShortcutId)) {
        bound = true;
        made.Description = s.Options.value(QStringLiteral("trigger_description")).toString();
      }
  }
  if (!bound) {
    // Closes the session on failure so that no session is left open.
    Close(made);
    return THotKeyChoiceOutcome::Declined;
  }
  if (made.Description.isEmpty())
    made.Description = QKeySequence::fromString(shortcut, QKeySequence::PortableText).toString(QKeySequence::NativeText);
  binding = made;
  return THotKeyChoiceOutcome::Bound;
}

void TPortalGlobalHotKey::Close(TBinding &binding) {
  if (binding.Session.isEmpty())
    return;
  // Closing a session releases its shortcuts.
  FBus.asyncCall(QDBusMessage::createMethodCall(PortalService, binding.Session,
                                                QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
  // Clearing the binding makes a second Close on it do nothing. The Close call is sent without
  // waiting for a reply.
  binding = {};
}

bool TPortalGlobalHotKey::Register(const QString &shortcut) {
  const QString trigger = PortalTrigger(shortcut);
  // The trigger is never empty here, because Bind fills FChoice only for a non-empty trigger.
  if (!FChoice.Session.isEmpty() && FChoice.Trigger == trigger) {
    // Confirmed in the desktop's dialog already.
    Close(FBound);
    FBound = FChoice;
    // FChoice is cleared so that DropChoice cannot close the session that FBound now holds.
    FChoice = {};
    return true;
  }
  // The old binding is closed first, so if Bind fails, nothing stays registered and Register
  // returns false.
  Close(FBound);
  TBinding binding;
  if (Bind(shortcut, binding) != THotKeyChoiceOutcome::Bound)
    return false;
  FBound = binding;
  return true;
}

void TPortalGlobalHotKey::Unregister() { Close(FBound); }

THotKeyChoice TPortalGlobalHotKey::Choose(const QString &shortcut) {
  if (!PortalPresent())
    return {};
  const QString trigger = PortalTrigger(shortcut);
  // Asking again for the held trigger answers from FChoice without showing the desktop's dialog
  // again.
  if (!FChoice.Session.isEmpty() && FChoice.Trigger == trigger && !trigger.isEmpty())
    return {THotKeyChoiceOutcome::Bound, FChoice.Description};
  TBinding binding;
  const THotKeyChoiceOutcome outcome = Bind(shortcut, binding);
  // A refusal keeps the choice before, as the settings keep the hotkey chosen before.
  if (outcome == THotKeyChoiceOutcome::Bound) {
    // The previously held session is closed only after a new binding succeeds.
    DropChoice();
    FChoice = binding;
  }
  // The description is empty when the outcome is anything other than Bound.
  return {outcome, binding.Description};
}

void TPortalGlobalHotKey::DropChoice() { Close(FChoice); }

void TPortalGlobalHotKey::SetHandler(std::function<void()> handler) { FHandler = std::move(handler); }

void TPortalGlobalHotKey::Activated(const QDBusMessage &message) {
  // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
  const QList<QVariant> arguments = message.arguments();
  // The first two arguments are the session handle and the shortcut identifier, and both are
  // needed for the check below.
  if (arguments.size() < 2 || !FHandler)
    return;
  // A press in FChoice's session, or one for another identifier, does not run the handler.
  if (!FBound.Session.isEmpty() && arguments[0].value<QDBusObjectPath>().path() == FBound.Session &&
      arguments[1].toString() == QLatin1String(ShortcutId))
    FHandler();
}
