// TGlobalHotKey through the desktop portal's GlobalShortcuts interface over D-Bus, for desktops (Wayland
// compositors) where no program may grab keys itself. Registering opens a portal session once and asks to
// bind one shortcut with the text as its preferred trigger; the desktop may show its own dialog in which
// the user confirms or changes the binding. Where no portal offers the interface, nothing is registered.
#pragma once

#include "cuDesktop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

// One entry of the portal's shortcut lists: an identifier with its options ("description",
// "preferred_trigger", "trigger_description").
struct TPortalShortcut {
  QString Id;
  QVariantMap Options;
};
Q_DECLARE_METATYPE(TPortalShortcut)
QDBusArgument &operator<<(QDBusArgument &argument, const TPortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, TPortalShortcut &shortcut);
// Registers the D-Bus types of the portal's shortcut lists (once; later calls do nothing).
void RegisterPortalTypes();

// "Ctrl+Shift+E" -> "CTRL+SHIFT+e", the trigger form the portal's shortcuts are described in (modifier
// names CTRL, ALT, SHIFT, LOGO and the key's keysym name); empty when the text is no single shortcut.
QString PortalTrigger(const QString &shortcut);

class TPortalGlobalHotKey : public QObject, public TGlobalHotKey {
  Q_OBJECT

public:
  // The identifier of the one shortcut the program binds.
  static constexpr const char *ShortcutId = "show-window";

  // Uses `bus` (the session bus in the program; a private bus in tests). `waitMs` bounds each wait for the
  // portal's answer; the binding may wait for the user's confirmation in the desktop's dialog.
  explicit TPortalGlobalHotKey(QDBusConnection bus, int waitMs = 60000);
  ~TPortalGlobalHotKey() override;
  // Binds the shortcut in a session of its own, in place of the one before; the binding Choose holds for
  // the same shortcut is taken over without asking the desktop again.
  bool Register(const QString &shortcut) override;
  void Unregister() override;
  void SetHandler(std::function<void()> handler) override;
  // Binds the shortcut in a further session, which the desktop shows its dialog for; a new binding
  // replaces the one held before, a refusal keeps it. Asked again for the shortcut it holds, it answers
  // the held binding.
  THotKeyChoice Choose(const QString &shortcut) override;
  void DropChoice() override;
  QString BoundTrigger() const override { return FBound.Description; }

Q_SIGNALS:
  // The request being waited for was answered.
  void Answered();

private Q_SLOTS:
  void Responded(uint response, const QVariantMap &results);
  void Activated(const QDBusMessage &message);

private:
  // A portal session with the shortcut bound in it.
  struct TBinding {
    QString Session;      // the session's object path; empty for none
    QString Trigger;      // the trigger proposed, in the portal's form ("CTRL+SHIFT+e")
    QString Description;  // the desktop's description of the trigger it bound
  };

  bool PortalPresent() const;
  // Calls `method` of the portal with `arguments`, whose last one is the options map that receives the
  // handle token, and waits for the answer of the request the call opens. False when the portal is not
  // there, the call fails, or the answer is a refusal or does not come in time.
  bool Request(const QString &method, QList<QVariant> arguments, QVariantMap &results);
  // Opens a session and binds the shortcut in it, `shortcut` (a shortcut text) preferred; the desktop may
  // show its dialog. Bound fills `binding`; otherwise no session is left open.
  THotKeyChoiceOutcome Bind(const QString &shortcut, TBinding &binding);
  void Close(TBinding &binding);

  QDBusConnection FBus;
  int FWaitMs;
  TBinding FBound;   // what Register bound: its presses run the handler
  TBinding FChoice;  // what Choose holds aside
  int FNextToken = 0;
  std::function<void()> FHandler;
  // The answer of the request being waited for.
  bool FAnswered = false;
  uint FResponse = 2;
  QVariantMap FResults;
};
