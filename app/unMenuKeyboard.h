// The keyboard around the main window's menu bar, as the desktop's text editors handle it. A menu opened
// with the mouse gives the keyboard back to the document when it closes, by Esc too. A menu bar entered
// with the keyboard (Alt, F10 or Alt and a menu's letter) keeps it until Esc, which gives it back to the
// document. F10 opens the first menu, and F10 in the menu bar leaves it. Whenever the window's focus would
// rest on no control, or on the menu bar outside its keyboard use, it goes to the document.
#pragma once

#include <QObject>
#include <QPointer>

class QMainWindow;
class QMenuBar;

class TMenuBarKeyboard : public QObject {
public:
  // Watches the application's events for `window` (which owns this object) and its menu bar, which must
  // exist, and gives the keyboard back to `document`. While the window is being destroyed, after its menu
  // bar went, the watch does nothing.
  TMenuBarKeyboard(QMainWindow &window, QWidget &document);

  // The key event goes to the menu bar or one of its menus: Esc there belongs to them and never reaches
  // the window's own use of it (hiding).
  bool OwnsKey(const QObject *receiver) const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Whether the menu bar may keep the focus it holds: while it was entered by keys, or not at all (after
  // Esc in it).
  enum class TBarKeeps { WhileEnteredByKeys, Nothing };
  // After the events in the queue: when no menu is open and the focus rests on nothing of the active
  // window, on the window itself or on a menu bar that may not keep it, the document takes it.
  void ReturnFocusLater(TBarKeeps keeps);
  void ReturnFocusIfIdle(TBarKeeps keeps);

  QMainWindow &FWindow;
  // Kept as a widget: the bar's own type is gone while it is being destroyed, and events of its children
  // still pass the filter then.
  QPointer<QWidget> FBar;
  QPointer<QWidget> FDocument;
  bool FOpenedByMouse = false;  // the last menu of the bar was opened with the mouse
};
