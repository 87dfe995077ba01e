// A button of the palette strip and the panel of its group, drawn by the program so that the strip looks
// the same under every Qt style. A button is made from one button of the strip (diPaletteStrip.h): its
// caption, image, shortcut, hint and menu; the window places it (diPaletteLayout.h) and keeps its states.
#pragma once

#include "diPaletteLayout.h"
#include "diPaletteStrip.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QMenu;
class TPaletteForm;

struct TPaletteButtonLooks {
  bool Hints = true;  // the button and its menu entries have hints
};

class TPaletteButton : public QAbstractButton {
  Q_OBJECT
public:
  // A button of `panel` for `record`, in the panel's font; shown at once (a reused panel is shown already).
  TPaletteButton(TPaletteForm &form, QWidget *panel, const TPaletteStripButton &record, const TPaletteButtonLooks &looks);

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

  // The split button's other part.
  void SetPartner(TPaletteButton *partner) { FPartner = partner; }
  // Where the layout starts: the full look with caption and arrow, in the measured widths.
  TPaletteButtonBox FullBox() const;
  // Takes its place and look from the layout.
  void Place(const TPaletteButtonBox &box);

private:
  void Measure(const QFontMetrics &metrics);
  QMenu *CreateMenu(const TPaletteStripButton &record, const TPaletteButtonLooks &looks);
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
  TPalettePanel(TPaletteForm &form, TPaletteGroup &group);
  TPaletteGroup &Group() const { return *FGroup; }
  const std::vector<TPaletteButton *> &Buttons() const { return FButtons; }
  // The caption as shown: elided when the panel is narrower than it.
  QString ShownCaption() const;
  // Replaces the buttons by those of `group`.
  void Fill(const TPaletteStripGroup &group, bool showCaption, const TPaletteButtonLooks &looks);
  // The width the heading asks for (its text width + 10), 0 without heading.
  int CaptionNeed() const;

private:
  void paintEvent(QPaintEvent *event) override;

  TPaletteForm *FForm;
  TPaletteGroup *FGroup;
  bool FShowCaption = true;
  std::vector<TPaletteButton *> FButtons;  // children of the panel
};
