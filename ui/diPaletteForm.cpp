/*
 * Drives the palette window: it follows the attached sheet, the language and the palette settings,
 * and on each such change rebuilds the panels from BuildPaletteStrip for the focused element, then
 * refreshes the button states and lays the panels out. Clicks are not run at once: PostRun posts a
 * TRunEvent to the window, event() runs it later, and Rebuild first removes any still queued, so
 * no event outlives the buttons whose items it points to. Ctrl-mode keys go through FCtrl, whose
 * answers Perform turns into button clicks or beeps. FShortcuts maps each table entry index back
 * to its button, so it is rebuilt in step with FCtrl.SetShortcuts.
 */
#include "diPaletteForm.h"

#include "cuDesktop.h"
#include "cuLocalization.h"
#include "diPaletteFormSettings.h"
#include "diSchemeImages.h"
#include "diSheet.h"
#include "diSheetInput.h"
#include "diVisualElements.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <algorithm>

using namespace PaletteMetrics;

namespace {

// The window's own queue: a click posts one of these, a rebuild removes those still waiting.
constexpr QEvent::Type kRunEvent = QEvent::Type(QEvent::User + 1);

// Holds a raw item pointer and a copy of the run; the pointer stays usable only until the next
// Rebuild or destruction, both of which remove queued events of this type.
class TRunEvent : public QEvent {
public:
  TRunEvent(TPaletteItem *item, const TPaletteRun &run) : QEvent(kRunEvent), Item(item), Run(run) {}
  TPaletteItem *Item;
  TPaletteRun Run;
};

// Passed to the single-shot hint timer on each ShowHint.
constexpr int kHintMs = 16000;

}  // namespace

// The Ctrl mode gets its callbacks here: the Ctrl state from FModifierPoll, read at each call so a
// later SetModifierPoll takes effect; the enabled state of the button behind a table entry index;
// whether a key is a sheet command; and hooks back into SyncLabels and Perform. ComputeHeights
// fixes the window height before the first show.
TPaletteForm::TPaletteForm(QWidget *parent)
    : QWidget(parent),
      FCtrl(Clock(),
            {.CtrlHeld = [this] { return bool(FModifierPoll() & Qt::ControlModifier); },
             .Enabled = [this](std::size_t entry) { return FShortcuts[entry].second->isEnabled(); },
             .SheetShortcut = [](int key,
                                 Qt::KeyboardModifiers modifiers) { return ShortcutCommand(key, modifiers).has_value(); },
             .LabelsChanged = [this] { SyncLabels(); },
             .Released = [this](const TCtrlKeyAnswer &answer) { Perform(answer); }}),
      FHintWindow(new TPaletteHintWindow), FModifierPoll([] { return QGuiApplication::queryKeyboardModifiers(); }) {
  // Each ShowHint restarts it; on expiry the hint is hidden.
  FHintTimer = Clock().CreateTimer(TTimerMode::SingleShot, [this] { HideHint(); });
  setObjectName(QStringLiteral("PaletteWindow"));
  // paintEvent covers every pixel itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(PaletteFont());
  Localization().AddClient(*this);
  PaletteFormSettings().AddClient(*this);
  ComputeHeights();
}

TPaletteForm::~TPaletteForm() {
  // Unregisters from the sheet first, so no sheet notification reaches a half-destroyed window.
  SetSheet(nullptr);
  PaletteFormSettings().RemoveClient(*this);
  Localization().RemoveClient(*this);
  // Run events still queued would point at items of buttons being destroyed.
  QCoreApplication::removePostedEvents(this, kRunEvent);
  // The labels and the hint window are top-level windows, not children, so they are not deleted
  // along with this widget.
  for (TPaletteShortcutLabel *label : FLabels)
    delete label;
  delete FHintWindow;
}

void TPaletteForm::SetSheet(TSheet *sheet) {
  if (sheet == FSheet)
    return;
  if (FSheet)
    FSheet->RemoveClient(*this);
  FSheet = sheet;
  if (FSheet)
    FSheet->AddClient(*this);
  // A Ctrl mode in progress belongs to the old strip and ends before the strip changes.
  FCtrl.End();
  // The look comes before the rebuild, so the new menus are made in the new sheet's colours.
  UpdateLook();
  Rebuild();
}

void TPaletteForm::SheetRepaintAll() {
  // Only a change of look triggers work; the defaulted operator== compares Themed, Page and Text.
  if (!(TPaletteLook::Of(FSheet) == FLook)) {
    UpdateLook();
    Rebuild();  // the menus take the new colours
  }
}

void TPaletteForm::SheetFocusChanged() { Rebuild(); }

void TPaletteForm::SheetSelectionChanged() { Rebuild(); }

void TPaletteForm::SheetActiveChanged() { Rebuild(); }

void TPaletteForm::SheetPaletteStateChanged() { RefreshStates(); }

void TPaletteForm::SheetEditabilityChanged() { RefreshStates(); }

void TPaletteForm::SheetReadOnlyChanged() { RefreshStates(); }

void TPaletteForm::PropertyChanged(TProperty &) {
  // A setting may change the heights or whether headers show, so the panels are discarded and
  // Rebuild makes them anew instead of refilling them.
  ComputeHeights();
  qDeleteAll(FPanels);
  FPanels.clear();
  Rebuild();
  update();
}

TVisualElement *TPaletteForm::Element() const { return FSheet && FSheet->Active() ? FSheet->Focused() : nullptr; }

// Flattens the panels' buttons in panel order, into a new vector on each call.
std::vector<TPaletteButton *> TPaletteForm::Buttons() const {
  std::vector<TPaletteButton *> all;
  for (TPalettePanel *panel : FPanels)
    all.insert(all.end(), panel->Buttons().begin(), panel->Buttons().end());
  return all;
}

// Example: small image cells 16 high, a "0" box 13 high, text 15 high: SmallHeight =
// max(16,13)+2+2 = 20, then max(20,17) = 20; with large cells 32 high LargeHeight = max(60,
// 15+4+32+2+4 = 57) = 60. With headers on, Top = 2+17+3 = 22 and the window is 17+2+5+60+4 = 88
// high; with headers off, Top = 2 and the window is 2+60+4 = 66 high.
void TPaletteForm::ComputeHeights() {
  const QFontMetrics fm(font());
  const int text = fm.height();
  const int smallImage = SchemeSmallImages().CellHeight();
  const int largeImage = SchemeLargeImages().CellHeight();
  FMetrics.SmallHeight = std::max(smallImage, fm.boundingRect(QStringLiteral("0")).height()) + kSmallPadding.top() +
                         kSmallPadding.bottom();
  // Keeps a small button at least two pixels taller than a line of text.
  FMetrics.SmallHeight = std::max(FMetrics.SmallHeight, text + 2);
  FMetrics.LargeHeight =
      std::max(3 * FMetrics.SmallHeight, text + kLargePadding + largeImage + kImageTextSpacing / 2 + kLargePadding);
  const bool headers = PaletteFormSettings().ShowHeaders().Value();
  const int captionHeight = text + 2;
  FMetrics.Top = 2 + (headers ? captionHeight + kCaptionGap : 0);
  FWindowHeight = (headers ? captionHeight + 2 + 5 : 2) + FMetrics.LargeHeight + 4;
  setFixedHeight(FWindowHeight);
}


void TPaletteForm::Rebuild() {
  if (FRebuilding)
    return;
  FRebuilding = true;
  // The queued runs refer to items of the buttons about to go.
  QCoreApplication::removePostedEvents(this, kRunEvent);
  // The table and the Ctrl mode are emptied together, so no entry index refers into a stale table
  // while the panels are refilled.
  FShortcuts.clear();
  FCtrl.SetShortcuts({});
  // The hint may belong to a button about to be refilled or deleted.
  HideHint();

  const TPaletteStrip strip =
      BuildPaletteStrip(::Palette(), Element(), {.Captions = PaletteFormSettings().ShowCaptions().Value()});
  FScope = strip.Scope;
  const bool headers = PaletteFormSettings().ShowHeaders().Value();
  const TPaletteButtonLooks looks{.Hints = PaletteFormSettings().ShowHints().Value()};
  QStringList table;
  // Panels are reused by position: existing ones are refilled, missing ones are created, and those
  // left over are deleted below.
  for (std::size_t i = 0; i < strip.Groups.size(); ++i) {
    if (i == FPanels.size())
      FPanels.push_back(new TPalettePanel(*this, *strip.Groups[i].Group));
    FPanels[i]->Fill(strip.Groups[i], headers, looks);
    // Table order is panel order, then button order; entry i of FShortcuts matches entry i of the
    // table given to FCtrl, which Perform and the Enabled callback rely on.
    for (TPaletteButton *button : FPanels[i]->Buttons()) {
      FShortcuts.emplace_back(button->Shortcut(), button);
      table << button->Shortcut();
    }
  }
  while (FPanels.size() > strip.Groups.size()) {
    delete FPanels.back();
    FPanels.pop_back();
  }
  FCtrl.SetShortcuts(table);
  FRebuilding = false;
  RefreshStates();
  LayOut();
  // Children created after the window is shown stay hidden until shown explicitly.
  for (TPalettePanel *panel : FPanels)
    panel->show();
  update();
}

void TPaletteForm::RefreshStates() {
  // Uses the strip's scope recorded at the last rebuild.
  TVisualElement *target = PaletteStateTarget(Element(), FScope);
  for (TPaletteButton *button : Buttons()) {
    const TPaletteItemState state = PaletteButtonState(target, button->Item());
    bool enabled = state.Enabled;
    if (QMenu *menu = button->Menu()) {
      bool any = false;
      for (QAction *action : menu->actions()) {
        if (action->isSeparator())
          continue;
        // An entry's data holds a TPaletteItem pointer stored as void*, or null.
        auto *item = static_cast<TPaletteItem *>(action->data().value<void *>());
        // Sub-command entries carry no item: they follow their button's item.
        const TPaletteItemState entry = item ? PaletteButtonState(target, *item) : state;
        action->setEnabled(entry.Enabled);
        if (action->isCheckable())
          action->setChecked(entry.Checked);
        any = any || entry.Enabled;
      }
      // A menu button's own state and its entries' states are combined by
      // PaletteMenuButtonEnabled.
      enabled = PaletteMenuButtonEnabled(button->Item(), {.ItemEnabled = enabled, .AnyEntryEnabled = any});
    }
    button->setEnabled(enabled);
    if (button->isCheckable()) {
      // Exclusivity is lifted while the check is set, because Qt will not uncheck an
      // auto-exclusive button directly, and is restored afterwards.
      const bool exclusive = button->autoExclusive();
      button->setAutoExclusive(false);
      button->setChecked(state.Checked);
      button->setAutoExclusive(exclusive);
    }
  }
}

// Gathers each panel's caption need and button boxes, lets PlacePanels position them, and
// compresses only when the last panel's right edge passes the window width; for example, panels
// ending at x 900 in an 800-pixel window are compressed to fit 800.
void TPaletteForm::LayOut() {
  std::vector<TPalettePanelBox> boxes(FPanels.size());
  for (std::size_t p = 0; p < FPanels.size(); ++p) {
    boxes[p].CaptionNeed = FPanels[p]->CaptionNeed();
    for (TPaletteButton *button : FPanels[p]->Buttons())
      boxes[p].Buttons.push_back(button->FullBox());
  }
  PlacePanels(boxes, FMetrics);
  if (!boxes.empty() && boxes.back().Left + boxes.back().Width > width())
    CompressPalette(boxes, FMetrics, width());
  for (std::size_t p = 0; p < FPanels.size(); ++p) {
    TPalettePanel &panel = *FPanels[p];
    // Panels leave out the bottom pixel row, where paintEvent draws the closing line.
    panel.setGeometry(boxes[p].Left, 0, boxes[p].Width, FWindowHeight - 1);
    for (std::size_t b = 0; b < panel.Buttons().size(); ++b)
      panel.Buttons()[b]->Place(boxes[p].Buttons[b]);
    panel.update();
  }
}

void TPaletteForm::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Nothing is drawn while panels and their buttons are being replaced.
  if (FRebuilding)
    return;
  if (FLook.Themed) {
    p.fillRect(rect(), FLook.Page);
    // The themed bottom line is the page colour moved 30% towards the text colour.
    p.fillRect(QRect(0, height() - 1, width(), 1), MixedColour(FLook.Page, FLook.Text, 0.3));
    return;
  }
  // The shared background stretched to the window, with its bottom row kept one pixel high as the
  // closing line.
  DrawNinePatch(p, PaletteBitmaps().Background, rect(), QMargins(0, 0, 0, 1));
}

void TPaletteForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The layout depends on the width, because compression starts once the panels overflow it.
  LayOut();
}

void TPaletteForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  ComputeHeights();
  Rebuild();
}

void TPaletteForm::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ComputeHeights();
    for (TPalettePanel *panel : FPanels)
      panel->setFont(font());
    Rebuild();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Running

void TPaletteForm::PostRun(TPaletteItem *item, const TPaletteRun &run) {
  QCoreApplication::postEvent(this, new TRunEvent(item, run));
}

bool TPaletteForm::event(QEvent *event) {
  if (event->type() == kRunEvent) {
    const auto *run = static_cast<TRunEvent *>(event);
    // Runs against the element focused when the event is delivered, not when the click happened.
    ExecutePaletteRun(Element(), FScope, *run->Item, run->Run);
    return true;
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------------------
// The hint

void TPaletteForm::ShowHint(TPaletteButton *button, const QPoint &screenPos) {
  QScreen *screen = button->screen();
  FHintWindow->setFont(font());
  // When the button has no screen, an empty area is passed.
  FHintWindow->SetHint(button->Hint(), screen ? screen->availableGeometry() : QRect());
  // Offset 2 right and 20 down from the pointer, then pulled back so the hint ends inside the
  // available area; for example, x 1900 with a hint 300 wide on an area whose right edge is 1919
  // becomes 1619. Only the right and bottom edges are clamped.
  QPoint at = screenPos + QPoint(2, 20);
  if (screen) {
    const QRect area = screen->availableGeometry();
    at.setX(std::min(at.x(), area.right() - FHintWindow->width()));
    at.setY(std::min(at.y(), area.bottom() - FHintWindow->height()));
  }
  FHintWindow->move(at);
  FHintWindow->show();
  FHintTimer->Start(kHintMs);
}

void TPaletteForm::HideHint() {
  FHintTimer->Stop();
  FHintWindow->hide();
}

// ---------------------------------------------------------------------------------------------------------
// Ctrl mode

void TPaletteForm::SheetKeyDown(int &key, Qt::KeyboardModifiers modifiers) {
  const TCtrlKeyAnswer answer = FCtrl.KeyDown(key, modifiers);
  // Any verdict except Pass swallows the key, so the sheet does not act on it as well.
  if (answer.Verdict != TCtrlKeyVerdict::Pass)
    key = 0;
  Perform(answer);
}

void TPaletteForm::SheetKeyPress(char16_t &ch) {
  if (FCtrl.SwallowsCharacter(ch))
    ch = 0;
}

void TPaletteForm::SheetKeyUp(int &key, Qt::KeyboardModifiers) { Perform(FCtrl.KeyUp(key)); }

void TPaletteForm::Perform(const TCtrlKeyAnswer &answer) {
  switch (answer.Verdict) {
  case TCtrlKeyVerdict::Run:
    // Goes through the button's own click handling, the same path a mouse click takes.
    FShortcuts[answer.Entry].second->click();
    break;
  case TCtrlKeyVerdict::Beep:
    UserInterface().Beep();
    break;
  case TCtrlKeyVerdict::Pass:
  case TCtrlKeyVerdict::Consumed:
    break;
  }
}

void TPaletteForm::SyncLabels() {
  // Labels are reused in order: the first `shown` are filled from the visible entries, and the
  // rest are hidden at the end.
  std::size_t shown = 0;
  if (FCtrl.LabelsShown()) {
    // A size smaller than the captions', so that a label covers little of its button.
    QFont labelFont = font();
    // A font sized in pixels reports a point size of -1 and keeps its size.
    if (labelFont.pointSizeF() > 0)
      labelFont.setPointSizeF(labelFont.pointSizeF() * 0.85);
    for (std::size_t entry = 0; entry < FShortcuts.size(); ++entry) {
      const auto &[shortcut, button] = FShortcuts[entry];
      if (!FCtrl.LabelShown(entry) || !button->isVisible())
        continue;
      if (shown == FLabels.size()) {
        FLabels.push_back(new TPaletteShortcutLabel);
        FLabels.back()->SetLook(FLook);
      }
      TPaletteShortcutLabel *label = FLabels[shown++];
      label->setFont(labelFont);
      label->SetText(PaletteKeyName(shortcut));
      // For large buttons, the label goes over the part right of the image, 4 pixels left of its
      // middle; for example, image 32 and width 80 give 32+24-4 = 52. For small buttons it goes 2
      // pixels right of the image.
      const int centre = button->Kind() == TPaletteButtonKind::Large
                             ? button->ImageWidth() + (button->width() - button->ImageWidth()) / 2 - 4
                             : button->ImageLeft() + button->ImageWidth() + 2;
      // Centred on that x and on y 2 of the button, and mapped to screen coordinates because the
      // labels are top-level windows.
      label->move(button->mapToGlobal(QPoint(centre - label->width() / 2, 2 - label->height() / 2)));
      label->show();
    }
  }
  for (; shown < FLabels.size(); ++shown)
    FLabels[shown]->hide();
}

QStringList TPaletteForm::ShownLabels() const {
  QStringList shown;
  // Labels past the last one filled are hidden, so visibility picks out the current ones.
  for (const TPaletteShortcutLabel *label : FLabels)
    if (label->isVisible())
      shown << label->Text();
  return shown;
}

void TPaletteForm::UpdateLook() {
  const TPaletteLook look = TPaletteLook::Of(FSheet);
  // An unchanged look costs nothing: no colours are set and nothing is repainted.
  if (look == FLook)
    return;
  FLook = look;
  FHintWindow->SetLook(FLook);
  for (TPaletteShortcutLabel *label : FLabels)
    label->SetLook(FLook);
  update();
  // The panels draw with the look too, so each one is repainted.
  for (TPalettePanel *panel : FPanels)
    panel->update();
}

