// An exception that leaves a posted call stops at the application's event delivery: the error box shows its
// message and the program goes on handling events.
#include "pfApplication.h"

#include "cuClasses.h"
#include "testFakes.h"

#include <QTimer>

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

}  // namespace
