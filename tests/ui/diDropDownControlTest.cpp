#include "diDropDownControl.h"

#include "diDropDown.h"
#include "diSheetForm.h"
#include "diSheetSettings.h"
#include "diTextorElement.h"
#include "testFakes.h"
#include "uiTestDocument.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

TEST(DropDownBounds, RowsWidthAndSideFollowTheRoomOnTheDesktop) {
  struct TCase {
    const char *Name;
    TDropDownPlacement In;
    QRect Expected;
  };
  const QRect desktop(0, 0, 1000, 800);
  const TCase cases[] = {
      {"a long list shows 17 rows below its anchor",
       {.Anchor = {100, 100, 200, 20}, .Desktop = desktop, .ItemHeight = 20, .ItemCount = 40, .ListWidth = 150,
        .ScrollBarWidth = 16, .FrameHeight = 2},
       {100, 120, 168, 342}},
      {"an empty list keeps one row, and a list without width is 32 wide",
       {.Anchor = {100, 100, 200, 20}, .Desktop = desktop, .ItemHeight = 20, .ItemCount = 0, .ListWidth = 0,
        .ScrollBarWidth = 16, .FrameHeight = 2},
       {100, 120, 50, 22}},
      {"near the bottom it opens above, ending at the anchor's top",
       {.Anchor = {100, 700, 200, 20}, .Desktop = desktop, .ItemHeight = 20, .ItemCount = 5, .ListWidth = 150,
        .ScrollBarWidth = 16, .FrameHeight = 2},
       {100, 598, 168, 102}},
      {"with little room on both sides it loses rows until it fits",
       {.Anchor = {100, 60, 200, 20}, .Desktop = {0, 0, 1000, 150}, .ItemHeight = 20, .ItemCount = 10,
        .ListWidth = 150, .ScrollBarWidth = 16, .FrameHeight = 2},
       {100, 80, 168, 62}},
      {"at the right edge it moves left, and it is at most three quarters of the desktop wide",
       {.Anchor = {900, 100, 50, 20}, .Desktop = desktop, .ItemHeight = 20, .ItemCount = 2, .ListWidth = 2000,
        .ScrollBarWidth = 16, .FrameHeight = 2},
       {250, 120, 750, 42}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(DropDownBounds(c.In), c.Expected) << c.Name;
  // While open the window only grows.
  EXPECT_EQ(GrownBounds(QRect(100, 120, 168, 342), QRect(110, 120, 150, 62)), QRect(100, 120, 168, 342));
  EXPECT_EQ(GrownBounds(QRect(100, 120, 168, 62), QRect(90, 100, 200, 342)), QRect(90, 100, 200, 342));
}

// A sheet form showing a one-line document whose root opens a list of "one", "two" (with "two a" and
// "two b") and "three"; "one" and "three" have hints; the choice is recorded.
class DropDownControlOnForm : public ::testing::Test {
protected:
  DropDownControlOnForm() {
    Form.SetSheet(Document.Scheme(), Document.Sheet.get());
    Form.resize(400, 300);
    Form.show();
    Document.Schemes.Root().FocusIfNotFocused();
  }
  ~DropDownControlOnForm() override { Form.SetSheet(nullptr, nullptr); }
  TDropDownList &Open() {
    TSheet &sheet = *Document.Sheet;
    auto list = std::make_unique<TDropDownList>(&sheet, sheet.DropDownMetrics(), [this](TDropDownList &chosen) {
      Chosen.append(chosen.Current() ? chosen.Current()->Caption() : QStringLiteral("-"));
    });
    TDropDownList &opened = *list;
    list->AddItem(QStringLiteral("one")).SetHint(QStringLiteral("The first choice"));
    TDropDownItem &two = list->AddItem(QStringLiteral("two"));
    list->AddItem(QStringLiteral("two a"), &two);
    list->AddItem(QStringLiteral("two b"), &two);
    list->AddItem(QStringLiteral("three"))
        .SetHint(QStringLiteral("The third choice, with a hint long enough to be wrapped into several lines "
                                "beside the list rather than running off the screen"));
    list->SetCurrent(list->Root().FirstItem());
    list->SetAnchorRect(QRect(0, 0, 100, 20));
    list->MeasureHeight();
    list->MeasureWidth();
    sheet.OpenDropDown(std::move(list));
    return opened;
  }
  void Key(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
    QApplication::sendEvent(&Form, &press);
  }
  TDropDownControl *Control() const { return Form.findChild<TDropDownControl *>(); }
  // The top of `row` of the open list on the screen.
  int RowTop(int row) const {
    TDropDownControl &control = *Control();
    return control.viewport()->mapToGlobal(QPoint(0, 0)).y() +
           (row - control.verticalScrollBar()->value()) * Document.Sheet->DropDown()->ItemHeight();
  }

  TFakeDesktop Desktop;
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TShownDocument Document{QString(), *Settings};
  TSheetForm Form;
  QStringList Chosen;
};

TEST_F(DropDownControlOnForm, ShowsTheListTakesItsKeysAndClosesWithTheChoice) {
  TDropDownList &list = Open();
  TDropDownControl *control = Control();
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->isVisible());
  EXPECT_EQ(control->Rows().size(), 3u);
  EXPECT_EQ(control->SelectedRow(), 0);
  EXPECT_GE(control->height(), 3 * list.ItemHeight());
  TVisualElement *focused = Document.Sheet->Focused();
  // Down and End move the list's current item and never reach the sheet.
  Key(Qt::Key_Down);
  EXPECT_EQ(list.Current()->Caption(), QLatin1String("two"));
  Key(Qt::Key_End);
  EXPECT_EQ(list.Current()->Caption(), QLatin1String("three"));
  Key(Qt::Key_Up);
  EXPECT_EQ(Document.Sheet->Focused(), focused);
  // Space opens the group (the list grows by two rows, the window with it); closing it leaves the size.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(&Form, &space);
  EXPECT_EQ(control->Rows().size(), 5u);
  const QRect grown = control->geometry();
  // The list as drawn, for a person to look at: $QN_SCREENSHOTS/drop-down-list.png.
  if (const QString folder = qEnvironmentVariable("QN_SCREENSHOTS"); !folder.isEmpty())
    control->grab().save(folder + QLatin1String("/drop-down-list.png"));
  QApplication::sendEvent(&Form, &space);
  EXPECT_EQ(control->Rows().size(), 3u);
  EXPECT_EQ(control->geometry(), grown);
  EXPECT_FALSE(control->verticalScrollBar()->isVisible());  // every row fits
  // Return takes the choice; the Return's character types nothing into the document.
  const QString text = Document.Schemes.Root().Textor().Text();
  Key(Qt::Key_Return);
  EXPECT_EQ(Chosen, QStringList({"two"}));
  EXPECT_EQ(Document.Sheet->DropDown(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Control(), nullptr);
  EXPECT_EQ(Document.Schemes.Root().Textor().Text(), text);
}

TEST_F(DropDownControlOnForm, ALongListShowsSeventeenRowsAndScrollsToTheCurrentOne) {
  TDropDownList &list = Open();
  {
    const TDropDownList::TUpdate update(list);
    for (int i = 0; i < 40; ++i)
      list.AddItem(QStringLiteral("item %1").arg(i));
  }
  list.SetWidth(list.Width() + 1);  // reported as a change: the control refills
  TDropDownControl *control = Control();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->Rows().size(), 43u);
  EXPECT_EQ(control->height(), TDropDownControl::MaxRows * list.ItemHeight() + 2 * control->frameWidth());
  EXPECT_TRUE(control->verticalScrollBar()->isVisible());
  Key(Qt::Key_End);
  EXPECT_EQ(list.Current()->Caption(), QLatin1String("item 39"));
  EXPECT_EQ(control->verticalScrollBar()->value(), 43 - TDropDownControl::MaxRows);
}

TEST_F(DropDownControlOnForm, TheSelectedItemsHintStandsBesideItsRowAndAnItemWithoutOneHidesIt) {
  Open();
  TDropDownControl *control = Control();
  ASSERT_NE(control, nullptr);
  const TDropDownHintWindow &hint = control->HintWindow();
  // Opened on "one": its hint stands at the list's right edge, 2 pixels above the row.
  EXPECT_TRUE(hint.isVisible());
  EXPECT_EQ(hint.text(), QLatin1String("The first choice"));
  EXPECT_EQ(hint.geometry().topLeft(), QPoint(control->frameGeometry().right() + 1, RowTop(0) - 2));
  // Keys move the selection; the hint follows once they are handled.
  Key(Qt::Key_Down);
  QCoreApplication::sendPostedEvents(control, QEvent::MetaCall);
  EXPECT_FALSE(hint.isVisible());  // "two" has none
  Key(Qt::Key_End);
  QCoreApplication::sendPostedEvents(control, QEvent::MetaCall);
  EXPECT_TRUE(hint.isVisible());
  EXPECT_TRUE(hint.text().startsWith(QLatin1String("The third choice")));
  EXPECT_EQ(hint.geometry().top(), RowTop(2) - 2);
  // A long hint is at most a quarter of the desktop wide and wraps into more lines.
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(hint.width(), desktop.width() / 4);
  EXPECT_GT(hint.height(), 2 * hint.fontMetrics().height());
  // The list as drawn with the hint beside it, for a person to look at: $QN_SCREENSHOTS/drop-down-hint.png.
  if (const QString folder = qEnvironmentVariable("QN_SCREENSHOTS"); !folder.isEmpty()) {
    const QRect both = control->frameGeometry() | hint.frameGeometry();
    QImage shot(both.size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawPixmap(control->frameGeometry().topLeft() - both.topLeft(), control->grab());
    painter.drawPixmap(hint.frameGeometry().topLeft() - both.topLeft(), const_cast<TDropDownHintWindow &>(hint).grab());
    painter.end();
    shot.save(folder + QLatin1String("/drop-down-hint.png"));
  }
  // The pointer over the first row selects it and shows its hint at once.
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 2), control->viewport()->mapToGlobal(QPointF(10, 2)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(control->viewport(), &move);
  EXPECT_EQ(hint.text(), QLatin1String("The first choice"));
  EXPECT_EQ(hint.geometry().top(), RowTop(0) - 2);
  // Closing the list takes the hint along.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(hint.isVisible());
}

TEST_F(DropDownControlOnForm, DetachingTheSheetClosesTheListUnchosen) {
  Open();
  ASSERT_NE(Control(), nullptr);
  Form.SetSheet(nullptr, nullptr);
  EXPECT_EQ(Document.Sheet->DropDown(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Control(), nullptr);
  EXPECT_TRUE(Chosen.isEmpty());
}

}  // namespace
