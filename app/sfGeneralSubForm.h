// The General page: the language, the start with the session, the tray icon, the hotkey and how the window
// hides.
#pragma once

#include "sfSettingsBindings.h"
#include "sfSubForm.h"

#include <QKeySequenceEdit>

class QCheckBox;
class QLabel;

// A key-sequence field that keeps one chord: each combination pressed replaces the one before and is
// announced by ChordPressed (its shortcut text, "Ctrl+Alt+K"). While it has the focus it holds the
// keyboard, so that a combination another program has taken as its hotkey still reaches it and can be
// reported as taken. Tab, Shift+Tab, Return, Enter and Esc alone keep their meaning in the dialog, and a
// modifier pressed and released alone leaves the text shown before.
class THotKeyEdit : public QKeySequenceEdit {
  Q_OBJECT

public:
  explicit THotKeyEdit(QWidget *parent = nullptr);
  // Shows `text` (a shortcut text).
  void SetText(const QString &text);

signals:
  void ChordPressed(const QString &text);

protected:
  bool event(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

private:
  void ShowTextAgainWhenEmpty();

  QString FText;  // the text SetText showed last
};

class TGeneralSubForm : public TSubForm {
  Q_OBJECT

public:
  TGeneralSubForm(QWidget *parent, TSettingsBindings &bindings);

  // Offers `text` as the new hotkey: accepted, it is shown and named by "Show by"; refused, the field goes
  // back to the hotkey before and the reason is shown below it. Where the desktop binds shortcuts in a
  // dialog of its own, the combination is handed to that dialog, and what the desktop bound is shown
  // below the field.
  void OfferHotKey(const QString &text);

private:
  void ShowHotKey();

  TSettingsBindings &FBindings;
  QCheckBox *FShowByHotKey;  // children: Qt's parent ownership
  THotKeyEdit *FHotKeyEdit;
  QLabel *FHotKeyMessage;
  QLabel *FDesktopHotKey;  // what the desktop bound; hidden where the program grabs the key itself
};
