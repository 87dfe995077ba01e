#include "diSheetForm.h"

#include "diDropDownControl.h"

#include "cuColors.h"
#include "cuDesktop.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUndoRedo.h"
#include "diCursors.h"
#include "diClasses.h"
#include "diSheet.h"
#include "diSheetFormSettings.h"
#include "diSheetSettings.h"
#include "diTextorElement.h"
#include "diThemes.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolTip>

namespace {

constexpr int kLineStep = 10;    // pixels of a scroll bar arrow
constexpr int kWheelNotch = 26;  // pixels of one wheel notch (120 eighths of a degree)

// The key as the sheet knows it: Shift+Tab arrives from Qt as Backtab, and the keypad flag means nothing
// to the elements.
int SheetKey(const QKeyEvent &event) { return event.key() == Qt::Key_Backtab ? int(Qt::Key_Tab) : event.key(); }
Qt::KeyboardModifiers SheetModifiers(const QKeyEvent &event) {
  Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (event.key() == Qt::Key_Backtab)
    modifiers |= Qt::ShiftModifier;
  return modifiers;
}

// The surface's scroll bars. When only the value moves, a bar repaints the old and the new place of its
// thumb instead of the whole bar, and nothing when the thumb stays on the same pixels (a wheel notch in a
// long document): the groove and the arrows look the same at every value in between, and the style's
// paint of a whole window-high bar costs as much as a wheel step's strip of text. At either end of the
// range the whole bar is repainted, for styles that draw the arrows differently there.
class TSurfaceScrollBar : public QScrollBar {
public:
  explicit TSurfaceScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

protected:
  void sliderChange(SliderChange change) override {
    const QRect thumb = Thumb();
    const bool atEnd = value() == minimum() || value() == maximum();
    if (change != SliderValueChange || atEnd || FAtEnd)
      QScrollBar::sliderChange(change);
    else if (thumb != FThumb)
      update(QRegion(FThumb).united(thumb));
    FThumb = thumb;
    FAtEnd = atEnd;
  }
  void resizeEvent(QResizeEvent *event) override {
    QScrollBar::resizeEvent(event);
    FThumb = Thumb();
  }

private:
  // The thumb's rectangle as the style places it, with a pixel around it for its outline.
  QRect Thumb() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this)
               .adjusted(-1, -1, 1, 1) &
           rect();
  }

  QRect FThumb;  // where the thumb is painted (or about to be)
  bool FAtEnd = true;
};

}  // namespace

TSheetForm::TSheetForm(QWidget *parent) : QAbstractScrollArea(parent), FBlink(new QTimer(this)) {
  setVerticalScrollBar(new TSurfaceScrollBar(Qt::Vertical));
  setHorizontalScrollBar(new TSurfaceScrollBar(Qt::Horizontal));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  // The sheet paints every pixel of what it is asked for; Qt need not clear it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kLineStep);
  horizontalScrollBar()->setSingleStep(kLineStep);

  // Pure painting: the caret's blink decides nothing, so it may use Qt's timer.
  connect(FBlink, &QTimer::timeout, this, [this] {
    FCaretPhase = !FCaretPhase;
    InvalidateCaret();
  });

  const int sids[] = {sidEditUndo, sidEditRedo, sidEditCut, sidEditCopy, sidEditCopyText, sidEditPaste,
                      sidEditDelete, sidEditSelectAll};
  for (size_t i = 0; i < FActions.size(); ++i) {
    QAction *action = new QAction(LoadString(sids[i]), this);
    const auto command = TEditCommand(i);
    connect(action, &QAction::triggered, this, [this, command] {
      FInput.Execute(command);
      UpdateActions();
    });
    FActions[i] = action;
  }
  // Every action shows its keys in the menus. Only Copy as Text is triggered by its shortcut on this
  // widget; the other keys come through the keyboard route of the sheet, so their actions are never added
  // to a widget that takes the focus and their shortcuts fire at most inside an open menu.
  for (size_t i = 0; i < FActions.size(); ++i) {
    FActions[i]->setShortcuts(CommandShortcuts(TEditCommand(i)));
    FActions[i]->setShortcutContext(Qt::WidgetShortcut);
  }
  addAction(Action(TEditCommand::CopyText));
  FNonPrinting = new QAction(LoadString(sidViewNonPrintingCharacters), this);
  FNonPrinting->setCheckable(true);
  connect(FNonPrinting, &QAction::toggled, this, [this](bool on) {
    if (Sheet())
      Sheet()->Settings().NonPrintingCharacters().SetValue(on);
  });

  FEditMenu = new QMenu(this);
  FMenuUndo = FEditMenu->addAction(LoadString(sidEditUndo));
  connect(FMenuUndo, &QAction::triggered, Action(TEditCommand::Undo), &QAction::trigger);
  FEditMenu->addSeparator();
  for (TEditCommand c : {TEditCommand::Cut, TEditCommand::Copy, TEditCommand::Paste, TEditCommand::Delete})
    FEditMenu->addAction(Action(c));
  FEditMenu->addSeparator();
  FEditMenu->addAction(Action(TEditCommand::SelectAll));

  Localization().AddClient(*this);
  SetExtent(QSize(0, 0));
  UpdateActions();
}

TSheetForm::~TSheetForm() {
  SetSheet(nullptr, nullptr);
  Localization().RemoveClient(*this);
}

void TSheetForm::AttachObservers() {
  if (TSheet *sheet = Sheet()) {
    sheet->AddClient(*this);
    sheet->Settings().AddClient(*this);
  }
  if (TUndoRedo *engine = Scheme() ? Scheme()->UndoRedo() : nullptr)
    engine->AddClient(*this);
}

void TSheetForm::DetachObservers() {
  if (TSheet *sheet = Sheet()) {
    sheet->RemoveClient(*this);
    sheet->Settings().RemoveClient(*this);
  }
  if (TUndoRedo *engine = Scheme() ? Scheme()->UndoRedo() : nullptr)
    engine->RemoveClient(*this);
}

void TSheetForm::SetSheet(TScheme *scheme, TSheet *sheet) {
  if (scheme == Scheme() && sheet == Sheet())
    return;
  if (Sheet()) {
    Sheet()->CloseDropDown(TDropDownClose::Cancel);
    Sheet()->SetContentToScreen(nullptr);
    if (Sheet()->Active())
      Sheet()->SetActive(false);
  }
  DetachObservers();
  FInput.SetSheet(scheme, sheet);
  AttachObservers();
  if (sheet) {
    sheet->SetContentToScreen([this](const QRect &rect) { return ContentToScreen(rect); });
    // The desktop's metrics, for the click series here and the elements' own timing.
    const QStyleHints &hints = *QGuiApplication::styleHints();
    sheet->SetStyle({.DoubleClickMs = hints.mouseDoubleClickInterval(),
                     .CursorFlashMs = hints.cursorFlashTime(),
                     .DragDistance = hints.startDragDistance()});
    // A hidden surface has no size of its own yet; the first resize of the shown one gives the limits, so
    // that a long document is not laid out for a size it never shows.
    if (isVisible())
      sheet->SetLimits(ClientSize().width(), ClientSize().height());
    SetExtent(QSize(sheet->ContentWidth(), sheet->ContentHeight()));
    ScrollTo(sheet->ScreenPos());
    const QSignalBlocker blocker(FNonPrinting);
    FNonPrinting->setChecked(sheet->Settings().NonPrintingCharacters().Value());
    if (hasFocus())
      sheet->SetActive(true);
  } else {
    SetExtent(QSize(0, 0));
    const QSignalBlocker blocker(FNonPrinting);
    FNonPrinting->setChecked(false);
  }
  UpdateCaret();
  UpdateCursor();
  viewport()->update();
  UpdateActions();
  UpdateTabOption();
}

// ---------------------------------------------------------------------------------------------------------
// Notifications

void TSheetForm::SheetSizeChanged() {
  SetExtent(QSize(Sheet()->ContentWidth(), Sheet()->ContentHeight()));
  viewport()->update();
}

void TSheetForm::SheetRepaint(const QRect &area) { viewport()->update(area.translated(-ScrollPosition())); }

void TSheetForm::SheetRepaintAll() { viewport()->update(); }

void TSheetForm::SheetFocusChanged() {
  UpdateActions();
  UpdateTabOption();
}

void TSheetForm::SheetPaletteStateChanged() {
  UpdateActions();
  UpdateTabOption();
}

void TSheetForm::SheetCursorChanged() { UpdateCursor(); }

void TSheetForm::SheetCaretChanged() { UpdateCaret(); }

void TSheetForm::SheetBringIntoView(TBringIntoViewCause cause) {
  const TSheet &sheet = *Sheet();
  if (sheet.CaretKind() != TCaretKind::None)
    ScrollTo(ScrollCaretIntoView(ScrollPosition(), ClientSize(), sheet.CaretRect(),
                                 cause == TBringIntoViewCause::ScrollTimer ? TCaretMargin::Sides : TCaretMargin::None));
}

void TSheetForm::SheetReadOnlyChanged() { UpdateActions(); }

void TSheetForm::SheetScreenPosChanged() {
  if (!FScrollingFromSurface)
    ScrollTo(Sheet()->ScreenPos());
}

void TSheetForm::SheetDropDownOpened() {
  delete FDropDown;
  FDropDown = new TDropDownControl(*Sheet(), this);
  FDropDown->Refill();
}

void TSheetForm::SheetDropDownChanged() {
  if (FDropDown && !FDropDown->SelectingFromList())
    FDropDown->Refill();
}

void TSheetForm::SheetDropDownClosed() {
  // Later: the close may come from the control's own mouse handler.
  if (TDropDownControl *control = FDropDown) {
    FDropDown = nullptr;
    control->hide();
    control->deleteLater();
  }
}

// Not in the table of the form's own reactions, but the edit commands' states depend on both.
void TSheetForm::SheetSelectionChanged() { UpdateActions(); }

void TSheetForm::SheetEditabilityChanged() { UpdateActions(); }

void TSheetForm::PropertyChanged(TProperty &settings) {
  if (Sheet() && &settings == &Sheet()->Settings()) {
    const QSignalBlocker blocker(FNonPrinting);
    FNonPrinting->setChecked(Sheet()->Settings().NonPrintingCharacters().Value());
    viewport()->update();
  }
}

void TSheetForm::OperationRecorded() { UpdateActions(); }

void TSheetForm::OperationUndone() { UpdateActions(); }

void TSheetForm::OperationRedone() { UpdateActions(); }

void TSheetForm::HistoryCleared() { UpdateActions(); }

void TSheetForm::ApplyCaptions() {
  for (size_t i = 0; i < FActions.size(); ++i)
    FActions[i]->setText(FInput.Caption(TEditCommand(i)));
  FMenuUndo->setText(LoadString(sidEditUndo));
  FNonPrinting->setText(LoadString(sidViewNonPrintingCharacters));
}

void TSheetForm::UpdateActions() {
  for (size_t i = 0; i < FActions.size(); ++i)
    FActions[i]->setEnabled(FInput.CommandEnabled(TEditCommand(i)));
  FMenuUndo->setEnabled(Action(TEditCommand::Undo)->isEnabled());
  ApplyCaptions();
}

void TSheetForm::UpdateTabOption() { FWantTab = FInput.WantsTab(); }

void TSheetForm::UpdateCursor() {
  const int id = Sheet() ? Sheet()->CursorId() : 0;
  if (Sheet() && Sheet()->Pressed()) {
    // The pressed element holds the mouse: its cursor shows wherever the pointer goes.
    UserInterface().SetDragCursor(SheetCursor(id));
    return;
  }
  UserInterface().ClearDragCursor();
  viewport()->setCursor(PointerCursor(SheetCursor(id), viewport()->devicePixelRatioF()));
}

// ---------------------------------------------------------------------------------------------------------
// The surface

QPoint TSheetForm::ScrollPosition() const {
  return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QSize TSheetForm::ClientSize() const { return viewport()->size(); }

QPoint TSheetForm::ToContent(const QPointF &viewportPoint) const {
  return viewportPoint.toPoint() + ScrollPosition();
}

QPoint TSheetForm::ContentToScreen(const QRect &rect) const {
  return viewport()->mapToGlobal(rect.topLeft() - ScrollPosition());
}

void TSheetForm::SetExtent(const QSize &extent) {
  const QSize e(std::max(0, extent.width()), std::max(0, extent.height()));
  if (e == FExtent)
    return;
  FExtent = e;
  UpdateScrollBars();
}

void TSheetForm::UpdateScrollBars() {
  // A hidden surface has no client size of its own yet; showing it computes the bars.
  if (!isVisible())
    return;
  const QSize client = ClientSize();
  QScrollBar *v = verticalScrollBar(), *h = horizontalScrollBar();
  h->setRange(0, std::max(0, FExtent.width() - client.width()));
  h->setPageStep(std::max(1, client.width()));
  v->setRange(0, std::max(0, FExtent.height() - client.height()));
  v->setPageStep(std::max(1, client.height()));
  // Always shown, disabled while the content fits.
  v->setEnabled(FExtent.height() > client.height());
}

void TSheetForm::ScrollTo(const QPoint &position) {
  const QPoint to = ClampScroll(position, FExtent, ClientSize());
  horizontalScrollBar()->setValue(to.x());
  verticalScrollBar()->setValue(to.y());
}

void TSheetForm::ScrollIntoView(const QRect &rect) {
  ScrollTo(ScrollRectIntoView(ScrollPosition(), ClientSize(), rect));
}

void TSheetForm::scrollContentsBy(int dx, int dy) {
  viewport()->scroll(dx, dy);
  if (TSheet *sheet = Sheet()) {
    const QPoint position = ScrollPosition();
    FScrollingFromSurface = true;
    sheet->SetScreenPos(position.x(), position.y());
    FScrollingFromSurface = false;
  }
  // The moved pixels carry the caret as it was; a caret in its hidden half shows again now.
  const bool wasShown = FCaretPhase;
  RestartBlink();
  if (!wasShown)
    InvalidateCaret();
}

// The bars first: showing or hiding the horizontal one resizes the client area again (and comes back here),
// and the sheet, which lays a long document out anew for every new size, gets only the size that stays.
// The text at the top of the view stays there: a new width wraps every paragraph anew, and the same pixel
// offset would show another part of a long document.
void TSheetForm::resizeEvent(QResizeEvent *event) {
  const std::optional<TViewAnchor> anchor = isVisible() ? FInput.TopAnchor(ScrollPosition().y()) : std::nullopt;
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  if (TSheet *sheet = Sheet()) {
    sheet->SetLimits(ClientSize().width(), ClientSize().height());
    if (const std::optional<int> top = anchor ? FInput.AnchorTop(*anchor) : std::nullopt)
      ScrollTo(QPoint(ScrollPosition().x(), *top));
  }
}

void TSheetForm::showEvent(QShowEvent *event) {
  QAbstractScrollArea::showEvent(event);
  UpdateScrollBars();
  // The position the sheet keeps (from the session, say) could not be taken while the bars had no range.
  if (TSheet *sheet = Sheet())
    ScrollTo(sheet->ScreenPos());
}

void TSheetForm::paintEvent(QPaintEvent *event) {
  QPainter painter(viewport());
  TSheet *sheet = Sheet();
  if (!sheet) {
    painter.fillRect(event->rect(), QColorFromPlatform(clWindow));
    return;
  }
  const QPoint position = ScrollPosition();
  painter.translate(-position);
  for (const QRect &rect : event->region())
    sheet->Paint(&painter, rect.translated(position), {});
  if (CaretVisible()) {
    const TColor color = sheet->Settings().GetTheme().Fonts(TSheetThemeFont::Value).Color;
    painter.fillRect(FCaretRect, QColorFromPlatform(color));
  }
}

void TSheetForm::wheelEvent(QWheelEvent *event) {
  if (!Sheet())
    return;
  if (FDropDown) {
    FDropDown->Wheel(event->angleDelta().y());
    event->accept();
    return;
  }
  // Whole notches scroll kWheelNotch pixels; finer wheels add up their eighths of a degree.
  FWheelRemainder += event->angleDelta().y() * kWheelNotch;
  const int pixels = FWheelRemainder / 120;
  FWheelRemainder -= pixels * 120;
  if (pixels)
    ScrollTo(ScrollPosition() - QPoint(0, pixels));
  event->accept();
}

// ---------------------------------------------------------------------------------------------------------
// The caret: drawn by the surface while it has the focus, blinking at the desktop's flash time.

bool TSheetForm::CaretVisible() const { return hasFocus() && !FCaretRect.isEmpty() && FCaretPhase; }

void TSheetForm::InvalidateCaret() {
  if (!FCaretRect.isEmpty())
    viewport()->update(FCaretRect.translated(-ScrollPosition()));
}

void TSheetForm::RestartBlink() {
  FCaretPhase = true;
  const int flash = Sheet() ? Sheet()->Style().CursorFlashMs : 0;
  if (hasFocus() && !FCaretRect.isEmpty() && flash > 0)
    FBlink->start(flash / 2);
  else
    FBlink->stop();
}

void TSheetForm::UpdateCaret() {
  TSheet *sheet = Sheet();
  const QRect caret = sheet && sheet->CaretKind() == TCaretKind::Text ? sheet->CaretRect() : QRect();
  if (caret != FCaretRect) {
    InvalidateCaret();
    FCaretRect = caret;
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
  }
  RestartBlink();
  InvalidateCaret();
}

QVariant TSheetForm::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle) {
    const QRect client = FCaretRect.translated(-ScrollPosition());
    return QRect(viewport()->mapTo(this, client.topLeft()), client.size());
  }
  if (query == Qt::ImEnabled)
    return Sheet() != nullptr;
  return QAbstractScrollArea::inputMethodQuery(query);
}

void TSheetForm::inputMethodEvent(QInputMethodEvent *event) {
  // The composition is drawn at the caret by the focused element until it is committed; the caret then
  // stands after it, so the input method's candidate window (ImCursorRectangle) opens beside it.
  FInput.InputMethod(event->commitString(), event->preeditString());
  event->accept();
}

void TSheetForm::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  if (Sheet())
    Sheet()->SetActive(true);
  RestartBlink();
  InvalidateCaret();
}

void TSheetForm::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  if (Sheet()) {
    Sheet()->CloseDropDown(TDropDownClose::Cancel);
    Sheet()->SetActive(false);
  }
  RestartBlink();
  InvalidateCaret();
}

// ---------------------------------------------------------------------------------------------------------
// Keys and the mouse

bool TSheetForm::event(QEvent *event) {
  // Tab and Shift+Tab move the focus between controls unless the focused text takes tab characters.
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && FWantTab && Sheet()) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TSheetForm::keyPressEvent(QKeyEvent *event) {
  if (!Sheet()) {
    event->ignore();
    return;
  }
  // With a popup list open, its keys move its selection and never reach the sheet.
  if (FDropDown && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
      (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_PageUp ||
       event->key() == Qt::Key_PageDown || event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
    FDropDown->MoveSelection(event->key());
    event->accept();
    return;
  }
  const bool listOpen = Sheet()->DropDown() != nullptr;
  const QRect caretBefore = FCaretRect;
  const QPoint scrollBefore = ScrollPosition();
  const bool used = FInput.KeyDown(SheetKey(*event), SheetModifiers(*event));
  if (used && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown))
    ScrollTo(ScrollWithCaret(scrollBefore, ScrollPosition(), ClientSize(), caretBefore, FCaretRect));
  // Enter's character follows its key even when the key was used: text splits its paragraph on the
  // character, and an element that takes Enter for itself (a list closing) consumes the character too.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The Return that closed a drop-down list was the list's: its character goes nowhere.
  if (used && (!enter || listOpen)) {
    event->accept();
    return;
  }
  // The characters of a key nothing used take their own route. Control characters other than Tab and
  // Return are left to the parent windows (Esc hides the main window, say).
  const QString text = event->text();
  const bool typed =
      std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 32 || c == u'\t' || c == u'\r'; });
  if (!typed) {
    event->ignore();
    return;
  }
  if (TSheetInput::IsSystemKey(event->modifiers())) {
    // Alt and a letter belong to the palette's keys and the window's menus, never to the text.
    bool listened = false;
    for (QChar c : text)
      listened = FInput.SystemCharacter(c.unicode()) || listened;
    event->setAccepted(listened);
    return;
  }
  for (QChar c : text)
    FInput.KeyPress(c.unicode());
  event->accept();
}

void TSheetForm::keyReleaseEvent(QKeyEvent *event) {
  if (!Sheet() || event->isAutoRepeat()) {
    event->ignore();
    return;
  }
  FInput.KeyUp(SheetKey(*event), SheetModifiers(*event));
}

void TSheetForm::mousePressEvent(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  if (!Sheet())
    return;
  FInput.MouseDown(ToContent(event->position()), event->globalPosition().toPoint(), event->button(),
                   event->modifiers(), Clock().NowMs());
}

// Qt reports the second press of a quick pair as a double-click; the series counts it like any press.
void TSheetForm::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void TSheetForm::mouseMoveEvent(QMouseEvent *event) {
  FInput.MouseMove(ToContent(event->position()), event->modifiers());
}

void TSheetForm::mouseReleaseEvent(QMouseEvent *event) {
  FInput.MouseUp(ToContent(event->position()), event->button(), event->modifiers());
}

bool TSheetForm::viewportEvent(QEvent *event) {
  switch (event->type()) {
  case QEvent::Leave:
    FInput.MouseLeave();
    break;
  case QEvent::ToolTip: {
    auto *help = static_cast<QHelpEvent *>(event);
    const std::optional<QString> hint =
        FInput.HintAt(ToContent(help->pos()), SheetFormSettings().ShowHints().Value() ? TSheetInput::THints::On
                                                                                  : TSheetInput::THints::Off);
    if (hint) {
      if (hint->isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), *hint, viewport());
    }
    return true;
  }
  default:
    break;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TSheetForm::contextMenuEvent(QContextMenuEvent *event) {
  if (!Sheet())
    return;
  QPoint at = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard && !FCaretRect.isEmpty())
    at = ContentToScreen(FCaretRect.translated(0, FCaretRect.height()));
  UpdateActions();
  FEditMenu->popup(at);
}
