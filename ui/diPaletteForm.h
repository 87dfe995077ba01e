// The palette window: the strip of command buttons above the document. It shows the strip the sheet's
// focused element gives (diPaletteStrip.h; only while the sheet is active) as panels of program-drawn
// buttons (diPaletteButton.h), keeps their enabled and checked states, queues their clicks, and runs the
// Ctrl mode (diPaletteCtrlMode.h) with its shortcut labels and the buttons' hints (diPalettePopups.h).
#pragma once

#include "cuClasses.h"
#include "cuLocalization.h"
#include "cuProps.h"
#include "diPaletteButton.h"
#include "diPaletteCtrlMode.h"
#include "diPaletteLayout.h"
#include "diPaletteLook.h"
#include "diPalettePopups.h"
#include "diPaletteStrip.h"
#include "diSheet.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TSheet;
class TTimer;
class TVisualElement;

class TPaletteForm : public QWidget, private TSheetClient, private TLanguageClient,
                     private TPropertyClient {
  Q_OBJECT
public:
  explicit TPaletteForm(QWidget *parent = nullptr);
  ~TPaletteForm() override;

  // Attaches the sheet whose focused element the palette works on (null detaches); the sheet must
  // outlive the attachment. Rebuilds.
  void SetSheet(TSheet *sheet);
  TSheet *Sheet() const { return FSheet; }

  // The key listeners of the document's sheet form (TSheetKeyListeners): the Ctrl mode. A key or
  // character the palette uses is set to 0.
  void SheetKeyDown(int &key, Qt::KeyboardModifiers modifiers);
  void SheetKeyPress(char16_t &ch);
  void SheetKeyUp(int &key, Qt::KeyboardModifiers modifiers);

  // How the Ctrl mode learns that Ctrl is still held (polled every 10 ms): the desktop's keyboard state
  // by default; tests put their own.
  void SetModifierPoll(std::function<Qt::KeyboardModifiers()> poll) { FModifierPoll = std::move(poll); }

  // Rebuilds the strip for the current focused element (skipped while a rebuild runs).
  void Rebuild();
  // Reads the enabled and checked states of the buttons and their menu entries again.
  void RefreshStates();

  // What is shown, for tests and the benchmark.
  const std::vector<TPalettePanel *> &Panels() const { return FPanels; }
  std::vector<TPaletteButton *> Buttons() const;
  const std::vector<std::pair<QString, TPaletteButton *>> &ShortcutTable() const { return FShortcuts; }
  bool CtrlMode() const { return FCtrl.Active(); }
  const QString &Prefix() const { return FCtrl.Prefix(); }
  // The shortcut texts of the labels shown now, in table order.
  QStringList ShownLabels() const;
  TPaletteHintWindow *HintWindow() const { return FHintWindow; }

  // Called by the buttons and their menus: queues the run of `item`. The queue is the window's own
  // (posted events), emptied at every rebuild so that an item whose button is gone never runs.
  void PostRun(TPaletteItem *item, const TPaletteRun &run);
  // Shows the palette hint of `button` at `screenPos` for up to 16 seconds.
  void ShowHint(TPaletteButton *button, const QPoint &screenPos);
  void HideHint();
  const TPaletteLook &Look() const { return FLook; }

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // A repaint of everything follows a change of the theme: the look and the menus' colours follow it.
  void SheetRepaintAll() override;
  // The strip depends on the focused element, its selection and the sheet's activity.
  void SheetFocusChanged() override;
  void SheetSelectionChanged() override;
  void SheetActiveChanged() override;
  // The buttons' states depend on the focused element's own states and on what may be edited.
  void SheetPaletteStateChanged() override;
  void SheetEditabilityChanged() override;
  void SheetReadOnlyChanged() override;
  // The captions and hints of the strip are rebuilt in the new language.
  void LanguageChanged() override { Rebuild(); }
  // The palette's settings: the heights and the panels are made again.
  void PropertyChanged(TProperty &settings) override;
  // The element the palette works on: the sheet's focused element while the sheet is active.
  TVisualElement *Element() const;
  void ComputeHeights();
  void LayOut();
  // Does what the Ctrl mode answered: clicks the button of the entry, or beeps.
  void Perform(const TCtrlKeyAnswer &answer);
  // Shows the labels the Ctrl mode asks for, under their buttons.
  void SyncLabels();
  // Takes the look of the attached sheet's theme; on a change repaints.
  void UpdateLook();

  TSheet *FSheet = nullptr;  // not owned; see SetSheet
  TPaletteLook FLook;
  std::vector<TPalettePanel *> FPanels;  // children of this window
  TPaletteMetrics FMetrics;
  int FWindowHeight = 0;
  TPaletteScope FScope = TPaletteScope::Focused;
  bool FRebuilding = false;
  std::vector<std::pair<QString, TPaletteButton *>> FShortcuts;

  TPaletteCtrlMode FCtrl;
  std::unique_ptr<TTimer> FHintTimer;
  std::vector<TPaletteShortcutLabel *> FLabels;  // top-level windows owned here, one per table entry shown
  TPaletteHintWindow *FHintWindow;               // owned here (a top-level window)
  std::function<Qt::KeyboardModifiers()> FModifierPoll;
};
