/*
 * Decides the main window's behaviour without touching it: how close, minimize and Esc are
 * answered, whether a tray click hides it, the tip and caption with their unsaved note, where it
 * is placed on screens, and zoom steps. Only THotKeyRegistration keeps state: FRegistered, the
 * text it last registered with the global hot key.
 */
#include "unWindowRules.h"

#include "cuDesktop.h"
#include "cuLocalization.h"
#include "cuStrings.h"

#include <algorithm>

THideAnswer AnswerHideRequest(THideRequest request, const THideOptions &options) {
  // Without a tray, hiding would lose the window, so it is minimized instead.
  const THideAnswer hide = options.TrayAvailable ? THideAnswer::Hide : THideAnswer::Minimize;
  switch (request) {
  case THideRequest::CloseButton:
    return options.ShowInTray ? hide : THideAnswer::Default;
  case THideRequest::MinimizeButton:
    // Minimizing is what the button does anyway when there is nowhere to hide.
    return options.ShowInTray && options.HideToTrayByMinimizeButton && options.TrayAvailable ? THideAnswer::Hide
                                                                                             : THideAnswer::Default;
  case THideRequest::Esc:
    return options.ShowInTray && options.HideByEsc ? hide : THideAnswer::Default;
  }
  // Reached only by a value outside the enumeration.
  return THideAnswer::Default;
}

bool TrayClickHides(const TTrayClickState &state) {
  if (!state.Visible || state.Minimized || state.ModalOpen)
    return false;
  // A negative MsSinceDeactivated means no recent deactivation and never counts.
  return state.Active || (state.MsSinceDeactivated >= 0 && state.MsSinceDeactivated < TrayClickDeactivationMs);
}

QString TrayTip(const QString &title, const QString &registeredHotKey, TSaveHealth saves) {
  const QString tip =
      registeredHotKey.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, registeredHotKey);
  return saves == TSaveHealth::Failing ? FormatString(sidChangesNotSaved, {tip}) : tip;
}

QString WindowCaption(const QString &title, TSaveHealth saves) {
  return saves == TSaveHealth::Failing ? FormatString(sidChangesNotSaved, {title}) : title;
}

// Half the screen, in the area's bottom-right corner: for a 1920x1080 screen and an area of 0,0
// 1920x1040, this gives 960x540 at (960, 500).
QRect FirstRunPlacement(const QRect &availableArea, const QSize &screenSize) {
  const int width = screenSize.width() / 2;
  const int height = screenSize.height() / 2;
  return {availableArea.left() + availableArea.width() - width, availableArea.top() + availableArea.height() - height,
          width, height};
}

QRect VisiblePlacement(const QRect &stored, const QList<QRect> &availableAreas, const QList<QSize> &screenSizes) {
  if (availableAreas.isEmpty())
    return stored;
  const bool sized = stored.width() > 0 && stored.height() > 0;
  if (sized)
    for (const QRect &area : availableAreas)
      if (area.contains(stored))
        return stored;
  // The area that overlaps most wins. Because the first comparison beats -1, area 0 is chosen when
  // none overlaps.
  qsizetype best = 0;
  qint64 bestOverlap = -1;
  for (qsizetype i = 0; i < availableAreas.size(); ++i) {
    const QRect overlap = availableAreas[i].intersected(stored);
    const qint64 size = overlap.isValid() ? qint64(overlap.width()) * overlap.height() : 0;
    if (size > bestOverlap) {
      best = i;
      bestOverlap = size;
    }
  }
  const QRect area = availableAreas[best];
  if (!sized) {
    // A missing screen size falls back to the area's own size.
    const QSize screen = best < screenSizes.size() ? screenSizes[best] : area.size();
    return FirstRunPlacement(area, screen).intersected(area);
  }
  // The size is cut to the area first, then the position is clamped. right()+1 is the area's outer
  // edge, so in a 1000-wide area a 300-wide window at 900 moves to 700.
  QRect placed(stored.topLeft(), stored.size().boundedTo(area.size()));
  placed.moveLeft(qBound(area.left(), placed.left(), area.right() + 1 - placed.width()));
  placed.moveTop(qBound(area.top(), placed.top(), area.bottom() + 1 - placed.height()));
  return placed;
}

// Answers whether the registration changed. Text already registered changes nothing. A failed
// attempt with nothing registered before also answers false. Off or empty text unregisters any
// key.
bool THotKeyRegistration::Register(const QString &text, TUse use) {
  if (!text.isEmpty() && use == TUse::On) {
    if (text == FRegistered)
      return false;
    const bool had = !FRegistered.isEmpty();
    GlobalHotKey().Unregister();
    FRegistered = GlobalHotKey().Register(text) ? text : QString();
    return had || !FRegistered.isEmpty();
  }
  if (FRegistered.isEmpty())
    return false;
  GlobalHotKey().Unregister();
  FRegistered.clear();
  return true;
}

THotKeyAvailability THotKeyRegistration::Probe(const QString &text) const {
  // Our own key is taken by us, so it counts as free.
  return text == FRegistered ? THotKeyAvailability::Free : GlobalHotKey().Probe(text);
}

THotKeyChoice THotKeyRegistration::Choose(const QString &text) const {
  const QString bound = GlobalHotKey().BoundTrigger();
  if (!FRegistered.isEmpty() && text == FRegistered && !bound.isEmpty())
    return {THotKeyChoiceOutcome::Bound, bound};
  return GlobalHotKey().Choose(text);
}

void THotKeyRegistration::DropChoice() const { GlobalHotKey().DropChoice(); }

// The trigger the system bound is shown in preference to the text asked for.
QString THotKeyRegistration::Shown() const {
  if (FRegistered.isEmpty())
    return {};
  const QString bound = GlobalHotKey().BoundTrigger();
  return bound.isEmpty() ? FRegistered : bound;
}

// Sizes run from 0 to 2. In and Out move one step within those bounds, and Reset, like any other
// value, gives 0.
int ZoomedFontSize(int fontSize, TZoom zoom) {
  constexpr int largest = 2;
  switch (zoom) {
  case TZoom::In:
    return std::min(fontSize + 1, largest);
  case TZoom::Out:
    return std::max(fontSize - 1, 0);
  case TZoom::Reset:
    break;
  }
  return 0;
}
