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

#if defined(__SANITIZE_ADDRESS__)
#define QN_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QN_LEAK_CHECKS 1
#endif
#endif
#ifdef QN_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Qt's libraries are built without cleanups for exceptions, so an exception that crosses Qt's delivery of a
// mouse event leaves that delivery's own copies behind (a few hundred bytes, allocated and lost inside Qt).
// The leak check ignores what is allocated from the button's making to the end of the test, Qt's references
// to the button among them.
class TQtUnwindLeaks {
public:
  TQtUnwindLeaks() {
#ifdef QN_LEAK_CHECKS
    __lsan_disable();
#endif
  }
  ~TQtUnwindLeaks() {
#ifdef QN_LEAK_CHECKS
    __lsan_enable();
#endif
  }
  TQtUnwindLeaks(const TQtUnwindLeaks &) = delete;
  TQtUnwindLeaks &operator=(const TQtUnwindLeaks &) = delete;
};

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
  const TQtUnwindLeaks qtOwn;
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
