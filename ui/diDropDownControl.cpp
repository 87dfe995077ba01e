/*
 * Places, paints and drives the popup window for the sheet's open drop-down list, along with a
 * tooltip-like hint window beside it. Refill copies the list's visible items into FRows and finds
 * the list's current item among them. It then sizes the scroll bar and takes its bounds from
 * DropDownBounds, or from GrownBounds once the window has been placed. Mouse moves, presses, wheel
 * turns and the keys handed over by the sheet form all go through Select, which writes the chosen
 * row into the list as its current item while FSelecting is set. ShowSelectedHint then shows that
 * item's hint beside its row. A left-button release either toggles an item's children, ignores an
 * unselectable item, or closes the drop-down through the sheet, which frees this control.
 */
#include "diDropDownControl.h"

#include "diCanvas.h"
#include "diClassesImages.h"
#include "diDropDown.h"
#include "diSchemeImages.h"
#include "diSheet.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

QRect DropDownBounds(const TDropDownPlacement &p) {
  const int h = std::max(1, p.ItemHeight);
  int rows = std::min(std::max(p.ItemCount, 1), TDropDownControl::MaxRows);
  const int width = std::min((p.ListWidth > 0 ? p.ListWidth : 32) + p.ScrollBarWidth + 2, p.Desktop.width() * 3 / 4);
  // The room below and above is measured with exclusive edges, since QRect's bottom() is one less
  // than top() + height(). Example: desktop 0..767, anchor 680..700: below is 768 - 701 = 67 and
  // above is 680, so the list opens upwards.
  const int below = p.Desktop.bottom() + 1 - (p.Anchor.bottom() + 1);
  const int above = p.Anchor.top() - p.Desktop.top();
  const bool up = below < above;
  const int room = up ? above : below;
  // Continuing the example with 30 items of 16 pixels and a frame of 2: rows starts at 17, 17 * 16
  // + 2 = 274 fits in 680, and top becomes 680 - 274 = 406. Rows never drops below 1, even when
  // one row does not fit the room.
  while (rows > 1 && h * rows + p.FrameHeight > room)
    --rows;
  const int height = h * rows + p.FrameHeight;
  // Only the right edge is checked: a list that would pass the desktop's right edge is shifted
  // left so it ends exactly there.
  int left = p.Anchor.left();
  if (left + width > p.Desktop.right() + 1)
    left = p.Desktop.right() + 1 - width;
  const int top = up ? p.Anchor.top() - height : p.Anchor.bottom() + 1;
  return {left, top, width, height};
}

// Takes the smaller left and top and the larger width and height. Example: old (100,200 150x100)
// and wanted (100,150 120x80) give (100,150 150x100).
QRect GrownBounds(const QRect &old, const QRect &wanted) {
  const int left = std::min(old.left(), wanted.left());
  const int top = std::min(old.top(), wanted.top());
  return {left, top, std::max(old.width(), wanted.width()), std::max(old.height(), wanted.height())};
}

// Uses the same window flags as the list, so the hint floats above everything without taking the
// focus. The tooltip palette and font give it a tooltip's look, and plain text keeps a hint from
// being read as markup.
TDropDownHintWindow::TDropDownHintWindow(QWidget *owner) : QLabel(owner) {
  setObjectName(QStringLiteral("DropDownHint"));
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setPalette(QToolTip::palette());
  setFont(QToolTip::font());
  setAutoFillBackground(true);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setMargin(2);
  setTextFormat(Qt::PlainText);
}

void TDropDownHintWindow::ShowHint(const QString &hint, const QRect &list, int rowTop, const QRect &desktop) {
  if (hint.isEmpty()) {
    hide();
    return;
  }
  setText(hint);
  // The hint is first laid out on one line; only when it is wider than a quarter of the desktop
  // does it wrap at that width. Example: on a 1920-pixel desktop it wraps at 480. Word wrap is
  // reset on every call, so a short hint after a long one goes back to one line.
  const int widest = std::max(1, desktop.width() / 4);
  setWordWrap(false);
  QSize size = sizeHint();
  if (size.width() > widest) {
    setWordWrap(true);
    size = QSize(widest, heightForWidth(widest));
  }
  setGeometry(QRect(QPoint(list.right() + 1, rowTop - 2), size));
  if (!isVisible())
    show();
}

TDropDownControl::TDropDownControl(TSheet &sheet, QWidget *owner)
    : QAbstractScrollArea(owner), FSheet(sheet), FHint(new TDropDownHintWindow(this)) {
  setObjectName(QStringLiteral("DropDownControl"));
  // A window of its own above everything, with a thin border, that never takes the focus from the sheet.
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tracking lets mouseMoveEvent select rows while the pointer merely hovers.
  viewport()->setMouseTracking(true);
  // qOverload<> picks update() without arguments, so any scroll repaints the rows.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

TDropDownControl::~TDropDownControl() = default;

// Dereferences the sheet's open drop-down; the callers that can run without one (ShowSelectedHint,
// resizeEvent) check DropDown() first.
TDropDownList &TDropDownControl::List() const { return *FSheet.DropDown(); }

void TDropDownControl::Refill() {
  TDropDownList &list = List();
  FRows = list.VisibleItems();
  const auto at = std::find(FRows.begin(), FRows.end(), list.Current());
  // -1 when the list's current item is not among the visible rows, for example under a collapsed
  // parent.
  FSelected = at == FRows.end() ? -1 : int(at - FRows.begin());
  UpdateScrollBar();
  // Without a screen position the anchor falls back to the origin. The screen under the anchor's
  // centre is used, then the primary screen, then a fixed 1024 x 768 area.
  const QPoint origin = FSheet.ContentToScreen(list.AnchorRect()).value_or(QPoint());
  const QRect anchor(origin, list.AnchorRect().size());
  const QScreen *screen = QGuiApplication::screenAt(anchor.center());
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  const QRect wanted = DropDownBounds({.Anchor = anchor,
                                       .Desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768),
                                       .ItemHeight = list.ItemHeight(),
                                       .ItemCount = int(FRows.size()),
                                       .ListWidth = list.Width(),
                                       .ScrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                                       .FrameHeight = 2 * frameWidth()});
  // The first placement takes the wanted bounds. Later refills, such as after an item expands, may
  // only grow the window. The new geometry then resizes the viewport, and resizeEvent updates the
  // scroll bar again.
  setGeometry(FPlaced ? GrownBounds(geometry(), wanted) : wanted);
  FPlaced = true;
  if (!isVisible())
    show();
  viewport()->update();
  ShowSelectedHint();
}

void TDropDownControl::ShowSelectedHint() {
  if (!FSheet.DropDown() || !isVisible()) {
    FHint->hide();
    return;
  }
  const int h = std::max(1, List().ItemHeight());
  // Example: FSelected 20, scroll value 5 and h 16 give shownRow 15 at y 240. The hint appears
  // only if 240 is inside the viewport's height; otherwise the empty hint hides the hint window.
  const int shownRow = FSelected - verticalScrollBar()->value();
  // Only beside a row that is in sight.
  const TDropDownItem *item = FSelected >= 0 && shownRow >= 0 && shownRow * h < viewport()->height()
                                  ? FRows[std::size_t(FSelected)]
                                  : nullptr;
  const int rowTop = viewport()->mapToGlobal(QPoint(0, shownRow * h)).y();
  const QScreen *screen = QGuiApplication::screenAt(geometry().center());
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  FHint->ShowHint(item ? item->Hint() : QString(), frameGeometry(), rowTop,
                  screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
}

void TDropDownControl::hideEvent(QHideEvent *event) {
  // The hint is hidden whenever the list is, for whatever reason the list goes away.
  FHint->hide();
  QAbstractScrollArea::hideEvent(event);
}

void TDropDownControl::UpdateScrollBar() {
  const int h = std::max(1, List().ItemHeight());
  // Only whole rows count. Example: 30 rows, a 272-pixel viewport and h 16 give shown 17 and
  // hidden 13, so the range is 0..13.
  const int shown = std::max(1, viewport()->height() / h);
  const int hidden = std::max(0, int(FRows.size()) - shown);
  setVerticalScrollBarPolicy(hidden > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setRange(0, hidden);
  verticalScrollBar()->setPageStep(shown);
  // Scrolls just enough to keep the selected row in sight. Example: FSelected 25 with the top at 0
  // moves the top to 25 - 17 + 1 = 9.
  if (FSelected >= 0) {
    const int top = verticalScrollBar()->value();
    if (FSelected < top)
      verticalScrollBar()->setValue(FSelected);
    else if (FSelected >= top + shown)
      verticalScrollBar()->setValue(FSelected - shown + 1);
  }
}

int TDropDownControl::RowAt(int y) const {
  const int row = verticalScrollBar()->value() + y / std::max(1, List().ItemHeight());
  // Returns -1 above the viewport or below the last row, so a click in the empty space under the
  // rows clears the selection.
  return y >= 0 && row < int(FRows.size()) ? row : -1;
}

void TDropDownControl::Select(int row) {
  // Repeated calls for the same row do nothing, so the list is not written again while the pointer
  // stays on a row.
  if (row == FSelected)
    return;
  FSelected = row;
  UpdateScrollBar();
  viewport()->update();
  // FSelecting brackets the write, so the form can tell that the list's change came from this
  // control. Row -1 clears the list's current item.
  FSelecting = true;
  List().SetCurrent(row >= 0 ? FRows[std::size_t(row)] : nullptr);
  FSelecting = false;
}

void TDropDownControl::MoveSelection(int key) {
  if (FRows.empty())
    return;
  const int last = int(FRows.size()) - 1;
  // Pages move one row less than a screenful. Example: pageStep 17 moves 16 rows. With no
  // selection, Up goes to the last row, Down to row 0 and Page Down to row 16.
  const int page = std::max(1, verticalScrollBar()->pageStep() - 1);
  int row = FSelected;
  switch (key) {
  case Qt::Key_Up: row = row < 0 ? last : std::max(0, row - 1); break;
  case Qt::Key_Down: row = std::min(last, row + 1); break;
  case Qt::Key_PageUp: row = std::max(0, row - page); break;
  case Qt::Key_PageDown: row = std::min(last, std::max(row, 0) + page); break;
  case Qt::Key_Home: row = 0; break;
  case Qt::Key_End: row = last; break;
  default: return;
  }
  Select(row);
  // Like the keys' own handling, the hint follows once they are done.
  QMetaObject::invokeMethod(this, &TDropDownControl::ShowSelectedHint, Qt::QueuedConnection);
}

void TDropDownControl::Wheel(int angleDelta) {
  // A standard 120-unit notch scrolls 3 rows. A positive delta scrolls up, and the scroll bar
  // clamps the value to its range.
  verticalScrollBar()->setValue(verticalScrollBar()->value() - angleDelta / 40);
}

void TDropDownControl::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  const QPalette colours = palette();
  painter.fillRect(viewport()->rect(), colours.color(QPalette::Base));
  if (FRows.empty())
    return;
  const TDropDownList &list = List();
  const int h = list.ItemHeight();
  // The theme's value font, in which the list measured its items.
  const QFont font = FSheet.Canvas().ThemeFont(TSheetThemeFont::Value).Font();
  for (int row = verticalScrollBar()->value(), y = 0; row < int(FRows.size()) && y < viewport()->height(); ++row, y += h) {
    const TDropDownItem &item = *FRows[std::size_t(row)];
    const bool current = row == FSelected;
    const QRect rect(0, y, viewport()->width(), h);
    int x = item.Indent();
    const QColor highlight = colours.color(QPalette::Highlight);
    const QColor rest = current && item.Selectable() ? highlight : colours.color(QPalette::Base);
    // The glyph column spans Indent + IndentStep from the left edge and is highlighted whenever
    // the row is current. The rest of the row is highlighted only when the item is also
    // selectable.
    if (item.HasChildren()) {
      // The glyph's column stays in the window colour unless the item is current.
      painter.fillRect(QRect(rect.left(), y, x + TDropDownItem::IndentStep, h), current ? highlight : colours.color(QPalette::Base));
      painter.fillRect(QRect(x + TDropDownItem::IndentStep, y, rect.width(), h), rest);
      // The expanded glyph is the cell right after the collapsed one.
      const QImage glyph = SchemeCharImages().CellImage(ClassesImages().Char + (item.Expanded() ? 1 : 0));
      painter.drawImage(QPoint(x + (TDropDownItem::IndentStep - glyph.width()) / 2, y + (h - glyph.height()) / 2), glyph);
    } else {
      painter.fillRect(rect, rest);
    }
    x += TDropDownItem::IndentStep;
    if (item.ImageIndex() >= 0) {
      const QImage image = SchemeCharImages().CellImage(item.ImageIndex());
      // A disabled item's image is drawn at 35% opacity; the caption starts 4 pixels after the
      // image.
      painter.setOpacity(item.Enabled() ? 1.0 : 0.35);
      painter.drawImage(QPoint(x, y + (h - image.height()) / 2), image);
      painter.setOpacity(1.0);
      x += image.width() + 4;
    }
    QColor text = colours.color(QPalette::Text);
    // Grey text for a disabled item takes precedence over the highlighted text colour.
    if (!item.Enabled())
      text = QColor(128, 128, 128);
    else if (current && item.Selectable())
      text = colours.color(QPalette::HighlightedText);
    painter.setPen(text);
    painter.setFont(font);
    painter.drawText(QRect(x, y, rect.width() - x, h), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     item.ShownCaption());
  }
}

void TDropDownControl::mouseMoveEvent(QMouseEvent *event) {
  const QPoint point = event->position().toPoint();
  // Moves reported at the last position are ignored, and a point below the rows keeps the current
  // selection.
  if (point == FLastMouse)
    return;
  FLastMouse = point;
  const int row = RowAt(point.y());
  if (row >= 0) {
    Select(row);
    ShowSelectedHint();
  }
}

void TDropDownControl::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    Select(RowAt(event->position().toPoint().y()));
}

void TDropDownControl::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  // Works on the selected row, not the row under the release. A release in the glyph column, the
  // same width as the one paintEvent fills, toggles the item's children instead of closing the
  // list.
  TDropDownItem *item = FSelected >= 0 ? FRows[std::size_t(FSelected)] : nullptr;
  const QPoint point = event->position().toPoint();
  if (item && item->HasChildren() && point.x() < item->Indent() + TDropDownItem::IndentStep) {
    item->SetExpanded(!item->Expanded());  // the list reports the change: the form refills this control
    return;
  }
  if (item && !item->Selectable())
    return;
  // Closing frees this control: nothing of it may be used afterwards.
  FSheet.CloseDropDown(viewport()->rect().contains(point) ? TDropDownClose::Accept : TDropDownClose::Cancel);
}

void TDropDownControl::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  if (FSheet.DropDown())
    UpdateScrollBar();  // the rows that fit the new size
}

void TDropDownControl::wheelEvent(QWheelEvent *event) {
  Wheel(event->angleDelta().y());
  const int row = RowAt(event->position().toPoint().y());
  // The rows moved under the pointer, so the row now beneath it is selected.
  if (row >= 0)
    Select(row);
  ShowSelectedHint();  // the row moved with the scroll even when the selection stayed
  event->accept();
}
