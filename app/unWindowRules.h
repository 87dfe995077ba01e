// The main window's decisions, kept apart from the widget so that tests reach them without a window: what
// a close, a minimize or Esc does, what a click on the tray icon does, the tip and the caption, where the
// window goes on a first run and where a stored placement may put it, and which hotkey is registered.
#pragma once

#include "cuDesktop.h"

#include <QList>
#include <QRect>
#include <QString>

// The settings and the desktop as a hiding request sees them.
struct THideOptions {
  bool ShowInTray = true;
  bool HideByEsc = true;
  bool HideToTrayByMinimizeButton = false;
  bool TrayAvailable = true;  // the desktop has a notification area
};

enum class THideRequest { CloseButton, MinimizeButton, Esc };
// Default: what the window does without us (close ends the program, minimize minimizes, Esc goes on to
// the controls). Without a notification area the window is never hidden: it is minimized instead.
enum class THideAnswer { Default, Hide, Minimize };
THideAnswer AnswerHideRequest(THideRequest request, const THideOptions &options);

// The window as a left click on the tray icon finds it.
struct TTrayClickState {
  bool Visible = false;
  bool Minimized = false;
  bool ModalOpen = false;
  bool Active = false;       // the window has the focus now
  qint64 MsSinceDeactivated = -1;  // since the window last lost the focus; negative: never
};
// How long after losing the focus a window still counts as active for a click on the tray icon (the click
// itself may take the focus away just before it arrives).
constexpr qint64 TrayClickDeactivationMs = 500;
// True: the click hides the window (it was visible, not minimized, no dialog of ours open, and it had the
// focus just now). False: the click shows it.
bool TrayClickHides(const TTrayClickState &state);

// Whether the document's saves are failing, so that its changes are not saved.
enum class TSaveHealth : std::uint8_t { Saving, Failing };
// The tray tip: the title, with the registered hotkey in parentheses when there is one ("Quillnote
// (Ctrl+Shift+E)"), followed by the not-saved note while saves fail.
QString TrayTip(const QString &title, const QString &registeredHotKey, TSaveHealth saves);
// The window caption: the title, or the not-saved note while saves fail.
QString WindowCaption(const QString &title, TSaveHealth saves);

// The lower right quarter of the screen: half the screen's width and height (rounded toward zero), its
// right and bottom edges at those of the available area.
QRect FirstRunPlacement(const QRect &availableArea, const QSize &screenSize);
// `stored` when it lies whole on one of the available areas of the attached screens; otherwise a place
// where the window is seen whole: the stored size (limited to the area, and the first-run size when it is
// empty or negative) on the area that the stored rectangle overlaps most (the first area when none),
// moved inside it. Areas may lie at negative coordinates (a screen left of or above the primary one).
QRect VisiblePlacement(const QRect &stored, const QList<QRect> &availableAreas, const QList<QSize> &screenSizes);

// The hotkey that shows the window, registered through GlobalHotKey() of cuDesktop.
class THotKeyRegistration {
public:
  // Registers `text` when it is not empty and the hotkey is On, in place of a different one registered
  // before; otherwise unregisters. A text that cannot be registered (no such key, taken by another
  // program) leaves none registered and is not reported. Answers whether the registered hotkey changed.
  enum class TUse : std::uint8_t { Off, On };
  bool Register(const QString &text, TUse use);
  // Whether the desktop would give the program `text` now (Free for the registered one); what is
  // registered stays as it is.
  THotKeyAvailability Probe(const QString &text) const;
  // The text registered now; empty when none.
  const QString &Registered() const { return FRegistered; }
  // Hands `text` to the desktop's own dialog where the desktop binds shortcuts itself
  // (TGlobalHotKey::Choose); the registered hotkey counts as bound as it stands, without a dialog.
  THotKeyChoice Choose(const QString &text) const;
  // Releases what Choose bound and Register did not take over.
  void DropChoice() const;
  // The registered hotkey as the person knows it: the desktop's description of its binding where the
  // desktop binds it, else the registered text; empty when none.
  QString Shown() const;

private:
  QString FRegistered;
};

// One step of the zoom keys through the "FontSize" values 0 (normal), 1 (large) and 2 (great): In and Out
// stop at the ends, Reset goes back to normal.
enum class TZoom { In, Out, Reset };
int ZoomedFontSize(int fontSize, TZoom zoom);
