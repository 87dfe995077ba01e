// The sheet form's popup list: the window that shows the sheet's open drop-down list (TDropDownList)
// below or above the element that opened it. It exists from the sheet's SheetDropDownOpened to its
// SheetDropDownClosed, never takes the keyboard focus (the sheet form hands it the list keys), never
// shrinks while open, and writes the row the person points at or moves to into the list as its current
// item. Its placement is a plain function, tested without a window.
#pragma once

#include <QAbstractScrollArea>
#include <QLabel>
#include <QRect>

#include <vector>

class TDropDownItem;
class TDropDownList;
class TSheet;

// What the placement of the popup list depends on.
struct TDropDownPlacement {
  QRect Anchor;          // the opening element, in screen coordinates
  QRect Desktop;         // the available area of the screen it is on
  int ItemHeight = 13;
  int ItemCount = 0;
  int ListWidth = 0;     // the list's measured width; 0 counts as 32
  int ScrollBarWidth = 0;
  int FrameHeight = 2;   // the border, top and bottom together
};

// At most MaxRows rows (at least one); as wide as the list, its scroll bar and 2 pixels, at most three
// quarters of the desktop. Below the anchor, unless there is more room above it; in either room the list
// loses a row at a time until it fits. Left-aligned with the anchor, moved left to end at the desktop's
// right edge.
QRect DropDownBounds(const TDropDownPlacement &placement);
// The bounds while open: a refill may only grow the window, never move its edges inwards.
QRect GrownBounds(const QRect &old, const QRect &wanted);
// The hint window beside the popup list: the selected item's hint, word-wrapped, in the desktop's tooltip
// colours; it never takes the focus.
class TDropDownHintWindow : public QLabel {
public:
  explicit TDropDownHintWindow(QWidget *owner);
  // Shows `hint` with its left at the right edge of `list` and its top 2 pixels above `rowTop` (screen
  // coordinates), at most a quarter of `desktop` wide (longer lines wrap); an empty hint hides the window.
  void ShowHint(const QString &hint, const QRect &list, int rowTop, const QRect &desktop);
};

class TDropDownControl : public QAbstractScrollArea {
  Q_OBJECT

public:
  static constexpr int MaxRows = 17;

  TDropDownControl(TSheet &sheet, QWidget *owner);
  ~TDropDownControl() override;

  // Reads the list's visible items again (the top row stays), sets the bounds (only growing once shown)
  // and shows the window without activating it.
  void Refill();
  // The sheet form's list keys (Up, Down, Page Up, Page Down, Home, End): move the selection.
  void MoveSelection(int key);
  // Mouse wheel turns from the sheet form.
  void Wheel(int angleDelta);
  const std::vector<TDropDownItem *> &Rows() const { return FRows; }
  int SelectedRow() const { return FSelected; }
  // Set while the control writes its selection into the list, so that the form does not refill it.
  bool SelectingFromList() const { return FSelecting; }
  // Shows the selected item's hint beside its row, or hides the hint window when it has none.
  void ShowSelectedHint();
  const TDropDownHintWindow &HintWindow() const { return *FHint; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  TDropDownList &List() const;
  int RowAt(int y) const;
  void Select(int row);
  void UpdateScrollBar();

  TSheet &FSheet;
  std::vector<TDropDownItem *> FRows;  // views into the sheet's open list, which outlives this control
  int FSelected = -1;
  bool FSelecting = false;
  bool FPlaced = false;
  QPoint FLastMouse{-1, -1};
  TDropDownHintWindow *FHint;  // a child window: Qt's parent ownership
};
