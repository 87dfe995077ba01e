/*
 * Exercises TSheet through a fixture that attaches a recording client and parents the scheme's
 * root test panel to the sheet's root element, so element changes surface as recorded notices and
 * paint, hit-test and input calls reach the panels. The tests cover painting and clipping,
 * batching of repaints and notifications between BeginUpdate and EndUpdate, hit testing, focus and
 * mouse routing, marking by ID, realign passes and the kept-rooms table, session save and load,
 * sounds and timers. Tests that use timers or sounds create a TFakeDesktop, whose clock moves only
 * when the test calls Advance. The fixture clears the notices after setup, so every count starts
 * at zero.
 */
#include "diSheet.h"

#include "cuKnot.h"
#include "cuUndoRedo.h"
#include "diCanvas.h"
#include "diSheetSettings.h"
#include "diSoundSettings.h"
#include "testFakes.h"
#include "testKinds.h"
#include "testSheetKeys.h"
#include "testSheetRecorder.h"
#include "testSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// TColor keeps red in the low byte and blue in the third, so kBlue paints as qRgb(0, 0, 255) and
// kRed as qRgb(255, 0, 0) in the pictures below.
constexpr TColor kBlue = 0x00FF0000, kRed = 0x000000FF, kGreen = 0x0000FF00;

class SheetTest : public ::testing::Test {
protected:
  // The recorder is attached before the document joins the sheet, and its notices are cleared
  // afterwards, so each test counts only what it causes itself.
  SheetTest() {
    Sheet->AddClient(Recorder);
    Doc()->SetVisualParent(Sheet->RootElement());
    Notes.clear();
  }
  // Undoes the constructor in reverse order: the document leaves the sheet while the recorder is
  // still attached, and only then is the recorder removed.
  ~SheetTest() override {
    Doc()->SetVisualParent(nullptr);
    Sheet->RemoveClient(Recorder);
  }

  int Count(TSheetNotification code) const { return Recorder.Count(code); }

  // The scheme is created with TElement_TestPanel as its root class, which is what makes this cast
  // hold.
  TElement_TestPanel *Doc() { return static_cast<TElement_TestPanel *>(Scheme.Root()); }
  // Creates a panel under owner, placed in the owner's coordinates, and sets the options after
  // creation; tests that only need geometry pass clNone as the fill.
  TElement_TestPanel *Add(TVisualElement *owner, int left, int top, int width, int height, TColor fill = clNone,
                          TVisualOptions options = {}) {
    TElement_TestPanel *p = AddTestPanel(&Scheme, owner, left, top, width, height, fill);
    p->SetVisualOptions(options);
    return p;
  }
  // Renders the sheet's rect into an image of the rect's size. The translation puts the rect's
  // top-left at pixel (0, 0), and the black background marks pixels that nothing painted. The
  // painter is ended before the image is returned.
  QImage Picture(const QRect &rect, TPaintFlags flags = {}) {
    QImage image(rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.translate(-rect.topLeft());
    Sheet->Paint(&painter, rect, flags);
    painter.end();
    return image;
  }

  // Member order matters: Settings exists before Sheet is built from it, and Notes binds to
  // Recorder, which is declared just above it. Recorder is destroyed before Sheet, after the
  // destructor has removed it as a client.
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TScheme Scheme{&TElement_TestPanel::Class(), QStringLiteral("Quillnote")};
  std::unique_ptr<TSheet> Sheet = std::make_unique<TSheet>(*Settings);
  TSheetRecorder Recorder;
  std::vector<TSheetNotice> &Notes = Recorder.Notices;
};

TEST_F(SheetTest, PaintsNestedPanelsAtTheirPlaces) {
  Doc()->Fill = kBlue;
  TElement_TestPanel *red = Add(Doc(), 10, 10, 40, 20, kRed);
  red->Padding = QMargins(0, 0, 25, 10);  // a panel's size follows its children: 15 + 25 by 10 + 10
  Add(red, 5, 5, 10, 5, kGreen);
  EXPECT_EQ(red->BoundsRect(), QRect(10, 10, 40, 20));
  // The document and the sheet's root follow the children.
  EXPECT_EQ(Doc()->BoundsRect(), QRect(0, 0, 50, 30));
  EXPECT_EQ(Sheet->ContentWidth(), 50);
  EXPECT_EQ(Sheet->ContentHeight(), 30);

  const QImage image = Picture(QRect(0, 0, 60, 40));
  // Green covers sheet x 15-24 and y 15-19, which is red's origin plus 5. So (24, 19) is green's
  // last pixel, (25, 20) is red again, and (49, 29) is red's bottom-right corner.
  EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(49, 29), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(15, 15), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(24, 19), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(25, 20), qRgb(255, 0, 0));
  EXPECT_NE(image.pixel(55, 35), qRgb(0, 0, 255));  // outside the document

  // A rectangle elsewhere on the sheet lands at the same places.
  const QImage part = Picture(QRect(14, 14, 4, 4));
  // Sheet point (14, 14) lies in red just before green begins, and (15, 15) is green's first
  // pixel.
  EXPECT_EQ(part.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(part.pixel(1, 1), qRgb(0, 255, 0));
}

TEST_F(SheetTest, ADisabledSubtreeGetsOneOverlay) {
  TElement_TestPanel *red = Add(Doc(), 0, 0, 40, 20, kRed);
  red->Padding = QMargins(0, 0, 25, 10);
  TElement_TestPanel *green = Add(red, 5, 5, 10, 5, kGreen);
  green->SetDisabled(true);
  // The colour green shows under its own disabled overlay is the reference for the second picture.
  const QRgb once = Picture(QRect(0, 0, 40, 20)).pixel(6, 6);
  EXPECT_NE(once, qRgb(0, 255, 0));
  green->SetDisabled(false);
  red->SetDisabled(true);
  EXPECT_TRUE(green->IsDisabled());
  EXPECT_FALSE(green->IsDisabledOwn());
  // With only red disabled, green inherits the state. The same pixel must match the reference, so
  // the overlay is drawn once for the subtree and not again for green.
  const QImage image = Picture(QRect(0, 0, 40, 20));
  EXPECT_EQ(image.pixel(6, 6), once);
  EXPECT_NE(image.pixel(1, 1), qRgb(255, 0, 0));
}

TEST_F(SheetTest, PaintsOnlyTheChildrenThatMeetTheClip) {
  // Each round runs with the rows once in order and once reversed, so painting cannot depend on
  // children being sorted by position.
  for (bool ordered : {true, false}) {
    std::vector<TElement_TestPanel *> rows;
    for (int i = 0; i < 200; ++i)
      rows.push_back(Add(Doc(), 0, (ordered ? i : 199 - i) * 20, 40, 20, kGreen));
    // The clip's y range 1005-1015 lies in the row spanning 1000-1020. That row is index 50 in
    // order and 149 reversed, since row i then sits at (199 - i) * 20.
    Picture(QRect(5, 1005, 10, 10));
    int painted = 0;
    for (TElement_TestPanel *row : rows)
      painted += row->Paints;
    EXPECT_EQ(painted, 1) << ordered;
    EXPECT_EQ(rows[ordered ? 50 : 149]->Paints, 1) << ordered;
    // The rows are freed so that the second round starts with only its own 200 rows.
    for (TElement_TestPanel *row : rows)
      row->Free();
  }
}

TEST_F(SheetTest, InvalidationsInsideAnUpdateGiveOneRepaint) {
  // Both panels end at x 50, so the document spans 10-50 across before the move.
  TElement_TestPanel *a = Add(Doc(), 10, 10, 40, 20);
  TElement_TestPanel *b = Add(Doc(), 10, 40, 40, 20);
  Notes.clear();
  a->SetBounds({.Left = 12, .Top = 10, .Width = 40, .Height = 20, .Descent = a->Descent()});
  ASSERT_GE(Count(TSheetNotification::Repaint), 2);
  EXPECT_EQ(Notes.front().Area, QRect(10, 10, 40, 20));  // the old area, in sheet coordinates
  EXPECT_EQ(Notes[1].Area, QRect(12, 10, 38, 20));  // inside the document, which a move does not grow

  Notes.clear();
  // Inside the update nothing is sent. EndUpdate then sends one Repaint with no area, and one
  // SizeChanged because b now reaches y 69, past the old bottom of 60.
  Sheet->BeginUpdate();
  a->SetBounds({.Left = 14, .Top = 10, .Width = 40, .Height = 20, .Descent = a->Descent()});
  b->SetBounds({.Left = 10, .Top = 44, .Width = 40, .Height = 25, .Descent = b->Descent()});
  b->SetExternalEditing(true);
  a->Invalidate();
  EXPECT_TRUE(Notes.empty());
  Sheet->EndUpdate();
  ASSERT_EQ(Count(TSheetNotification::Repaint), 1);
  EXPECT_EQ(Notes.back().Code, TSheetNotification::Repaint);
  EXPECT_EQ(Notes.back().Area, std::nullopt);
  EXPECT_EQ(Count(TSheetNotification::SizeChanged), 1);  // the document grew

  // Unchanged bounds invalidate nothing.
  Notes.clear();
  a->SetBounds({.Left = 14, .Top = 10, .Width = 40, .Height = 20, .Descent = a->Descent()});
  EXPECT_TRUE(Notes.empty());
}

TEST_F(SheetTest, HitTestsFindTheDeepestVisibleElement) {
  TElement_TestPanel *outer = Add(Doc(), 10, 10, 60, 40);
  // Padding 0, 0, 42, 22 added to the farthest child edge (above ends at 18, 18) keeps outer at 60
  // by 40.
  outer->Padding = QMargins(0, 0, 42, 22);
  TElement_TestPanel *inner = Add(outer, 5, 5, 10, 10);
  TElement_TestPanel *above = Add(outer, 8, 8, 10, 10);  // later children are on top
  // Sheet (16, 16) is outer-local (6, 6), which is inside inner (5-15) but not inside above
  // (8-18). Local (10, 10) lies in both, and above wins. (60, 45) is local (50, 35), which only
  // outer covers.
  EXPECT_EQ(Sheet->HitTest(QPoint(16, 16), THitTestFlag::Selected), inner);
  EXPECT_EQ(Sheet->HitTest(QPoint(20, 20), THitTestFlag::Selected), above);
  EXPECT_EQ(Sheet->HitTest(QPoint(60, 45), THitTestFlag::Selected), outer);
  EXPECT_EQ(Sheet->HitTest(QPoint(200, 200), THitTestFlag::Selected), nullptr);
  EXPECT_EQ(outer->BoundsRect(), QRect(10, 10, 60, 40));
  above->SetSelected(true);
  // Without the Selected flag a selected element is passed over, so the hit falls to inner beneath
  // it.
  EXPECT_EQ(Sheet->HitTest(QPoint(20, 20), {}), inner);
  EXPECT_EQ(Sheet->HitTest(QPoint(20, 20), THitTestFlag::Selected), above);
  above->SetSelected(false);
  above->SetVisualOptions(TVisualOption::MouseTransparent);
  // A mouse-transparent element is skipped unless Transparent is asked for.
  EXPECT_EQ(Sheet->HitTest(QPoint(20, 20), THitTestFlag::Selected), inner);
  EXPECT_EQ(Sheet->HitTest(QPoint(20, 20), THitTestFlag::Selected | THitTestFlag::Transparent), above);
}

TEST_F(SheetTest, ArrowKeysMoveTheFocus) {
  TElement_TestPanel *a = Add(Doc(), 0, 0, 10, 10, clNone, TVisualOption::Focusable);
  TElement_TestPanel *b = Add(Doc(), 20, 0, 10, 10, clNone, TVisualOption::Focusable);
  TElement_TestPanel *box = Add(Doc(), 40, 0, 30, 30);
  TElement_TestPanel *c = Add(box, 5, 5, 10, 10, clNone, TVisualOption::Focusable);
  a->FocusIfNotFocused();
  EXPECT_EQ(Sheet->Focused(), a);
  EXPECT_EQ(Count(TSheetNotification::FocusChanged), 1);
  struct Step {
    int key;
    TVisualElement *expected;
  } steps[] = {{Qt::Key_Right, b}, {Qt::Key_Right, c}, {Qt::Key_Right, c}, {Qt::Key_Left, b}, {Qt::Key_Up, a}};
  // SendKeyDown returns 0 for a consumed key. The box is not focusable yet, so Right from b enters
  // it and reaches c. Right from c finds nothing further and leaves the focus on c.
  for (const Step &step : steps) {
    EXPECT_EQ(SendKeyDown(*Sheet, step.key), 0);
    EXPECT_EQ(Sheet->Focused(), step.expected);
  }
  // Shift+arrow is left to the element; the other keys go to it first.
  EXPECT_EQ(SendKeyDown(*Sheet, Qt::Key_Right, Qt::ShiftModifier), int(Qt::Key_Right));
  EXPECT_EQ(Sheet->Focused(), a);
  EXPECT_EQ(a->Input.back(), QStringLiteral("down %1").arg(int(Qt::Key_Right)));

  // A focusable container is the next target from inside it, and learns which child the focus leaves.
  box->SetVisualOptions(TVisualOption::Focusable);
  TVisualElement *fromChild = nullptr;
  // Moving up from c lands on the box, now focusable, and fromChild reports c. From b the box is
  // entered from outside, so fromChild comes back null.
  EXPECT_EQ(c->FindNextFocusable({.Horizontal = false, .Forward = false, .VisibleOnly = true}, fromChild), box);
  EXPECT_EQ(fromChild, c);
  EXPECT_EQ(b->FindNextFocusable({.Horizontal = true, .Forward = true, .VisibleOnly = true}, fromChild), box);
  EXPECT_EQ(fromChild, nullptr);
}

TEST_F(SheetTest, KeysAndMouseReachTheirElements) {
  TElement_TestPanel *button = Add(Doc(), 10, 10, 20, 20, clNone, TVisualOption::Focusable | TVisualOption::Pressable);
  TElement_TestPanel *other = Add(Doc(), 40, 10, 20, 20, clNone, TVisualOption::Focusable);
  // A press on a pressable, focusable element focuses it, presses it and makes it hot; releasing
  // inside it counts one click.
  Sheet->MouseDown(QPoint(15, 15), Qt::LeftButton, Qt::NoModifier, TClickKind::Single);
  EXPECT_EQ(Sheet->Focused(), button);
  EXPECT_EQ(Sheet->Pressed(), button);
  EXPECT_EQ(Sheet->Hot(), button);
  Sheet->MouseUp(QPoint(16, 16), Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(Sheet->Pressed(), nullptr);
  EXPECT_EQ(button->Clicks, 1);
  // Released outside: no click.
  Sheet->MouseDown(QPoint(15, 15), Qt::LeftButton, Qt::NoModifier, TClickKind::Single);
  Sheet->MouseMove(QPoint(50, 50), Qt::NoModifier);
  EXPECT_EQ(Sheet->Hot(), button);  // the pressed element keeps the mouse
  Sheet->MouseUp(QPoint(50, 50), Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(button->Clicks, 1);
  // Once the button is released, hovering moves the hot element to other.
  Sheet->MouseMove(QPoint(45, 15), Qt::NoModifier);
  EXPECT_EQ(Sheet->Hot(), other);
  // A press on an element that is not pressable goes up to its parent and focuses nothing new.
  Sheet->MouseDown(QPoint(45, 15), Qt::LeftButton, Qt::NoModifier, TClickKind::Single);
  EXPECT_EQ(Sheet->Focused(), button);

  // Printable characters, space, tab (9) and carriage return (13) reach the focused button. The
  // control characters 1 and 27 do not, and for those SendKeyPress returns 0.
  struct Char {
    char16_t ch;
    bool delivered;
  } chars[] = {{u'a', true}, {u' ', true}, {9, true}, {13, true}, {1, false}, {27, false}};
  for (const Char &c : chars) {
    button->Input.clear();
    const char16_t left = SendKeyPress(*Sheet, c.ch);
    EXPECT_EQ(!button->Input.isEmpty(), c.delivered) << int(c.ch);
    if (!c.delivered) {
      EXPECT_EQ(left, 0);
    }
  }
  EXPECT_EQ(SendKeyDown(*Sheet, Qt::Key_Return), 0);  // consumed by the element itself
  EXPECT_EQ(Sheet->Focused(), button);
  // Nothing pressed: the key goes on.
  EXPECT_EQ(SendKeyDown(*Sheet, Qt::Key_Escape), int(Qt::Key_Escape));
}

TEST_F(SheetTest, HidingOrDetachingTheFocusedElementTakesTheFocus) {
  TElement_TestPanel *a = Add(Doc(), 0, 0, 10, 10, clNone, TVisualOption::Focusable);
  a->FocusIfNotFocused();
  Sheet->SetHot(a);
  // Auto-hiding, and neither checked nor filled: it hides at once.
  a->SetVisualOptions(TVisualOption::Focusable | TVisualOption::AutoHide);
  EXPECT_FALSE(a->IsVisible());
  EXPECT_EQ(Sheet->Focused(), nullptr);
  EXPECT_EQ(Sheet->Hot(), nullptr);
  // A hidden element cannot be focused.
  Sheet->SetFocus(a);
  EXPECT_EQ(Sheet->Focused(), nullptr);

  TElement_TestPanel *b = Add(Doc(), 0, 20, 10, 10, clNone, TVisualOption::Focusable);
  b->FocusIfNotFocused();
  Sheet->SetMarked(b, true);
  // Detaching a focused, marked element clears the focus, removes the element from the sheet's
  // marked list and clears its own mark flag.
  b->SetVisualParent(nullptr);
  EXPECT_EQ(Sheet->Focused(), nullptr);
  EXPECT_TRUE(Sheet->Marked().empty());
  EXPECT_FALSE(b->IsMarked());
  b->Free();
}

// The log's links: the elements with these identities are marked in order, the first marked one is where
// the view goes, and the others are reported missing or not displayable.
class TElement_NotShown : public TElement {
  QN_ELEMENT_CLASS(TElement_NotShown)
};
QN_DEFINE_ELEMENT_CLASS(TElement_NotShown, TElement)

TEST_F(SheetTest, MarkingElementsByIdsReportsWhatWasFound) {
  TElement_TestPanel *a = Add(Doc(), 0, 0, 10, 10);
  TElement_TestPanel *b = Add(Doc(), 0, 20, 10, 10);
  // TElement_NotShown derives from TElement and not from a visual element class, so its ID is
  // expected to come back NotDisplayable.
  TElement *hidden = CreateElement<TElement_NotShown>(&Scheme, Doc());
  // One past the largest of these three IDs, which the test treats as belonging to no element.
  const std::int32_t missing = 1 + std::max({a->ID(), b->ID(), hidden->ID()});
  // Marking the document first shows that the lookup replaces any earlier marks.
  Sheet->SetMarked(Doc(), true);
  // Lookups come back in request order. Only found elements are marked, in that order, and First
  // is the first one found, b, even though a was created earlier.
  const TElementMarks marks = Sheet->MarkElementsByIds(Scheme, {b->ID(), missing, hidden->ID(), a->ID()});
  const std::vector<std::pair<std::int32_t, TElementLookup>> expected = {
      {b->ID(), TElementLookup::Found},
      {missing, TElementLookup::Missing},
      {hidden->ID(), TElementLookup::NotDisplayable},
      {a->ID(), TElementLookup::Found}};
  EXPECT_EQ(marks.Lookups, expected);
  EXPECT_EQ(marks.First, b);
  EXPECT_EQ(Sheet->Marked(), std::vector<TVisualElement *>({b, a}));  // the earlier marks are gone
  // A call that finds nothing returns a null First and still clears the marks.
  EXPECT_EQ(Sheet->MarkElementsByIds(Scheme, {missing}).First, nullptr);
  EXPECT_TRUE(Sheet->Marked().empty());
}

TEST_F(SheetTest, AFocusChangeInsideAnUpdateSendsOneNotification) {
  TElement_TestPanel *group =
      Add(Doc(), 0, 0, 50, 50, clNone, TVisualOption::Focusable | TVisualOption::SelectsChildren);
  TElement_TestPanel *child = Add(group, 0, 0, 10, 10);
  Notes.clear();
  // Inside the update only the focus change is reported. The selection, editability and palette
  // changes send nothing, as counted below.
  Sheet->BeginUpdate();
  group->FocusIfNotFocused();
  child->SetSelected(true);
  group->SetDisabled(true);
  Sheet->EndUpdate();
  EXPECT_EQ(Count(TSheetNotification::FocusChanged), 1);
  EXPECT_EQ(Count(TSheetNotification::SelectionChanged), 0);
  EXPECT_EQ(Count(TSheetNotification::EditabilityChanged), 0);
  EXPECT_EQ(Count(TSheetNotification::PaletteStateChanged), 0);
  // Outside the update each change reports itself.
  Notes.clear();
  child->SetSelected(false);
  group->SetDisabled(false);
  EXPECT_EQ(Count(TSheetNotification::SelectionChanged), 1);
  EXPECT_EQ(Count(TSheetNotification::EditabilityChanged), 1);
  EXPECT_EQ(Count(TSheetNotification::PaletteStateChanged), 1);
}

TEST_F(SheetTest, LimitsSetInsideAnUpdateRealignAtItsEnd) {
  Sheet->BeginUpdate();
  // Inside an update the limits are only recorded as pending; EndUpdate applies them and clears
  // Pending.
  Sheet->SetLimits(800, 600);
  EXPECT_EQ(Sheet->Pending() & (TPendingAction::WidthLimit | TPendingAction::HeightLimit),
            TPendingAction::WidthLimit | TPendingAction::HeightLimit);
  Sheet->EndUpdate();
  EXPECT_EQ(Sheet->Pending(), 0);
  QSize available;
  Doc()->GetAvailableSize(nullptr, available);
  EXPECT_EQ(available, QSize(800, 600));
  // Padding shrinks the available room: 800 - 5 - 7 = 788 across and 600 - 6 - 8 = 586 down.
  Doc()->Padding = QMargins(5, 6, 7, 8);
  Doc()->GetAvailableSize(nullptr, available);
  EXPECT_EQ(available, QSize(788, 586));
}

// Within a realign pass an element keeps the room its parent gave it; an element attached anew and the
// end of the outermost pass ask the parent again. The same holds for a room the sheet keeps and for one the
// element keeps in itself (OwnRoom).
TEST_F(SheetTest, ARealignPassKeepsRoomsUntilTheElementLeavesOrThePassEnds) {
  for (const bool ownRoom : {false, true}) {
    SCOPED_TRACE(ownRoom ? "kept by the element" : "kept by the sheet");
    Sheet->SetLimits(800, 600);
    TElement_TestPanel *child = Add(Doc(), 0, 0, 10, 10);
    child->KeepsOwnRoom = ownRoom;
    // 788 by 586 is the room left inside the document's padding of 5, 6, 7, 8.
    const QSize padded(800 - 5 - 7, 600 - 6 - 8);
    {
      const TSheet::TRealignPass pass(*Sheet);
      EXPECT_EQ(child->RoomFromParent(), QSize(800, 600));
      Doc()->Padding = QMargins(5, 6, 7, 8);  // changes the room without telling the pass
      EXPECT_EQ(child->RoomFromParent(), QSize(800, 600));
      {
        const TSheet::TRealignPass nested(*Sheet);  // a nested pass starts with the rooms forgotten
        EXPECT_EQ(child->RoomFromParent(), padded);
      }
      Doc()->Padding = QMargins();
      // Clearing the padding goes unseen as well, because the outer pass now keeps the padded room
      // that the nested pass asked for.
      EXPECT_EQ(child->RoomFromParent(), padded);
      child->SetVisualParent(nullptr);
      child->SetVisualParent(Doc());
      // Detaching and reattaching drops the kept room, so the parent, now unpadded, is asked
      // again.
      EXPECT_EQ(child->RoomFromParent(), QSize(800, 600));
      Doc()->Padding = QMargins(5, 6, 7, 8);
      // ForgetRooms drops every kept room at once, so the padded room is read anew.
      Sheet->ForgetRooms();
      EXPECT_EQ(child->RoomFromParent(), padded);
      Doc()->Padding = QMargins();
    }
    Doc()->Padding = QMargins(5, 6, 7, 8);
    EXPECT_EQ(child->RoomFromParent(), padded);  // outside a pass the parent is asked each time
    Doc()->Padding = QMargins();
    EXPECT_EQ(child->RoomFromParent(), QSize(800, 600));
  }
}

// The kept rooms of many elements in one pass: each reads back its own room while the table grows, an
// element that leaves loses its room alone, and forgetting or ending the pass drops them all.
TEST(KeptRoomsTest, ManyRoomsGrowEraseAndForget) {
  constexpr int kCount = 5000;
  std::vector<char> addresses(kCount * 16);  // distinct addresses, only compared
  const auto element = [&](int i) { return reinterpret_cast<const TVisualElement *>(&addresses[i * 16]); };
  TKeptRooms rooms;
  // Each round keeps a different height, so a room left over from an earlier round would fail the
  // comparison.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kCount; ++i)
      rooms.Keep(element(i), QSize(i, round));
    rooms.Keep(element(7), QSize(-7, round));  // a second keep replaces the room
    rooms.Erase(element(11));
    for (int i = 0; i < kCount; ++i) {
      const std::optional<QSize> room = rooms.Find(element(i));
      if (i == 11)
        EXPECT_FALSE(room);
      else
        EXPECT_EQ(room, QSize(i == 7 ? -7 : i, round)) << i;
    }
    rooms.Keep(element(11), QSize(11, round));  // the address comes back to life
    EXPECT_EQ(rooms.Find(element(11)), QSize(11, round));
    // Round 0 empties the table with ForgetAll, and rounds 1 and 2 with Release. Either way the
    // sampled finds must come back empty, and the next round's keeps must work again.
    if (round == 0)
      rooms.ForgetAll();
    else
      rooms.Release();
    for (int i = 0; i < kCount; i += 97)
      EXPECT_FALSE(rooms.Find(element(i))) << i;
  }
}

TEST_F(SheetTest, SessionRestoresTheFocusByIndexAndClassName) {
  Add(Doc(), 0, 0, 10, 10, clNone, TVisualOption::Focusable);
  TElement_TestPanel *box = Add(Doc(), 0, 20, 30, 30);
  TElement_TestPanel *target = Add(box, 5, 5, 10, 10, clNone, TVisualOption::Focusable);
  target->FocusData = QStringLiteral("caret 3");
  target->FocusIfNotFocused();
  Sheet->SetScreenPos(7, 90);
  auto session = MakeNode<TKnot>(QStringLiteral("SheetData"));
  TKnot &knot = *session;
  knot.SetAddedOptions(koUniqueParams);  // as in the session file: a write replaces the value
  // SaveSession writes the focused element's index in tree order, its class name, its focus data
  // and the scroll position.
  Sheet->SaveSession(knot);
  EXPECT_EQ(knot.ReadInt(QStringLiteral("FocusedElement"), -1), 3);  // root, first panel, box, target
  EXPECT_EQ(knot.ReadStr(QStringLiteral("FocusedElementType")), QStringLiteral("TElement_TestPanel"));
  EXPECT_EQ(knot.ReadStr(QStringLiteral("FocusData")), QStringLiteral("caret 3"));

  Sheet->SetFocus(nullptr);
  Sheet->SetScreenPos(0, 0);
  // Loading finds the element at the saved index, focuses it only when its class name matches, and
  // hands it the saved focus data.
  Sheet->LoadSession(knot);
  EXPECT_EQ(Sheet->Focused(), target);
  EXPECT_EQ(target->ReceivedFocusData, QStringLiteral("caret 3"));
  EXPECT_EQ(Sheet->ScreenPos(), QPoint(7, 90));

  // Another class at that index: no focus, but the scroll position still comes back.
  Sheet->SetFocus(nullptr);
  Sheet->SetScreenPos(0, 0);
  knot.WriteStr(QStringLiteral("FocusedElementType"), QStringLiteral("TElement_Note"));
  Sheet->LoadSession(knot);
  EXPECT_EQ(Sheet->Focused(), nullptr);
  EXPECT_EQ(Sheet->ScreenPos(), QPoint(7, 90));
  // An index past the end is ignored.
  knot.WriteInt(QStringLiteral("FocusedElement"), 1000);
  Sheet->LoadSession(knot);
  EXPECT_EQ(Sheet->Focused(), nullptr);
}

TEST_F(SheetTest, SoundsAreDroppedWhileOnePlays) {
  // The fake desktop records the data of each sound started. While Playing is set, a new sound is
  // dropped rather than started later, so Started stays empty.
  TFakeDesktop desktop;
  desktop.Sound.Playing = true;
  Sheet->PlaySound(QStringLiteral("diClassesDisableSound"));
  EXPECT_TRUE(desktop.Sound.Started.isEmpty());
  desktop.Sound.Playing = false;
  Sheet->PlaySound(QStringLiteral("diClassesDisableSound"));
  ASSERT_EQ(desktop.Sound.Started.size(), 1);
  // Started holds the sound's data, which for a known name begins with the RIFF header.
  EXPECT_TRUE(desktop.Sound.Started[0].startsWith("RIFF"));
  Sheet->PlaySound(QStringLiteral("noSuchSound"));
  EXPECT_EQ(desktop.Sound.Started.size(), 1);
  // With sounds disabled nothing starts. The setting is restored before the check, so later tests
  // find it on.
  SoundSettings().Enabled().SetValue(false);
  Sheet->PlaySound(QStringLiteral("diClassesItemSound"));
  SoundSettings().Enabled().SetValue(true);
  EXPECT_EQ(desktop.Sound.Started.size(), 1);
}

TEST_F(SheetTest, TheScrollTimerWaitsForTheLeftButton) {
  TFakeDesktop desktop;  // its clock moves only when the test advances it
  bool held = true;
  // The timer asks this query whether the left button is down; the lambda reads held.
  Sheet->SetLeftButtonQuery([&held] { return held; });
  Add(Doc(), 0, 0, 10, 10, clNone, TVisualOption::Focusable)->FocusIfNotFocused();
  EXPECT_TRUE(Sheet->ScrollTimerActive());
  Notes.clear();
  desktop.Clock.Advance(2 * TSheet::TimerDelay);  // fires twice while the button is held
  EXPECT_EQ(Count(TSheetNotification::BringIntoView), 0);
  EXPECT_TRUE(Sheet->ScrollTimerActive());
  held = false;
  // After the release, the timer's next firing, one full delay later, sends one BringIntoView and
  // stops the timer.
  desktop.Clock.Advance(TSheet::TimerDelay - 1);
  EXPECT_EQ(Count(TSheetNotification::BringIntoView), 0);
  desktop.Clock.Advance(1);
  ASSERT_EQ(Count(TSheetNotification::BringIntoView), 1);
  EXPECT_EQ(Notes.back().Cause, TBringIntoViewCause::ScrollTimer);
  EXPECT_FALSE(Sheet->ScrollTimerActive());
}

TEST_F(SheetTest, DelayedActivationWaitsForItsTimerAndEndsWhenTheFocusMovesAway) {
  TFakeDesktop desktop;  // its clock moves only when the test advances it
  TElement_TestPanel *box = Add(Doc(), 0, 0, 30, 30);
  TElement_TestPanel *inner = Add(box, 5, 5, 10, 10, clNone, TVisualOption::Focusable);
  TElement_TestPanel *other = Add(Doc(), 40, 0, 10, 10, clNone, TVisualOption::Focusable);
  // The activation waits one full TimerDelay; one tick short of it, nothing is focused yet.
  Sheet->DelayActivation(box);
  EXPECT_EQ(Sheet->DelayedActivation(), box);
  desktop.Clock.Advance(TSheet::TimerDelay - 1);
  EXPECT_EQ(Sheet->Focused(), nullptr);
  desktop.Clock.Advance(1);
  EXPECT_EQ(Sheet->Focused(), inner);  // activating the box focuses the first focusable element inside
  EXPECT_EQ(Sheet->DelayedActivation(), nullptr);

  // Focusing an element outside the pending one cancels it.
  Sheet->DelayActivation(box);
  // other lies outside box, so focusing it cancels the pending activation, and later ticks leave
  // the focus on other.
  other->FocusIfNotFocused();
  EXPECT_EQ(Sheet->DelayedActivation(), nullptr);
  desktop.Clock.Advance(2 * TSheet::TimerDelay);
  EXPECT_EQ(Sheet->Focused(), other);
}

TEST_F(SheetTest, MessagesSignFollowsTheProblems) {
  auto *note = CreateElement<TElement_Note>(&Scheme, Doc());
  note->SetBounds({.Left = 20, .Top = 0, .Width = 30, .Height = 10, .Descent = note->Descent()});
  note->SetVisualParent(Doc());
  note->Text = QStringLiteral("bad");
  // Validating the text "bad" creates a messages sign parented to the sheet's root rather than to
  // the note.
  note->Validate();
  TMessagesSignElement *sign = note->MessagesSign();
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->Element(), note);
  EXPECT_EQ(sign->VisualParent(), Sheet->RootElement());
  const QSize size = Sheet->Canvas().SkinSize(TSheetThemeElement::ErrorSign);
  ASSERT_GT(size.height(), 0);
  // The sign starts at the note's left, 20, and a quarter of its own height above the note's top,
  // 0.
  EXPECT_EQ(sign->BoundsRect(), QRect(20, -(size.height() / 4), size.width(), size.height()));
  QString hint;
  sign->GetHint(hint);
  EXPECT_EQ(hint, QStringLiteral("\u2022 A bad note"));
  // Mouse transparent: a click passes through it.
  const QPoint onSign = sign->ToSheet(QPoint(1, size.height() - 1));
  EXPECT_NE(Sheet->HitTest(onSign, THitTestFlag::Selected), sign);
  EXPECT_EQ(Sheet->HitTest(onSign, THitTestFlag::Selected | THitTestFlag::Transparent), sign);
  // The sign moves with its element, and goes when the problem does.
  note->SetBounds({.Left = 20, .Top = 40, .Width = 30, .Height = 10, .Descent = note->Descent()});
  // After the note moves to top 40, the sign's top is 40 minus half the sign's height minus 1.
  EXPECT_EQ(sign->Top(), 40 - size.height() / 2 - 1);
  note->Text = QStringLiteral("fine");
  note->Validate();
  EXPECT_EQ(note->MessagesSign(), nullptr);
  // Disabled elements are not checked.
  note->Text = QStringLiteral("bad");
  note->SetDisabled(true);
  note->Validate();
  EXPECT_EQ(note->MessagesSign(), nullptr);
  // Re-enabling the note brings the sign back without another Validate call.
  note->SetDisabled(false);
  EXPECT_NE(note->MessagesSign(), nullptr);
  note->Free();
}

TEST_F(SheetTest, UnacceptedElementsShowTheirText) {
  TFakeDesktop desktop;  // the load reports the unread attribute
  TScheme scheme(&TElement_TestRoot::Class(), QStringLiteral("Quillnote"));
  scheme.LoadFromFile(QN_FIXTURE("unknown.qnt"));
  auto *root = static_cast<TVisualElement *>(scheme.Root());
  TElement_Unaccepted *unaccepted = nullptr;
  // Scans the root's children and keeps the last unaccepted element whose knot name is Foo.
  for (TElement *e = root->FirstChildElement(); e; e = e->NextElement())
    if (auto *u = dynamic_cast<TElement_Unaccepted *>(e); u && u->KnotName() == QLatin1String("Foo"))
      unaccepted = u;
  ASSERT_NE(unaccepted, nullptr);
  unaccepted->SetVisualParent(Doc());
  TSheetCanvas &canvas = Sheet->Canvas();
  const QMargins padding = canvas.SkinPadding(TSheetThemeElement::Unaccepted);
  // The expected size is built from the display lines: the widest line plus the horizontal skin
  // padding, and one fixed line height per non-empty line plus the vertical padding.
  int widest = 0, lines = 0;
  for (const QString &line : unaccepted->Lines()) {
    widest = std::max(widest, canvas.FixedTextWidth(TElement_Unaccepted::DisplayLine(line)));
    lines += line.isEmpty() ? 0 : 1;
  }
  EXPECT_EQ(lines, 3);  // <Foo a="1">, <Bar/>, </Foo>
  EXPECT_EQ(unaccepted->Width(), widest + padding.left() + padding.right());
  EXPECT_EQ(unaccepted->Height(), lines * canvas.FixedLineHeight() + padding.top() + padding.bottom());
  unaccepted->SetVisualParent(nullptr);

  // The tab here becomes eight spaces. A line of 100 characters stays whole, while 101 are cut to
  // 97 plus three dots, which keeps the line at 100.
  EXPECT_EQ(TElement_Unaccepted::DisplayLine(QStringLiteral("a\tb")), QStringLiteral("a        b"));
  EXPECT_EQ(TElement_Unaccepted::DisplayLine(QString(100, QLatin1Char('x'))), QString(100, QLatin1Char('x')));
  EXPECT_EQ(TElement_Unaccepted::DisplayLine(QString(101, QLatin1Char('x'))),
            QString(97, QLatin1Char('x')) + QLatin1String("..."));
}

}  // namespace
