// An exception that leaves an action or a posted call stops at the application's event delivery: the
// error box shows its message and the program goes on handling events.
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

TEST(GuardedApplication, AnExceptionFromAnActionIsReportedAndTheProgramGoesOn) {
  ASSERT_NE(dynamic_cast<TGuardedApplication *>(QCoreApplication::instance()), nullptr);
  TFakeDesktop desktop;
  int runs = 0;
  QAction action(QStringLiteral("Export"));
  QObject::connect(&action, &QAction::triggered, [&] {
    if (++runs == 1)
      throw EException(QStringLiteral("Cannot create file \"x.qnt\""));
  });
  QToolButton button;
  button.setDefaultAction(&action);
  button.resize(60, 20);
  const auto click = [&] {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(10, 10), button.mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&button, &event);
    }
  };
  click();
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(desktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(desktop.Ui.Boxes[0].Text, QStringLiteral("Cannot create file \"x.qnt\"."));
  EXPECT_EQ(desktop.Ui.Boxes[0].Flags & mbIconMask, mbIconError);
  // The same action runs again, now to its end, and reports nothing.
  click();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(desktop.Ui.Boxes.size(), 1);
}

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

}  // namespace
