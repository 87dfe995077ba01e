// The window that shows one sheet: a scroll surface on which the sheet paints, the only way user input
// reaches the elements. It translates Qt's events into calls on the sheet (through TSheetInput, which
// holds every decision) and the sheet's notifications into scrolling, repainting, the caret and the cursor.
// It also carries the edit actions with their context menu. Without a sheet it paints the window colour
// and ignores input.
#pragma once

#include "cuClasses.h"
#include "cuLocalization.h"
#include "cuProps.h"
#include "cuUndoRedo.h"
#include "diSheet.h"
#include "diSheetInput.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <array>

class QAction;
class QMenu;
class QTimer;
class TDropDownControl;
class TScheme;
class TSheet;
class TVisualElement;

class TSheetForm : public QAbstractScrollArea, private TSheetClient, private TUndoRedoClient,
                   private TLanguageClient, private TPropertyClient {
  Q_OBJECT
public:
  explicit TSheetForm(QWidget *parent = nullptr);
  ~TSheetForm() override;

  // Attaches a scheme and its sheet (either may be null to detach). Both must outlive the attachment;
  // the form stops following the old ones here and on destruction.
  void SetSheet(TScheme *scheme, TSheet *sheet);
  TSheet *Sheet() const { return FInput.Sheet(); }
  TScheme *Scheme() const { return FInput.Scheme(); }
  // The key listeners and the style values live here.
  TSheetInput &Input() { return FInput; }

  // The surface: extent of the content, the scroll position (content coordinate at the client origin),
  // the client size.
  QSize Extent() const { return FExtent; }
  QPoint ScrollPosition() const;
  QSize ClientSize() const;
  // Scrolls to `position`, clamped to the extent.
  void ScrollTo(const QPoint &position);
  // Scrolls so that `rect` (content coordinates) is in view.
  void ScrollIntoView(const QRect &rect);
  // The screen position of the top-left corner of a rectangle in content coordinates; the attached sheet
  // asks it through its own ContentToScreen.
  QPoint ContentToScreen(const QRect &rect) const;

  // The caret in content coordinates (empty: none) and whether it is drawn now (focus and blink phase).
  QRect CaretRect() const { return FCaretRect; }
  bool CaretVisible() const;

  QAction *Action(TEditCommand command) const { return FActions[size_t(command)]; }
  QAction *NonPrintingAction() const { return FNonPrinting; }
  QMenu *EditMenu() const { return FEditMenu; }
  // Reads the enabled states and captions of the edit actions again.
  void UpdateActions();

protected:
  bool event(QEvent *event) override;
  bool viewportEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
  // What the attached sheet tells its window.
  void SheetSizeChanged() override;
  void SheetRepaint(const QRect &area) override;
  void SheetRepaintAll() override;
  void SheetFocusChanged() override;
  void SheetPaletteStateChanged() override;
  void SheetCursorChanged() override;
  void SheetCaretChanged() override;
  void SheetBringIntoView(TBringIntoViewCause cause) override;
  void SheetReadOnlyChanged() override;
  void SheetScreenPosChanged() override;
  void SheetDropDownOpened() override;
  void SheetDropDownChanged() override;
  void SheetDropDownClosed() override;
  void SheetSelectionChanged() override;
  void SheetEditabilityChanged() override;
  // The attached sheet's settings: the non-printing characters' action and the view follow them.
  void PropertyChanged(TProperty &settings) override;
  // The Undo action's state follows the scheme's undo engine.
  void OperationRecorded() override;
  void OperationUndone() override;
  void OperationRedone() override;
  void HistoryCleared() override;
  void LanguageChanged() override { ApplyCaptions(); }
  // Starts and stops following the attached sheet, its settings and its scheme's undo engine.
  void AttachObservers();
  void DetachObservers();
  void SetExtent(const QSize &extent);
  void UpdateScrollBars();
  void UpdateCaret();
  void UpdateCursor();
  void UpdateTabOption();
  void ApplyCaptions();
  void InvalidateCaret();
  void RestartBlink();
  QPoint ToContent(const QPointF &viewportPoint) const;

  TSheetInput FInput;
  QSize FExtent{100, 100};
  QRect FCaretRect;         // content coordinates; empty: no caret
  bool FCaretPhase = true;  // the blinking caret is in its shown half
  bool FScrollingFromSurface = false;
  bool FWantTab = false;
  int FWheelRemainder = 0;  // eighths of a degree not yet turned into pixels
  QTimer *FBlink;
  // The popup list while the sheet's drop-down list is open (SheetDropDownOpened to SheetDropDownClosed); a
  // child window: Qt's parent ownership.
  QPointer<TDropDownControl> FDropDown;
  std::array<QAction *, 8> FActions{};
  QAction *FNonPrinting;
  QMenu *FEditMenu;
  QAction *FMenuUndo;  // the context menu's Undo: always the plain caption
};
