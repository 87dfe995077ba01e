// The palette window: the strip of command buttons above the document. It shows the palette items that
// apply to the sheet's focused element (only while the sheet is active), grouped in panels by palette
// group, as large and small buttons with their images and captions, keeps them enabled and checked as the
// element says, and runs them by click, from their menus and by Ctrl+letter (or Ctrl+digit) with
// shortcut labels shown on the buttons while Ctrl is held. Everything is drawn by the program, so the
// strip looks the same under every Qt style.
#pragma once

#include "cuClasses.h"
#include "diPalette.h"
#include "diPaletteLayout.h"

#include <QAbstractButton>
#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QMenu;
class TSheet;
class TTimer;
class TVisualElement;
class TPaletteButton;
class TPaletteHintWindow;
class TPalettePanel;
class TPaletteShortcutLabel;

// The colours the strip is drawn in. On a light document (the built-in theme) the strip keeps its own
// looks (PaletteBitmaps) and the popups the desktop's hint colours; on a dark one (a theme whose page is
// darker than mid grey) the strip, its menus, its hint and its shortcut labels take the theme's page and
// text colours, as the document does.
struct TPaletteLook {
  bool Themed = false;
  QColor Page, Text;  // the theme's, while Themed

  // The look of the theme of `sheet` (none: the strip's own).
  static TPaletteLook Of(const TSheet *sheet);
  QColor TextColour() const;
  QColor DisabledColour() const;
  QColor HeadingColour() const;
  // The Qt palette of the strip's menus while Themed.
  QPalette MenuPalette() const;
  bool operator==(const TPaletteLook &) const = default;
};

class TPaletteForm : public QWidget {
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
  bool CtrlMode() const { return FCtrlMode; }
  const QString &Prefix() const { return FPrefix; }
  // The shortcut texts of the labels shown now, in table order.
  QStringList ShownLabels() const;
  TPaletteHintWindow *HintWindow() const { return FHintWindow; }
  int SmallHeight() const { return FMetrics.SmallHeight; }
  int LargeHeight() const { return FMetrics.LargeHeight; }

  // Called by the buttons: queue the execution of `item` with the new checked state, or of a
  // sub-command with its value. The queue is the window's own (posted events), emptied at every rebuild
  // so that an item whose button is gone never runs.
  void PostExecute(TPaletteItem *item, bool state);
  void PostSubCommand(TPaletteItem *item, const QString &value);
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
  struct TRecord;
  void SheetNotified(TItfObject *sender, int code, TNotifyArg a, TNotifyArg b);
  void LanguageNotified(TItfObject *sender, int code, TNotifyArg a, TNotifyArg b);
  void SettingsNotified(TItfObject *sender, int code, TNotifyArg a, TNotifyArg b);
  // The element the palette works on: the sheet's focused element while the sheet is active.
  TVisualElement *Element() const;
  void ComputeHeights();
  void FillPanel(TPalettePanel &panel, TPaletteGroup &group, const std::vector<TRecord> &records);
  void CreateButton(TPalettePanel &panel, const TRecord &record, const std::vector<TRecord> &records,
                    TPaletteButtonKind kind);
  QMenu *CreateMenu(TPaletteButton &button, const TRecord &record, const std::vector<TRecord> &records);
  void LayOut();
  void Execute(TPaletteItem *item, bool state, const QString *value);

  // Ctrl mode.
  void StartCtrlMode();
  void EndCtrlMode();
  // Adds `c` to the prefix; answers whether the key is used.
  bool TypePrefix(QChar c);
  void ExecutePrefix();
  void CtrlPolled();
  void CtrlReleased();
  void ShowLabels();
  void HideLabels();
  void HideLabelsNotMatching();

  // Takes the look of the attached sheet's theme; on a change repaints and rebuilds (menus take colours).
  void UpdateLook();

  TSheet *FSheet = nullptr;  // not owned; see SetSheet
  TPaletteLook FLook;
  std::vector<TPalettePanel *> FPanels;  // children of this window
  TPaletteMetrics FMetrics;
  int FWindowHeight = 0;
  bool FGroupMode = false;
  bool FRebuilding = false;
  std::vector<std::pair<QString, TPaletteButton *>> FShortcuts;

  bool FCtrlMode = false;
  QString FPrefix;
  std::unique_ptr<TTimer> FPollTimer;
  std::unique_ptr<TTimer> FLabelTimer;
  std::unique_ptr<TTimer> FHintTimer;
  std::vector<TPaletteShortcutLabel *> FLabels;  // top-level windows owned here, one per table entry shown
  TPaletteHintWindow *FHintWindow;               // owned here (a top-level window)
  std::function<Qt::KeyboardModifiers()> FModifierPoll;
};

// One button of the strip (or one part of a split button), drawn by the program.
class TPaletteButton : public QAbstractButton {
  Q_OBJECT
public:
  TPaletteButton(TPaletteForm &form, QWidget *panel, TPaletteItem &item, TPaletteButtonKind kind);

  TPaletteItem &Item() const { return *FItem; }
  TPaletteButtonKind Kind() const { return FKind; }
  // The caption shown (empty when none), the item's caption for screen readers in any case.
  QString Caption() const { return FBox.CaptionShown ? FCaption : QString(); }
  const QString &Shortcut() const { return FShortcut; }
  const QString &Hint() const { return FHint; }
  QMenu *Menu() const { return FMenu; }
  bool ArrowShown() const;
  // Executes when clicked; otherwise a click opens the menu.
  bool Executes() const { return FExecutes; }
  bool Hot() const { return FHot; }

  // The image's left edge and width inside the button, where the shortcut label centres.
  int ImageLeft() const;
  int ImageWidth() const;

private:
  friend class TPaletteForm;
  void Measure(const QFontMetrics &metrics);
  void SetHot(bool hot);
  void Clicked();
  QSize sizeHint() const override;
  void paintEvent(QPaintEvent *event) override;
  bool event(QEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

  TPaletteForm *FForm;
  TPaletteItem *FItem;  // of the palette tree, which lives for the process
  TPaletteButtonKind FKind;
  QString FCaption;
  QString FShortcut;
  QString FHint;
  QImage FImage;
  QImage FDisabledImage;
  TPaletteButtonBox FBox;
  QMenu *FMenu = nullptr;  // owned by the button
  bool FExecutes = true;
  bool FHot = false;
  QPointer<TPaletteButton> FPartner;  // the other part of a split button
};

// A group's panel: the "PaletteGroup" background and, with headings on, the group's caption.
class TPalettePanel : public QWidget {
public:
  TPalettePanel(QWidget *parent, TPaletteGroup &group);
  TPaletteGroup &Group() const { return *FGroup; }
  void SetGroup(TPaletteGroup &group) { FGroup = &group; }
  const std::vector<TPaletteButton *> &Buttons() const { return FButtons; }
  // The caption as shown: elided when the panel is narrower than it.
  QString ShownCaption() const;

private:
  friend class TPaletteForm;
  void paintEvent(QPaintEvent *event) override;

  TPaletteGroup *FGroup;
  bool FShowCaption = true;
  std::vector<TPaletteButton *> FButtons;  // children of the panel
};

// A window of the palette over everything else, in the desktop's hint colours, never taking the focus or
// the mouse.
class TPalettePopup : public QWidget {
public:
  void SetLook(const TPaletteLook &look) {
    FLook = look;
    update();
  }

protected:
  TPalettePopup();
  TPaletteLook FLook;
  // Fills the window with the hint background inside a thin border and leaves the text pen set.
  void PaintFrame(QPainter &painter) const;
};

// The small window that shows a button's shortcut while Ctrl is held.
class TPaletteShortcutLabel : public TPalettePopup {
public:
  void SetText(const QString &text);
  const QString &Text() const { return FText; }
  QString Shortcut;  // the table entry shown

private:
  void paintEvent(QPaintEvent *event) override;
  QString FText;
};

// The palette's hint: the caption with its shortcut in bold on the first line up to its "(", then the
// item's description word-wrapped below.
class TPaletteHintWindow : public TPalettePopup {
public:
  // Takes `hint` and sizes the window for it, at most a third of `screen` wide.
  void SetHint(const QString &hint, const QRect &screen);
  const QString &Hint() const { return FHint; }

private:
  void paintEvent(QPaintEvent *event) override;
  QString FHint;
  QString FBoldTitle, FTitleRest;  // the first line split before its first "("
  QStringList FLines;              // the lines after the first
  int FTitleHeight = 0;
};

// The shared looks, drawn once by the program: "PaletteBackground", "PaletteGroup", "PaletteButtonHot"
// and "PaletteButtonPressed", each a nine-patch with its margins.
struct TPaletteBitmaps {
  QImage Background, Group, ButtonHot, ButtonPressed;
};
const TPaletteBitmaps &PaletteBitmaps();
