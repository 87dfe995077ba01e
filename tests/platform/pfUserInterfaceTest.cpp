/*
 * Tests TQtUserInterface's message boxes and its wait and drag cursors on Qt's override stack.
 * MessageBox blocks until the box is answered, so Answer schedules the answer first and lets the
 * box's own event loop run it. The cursor tests trace which shape is on top after each call and
 * end with no entry left behind.
 */
#include "pfUserInterface.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Shows a box and answers it once it is up: with `key` sent to it, or by clicking the button `click`.
TMessageAnswer Answer(const TMessageBoxStyle &style, int key, QMessageBox::StandardButton click = QMessageBox::NoButton,
                      QMessageBox::Icon *icon = nullptr) {
  // A zero-time timer fires only once MessageBox has entered its modal loop, which is when
  // activeModalWidget returns the box.
  QTimer::singleShot(0, [=] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    if (icon)
      *icon = box->icon();
    if (click != QMessageBox::NoButton) {
      box->button(click)->click();
      return;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // The key goes to the focused widget, as a real press would, or to the box when nothing in it
    // has focus.
    QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
  });
  return TQtUserInterface().MessageBox(QStringLiteral("Text"), QStringLiteral("Caption"), style);
}

TEST(QtUserInterface, MessageBoxButtonsAndAnswers) {
  using B = TMessageButtons;
  using A = TMessageAnswer;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // A box with only OK answers Ok to Escape.
  EXPECT_EQ(Answer({.Icon = TMessageIcon::Information}, Qt::Key_Escape, QMessageBox::NoButton, &icon), A::Ok);
  EXPECT_EQ(icon, QMessageBox::Information);
  // Without Cancel, Escape in a Yes/No box answers No.
  EXPECT_EQ(Answer({.Buttons = B::YesNo, .Icon = TMessageIcon::Question}, Qt::Key_Escape, QMessageBox::NoButton, &icon),
            A::No);
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_EQ(Answer({.Buttons = B::YesNoCancel}, Qt::Key_Escape), A::Cancel);
  EXPECT_EQ(Answer({.Buttons = B::YesNoCancel}, 0, QMessageBox::Yes), A::Yes);
  // Default Second makes Return choose Cancel; without it Return chooses the first button, Ok.
  EXPECT_EQ(Answer({.Buttons = B::OkCancel, .Default = TDefaultButton::Second}, Qt::Key_Return), A::Cancel);
  EXPECT_EQ(Answer({.Buttons = B::OkCancel}, Qt::Key_Return), A::Ok);
  // The Error icon shows as QMessageBox::Critical.
  EXPECT_EQ(Answer({.Buttons = B::RetryCancel, .Icon = TMessageIcon::Error}, 0, QMessageBox::Retry, &icon), A::Retry);
  EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(QtUserInterface, WaitCursorOverridesEveryWindow) {
  TQtUserInterface ui;
  ui.SetWaitCursor(true);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ui.SetWaitCursor(false);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The one cursor of the program on Qt's override stack: none, or its shape.
std::optional<Qt::CursorShape> Overriding() {
  const QCursor *cursor = QGuiApplication::overrideCursor();
  return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

// Trace: Drag, then Copy, then WaitOn shows Wait; Drag, Clear and Copy while waiting change
// nothing visible; WaitOff then reveals Copy, the last drag cursor set. The second round, WaitOn,
// Drag, WaitOff, ends on DragMove.
TEST(QtUserInterface, TheBusyCursorStaysInFrontOfTheDragCursorUntilTheWaitEnds) {
  TQtUserInterface ui;
  enum class TCall { WaitOn, WaitOff, Drag, Copy, Clear };
  const struct {
    TCall Call;
    std::optional<Qt::CursorShape> Shown;
  } steps[] = {
      {TCall::Drag, Qt::DragMoveCursor},    {TCall::Copy, Qt::DragCopyCursor}, {TCall::WaitOn, Qt::WaitCursor},
      {TCall::Drag, Qt::WaitCursor},        {TCall::Clear, Qt::WaitCursor},    {TCall::Copy, Qt::WaitCursor},
      {TCall::WaitOff, Qt::DragCopyCursor}, {TCall::Clear, std::nullopt},      {TCall::Clear, std::nullopt},
      {TCall::WaitOn, Qt::WaitCursor},      {TCall::Drag, Qt::WaitCursor},     {TCall::WaitOff, Qt::DragMoveCursor},
      {TCall::Clear, std::nullopt},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    switch (steps[i].Call) {
    case TCall::WaitOn: ui.SetWaitCursor(true); break;
    case TCall::WaitOff: ui.SetWaitCursor(false); break;
    case TCall::Drag: ui.SetDragCursor(Qt::DragMoveCursor); break;
    case TCall::Copy: ui.SetDragCursor(Qt::DragCopyCursor); break;
    case TCall::Clear: ui.ClearDragCursor(); break;
    }
    EXPECT_EQ(Overriding(), steps[i].Shown) << "step " << i;
  }
  // Whatever else pushed an override cursor keeps it: the program pops only its own entry.
  QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
  ui.ClearDragCursor();
  EXPECT_EQ(Overriding(), Qt::CrossCursor);
  // Pops the test's own entry so the stack is empty for later tests.
  QGuiApplication::restoreOverrideCursor();
}

}  // namespace
