/*
 * Implements the desktop user-interface service on Qt Widgets. MessageBox turns the portable
 * button set and icon into a modal QMessageBox over the active window, then maps the pressed
 * button back to a portable answer. The wait and drag cursor setters only record state and then
 * call ApplyCursor. ApplyCursor pushes, changes or pops this object's single entry on Qt's
 * override-cursor stack, and the destructor pops that entry if it is still there.
 */
#include "pfUserInterface.h"

#include "diCursors.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct TButton {
  QMessageBox::StandardButton Button;
  TMessageAnswer Answer;
};

// Each list is in display order, and style.Default indexes into it. Ok, and any value no case
// returns, falls through to a lone Ok button.
std::vector<TButton> ButtonsOf(TMessageButtons buttons) {
  using A = TMessageAnswer;
  switch (buttons) {
  case TMessageButtons::OkCancel: return {{QMessageBox::Ok, A::Ok}, {QMessageBox::Cancel, A::Cancel}};
  case TMessageButtons::YesNoCancel:
    return {{QMessageBox::Yes, A::Yes}, {QMessageBox::No, A::No}, {QMessageBox::Cancel, A::Cancel}};
  case TMessageButtons::YesNo: return {{QMessageBox::Yes, A::Yes}, {QMessageBox::No, A::No}};
  case TMessageButtons::RetryCancel: return {{QMessageBox::Retry, A::Retry}, {QMessageBox::Cancel, A::Cancel}};
  case TMessageButtons::Ok: break;
  }
  return {{QMessageBox::Ok, A::Ok}};
}

QMessageBox::Icon IconOf(TMessageIcon icon) {
  switch (icon) {
  case TMessageIcon::Error: return QMessageBox::Critical;
  case TMessageIcon::Question: return QMessageBox::Question;
  case TMessageIcon::Warning: return QMessageBox::Warning;
  case TMessageIcon::Information: return QMessageBox::Information;
  case TMessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

TMessageAnswer TQtUserInterface::MessageBox(const QString &text, const QString &caption,
                                            const TMessageBoxStyle &style) {
  QWidget *parent = QApplication::activeWindow();
  QMessageBox box(IconOf(style.Icon), caption, text, QMessageBox::NoButton, parent);
  // Without this, a parent that stays on top could cover its own message box.
  if (parent && parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
  const std::vector<TButton> buttons = ButtonsOf(style.Buttons);
  for (const TButton &b : buttons)
    box.addButton(b.Button);
  const size_t defaultIndex = size_t(style.Default);
  // An out-of-range default falls back to the first button. For example, Default 2 with OkCancel
  // (two buttons) picks Ok.
  box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].Button);
  // Closing without a button answers Cancel, else No, else the only button.
  const TButton &escape = buttons.size() == 1                                 ? buttons[0]
                          : buttons.back().Answer == TMessageAnswer::Cancel ? buttons.back()
                                                                            : buttons[1];
  box.setEscapeButton(escape.Button);
  box.exec();
  // Closing the box with Esc reports the escape button. When nothing was clicked, NoButton matches
  // no entry and the loop falls through to the escape answer.
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  for (const TButton &b : buttons)
    if (b.Button == pressed)
      return b.Answer;
  return escape.Answer;
}

TQtUserInterface::~TQtUserInterface() {
  if (FOverridden)
    QGuiApplication::restoreOverrideCursor();
}

void TQtUserInterface::SetWaitCursor(bool waiting) {
  FWaiting = waiting;
  ApplyCursor();
}

void TQtUserInterface::SetDragCursor(const TPointerCursor &cursor) {
  FDragCursor = cursor;
  ApplyCursor();
}

void TQtUserInterface::ClearDragCursor() {
  FDragCursor.reset();
  ApplyCursor();
}

void TQtUserInterface::ApplyCursor() {
  const std::optional<TPointerCursor> wanted =
      FWaiting ? std::optional<TPointerCursor>(Qt::WaitCursor) : FDragCursor;
  if (!wanted) {
    if (FOverridden)
      QGuiApplication::restoreOverrideCursor();
    FOverridden = false;
  } else if (FOverridden) {
    // The entry is already pushed, so it is replaced rather than pushed again, and a single
    // restore still removes it.
    QGuiApplication::changeOverrideCursor(PointerCursor(*wanted, qApp->devicePixelRatio()));
  } else {
    QGuiApplication::setOverrideCursor(PointerCursor(*wanted, qApp->devicePixelRatio()));
    FOverridden = true;
  }
}

void TQtUserInterface::Beep() { QApplication::beep(); }
