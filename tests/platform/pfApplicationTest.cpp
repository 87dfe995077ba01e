// An exception that leaves a posted call or an action stops at the application's event delivery: the error box
// shows its message and the program goes on handling events.
#include "pfApplication.h"

#include "cuClasses.h"
#include "testFakes.h"

#include <QAction>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(GuardedApplication, AnExceptionFromAPostedCallEndsOnlyThatCall) {
  TFakeDesktop desktop;
  QStringList ran;
  QTimer::singleShot(0, [&] {
    ran.append(QStringLiteral("first"));
    throw std::runtime_error("out of range");
  });
  QTimer::singleShot(0, [&] { ran.append(QStringLiteral("second")); });
  for (int i = 0; i < 10 && ran.size() < 2; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(ran, QStringList({"first", "second"}));
  ASSERT_EQ(desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(desktop.Ui.Boxes[0].Text, QStringLiteral("out of range."));
}

// Clicks `button` with the left button at its centre, the press and the release delivered as the event loop
// delivers them (through the application's notify).
void Click(QToolButton &button) {
  const QPointF centre = QRectF(button.rect()).center();
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, centre, button.mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &event);
  }
}

TEST(GuardedApplication, AnExceptionFromAnActionIsReportedAndTheActionRunsAgainAtTheNextClick) {
  TFakeDesktop desktop;
  QAction action(QStringLiteral("Paste"));
  int runs = 0;
  QObject::connect(&action, &QAction::triggered, [&] {
    if (++runs == 1)
      throw EException(QStringLiteral("Cannot read the clipboard"));
  });
  QToolButton button;
  button.setDefaultAction(&action);
  button.resize(40, 30);
  Click(button);
  ASSERT_EQ(runs, 1);
  ASSERT_EQ(desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(desktop.Ui.Boxes[0].Text, QStringLiteral("Cannot read the clipboard."));
  EXPECT_FALSE(button.isDown());
  Click(button);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(desktop.Ui.Boxes.size(), 1);
}

}  // namespace
