#include "unMenuKeyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

TMenuBarKeyboard::TMenuBarKeyboard(QMainWindow &window, QWidget &document)
    : QObject(&window), FWindow(window), FBar(window.menuBar()), FDocument(&document) {
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
    if (!now || now == &FWindow)
      ReturnFocusLater(TBarKeeps::WhileEnteredByKeys);
  });
}

bool TMenuBarKeyboard::OwnsKey(const QObject *receiver) const {
  return FBar && (receiver == FBar || qobject_cast<const QMenu *>(receiver) || FBar->hasFocus());
}

void TMenuBarKeyboard::ReturnFocusLater(TBarKeeps keeps) {
  QTimer::singleShot(0, this, [this, keeps] { ReturnFocusIfIdle(keeps); });
}

void TMenuBarKeyboard::ReturnFocusIfIdle(TBarKeeps keeps) {
  if (!FBar || !FDocument || !FWindow.isActiveWindow() || QApplication::activePopupWidget() ||
      !FDocument->isVisible() || !FDocument->isEnabled())
    return;
  QWidget *focus = QApplication::focusWidget();
  // The menu bar holds the keyboard by its own choice only while it was entered by keys; a menu opened
  // with the mouse hands it on to the bar when it closes by Esc, and the bar keeps it no further.
  const bool barHolds = focus == FBar && !FOpenedByMouse && keeps == TBarKeeps::WhileEnteredByKeys;
  if (!focus || focus == &FWindow || (focus == FBar && !barHolds))
    FDocument->setFocus(Qt::OtherFocusReason);
}

bool TMenuBarKeyboard::eventFilter(QObject *watched, QEvent *event) {
  QWidget *bar = FBar;
  if (!bar || !FDocument || !watched->isWidgetType())
    return false;
  auto *widget = static_cast<QWidget *>(watched);
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    if (widget == bar)
      FOpenedByMouse = true;
    break;
  case QEvent::FocusIn:
    if (widget == bar && FOpenedByMouse)
      ReturnFocusLater(TBarKeeps::WhileEnteredByKeys);
    break;
  case QEvent::ShortcutOverride:
  case QEvent::KeyPress: {
    const bool inMenu = qobject_cast<QMenu *>(widget) != nullptr;
    if (widget->window() != &FWindow && !inMenu)
      break;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // Alt alone, Alt with a menu's letter and F10 enter the bar by the keyboard.
    if (key->key() == Qt::Key_Alt || key->key() == Qt::Key_F10 ||
        (modifiers == Qt::AltModifier && widget != bar && !inMenu))
      FOpenedByMouse = false;
    if (event->type() != QEvent::KeyPress)
      break;
    if (key->key() == Qt::Key_F10 && modifiers == Qt::NoModifier && !inMenu) {
      if (widget == bar)
        FDocument->setFocus(Qt::MenuBarFocusReason);
      else if (auto *menuBar = qobject_cast<QMenuBar *>(bar); menuBar && !menuBar->actions().isEmpty())
        menuBar->setActiveAction(menuBar->actions().first());
      return true;
    }
    // Esc in the bar leaves it for the document, also where the bar kept no place to go back to.
    if (key->key() == Qt::Key_Escape && widget == bar)
      ReturnFocusLater(TBarKeeps::Nothing);
    break;
  }
  default:
    break;
  }
  return false;
}
