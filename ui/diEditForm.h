// The child window that shows the document: from top to bottom the palette window, the document's sheet
// form and, only while the log holds messages, a splitter with a rounded clear button and the log's sheet
// form. It owns the find and replace dialogs and the actions for searching, refreshing the theme, clearing
// the log and showing the palette, and keeps the palette's visibility and the log's height in the session.
#pragma once

#include "cuClasses.h"
#include "cuLocalization.h"
#include "diClasses.h"
#include "diFindDialogs.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QAction;
class QSplitter;
enum class TFindOutcome : std::uint8_t;
class TKnot;
class TLogButton;
class TLogRoot;
class TPaletteForm;
class TScheme;
class TSheet;
class TSheetForm;
class TVisualElement;
enum class TFramesChange : std::uint8_t;

class TEditForm : public QWidget, private TLanguageClient, private TSchemeClient {
  Q_OBJECT
public:
  // The height of the log pane until the session says otherwise.
  static constexpr int DefaultLogHeight = 130;

  explicit TEditForm(QWidget *parent = nullptr);
  ~TEditForm() override;

  // Attaches the document (scheme and sheet) and the log (its sheet and scheme, whose root is a TLogRoot);
  // all null detaches. Everything attached must outlive the attachment.
  void Connect(TScheme *scheme, TSheet *sheet, TSheet *logSheet, TScheme *logScheme);

  TSheetForm *MainSheetForm() const { return FMainSheetForm; }
  TSheetForm *LogSheetForm() const { return FLogSheetForm; }
  TPaletteForm *PaletteWindow() const { return FPaletteWindow; }
  QWidget *LogButton() const;
  bool LogShown() const { return FLogShown; }
  int LogLevel() const { return FLogLevel; }
  TFindDialog *FindDialog() const { return FFindDialog; }
  TFindDialog *ReplaceDialog() const { return FReplaceDialog; }

  // The frames actions have no caption: they are reached by their shortcuts.
  enum class TFormAction { Find, FindNext, Replace, CollapseAll, ExpandNotEmpty, ExpandAll, Refresh, ClearLog, Palette };
  QAction *Action(TFormAction action) const;

  // Marks the elements with these IDs, reveals and scrolls to the first, reports the IDs that are missing
  // or cannot be shown; answers how many were found.
  int ShowElementsByIds(const std::vector<std::int32_t> &ids);
  // Scrolls the element into view (reports it when it is not visible).
  void ScrollElementIntoView(TVisualElement *element);

  // The form's share of the main window's session knot: "Palette" "Visible" and "Log" "Height".
  void LoadViewState(TKnot &session);
  void SaveViewState(TKnot &session);
  int LogHeight() const { return FLogHeight; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  // Follows the log pane's geometry: the splitter places it after the form's own resize.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BeforeAction();
  void UpdateLog();
  void ShowLog(bool show);
  void LayoutLogButton();
  void UpdateActionStates();
  void ApplyCaptions();
  void LanguageChanged() override { ApplyCaptions(); }
  // The actions that edit follow the document's read-only flag.
  void SchemeReadOnlyChanged() override { UpdateActionStates(); }
  void ShowFindDialog(TFindDialogKind kind);
  void FindNext();
  void RunFind(TFindDialog &dialog);
  // Replaces the next match, or every match in the document.
  enum class TReplaceCount : std::uint8_t { Next, All };
  void RunReplace(TReplaceCount count);
  // After a search: the dialog tells whether the search wrapped around the document and moves off the
  // row of the match it selected.
  void FollowSearch(TFindDialog &dialog, TFindOutcome outcome, bool forward);
  // Collapses or expands the document's logic frames as one undo step, then brings the focused element
  // into view and updates the edit actions.
  void SetAllExpanded(TFramesChange change);
  void ClearLog();
  void Refresh();
  TLogRoot *LogRoot() const;

  TPaletteForm *FPaletteWindow;
  QSplitter *FSplitter;
  TSheetForm *FMainSheetForm;
  TSheetForm *FLogSheetForm;
  TLogButton *FLogButton;
  TFindDialog *FFindDialog;
  TFindDialog *FReplaceDialog;
  std::vector<QAction *> FActions;
  TScheme *FScheme = nullptr;     // not owned; see Connect
  TScheme *FLogScheme = nullptr;  // not owned
  bool FLogShown = false;
  int FLogLevel = 0;
  int FLogHeight = DefaultLogHeight;
};
