/*
 * Lays the palette window above a vertical splitter that holds the main sheet form and a log sheet
 * form. It also wires the form's keyboard actions and the find and replace dialogs. Connect
 * attaches a scheme and its sheet plus the log's scheme and sheet; passing nulls, as the
 * destructor does, detaches the form from them. The log pane is shown only while the scheme has
 * messages, with a small clear button laid over the splitter handle. Find and replace requests run
 * on the main sheet, and each outcome moves the dialog away from the match. The session methods
 * store whether the palette is visible and how tall the log pane is.
 */
#include "diEditForm.h"

#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"
#include "diClasses.h"
#include "diCommonElements.h"
#include "diFind.h"
#include "diFindDialogs.h"
#include "diLog.h"
#include "diPaletteForm.h"
#include "diSheet.h"
#include "diSheetForm.h"
#include "diSheetSettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
// The width of the splitter handle; the log button is centred vertically on it.
constexpr int kSplitterHeight = 8;
constexpr QSize kLogButtonSize(58, 18);
}  // namespace

// The small rounded button on the splitter: it clears and closes the log, and its glyph shows the log's
// message level (0 to 3) in the level's colour.
class TLogButton : public QAbstractButton {
public:
  explicit TLogButton(QWidget *parent) : QAbstractButton(parent) {
    setFixedSize(kLogButtonSize);
    setCursor(Qt::PointingHandCursor);
    // Clicking the button never takes the focus from a sheet.
    setFocusPolicy(Qt::NoFocus);
  }
  void SetLevel(int level) {
    // Any value outside 1..3 becomes 0, which also keeps the index into kLevelColours in range.
    // Example: 5 becomes 0.
    FLevel = level >= 1 && level <= 3 ? level : 0;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1-pixel antialiased outline on pixel centres.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPalette &colours = palette();
    painter.setPen(colours.color(QPalette::Mid));
    painter.setBrush(underMouse() ? colours.color(QPalette::Midlight) : colours.color(QPalette::Button));
    painter.drawRoundedRect(face, 3.5, 3.5);
    // A cross in a 14 x 13 cell at the centre, coloured by the level: none, hint, warning, error.
    static const QColor kLevelColours[] = {QColor(110, 110, 110), QColor(40, 110, 200), QColor(205, 125, 0),
                                           QColor(200, 30, 30)};
    // For the 58 x 18 button the cell starts at (22, 2); the inset leaves a 7 x 7 square for the
    // two diagonals.
    const QRectF cell((width() - 14) / 2, (height() - 13) / 2, 14, 13);
    QPen pen(kLevelColours[FLevel], 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF cross = cell.adjusted(3.5, 3, -3.5, -3);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
  }

private:
  int FLevel = 0;
};

TEditForm::TEditForm(QWidget *parent) : QWidget(parent) {
  FPaletteWindow = new TPaletteForm(this);
  FSplitter = new QSplitter(Qt::Vertical, this);
  FSplitter->setHandleWidth(kSplitterHeight);
  // Neither pane can be dragged shut.
  FSplitter->setChildrenCollapsible(false);
  FMainSheetForm = new TSheetForm(FSplitter);
  FMainSheetForm->setObjectName(QStringLiteral("MainSheetForm"));
  FLogSheetForm = new TSheetForm(FSplitter);
  FLogSheetForm->setObjectName(QStringLiteral("LogSheetForm"));
  FLogSheetForm->hide();
  // The filter lets the form reposition the log button whenever the log pane moves, resizes or
  // shows.
  FLogSheetForm->installEventFilter(this);
  FSplitter->addWidget(FMainSheetForm);
  FSplitter->addWidget(FLogSheetForm);
  // Extra height goes to the main sheet, while the log pane keeps its own height.
  FSplitter->setStretchFactor(0, 1);
  FSplitter->setStretchFactor(1, 0);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FPaletteWindow);
  layout->addWidget(FSplitter, 1);
  setFocusProxy(FMainSheetForm);
  // The palette's Ctrl+letter shortcuts listen to the document's keys.
  TSheetKeyListeners &listeners = FMainSheetForm->Input().Listeners;
  listeners.KeyDown = [this](int &key, Qt::KeyboardModifiers m) { FPaletteWindow->SheetKeyDown(key, m); };
  listeners.KeyPress = [this](char16_t &ch) { FPaletteWindow->SheetKeyPress(ch); };
  listeners.KeyUp = [this](int &key, Qt::KeyboardModifiers m) { FPaletteWindow->SheetKeyUp(key, m); };

  FLogButton = new TLogButton(this);
  FLogButton->hide();
  connect(FLogButton, &QAbstractButton::clicked, this, &TEditForm::ClearLog);
  connect(FSplitter, &QSplitter::splitterMoved, this, [this] {
    // The height is recorded only while the log is shown, so the next ShowLog opens the pane at
    // the height last dragged to.
    if (FLogShown)
      FLogHeight = FLogSheetForm->height();
    LayoutLogButton();
  });

  struct TActionEntry {
    TFormAction Action;
    QList<QKeySequence> Keys;
    void (TEditForm::*Run)();
  };
  // Action() indexes FActions by the enum's value. This list must therefore stay in the enum's
  // order and include every value that is asked for.
  const TActionEntry entries[] = {
      {TFormAction::Find, {QKeySequence(Qt::CTRL | Qt::Key_F)}, nullptr},
      {TFormAction::FindNext, {QKeySequence(Qt::Key_F3)}, &TEditForm::FindNext},
      {TFormAction::Replace, {QKeySequence(Qt::CTRL | Qt::Key_H), QKeySequence(Qt::CTRL | Qt::Key_R)}, nullptr},
      {TFormAction::CollapseAll, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)}, nullptr},
      {TFormAction::ExpandNotEmpty, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)}, nullptr},
      {TFormAction::ExpandAll, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)}, nullptr},
      {TFormAction::Refresh, {QKeySequence(Qt::Key_F5)}, &TEditForm::Refresh},
      {TFormAction::ClearLog, {QKeySequence(Qt::CTRL | Qt::Key_F5)}, &TEditForm::ClearLog},
      {TFormAction::Palette, {QKeySequence(Qt::Key_F4)}, nullptr},
  };
  for (const TActionEntry &entry : entries) {
    auto *action = new QAction(this);
    action->setShortcuts(entry.Keys);
    // The shortcuts fire only while the focus is inside this form.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    // Before any of the form's actions runs, an element that repaints on activation hears of it (the
    // action may take its window's focus away).
    connect(action, &QAction::triggered, this, &TEditForm::BeforeAction);
    // Qt calls slots in the order they were connected, so BeforeAction always runs before the
    // entry's own method.
    if (entry.Run)
      connect(action, &QAction::triggered, this, entry.Run);
    FActions.push_back(action);
  }
  connect(Action(TFormAction::Find), &QAction::triggered, this, [this] { ShowFindDialog(TFindDialogKind::Find); });
  connect(Action(TFormAction::Replace), &QAction::triggered, this, [this] { ShowFindDialog(TFindDialogKind::Replace); });
  const std::pair<TFormAction, TFramesChange> framesActions[] = {
      {TFormAction::CollapseAll, TFramesChange::CollapseAll},
      {TFormAction::ExpandNotEmpty, TFramesChange::ExpandNotEmpty},
      {TFormAction::ExpandAll, TFramesChange::ExpandAll}};
  for (const auto &entry : framesActions)
    connect(Action(entry.first), &QAction::triggered, this, [this, change = entry.second] { SetAllExpanded(change); });
  QAction *palette = Action(TFormAction::Palette);
  // The palette starts visible, and toggling the action shows or hides the palette window.
  palette->setCheckable(true);
  palette->setChecked(true);
  connect(palette, &QAction::toggled, FPaletteWindow, &QWidget::setVisible);

  // Both dialogs are made once and reused; only one is open at a time.
  FFindDialog = new TFindDialog(this, TFindDialogKind::Find);
  FReplaceDialog = new TFindDialog(this, TFindDialogKind::Replace);
  connect(FFindDialog, &TFindDialog::FindNext, this, [this] { RunFind(*FFindDialog); });
  connect(FReplaceDialog, &TFindDialog::FindNext, this, [this] { RunFind(*FReplaceDialog); });
  connect(FReplaceDialog, &TFindDialog::Replace, this, [this] { RunReplace(TReplaceCount::Next); });
  connect(FReplaceDialog, &TFindDialog::ReplaceAll, this, [this] { RunReplace(TReplaceCount::All); });

  Localization().AddClient(*this);
  ApplyCaptions();
  UpdateActionStates();
}

TEditForm::~TEditForm() {
  // Removes the scheme client and the log root's callbacks, so that no lambda holding this form
  // outlives it.
  Connect(nullptr, nullptr, nullptr, nullptr);
  Localization().RemoveClient(*this);
}

void TEditForm::BeforeAction() {
  if (TSheet *sheet = FMainSheetForm->Sheet())
    if (TVisualElement *focused = sheet->Focused();
        focused && focused->VisualState().testFlag(TVisualState::RepaintOnActivation))
      focused->ActivationChanged();
}

QWidget *TEditForm::LogButton() const { return FLogButton; }

QAction *TEditForm::Action(TFormAction action) const { return FActions[size_t(action)]; }

TLogRoot *TEditForm::LogRoot() const {
  // Null when there is no log scheme or when its root is not a TLogRoot.
  return FLogScheme ? dynamic_cast<TLogRoot *>(FLogScheme->Root()) : nullptr;
}

void TEditForm::Connect(TScheme *scheme, TSheet *sheet, TSheet *logSheet, TScheme *logScheme) {
  // The old scheme and the old log callbacks are released before the pointers change, because
  // LogRoot() reads FLogScheme.
  if (FScheme)
    FScheme->RemoveClient(*this);
  if (TLogRoot *log = LogRoot()) {
    log->OnChanged = nullptr;
    log->OnElementsLink = nullptr;
  }
  FScheme = scheme;
  FLogScheme = logScheme;
  FPaletteWindow->SetSheet(sheet);
  FMainSheetForm->SetSheet(scheme, sheet);
  FLogSheetForm->SetSheet(logScheme, logSheet);
  if (FScheme)
    FScheme->AddClient(*this);
  if (TLogRoot *log = LogRoot()) {
    log->OnChanged = [this] { UpdateLog(); };
    // Following a link in the log marks those elements and moves the focus back to the main sheet.
    log->OnElementsLink = [this](const std::vector<std::int32_t> &ids) {
      ShowElementsByIds(ids);
      FMainSheetForm->setFocus(Qt::OtherFocusReason);
    };
  }
  UpdateLog();
  UpdateActionStates();
}

void TEditForm::ApplyCaptions() {
  Action(TFormAction::Find)->setText(LoadString(sidEditFind));
  Action(TFormAction::FindNext)->setText(LoadString(sidEditFindNext));
  Action(TFormAction::Replace)->setText(LoadString(sidEditReplace));
  Action(TFormAction::Palette)->setText(LoadString(sidViewPalette));
  // The tooltip names the ClearLog shortcut in the platform's own notation, for example
  // "(Ctrl+F5)".
  FLogButton->setToolTip(QStringLiteral("%1 (%2)").arg(
      LoadString(sidClearAndCloseLog),
      Action(TFormAction::ClearLog)->shortcut().toString(QKeySequence::NativeText)));
  FFindDialog->ApplyCaptions();
  FReplaceDialog->ApplyCaptions();
}

void TEditForm::UpdateActionStates() {
  // These actions need a scheme. ClearLog is enabled by UpdateLog, while Refresh and Palette stay
  // enabled.
  for (TFormAction a : {TFormAction::Find, TFormAction::FindNext, TFormAction::Replace, TFormAction::CollapseAll,
                        TFormAction::ExpandNotEmpty, TFormAction::ExpandAll})
    Action(a)->setEnabled(FScheme != nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// The log pane

void TEditForm::UpdateLog() {
  TElementMessages *messages = FScheme ? FScheme->Messages() : nullptr;
  const bool has = messages && messages->Count() > 0;
  Action(TFormAction::ClearLog)->setEnabled(has);
  // ShowLog runs first, so FLogShown is true below only when messages is non-null. The level is
  // cached so the button repaints only when it changes.
  ShowLog(has);
  if (FLogShown && messages->Level() != FLogLevel) {
    FLogLevel = messages->Level();
    FLogButton->SetLevel(FLogLevel);
  }
}

void TEditForm::ShowLog(bool show) {
  if (show == FLogShown)
    return;
  FLogShown = show;
  if (show) {
    FLogSheetForm->show();
    // Example: a splitter 600 pixels tall with an 8-pixel handle and a log height of 150 gives the
    // sizes 442 and 150.
    const int total = FSplitter->height() - FSplitter->handleWidth();
    FSplitter->setSizes({std::max(0, total - FLogHeight), FLogHeight});
    FLogButton->show();
    LayoutLogButton();
  } else {
    FLogButton->hide();
    FLogSheetForm->hide();
  }
  update();
}

void TEditForm::LayoutLogButton() {
  if (!FLogShown)
    return;
  // The splitter's handle stands right above the log pane.
  const int top = FLogSheetForm->mapTo(this, QPoint(0, 0)).y() - FSplitter->handleWidth();
  // The button is centred horizontally. Its offset (8 - 18) / 2 = -5 makes it overhang the handle
  // by 5 pixels above and below; raise() keeps it above the splitter.
  FLogButton->move((width() - kLogButtonSize.width()) / 2, top + (kSplitterHeight - kLogButtonSize.height()) / 2);
  FLogButton->raise();
}

void TEditForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  LayoutLogButton();
}

bool TEditForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FLogSheetForm && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                   event->type() == QEvent::Show))
    LayoutLogButton();
  // Events are only watched, never consumed.
  return QWidget::eventFilter(watched, event);
}

void TEditForm::ClearLog() {
  if (TElementMessages *messages = FScheme ? FScheme->Messages() : nullptr)
    messages->Clear();
  // UpdateLog re-reads the count and hides the pane when no messages are left.
  UpdateLog();
}

void TEditForm::Refresh() {
  if (TSheet *sheet = FMainSheetForm->Sheet())
    sheet->Settings().ReloadTheme();
}

// ---------------------------------------------------------------------------------------------------------
// Elements by identity

int TEditForm::ShowElementsByIds(const std::vector<std::int32_t> &ids) {
  // Each id that is not Missing counts, including those that are not displayable. Every id that is
  // not Found gets a message box. Example: ids 4 (found), 9 (missing) and 12 (not displayable)
  // return 2 after two boxes.
  TSheet *sheet = FMainSheetForm->Sheet();
  if (!sheet || !FScheme)
    return 0;
  const TElementMarks marks = sheet->MarkElementsByIds(*FScheme, ids);
  int count = 0;
  for (const auto &[id, lookup] : marks.Lookups) {
    count += lookup == TElementLookup::Missing ? 0 : 1;
    if (lookup == TElementLookup::Found)
      continue;
    const int message = lookup == TElementLookup::Missing ? sidElementNotFound : sidElementNotDisplayable;
    ShowMessageBox(LoadString(message).replace(QStringLiteral("%1"), QString::number(id)), {},
        {.Icon = TMessageIcon::Information});
  }
  if (marks.First)
    ScrollElementIntoView(marks.First);
  return count;
}

void TEditForm::ScrollElementIntoView(TVisualElement *element) {
  if (!element->IsVisible()) {
    ShowMessageBox(
        LoadString(sidElementNotDisplayable).replace(QStringLiteral("%1"), QString::number(element->ID())), {},
        {.Icon = TMessageIcon::Information});
    return;
  }
  // An element's bounds are in its parent's coordinates, so they are converted to sheet
  // coordinates; an element without a parent is taken as is.
  const QPoint at = element->VisualParent() ? element->VisualParent()->ToSheet(element->BoundsRect().topLeft())
                                            : element->BoundsRect().topLeft();
  FMainSheetForm->ScrollIntoView(QRect(at, element->BoundsRect().size()));
}

// ---------------------------------------------------------------------------------------------------------
// Find and replace

void TEditForm::ShowFindDialog(TFindDialogKind kind) {
  const bool replace = kind == TFindDialogKind::Replace;
  TFindDialog *show = replace ? FReplaceDialog : FFindDialog;
  TFindDialog *other = replace ? FFindDialog : FReplaceDialog;
  // The other dialog's text carries over only when that dialog is open and this one's text is
  // empty.
  if (other->isVisible() && show->FindText().isEmpty())
    show->SetFindText(other->FindText());
  other->close();
  show->show();
  show->raise();
  show->activateWindow();
}

void TEditForm::FindNext() {
  // F3 uses only the Find dialog's text; with none it opens that dialog.
  if (FFindDialog->FindText().isEmpty())
    ShowFindDialog(TFindDialogKind::Find);
  else
    RunFind(*FFindDialog);
}

namespace {
// The request of a dialog over the document of `sheet`. A search needs a focused element to start from; a
// document nobody has clicked into yet starts at its root.
TFindData FindRequest(TSheet &sheet, const TFindDialog &dialog) {
  TFindData data;
  data.Scope = sheet.DocumentRoot();
  data.FindText = dialog.FindText();
  data.MatchCase = dialog.MatchCase();
  // A side effect: a document with no focused element gets its root focused.
  if (!sheet.Focused() && data.Scope)
    sheet.SetFocus(data.Scope);
  return data;
}
}  // namespace

void TEditForm::RunFind(TFindDialog &dialog) {
  TSheet *sheet = FMainSheetForm->Sheet();
  if (!sheet || dialog.FindText().isEmpty())
    return;
  const TFindData data = FindRequest(*sheet, dialog);
  const TFindOutcome outcome =
      sheet->FindAround(TFindMode::Find, data, dialog.Forward() ? TFindDirection::Forward : TFindDirection::Backward);
  FollowSearch(dialog, outcome, dialog.Forward());
  if (outcome == TFindOutcome::NotFound)
    data.NotFound();
}

void TEditForm::RunReplace(TReplaceCount count) {
  const bool all = count == TReplaceCount::All;
  TSheet *sheet = FMainSheetForm->Sheet();
  if (!sheet || FReplaceDialog->FindText().isEmpty())
    return;
  const TFindData data = FindRequest(*sheet, *FReplaceDialog);
  const bool forward = FReplaceDialog->Forward();
  // The wrap note is cleared first. Replace All never moves the dialog, so the note stays empty.
  FReplaceDialog->SetNote(QString());
  const TFindOutcome outcome =
      sheet->Replace(data, FReplaceDialog->ReplaceText(), {.All = all, .Forward = forward});
  if (!all)
    FollowSearch(*FReplaceDialog, outcome, forward);
}

void TEditForm::FollowSearch(TFindDialog &dialog, TFindOutcome outcome, bool forward) {
  // A forward search that wrapped reports the start of the document, and a backward one reports
  // the end.
  dialog.SetNote(outcome == TFindOutcome::FoundAfterWrap
                     ? LoadString(forward ? sidSearchWrappedToStart : sidSearchWrappedToEnd)
                     : QString());
  TSheet *sheet = FMainSheetForm->Sheet();
  // Nothing moves when there is no match or no caret rectangle.
  if (outcome == TFindOutcome::NotFound || !sheet || sheet->CaretRect().isEmpty())
    return;
  // The row of the caret, which stands at an end of the match, across the whole view: the match lies in it.
  const QRect caret = sheet->CaretRect();
  const QPoint topLeft = FMainSheetForm->ContentToScreen(caret);
  const QPoint viewLeft = FMainSheetForm->viewport()->mapToGlobal(QPoint(0, 0));
  // The band is the caret's row across the full view width, so the dialog moves off the whole line
  // of the match.
  dialog.MoveAside(QRect(viewLeft.x(), topLeft.y(), FMainSheetForm->ClientSize().width(), caret.height()));
}

// ---------------------------------------------------------------------------------------------------------
// Logic frames

void TEditForm::SetAllExpanded(TFramesChange change) {
  if (!FScheme)
    return;
  {
    const TWaitCursor wait;
    TSheet *sheet = FMainSheetForm->Sheet();
    const TSheetUpdate update(sheet);
    ChangeAllFrames(*FScheme, change);
    if (sheet)
      sheet->BringIntoView();
  }
  FMainSheetForm->UpdateActions();
}

// ---------------------------------------------------------------------------------------------------------
// Session

void TEditForm::LoadViewState(TKnot &session) {
  // The palette is hidden when the session has no value.
  Action(TFormAction::Palette)->setChecked(session.GetKnot(QStringLiteral("Palette"))->ReadBool(u"Visible", false));
  const int parentHeight = parentWidget() ? parentWidget()->height() : height();
  // The log height is read with the current value, 10 and half the parent's height passed along.
  // While the pane is shown the splitter takes the height at once; otherwise it waits for the next
  // ShowLog.
  FLogHeight = session.GetKnot(QStringLiteral("Log"))->ReadInt(u"Height", FLogHeight, 10, parentHeight / 2);
  if (FLogShown) {
    const int total = FSplitter->height() - FSplitter->handleWidth();
    FSplitter->setSizes({std::max(0, total - FLogHeight), FLogHeight});
    LayoutLogButton();
  }
}

void TEditForm::SaveViewState(TKnot &session) {
  // The knot and key names match the ones LoadViewState reads.
  session.GetKnot(QStringLiteral("Palette"))->WriteBool(QStringLiteral("Visible"),
                                                        Action(TFormAction::Palette)->isChecked());
  session.GetKnot(QStringLiteral("Log"))->WriteInt(QStringLiteral("Height"), FLogHeight);
}
