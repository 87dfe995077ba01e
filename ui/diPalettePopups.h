// The palette's two popup windows: the shortcut label a button shows while Ctrl is held, and the hint of
// the button under the pointer. Both float over everything else and never take the focus or the mouse.
#pragma once

#include "diPaletteLook.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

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
