// The find and replace dialogs: non-modal, following the desktop style, keeping their texts while the
// program runs. They only collect the request; the edit form runs the walk (TSheet::Find and Replace).
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFindDialog : public QDialog {
  Q_OBJECT
public:
  // With `withReplace` the dialog also asks for the replacement and offers Replace and Replace All.
  TFindDialog(QWidget *parent, bool withReplace);

  QString FindText() const;
  void SetFindText(const QString &text);
  QString ReplaceText() const;
  bool MatchCase() const;
  // Searching down the document (the default) or up.
  bool Forward() const;
  // Sets the captions in the current language.
  void ApplyCaptions();

signals:
  void FindNext();
  void Replace();
  void ReplaceAll();

private:
  void UpdateButtons();

  QLabel *FFindLabel;
  QLineEdit *FFindText;
  QLabel *FReplaceLabel = nullptr;
  QLineEdit *FReplaceText = nullptr;
  QCheckBox *FMatchCase;
  QGroupBox *FDirection;
  QRadioButton *FUp, *FDown;
  QPushButton *FFindButton;
  QPushButton *FReplaceButton = nullptr;
  QPushButton *FReplaceAllButton = nullptr;
  QPushButton *FCloseButton;
};
