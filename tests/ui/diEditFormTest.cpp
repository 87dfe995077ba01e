// The sheet form and the edit form as widgets on the offscreen platform, with a real document: Qt's events
// arrive translated, the surface follows the sheet, the log pane follows the log, the dialogs drive the
// search.
#include "diEditForm.h"

#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"
#include "diCommonElements.h"
#include "diFind.h"
#include "diFindDialogs.h"
#include "diPaletteForm.h"
#include "diSheetForm.h"
#include "testFakes.h"
#include "testSupport.h"
#include "uiTestDocument.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

namespace {

class EditFormTest : public ::testing::Test {
protected:
  // Shows the edit form at 800 x 600 over the document stored as `file`, the sheet scrolled to `screenPos`
  // (as a session restores it) before the form shows it.
  void Open(const QByteArray &file, const QPoint &screenPos = {}) {
    const QString path = FDir.filePath(QStringLiteral("doc.qnt"));
    WriteFileBytes(path, file);
    Doc = std::make_unique<TShownDocument>(path, *Settings);
    Doc->Sheet->SetScreenPos(screenPos.x(), screenPos.y());
    Form = std::make_unique<TEditForm>();
    Form->resize(800, 600);
    Form->Connect(Doc->Scheme(), Doc->Sheet.get(), Doc->LogSheet.get(), Doc->LogScheme());
    Form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    Form.reset();
    Doc.reset();
  }
  TSheetForm &Main() { return *Form->MainSheetForm(); }
  QString Selection() {
    QString data;
    Doc->Schemes.Root().GetFocusData(data);
    return data;
  }

  TFakeDesktop Desktop;
  QTemporaryDir FDir;
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  std::unique_ptr<TShownDocument> Doc;
  std::unique_ptr<TEditForm> Form;
};

TEST_F(EditFormTest, AShortDocumentShowsTheVerticalBarDisabledAndNoHorizontalOne) {
  // One line: the document fills the client area exactly (the workspace below the last line is one
  // client height less that line).
  Open(LinesDocument(1, QStringLiteral("short")));
  EXPECT_TRUE(Main().verticalScrollBar()->isVisible());
  EXPECT_FALSE(Main().verticalScrollBar()->isEnabled())
      << Main().Extent().height() << " " << Main().ClientSize().height();
  EXPECT_FALSE(Main().horizontalScrollBar()->isVisible());
  // The sheet lays out to the surface's client width.
  EXPECT_EQ(Doc->Sheet->LimitWidth(), Main().ClientSize().width());
  EXPECT_EQ(Main().Extent(), QSize(Doc->Sheet->ContentWidth(), Doc->Sheet->ContentHeight()));
}

TEST_F(EditFormTest, ALongDocumentScrollsByPageAndWheelAndTheSheetFollows) {
  Open(LinesDocument(400, QStringLiteral("line")));
  QScrollBar *bar = Main().verticalScrollBar();
  ASSERT_TRUE(bar->isEnabled());
  EXPECT_EQ(bar->maximum(), Main().Extent().height() - Main().ClientSize().height());
  EXPECT_EQ(bar->pageStep(), Main().ClientSize().height());
  EXPECT_EQ(bar->singleStep(), 10);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(Main().ScrollPosition().y(), Main().ClientSize().height());
  EXPECT_EQ(Doc->Sheet->ScreenPos(), Main().ScrollPosition());
  // One notch down scrolls 26 pixels; half a notch only counts together with the next half.
  const QPoint at(100, 100);
  const int before = Main().ScrollPosition().y();
  QWheelEvent notch(at, Main().viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(Main().viewport(), &notch);
  EXPECT_EQ(Main().ScrollPosition().y(), before + 26);
  QWheelEvent half(at, Main().viewport()->mapToGlobal(at), QPoint(), QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(Main().viewport(), &half);
  EXPECT_EQ(Main().ScrollPosition().y(), before + 26 + 13);
  // The sheet asks for a place beyond the end: the surface stops at the end.
  Doc->Sheet->SetScreenPos(0, 1000000);
  EXPECT_EQ(Main().ScrollPosition().y(), bar->maximum());
}

// Scrolling moves the pixels already painted, paints only the uncovered strip straight into the window and
// repaints only the moved thumb of the bar: after every kind of step the window holds exactly what a full
// repaint at that position paints.
TEST_F(EditFormTest, AfterEveryScrollStepTheWindowShowsWhatAFullRepaintShows) {
  Open(LinesDocument(400, QStringLiteral("line"), QStringLiteral(" with a tail that makes it longer")));
  Main().clearFocus();  // no blinking caret between the two pictures
  QScrollBar *bar = Main().verticalScrollBar();
  const auto shown = [&] {
    QApplication::processEvents();
    return Form->screen()->grabWindow(Form->winId()).toImage();
  };
  const auto wheel = [&](int delta) {
    const QPoint at(100, 100);
    QWheelEvent event(at, Main().viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Main().viewport(), &event);
  };
  const std::pair<const char *, std::function<void()>> steps[] = {
      {"page down", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
      {"notch down", [&] { wheel(-120); }},
      {"three notches down", [&] { wheel(-360); }},
      {"half a notch, twice", [&] { wheel(-60), wheel(-60); }},
      {"notch up", [&] { wheel(120); }},
      {"line down", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
      {"page up", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); }},
      {"thumb dragged", [&] { bar->setValue(bar->maximum() / 3); }},
      {"to the end", [&] { bar->triggerAction(QAbstractSlider::SliderToMaximum); }},
      {"notch up from the end", [&] { wheel(120); }},
      {"to the top", [&] { bar->triggerAction(QAbstractSlider::SliderToMinimum); }},
  };
  for (const auto &[name, step] : steps) {
    const int before = Main().ScrollPosition().y();
    step();
    const QImage afterStep = shown();
    ASSERT_NE(Main().ScrollPosition().y(), before) << name;
    Form->repaint();
    const QImage repainted = shown();
    ASSERT_EQ(afterStep.size(), repainted.size());
    int stale = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < afterStep.height(); ++y)
      for (int x = 0; x < afterStep.width(); ++x)
        if (afterStep.pixel(x, y) != repainted.pixel(x, y) && stale++ == 0)
          first = QPoint(x, y);
    EXPECT_EQ(stale, 0) << name << ": first at " << first.x() << "," << first.y();
  }
}

TEST_F(EditFormTest, TheSheetsScrollPositionIsTakenWhenTheFormShows) {
  // The hidden surface has no size yet: the shown one gives the sheet its size once, and the position the
  // sheet keeps is taken then.
  Open(LinesDocument(400, QStringLiteral("line")), QPoint(0, 500));
  EXPECT_EQ(Main().ScrollPosition(), QPoint(0, 500));
  EXPECT_EQ(Doc->Sheet->LimitWidth(), Main().ClientSize().width());
  EXPECT_EQ(Doc->Sheet->LimitHeight(), Main().ClientSize().height());
}

TEST_F(EditFormTest, TheSurfacePaintsTheDocumentText) {
  Open(LinesDocument(3, QStringLiteral("Painted")));
  const QImage image = Main().viewport()->grab().toImage();
  int dark = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if (qGray(image.pixel(x, y)) < 100)
        ++dark;
  EXPECT_GT(dark, 30);
}

TEST_F(EditFormTest, TheLogPaneOpensForADamagedDocumentAndTheButtonClosesIt) {
  Open("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"kept\"/><Chars Val");
  EXPECT_TRUE(Form->LogShown());
  EXPECT_TRUE(Form->LogSheetForm()->isVisible());
  EXPECT_TRUE(Form->LogButton()->isVisible());
  EXPECT_TRUE(Form->Action(TEditForm::TFormAction::ClearLog)->isEnabled());
  EXPECT_EQ(Form->LogSheetForm()->height(), TEditForm::DefaultLogHeight);
  // The button sits on the splitter, centred.
  const QRect button = Form->LogButton()->geometry();
  EXPECT_EQ(button.left(), (Form->width() - button.width()) / 2);
  // 18 pixels high over the 8-pixel splitter that ends where the log pane begins: 5 above and below it.
  const int logTop = Form->LogSheetForm()->mapTo(Form.get(), QPoint(0, 0)).y();
  EXPECT_EQ(button.top(), logTop - 8 - 5);
  EXPECT_EQ(button.height(), 18);
  static_cast<QAbstractButton *>(Form->LogButton())->click();
  EXPECT_FALSE(Form->LogShown());
  EXPECT_FALSE(Form->LogSheetForm()->isVisible());
  EXPECT_FALSE(Form->LogButton()->isVisible());
  EXPECT_FALSE(Form->Action(TEditForm::TFormAction::ClearLog)->isEnabled());
  EXPECT_EQ(Doc->Schemes.LogRoot().Messages().Count(), 0);
}

TEST_F(EditFormTest, AnIntactDocumentHasNoLogPane) {
  Open(LinesDocument(2, QStringLiteral("fine")));
  EXPECT_FALSE(Form->LogShown());
  EXPECT_FALSE(Form->LogSheetForm()->isVisible());
  EXPECT_FALSE(Form->Action(TEditForm::TFormAction::ClearLog)->isEnabled());
}

TEST_F(EditFormTest, FindWalksTheMatchesOnPastTheEndAndReportsATextFoundNowhere) {
  Open("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"apple pear apple\"/><Br/>"
       "<Chars Value=\"Apple\"/></Quillnote>");
  // Find Next with an empty text opens the find dialog.
  Form->Action(TEditForm::TFormAction::FindNext)->trigger();
  EXPECT_TRUE(Form->FindDialog()->isVisible());
  Form->FindDialog()->SetFindText(QStringLiteral("apple"));
  Form->Action(TEditForm::TFormAction::FindNext)->trigger();
  EXPECT_EQ(Selection(), QStringLiteral("0,0,0,5"));
  Form->Action(TEditForm::TFormAction::FindNext)->trigger();
  EXPECT_EQ(Selection(), QStringLiteral("0,11,0,16"));
  Form->Action(TEditForm::TFormAction::FindNext)->trigger();
  EXPECT_EQ(Selection(), QStringLiteral("1,0,1,5"));  // case ignored
  EXPECT_TRUE(Form->FindDialog()->Note().isEmpty());
  // Past the last match: on from the start, which the dialog notes (no box).
  Form->Action(TEditForm::TFormAction::FindNext)->trigger();
  EXPECT_EQ(Selection(), QStringLiteral("0,0,0,5"));
  EXPECT_EQ(Form->FindDialog()->Note(), LoadString(sidSearchWrappedToStart));
  ASSERT_TRUE(Desktop.Ui.Boxes.isEmpty());
  Form->Action(TEditForm::TFormAction::FindNext)->trigger();
  EXPECT_EQ(Selection(), QStringLiteral("0,11,0,16"));
  EXPECT_TRUE(Form->FindDialog()->Note().isEmpty());
  // A text found nowhere: the box, and the selection stays.
  Form->FindDialog()->SetFindText(QStringLiteral("plum"));
  Form->Action(TEditForm::TFormAction::FindNext)->trigger();
  ASSERT_EQ(Desktop.Ui.Boxes.size(), 1);
  EXPECT_TRUE(Desktop.Ui.Boxes[0].Text.contains(QStringLiteral("plum")));
  EXPECT_EQ(Selection(), QStringLiteral("0,11,0,16"));
  Form->FindDialog()->SetFindText(QStringLiteral("apple"));
  // Replace... closes the find dialog and keeps the text.
  Form->Action(TEditForm::TFormAction::Replace)->trigger();
  EXPECT_FALSE(Form->FindDialog()->isVisible());
  EXPECT_TRUE(Form->ReplaceDialog()->isVisible());
  EXPECT_EQ(Form->ReplaceDialog()->FindText(), QStringLiteral("apple"));
}

// Alt and a letter reaches one control of a dialog; two controls on one letter make it only cycle the focus.
// The Find Next button shares its caption with the menu item, whose letter the "Find what" label also uses.
TEST_F(EditFormTest, EachControlOfTheFindAndReplaceDialogsHasItsOwnAcceleratorLetter) {
  Open(LinesDocument(1, QStringLiteral("letters")));
  for (TFindDialog *dialog : {Form->FindDialog(), Form->ReplaceDialog()}) {
    QStringList captions;
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
      captions.append(button->text());
    for (const QLabel *label : dialog->findChildren<QLabel *>())
      captions.append(label->text());
    std::map<QString, QString> owners;  // Alt+letter -> the first caption that has it
    for (const QString &caption : captions) {
      const QString key = QKeySequence::mnemonic(caption).toString();
      if (key.isEmpty())
        continue;
      const auto [it, first] = owners.emplace(key, caption);
      EXPECT_TRUE(first) << dialog->objectName().toStdString() << ": \"" << it->second.toStdString() << "\" and \""
                         << caption.toStdString() << "\" share " << key.toStdString();
    }
    EXPECT_GE(owners.size(), 4u) << dialog->objectName().toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("Find Next"))) << captions.join(u'|').toStdString();
  }
}

TEST_F(EditFormTest, TheViewStateKeepsThePaletteChoiceAndASensibleLogHeight) {
  Open(LinesDocument(2, QStringLiteral("state")));
  TNodePtr<TKnot> session = MakeNode<TKnot>(QStringLiteral("Session"));
  session->SetInheritedOptions(koSettingsFileOptions);
  // A first run has no "Palette": the palette area starts hidden.
  Form->LoadViewState(*session);
  EXPECT_FALSE(Form->PaletteWindow()->isVisible());
  struct TCase {
    int Stored, Expected;
  } cases[] = {{5, 130}, {200, 200}, {10000, 200}};
  for (const TCase &c : cases) {
    session->GetKnot(QStringLiteral("Log"))->WriteInt(QStringLiteral("Height"), c.Stored);
    Form->LoadViewState(*session);
    EXPECT_EQ(Form->LogHeight(), c.Expected) << c.Stored;
  }
  Form->Action(TEditForm::TFormAction::Palette)->trigger();  // F4
  EXPECT_TRUE(Form->PaletteWindow()->isVisible());
  Form->SaveViewState(*session);
  EXPECT_TRUE(session->GetKnot(QStringLiteral("Palette"))->ReadBool(u"Visible", false));
  EXPECT_EQ(session->GetKnot(QStringLiteral("Log"))->ReadInt(u"Height", 0, 0, 1000), 200);
}

// Each key pressed and released as Qt delivers it to the surface.
void PressKeys(QWidget &target, const std::vector<std::pair<int, Qt::KeyboardModifiers>> &keys) {
  for (const auto &[key, modifiers] : keys) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(&target, &up);
  }
}

TEST_F(EditFormTest, CutCopyAndPasteKeysGoThroughTheClipboardInText) {
  Open(LinesDocument(1, QStringLiteral("Start")));
  Doc->Sheet->SetFocus(&Doc->Schemes.Root());
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, none = Qt::NoModifier;
  const auto text = [&] { return Doc->Schemes.Root().Textor().Text(); };
  struct TStep {
    std::vector<std::pair<int, Qt::KeyboardModifiers>> Keys;
    QString Text, Clipboard;
  } steps[] = {
      // Shift+Delete over a selection cuts it (the text alone would only delete it); Shift+Insert pastes.
      {{{Qt::Key_End, ctrl}, {Qt::Key_Left, ctrl | shift}, {Qt::Key_Delete, shift}}, QStringLiteral("Start "),
       QStringLiteral("1")},
      {{{Qt::Key_Insert, shift}}, QStringLiteral("Start 1"), QStringLiteral("1")},
      {{{Qt::Key_Home, none}, {Qt::Key_Right, ctrl | shift}, {Qt::Key_Insert, ctrl}, {Qt::Key_End, none},
        {Qt::Key_Insert, shift}},
       QStringLiteral("Start 1Start "), QStringLiteral("Start ")},
      {{{Qt::Key_Home, none}, {Qt::Key_Right, ctrl | shift}, {Qt::Key_X, ctrl}}, QStringLiteral("1Start "),
       QStringLiteral("Start ")},
      {{{Qt::Key_End, none}, {Qt::Key_V, ctrl}}, QStringLiteral("1Start Start "), QStringLiteral("Start ")},
      {{{Qt::Key_Home, none}, {Qt::Key_Right, shift}, {Qt::Key_C, ctrl}, {Qt::Key_V, ctrl}, {Qt::Key_V, ctrl}},
       QStringLiteral("11Start Start "), QStringLiteral("1")},
      // Without a selection Shift+Delete deletes the next character as Delete does.
      {{{Qt::Key_Home, none}, {Qt::Key_Delete, shift}}, QStringLiteral("1Start Start "), QStringLiteral("1")},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    PressKeys(Main(), steps[i].Keys);
    EXPECT_EQ(text(), steps[i].Text) << "step " << i;
    EXPECT_EQ(Desktop.Clipboard.PlainText, steps[i].Clipboard) << "step " << i;
  }
  EXPECT_EQ(Desktop.Ui.Beeps, 0);
}

TEST_F(EditFormTest, AnInputMethodsCompositionShowsAtTheCaretAndItsCommitIsTyped) {
  Open(LinesDocument(1, QStringLiteral("Start")));
  Doc->Sheet->SetFocus(&Doc->Schemes.Root());
  PressKeys(Main(), {{Qt::Key_End, Qt::ControlModifier}});
  const QRect before = Main().CaretRect();
  ASSERT_FALSE(before.isEmpty());
  const auto send = [&](const QString &preedit, const QString &commit) {
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QApplication::sendEvent(&Main(), &event);
  };
  // The composition stands at the caret, which moves after it, and so does the rectangle the input method
  // places its candidate window by; the document holds none of it yet.
  send(QStringLiteral("kana"), QString());
  EXPECT_GT(Main().CaretRect().left(), before.left());
  EXPECT_EQ(static_cast<QWidget &>(Main()).inputMethodQuery(Qt::ImCursorRectangle).toRect().left(),
            Main().viewport()->mapTo(&Main(), Main().CaretRect().topLeft() - Main().ScrollPosition()).x());
  EXPECT_EQ(Doc->Schemes.Root().Textor().Text(), QStringLiteral("Start 1"));
  send(QString(), QStringLiteral("\u4EEE\u540D"));
  EXPECT_EQ(Doc->Schemes.Root().Textor().Text(), QStringLiteral("Start 1\u4EEE\u540D"));
  EXPECT_EQ(Doc->UndoRedo.UndoCount(), 1);
}

TEST_F(EditFormTest, ThePointerIsTheHandOverALinkAndTheBeamOverText) {
  Open("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"https://example.org/a/long/path and some words after it\"/>"
       "</Quillnote>");
  Doc->Sheet->SetFocus(&Doc->Schemes.Root());
  const auto moveTo = [&](const QPoint &at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), Main().viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Main().viewport(), &move);
    return Main().viewport()->cursor().shape();
  };
  const QRect caret = Main().CaretRect();
  const int y = caret.center().y() - Main().ScrollPosition().y();
  EXPECT_EQ(moveTo(QPoint(caret.left() + 40, y)), Qt::PointingHandCursor);
  EXPECT_EQ(moveTo(QPoint(Main().ClientSize().width() - 60, y)), Qt::IBeamCursor);
}

TEST_F(EditFormTest, ANewWidthKeepsTheTextAtTheTopOfTheViewInView) {
  Open(LinesDocument(3000, QStringLiteral("Line"), QStringLiteral(" with words enough to wrap in a narrow window")));
  TPlainRoot &root = Doc->Schemes.Root();
  // The paragraph and row start shown at the view's top.
  const auto top = [&] {
    QMargins padding;
    root.GetPadding(padding);
    const int y = Main().ScrollPosition().y() - root.ToSheet(QPoint(0, padding.top())).y();
    const std::optional<TTextor::TRowRef> row = root.Textor().RowAtY(y, TRowPick::Nearest);
    return root.Textor().PositionToCoordinates(row->Row().Start());
  };
  Main().ScrollTo(QPoint(0, Main().Extent().height() / 2));
  const TTextCoordinates before = top();
  ASSERT_GT(before.Index, 1000);
  for (const QSize size : {QSize(300, 600), QSize(500, 300), QSize(1000, 700)}) {
    Form->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(top(), before) << size.width() << "x" << size.height();
  }
}

TEST_F(EditFormTest, TheFramesActionsChangeEveryFrameAsOneUndoStep) {
  Open("<Quillnote FormatVersion=\"1.1\"><LogicFrame><Content><Chars Value=\"outer\"/><LogicFrame/></Content>"
       "</LogicFrame><Br/><LogicFrame Expanded=\"0\"><Content><Chars Value=\"text\"/></Content></LogicFrame>"
       "</Quillnote>");
  const auto states = [&] {
    QString s;
    for (TElement_LogicFrame *frame : LogicFramesOf(*Doc->Scheme()))
      s += frame->Expanded() ? u'+' : u'-';
    return s;
  };
  ASSERT_EQ(states(), QStringLiteral("++-"));
  using A = TEditForm::TFormAction;
  struct TCase {
    A Action;
    QKeySequence Keys;
    QString After;
  } cases[] = {{A::CollapseAll, QKeySequence(QStringLiteral("Ctrl+Shift+J")), QStringLiteral("---")},
               {A::ExpandAll, QKeySequence(QStringLiteral("Ctrl+Shift+L")), QStringLiteral("+++")},
               {A::ExpandNotEmpty, QKeySequence(QStringLiteral("Ctrl+Shift+K")), QStringLiteral("+-+")}};
  QString before = states();
  for (const TCase &c : cases) {
    QAction *action = Form->Action(c.Action);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(action->shortcut(), c.Keys);
    const int undo = Doc->UndoRedo.UndoCount();
    action->trigger();
    EXPECT_EQ(states(), c.After);
    EXPECT_EQ(Doc->UndoRedo.UndoCount(), undo + 1);
    // The sheet form's Undo knows of the step at once.
    EXPECT_TRUE(Main().Action(TEditCommand::Undo)->isEnabled());
    Main().Action(TEditCommand::Undo)->trigger();
    EXPECT_EQ(states(), before);
    Main().Action(TEditCommand::Redo)->trigger();
    EXPECT_EQ(states(), c.After);
    before = c.After;
  }
  Form->Connect(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(Form->Action(A::CollapseAll)->isEnabled());
}

TEST_F(EditFormTest, TheSheetPlacesPopupsThroughItsFormWhileAttached) {
  Open(LinesDocument(400, QStringLiteral("line")));
  Main().ScrollTo(QPoint(0, 300));
  const QRect rect(40, 500, 10, 10);
  EXPECT_EQ(Doc->Sheet->ContentToScreen(rect), Main().viewport()->mapToGlobal(QPoint(40, 200)));
  EXPECT_EQ(Main().ContentToScreen(rect), Main().viewport()->mapToGlobal(QPoint(40, 200)));
  Form->Connect(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Doc->Sheet->ContentToScreen(rect), std::nullopt);
}

TEST_F(EditFormTest, TheUndoCaptionNamesTheOperationAndTheMenuKeepsThePlainOne) {
  Open(LinesDocument(2, QStringLiteral("caption")));
  QAction *undo = Main().Action(TEditCommand::Undo);
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(undo->text(), QStringLiteral("&Undo"));
  EXPECT_FALSE(Main().Action(TEditCommand::Paste)->isEnabled());  // nothing focused
}

TEST_F(EditFormTest, TheBusyCursorStaysThroughThePointersChangesAndThePressedCursorGoesThroughTheDesktop) {
  Open("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"https://example.org/a/long/path and some words after it\"/>"
       "</Quillnote>");
  Doc->Sheet->SetFocus(&Doc->Schemes.Root());
  const auto send = [&](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), Main().viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(Main().viewport(), &event);
  };
  const QRect caret = Main().CaretRect();
  const int y = caret.center().y() - Main().ScrollPosition().y();
  const QPoint link(caret.left() + 40, y), text(Main().ClientSize().width() - 60, y);
  Desktop.Ui.CursorChanges.clear();  // the load's own wait
  {
    // A long operation (a paste, collapsing every frame) shows the busy cursor, here on Qt's override
    // stack as the desktop's interface puts it; the pointer's shape changes under it meanwhile.
    const TWaitCursor wait;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    send(QEvent::MouseMove, link, Qt::NoButton);
    send(QEvent::MouseMove, text, Qt::NoButton);
    send(QEvent::MouseMove, link, Qt::NoButton);
    EXPECT_EQ(Main().viewport()->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(Desktop.Ui.CursorChanges, QList<bool>{true});
  }
  EXPECT_EQ(Desktop.Ui.CursorChanges, (QList<bool>{true, false}));
  // A pressed element's cursor shows over every window through the desktop, and goes with the release.
  send(QEvent::MouseButtonPress, text, Qt::LeftButton);
  send(QEvent::MouseMove, link, Qt::LeftButton);
  ASSERT_NE(Doc->Sheet->Pressed(), nullptr);
  EXPECT_EQ(Desktop.Ui.DragCursor, std::optional(SheetCursor(Doc->Sheet->CursorId())));
  send(QEvent::MouseButtonRelease, link, Qt::NoButton);
  EXPECT_EQ(Desktop.Ui.DragCursor, std::nullopt);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace

TEST(FindDialogPlacement, ADialogOverItsMatchMovesAsideAndStaysOnTheScreen) {
  const QRect screen(0, 0, 1280, 800);
  struct Case {
    const char *label;
    QRect window, avoid, expected;
  } cases[] = {
      {"not covering: stays", {100, 100, 400, 200}, {0, 400, 1280, 20}, {100, 100, 400, 200}},
      {"touching the row from above: stays", {100, 100, 400, 200}, {0, 300, 1280, 20}, {100, 100, 400, 200}},
      {"both fit: below is the smaller move", {100, 300, 400, 200}, {0, 310, 1280, 20}, {100, 330, 400, 200}},
      {"both fit: above is the smaller move", {100, 300, 400, 200}, {0, 420, 1280, 20}, {100, 220, 400, 200}},
      {"near the bottom: above", {100, 600, 400, 200}, {0, 700, 1280, 20}, {100, 500, 400, 200}},
      {"near the top: below", {100, 0, 400, 200}, {0, 10, 1280, 20}, {100, 30, 400, 200}},
      {"off the right edge: pulled in", {1100, 300, 400, 200}, {0, 310, 1280, 20}, {880, 330, 400, 200}},
      {"a tall match: beside it", {100, 100, 300, 700}, {0, 50, 600, 700}, {600, 100, 300, 700}},
  };
  for (const Case &c : cases) {
    const QRect placed = PlaceAside(c.window, c.avoid, screen);
    EXPECT_EQ(placed, c.expected) << c.label;
    EXPECT_TRUE(screen.contains(placed)) << c.label;
    if (c.window.intersects(c.avoid))
      EXPECT_FALSE(placed.intersects(c.avoid)) << c.label;
  }
  // No room anywhere: the side with the most room, still on the screen.
  const QRect placed = PlaceAside({0, 0, 1200, 700}, {100, 100, 1000, 600}, screen);
  EXPECT_TRUE(screen.contains(placed));
}
