// The find and replace dialogs: non-modal, following the desktop style, keeping their texts while the
// program runs. They only collect the request; the edit form runs the walk (TSheet::Find and Replace).
#pragma once

#include <QDialog>
#include <QRect>

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Which of the two dialogs: Replace also asks for the replacement and offers Replace and Replace All.
enum class TFindDialogKind : std::uint8_t { Find, Replace };

class TFindDialog : public QDialog {
  Q_OBJECT
public:
  TFindDialog(QWidget *parent, TFindDialogKind kind);

  QString FindText() const;
  void SetFindText(const QString &text);
  QString ReplaceText() const;
  bool MatchCase() const;
  // Searching down the document (the default) or up.
  bool Forward() const;
  // Sets the captions in the current language.
  void ApplyCaptions();
  // A short line under the fields about the last search (that it wrapped around the document); an empty
  // text clears it. Editing the search text clears it too.
  void SetNote(const QString &text);
  QString Note() const;
  // Moves the dialog off `avoid` (screen coordinates, the match just selected) when its frame covers it;
  // it stays where it is otherwise (PlaceAside).
  void MoveAside(const QRect &avoid);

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
  QLabel *FNote;
};

// Where a window with the frame `window` goes so that it does not cover `avoid`, staying within `screen`
// (all in screen coordinates): unchanged when it does not cover it; else moved straight below `avoid`
// or straight above it, whichever keeps it whole on the screen with the smaller move (below when both
// do); else beside it, right or left; when no side has room, the side with the most room, clamped to the
// screen.
QRect PlaceAside(const QRect &window, const QRect &avoid, const QRect &screen);
