// Comments and logic frames in a document: filing, layout of the title, the expand button and its
// undoable operation, the "Collapsed" command, the collapse-all actions, insertion, typing, the clipboard
// and the find walk, driven through the sheet as the window drives it.
#include "diCommonElements.h"

#include "cuKnot.h"
#include "cuUndoRedo.h"
#include "diCanvas.h"
#include "diFind.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "kindsSheetDocument.h"
#include "plElements.h"
#include "testFakes.h"
#include "testSheetKeys.h"
#include "testSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The document fixture, with the logic frames found in the document and a click on an element.
class Frames : public TSheetDocumentTest {
protected:
  std::vector<TElement_LogicFrame *> FramesOf() const { return LogicFramesOf(*FDocument.Document); }
  TElement_LogicFrame &Frame(int index = 0) const { return *FramesOf().at(std::size_t(index)); }
  void Click(TVisualElement &element) {
    const QPoint centre = element.ToSheet(QPoint(element.Width() / 2, element.Height() / 2));
    FSheet.MouseDown(centre, Qt::LeftButton, {}, TClickKind::Single);
    FSheet.MouseUp(centre, Qt::LeftButton, {});
  }
};

// The fixture is read once and used twice: it is loaded, then what is saved must equal the same
// bytes. So loading and saving a collapsed frame and a comment must lose and reorder nothing.
TEST_F(Frames, TheShoppingListLoadsWithARealCollapsedFrameAndCommentAndResavesByteForByte) {
  const QByteArray golden = ReadFileBytes(QN_FIXTURE("shopping.qnt"));
  OpenFile(golden);
  // On failure the collected log lines are printed, joined one per line, so the message shows what
  // loading complained about.
  EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
  ASSERT_EQ(FramesOf().size(), 1u);
  TElement_LogicFrame &frame = Frame();
  EXPECT_FALSE(frame.Expanded());
  EXPECT_EQ(frame.Caption()->Textor().Text(), QStringLiteral("Groceries"));
  // A part's text joins its paragraphs with "\r\n", so the two content lines read back as
  // "Milk\r\nBread".
  EXPECT_EQ(frame.Content()->Textor().Text(), QStringLiteral("Milk\r\nBread"));
  // The comment is the sibling that follows the frame, not a child of the frame.
  auto *comment = dynamic_cast<TElement_Comment *>(frame.NextElement());
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->Textor().Text(), QStringLiteral("Check the fridge first"));
  EXPECT_EQ(Saved(), golden);
  // Collapsed, the content takes no room and is not shown; the frame has no padding.
  EXPECT_FALSE(frame.Content()->IsVisible());
  EXPECT_TRUE(frame.Caption()->IsVisible());
  EXPECT_LT(frame.Height(), frame.Caption()->Height() + 8);
}

TEST_F(Frames, AStarInACommentIsAcceptedAndACommentInACommentIsKeptVerbatim) {
  // The outer comment holds a character, a star and a second comment nested inside it.
  const QByteArray content = "<Comment><Chars Value=\"a\"/><Star/><Comment><Chars Value=\"inner\"/></Comment>"
                             "</Comment>";
  OpenContent(content);
  auto *comment = dynamic_cast<TElement_Comment *>(Root().FirstChildElement());
  ASSERT_NE(comment, nullptr);
  TElement *star = comment->FirstChildElement();
  ASSERT_NE(star, nullptr);
  // The star is compared by class identity, so it must be a real star element, not a placeholder.
  EXPECT_EQ(&star->GetClass(), &TElement_Star::Class());
  TElement *inner = star->NextElement();
  ASSERT_NE(inner, nullptr);
  // The nested comment stays in the tree but carries the Unaccepted option instead of being
  // dropped.
  EXPECT_TRUE(inner->Options() & TElementOption::Unaccepted);
  // The saved form keeps the inner comment's knot as it was read, written with "\r\n" line ends
  // and tab indentation two levels deep.
  EXPECT_TRUE(Saved().contains("<Comment>\r\n\t\t\t<Chars Value=\"inner\"/>\r\n\t\t</Comment>")) << Saved().toStdString();
}

// Only the collapsed state is written: an expanded frame relies on the default, so its knot has no
// Expanded attribute.
TEST_F(Frames, ACollapsedFrameWritesExpandedZeroAndAnExpandedOneWritesNothing) {
  OpenContent("<LogicFrame><Caption><Chars Value=\"c\"/></Caption></LogicFrame>");
  EXPECT_TRUE(Frame().Expanded());
  EXPECT_FALSE(Saved().contains("Expanded"));
  EXPECT_FALSE(Saved().contains("<Content"));  // an empty part writes no knot
  Frame().SetExpanded(false);
  EXPECT_TRUE(Saved().contains("<LogicFrame Expanded=\"0\">")) << Saved().toStdString();
}

TEST_F(Frames, CollapsingHidesTheContentAndExpandingShowsItAgainWithTheButtonCentredOnTheCaption) {
  OpenContent("<LogicFrame><Caption><Chars Value=\"caption\"/></Caption><Content><Chars Value=\"one\"/><Br/>"
              "<Chars Value=\"two\"/></Content></LogicFrame>");
  TElement_LogicFrame &frame = Frame();
  TExpandButton &button = *frame.ExpandButton();
  ASSERT_TRUE(frame.Content()->IsVisible());
  // The expanded height is taken before collapsing so that expanding again can be checked to
  // restore it exactly.
  const std::int32_t expandedHeight = frame.Height();
  EXPECT_GE(frame.Content()->Top(), frame.Caption()->Top() + frame.Caption()->Height());
  EXPECT_GT(frame.Content()->Width(), 0);
  // The button stands beside the caption, centred on its first row.
  EXPECT_LT(button.Left(), frame.Caption()->Left());
  // With a one-row caption, half its content height marks the middle of that row. The button's own
  // middle must land within 2 pixels of it.
  const int captionRowMiddle = frame.Caption()->Top() + frame.Caption()->ContentHeight() / 2;
  EXPECT_LE(std::abs(button.Top() + button.Height() / 2 - captionRowMiddle), 2);
  // A frame whose content has text shows the "Data" variants of the expand skins; an empty one
  // shows the plain variants.
  EXPECT_EQ(button.StateSkin(), TSheetThemeElement::ExpandedData);
  frame.SetExpanded(false);
  EXPECT_FALSE(frame.Content()->IsVisible());
  // The frame must shrink by at least the content's reported height.
  EXPECT_LT(frame.Height(), expandedHeight - frame.Content()->Height() + 1);
  EXPECT_EQ(button.StateSkin(), TSheetThemeElement::CollapsedData);
  frame.SetExpanded(true);
  EXPECT_TRUE(frame.Content()->IsVisible());
  EXPECT_EQ(frame.Height(), expandedHeight);
}

TEST_F(Frames, AnEmptyFrameShowsTheEmptySkinsAndStillHasItsSkinsMinimumSize) {
  OpenContent("<LogicFrame/>");
  TElement_LogicFrame &frame = Frame();
  EXPECT_EQ(frame.ExpandButton()->StateSkin(), TSheetThemeElement::Expanded);
  // Even with no text in either part, the frame is never smaller than the zone its LogicFrame skin
  // requires.
  EXPECT_GE(frame.Width(), FSheet.Canvas().SkinZoneWidth(TSheetThemeElement::LogicFrame));
  EXPECT_GE(frame.Height(), FSheet.Canvas().SkinZoneHeight(TSheetThemeElement::LogicFrame));
  frame.SetExpanded(false);
  EXPECT_EQ(frame.ExpandButton()->StateSkin(), TSheetThemeElement::Collapsed);
}

TEST_F(Frames, HintsAndActivationLeadIntoTheFrame) {
  OpenContent("<LogicFrame/>");
  TElement_LogicFrame &frame = Frame();
  QString hint;
  frame.ExpandButton()->GetHint(hint);
  EXPECT_EQ(hint, QStringLiteral("Collapse/Expand"));
  frame.Caption()->GetHint(hint);
  // The caption hint uses non-breaking spaces between some words, and the comparison includes
  // them.
  EXPECT_EQ(hint, QStringLiteral("Description of\u00A0the data included in\u00A0the Logic Frame."));
  EXPECT_EQ(frame.ExpandButton()->GetCursor(QPoint()), crExpandButton);
  // Activating the frame focuses its content; collapsed, the caption (never the button).
  frame.Activate();
  EXPECT_EQ(FSheet.Focused(), frame.Content());
  frame.SetExpanded(false);
  frame.Activate();
  EXPECT_EQ(FSheet.Focused(), frame.Caption());
}

// Each way of pressing the button goes through the same undoable operation. The operation is
// recorded for undo but does not mark the document modified.
TEST_F(Frames, TheButtonByClickEnterAndSpaceTogglesAsOneUndoStepThatLeavesTheDocumentUnmodified) {
  OpenContent("<LogicFrame><Content><Chars Value=\"x\"/></Content></LogicFrame>");
  TElement_LogicFrame &frame = Frame();
  TExpandButton &button = *frame.ExpandButton();
  FUndo.Clear();
  // Click sends a press and a release at the button's centre, as the window would.
  Click(button);
  EXPECT_FALSE(frame.Expanded());
  // One click gives exactly one undo step.
  EXPECT_EQ(FUndo.UndoCount(), 1);
  EXPECT_FALSE(FUndo.Modified());
  FUndo.Undo();
  EXPECT_TRUE(frame.Expanded());
  FUndo.Redo();
  EXPECT_FALSE(frame.Expanded());
  FSheet.SetFocus(&button);
  ASSERT_EQ(FSheet.Focused(), &button);
  // Key reports whether the key was handled. Return on the focused button toggles the frame back
  // to expanded.
  EXPECT_TRUE(Key(Qt::Key_Return));
  EXPECT_TRUE(frame.Expanded());
  EXPECT_TRUE(Key(Qt::Key_Space));
  EXPECT_FALSE(frame.Expanded());
  // Three steps: the click, Return and Space. The undo and redo above replace the click's step
  // rather than adding steps.
  EXPECT_EQ(FUndo.UndoCount(), 3);
  EXPECT_FALSE(FUndo.Modified());
}

// The Collapsed palette item is offered while the caption has focus. Its check mark mirrors the
// frame's state, On collapses and Off expands.
TEST_F(Frames, TheCollapsedCommandIsCheckedOnACollapsedFrameAndTogglesItUndoably) {
  OpenContent("<LogicFrame><Caption><Chars Value=\"c\"/></Caption></LogicFrame>");
  TElement_LogicFrame &frame = Frame();
  TCollapsedPaletteItem &collapsed = *TitledPalette().Collapsed;
  FSheet.SetFocus(frame.Caption());
  TPaletteItemList offered;
  // The item must be among those the caption offers, or the command could not be reached from it.
  GetOfferedItems(*frame.Caption(), offered);
  EXPECT_NE(std::find(offered.begin(), offered.end(), &collapsed), offered.end());
  EXPECT_FALSE(GetPaletteItemDisplayState(*frame.Caption(), collapsed).Checked);
  FUndo.Clear();
  ExecutePaletteItemOn(*frame.Caption(), collapsed, TPaletteCheck::On);
  EXPECT_FALSE(frame.Expanded());
  EXPECT_TRUE(GetPaletteItemDisplayState(*frame.Caption(), collapsed).Checked);
  EXPECT_EQ(FUndo.UndoCount(), 1);
  ExecutePaletteItemOn(*frame.Caption(), collapsed, TPaletteCheck::Off);
  EXPECT_TRUE(frame.Expanded());
  // Undoing the Off step brings back the collapsed state left by the On step.
  FUndo.Undo();
  EXPECT_FALSE(frame.Expanded());
  EXPECT_EQ(collapsed.GetSoundName(TPaletteCheck::On), QStringLiteral("diExpandButtonCollapseSound"));
  EXPECT_EQ(collapsed.GetSoundName(TPaletteCheck::Off), QStringLiteral("diExpandButtonExpandSound"));
}

TEST_F(Frames, UndoingTheCollapsedCommandOnASelectedFrameRefreshesThePaletteState) {
  OpenContent("<Chars Value=\"a\"/><Br/><LogicFrame><Caption><Chars Value=\"c\"/></Caption></LogicFrame><Br/>"
              "<Chars Value=\"b\"/>");
  TElement_LogicFrame &frame = Frame();
  TCollapsedPaletteItem &collapsed = *TitledPalette().Collapsed;
  // The recorder counts palette-state notices from the sheet.
  struct TRecorder : TSheetClient {
    int PaletteNotices = 0;
    void SheetPaletteStateChanged() override { ++PaletteNotices; }
  } recorder;
  int &paletteNotices = recorder.PaletteNotices;
  FSheet.SetFocus(&Root());
  // Selection data reads as paragraph, position, paragraph, position. Here "1,0,1,1" spans the
  // single element at the start of paragraph 1, the frame after "a" and the break.
  Root().SetFocus({.Horizontal = true}, QStringLiteral("1,0,1,1"), nullptr, nullptr);  // the frame selected
  ASSERT_TRUE(frame.IsSelected());
  FUndo.Clear();
  ExecutePaletteItemOn(frame, collapsed, TPaletteCheck::On);
  ASSERT_FALSE(frame.Expanded());
  // The client is added only after the command runs, so only the notices from undo and redo are
  // counted.
  FSheet.AddClient(recorder);
  FUndo.Undo();
  EXPECT_TRUE(frame.Expanded());
  // At least one notice is required; the exact number is not fixed.
  EXPECT_GE(paletteNotices, 1);
  EXPECT_FALSE(GetPaletteItemDisplayState(frame, collapsed).Checked);
  paletteNotices = 0;
  FUndo.Redo();
  EXPECT_GE(paletteNotices, 1);
  // The recorder is a local object, so it is removed from the sheet before it goes out of scope.
  FSheet.RemoveClient(recorder);
}

TEST_F(Frames, TheAllActionsChangeEveryFrameAtEveryDepthAsOneUndoStep) {
  // Four frames: an outer one, one nested in its content, an empty one nested in that, and a
  // separately collapsed empty frame after the break.
  OpenContent("<LogicFrame><Content><Chars Value=\"a\"/><LogicFrame><Content><LogicFrame/></Content></LogicFrame>"
              "</Content></LogicFrame><Br/><LogicFrame Expanded=\"0\"/>");
  ASSERT_EQ(FramesOf().size(), 4u);
  FUndo.Clear();
  // Builds one character per frame, in the order FramesOf returns them: '+' for expanded, '-' for
  // collapsed.
  auto states = [this] {
    QString s;
    for (TElement_LogicFrame *f : FramesOf())
      s += f->Expanded() ? u'+' : u'-';
    return s;
  };
  EXPECT_EQ(states(), QStringLiteral("+++-"));
  // The return value counts only frames whose state changed: 3, because the last frame was already
  // collapsed.
  EXPECT_EQ(ChangeAllFrames(*FDocument.Document, TFramesChange::CollapseAll), 3);
  EXPECT_EQ(states(), QStringLiteral("----"));
  EXPECT_EQ(FUndo.UndoCount(), 1);
  // Only the frames with content open: the innermost and the last are empty.
  EXPECT_EQ(ChangeAllFrames(*FDocument.Document, TFramesChange::ExpandNotEmpty), 2);
  EXPECT_EQ(states(), QStringLiteral("++--"));
  // ExpandAll then opens the remaining two empty frames.
  EXPECT_EQ(ChangeAllFrames(*FDocument.Document, TFramesChange::ExpandAll), 2);
  EXPECT_EQ(states(), QStringLiteral("++++"));
  EXPECT_EQ(FUndo.UndoCount(), 3);
  // A change that alters no frame returns 0 and records no undo step.
  EXPECT_EQ(ChangeAllFrames(*FDocument.Document, TFramesChange::ExpandAll), 0);
  EXPECT_EQ(FUndo.UndoCount(), 3);
  // The first two undos reverse ExpandAll and ExpandNotEmpty, giving all collapsed; the third
  // reverses CollapseAll.
  FUndo.Undo();
  FUndo.Undo();
  EXPECT_EQ(states(), QStringLiteral("----"));
  FUndo.Undo();
  EXPECT_EQ(states(), QStringLiteral("+++-"));
}

TEST_F(Frames, ExpandingTheNotEmptyFramesCollapsesTheEmptyOnesInTheSameStep) {
  OpenContent("<LogicFrame/><Br/><LogicFrame Expanded=\"0\"><Content><Chars Value=\"text\"/></Content></LogicFrame>");
  FUndo.Clear();
  // Both frames change, one expanding and one collapsing, so the count is 2. Both changes share
  // one undo step.
  EXPECT_EQ(ChangeAllFrames(*FDocument.Document, TFramesChange::ExpandNotEmpty), 2);
  EXPECT_FALSE(Frame(0).Expanded());
  EXPECT_TRUE(Frame(1).Expanded());
  EXPECT_EQ(FUndo.UndoCount(), 1);
  FUndo.Undo();
  EXPECT_TRUE(Frame(0).Expanded());
  EXPECT_FALSE(Frame(1).Expanded());
}

TEST_F(Frames, InsertingAFrameIntoTheMiddleOfAParagraphSplitsItAndLeavesTheCaretAfterTheFrame) {
  OpenContent("<Chars Value=\"abcd\"/>");
  FSheet.SetFocus(&Root());
  // A caret "0,2,0,2" sits between "b" and "c" in paragraph 0.
  Root().SetFocus({.Horizontal = true}, QStringLiteral("0,2,0,2"), nullptr, nullptr);
  ExecutePaletteItemOn(Root(), *CommonElements().LogicFrame, TPaletteCheck::Off);
  TTextor &text = Root().Textor();
  // The frame takes a paragraph of its own, so "abcd" becomes "ab", the frame and "cd".
  ASSERT_EQ(text.ParagraphCount(), 3);
  const QStringList paragraphs = text.Text().split(QStringLiteral("\r\n"));
  // Only the text paragraphs are compared; the middle entry belongs to the frame.
  EXPECT_EQ(paragraphs[0], QStringLiteral("ab"));
  EXPECT_EQ(paragraphs[2], QStringLiteral("cd"));
  ASSERT_EQ(FramesOf().size(), 1u);
  EXPECT_TRUE(Frame().Expanded());
  // The new frame is expanded and empty; with "FocusNew" its content takes the focus, else the caret
  // stands right after it.
  if (FSheet.Focused() == &Root()) {
    QString caret;
    Root().GetFocusData(caret);
    // Paragraph 1, position 1 is just after the frame, the only element of that paragraph.
    EXPECT_EQ(caret, QStringLiteral("1,1,1,1"));
  } else {
    EXPECT_EQ(FSheet.Focused(), Frame().Content());
  }
  // One undo removes the frame and joins the split paragraphs back into "abcd".
  FUndo.Undo();
  EXPECT_EQ(text.Text(), QStringLiteral("abcd"));
  EXPECT_TRUE(FramesOf().empty());
}

TEST_F(Frames, WithFocusNewANewFrameFocusesItsContentAndANewCommentItself) {
  // The setting is turned on before the document opens.
  FSettings->FocusNew().SetValue(true);
  OpenContent("<Chars Value=\"ab\"/>");
  FSheet.SetFocus(&Root());
  Root().SetFocus({.Horizontal = true}, QStringLiteral("0,2,0,2"), nullptr, nullptr);
  ExecutePaletteItemOn(Root(), *CommonElements().LogicFrame, TPaletteCheck::Off);
  ASSERT_EQ(FramesOf().size(), 1u);
  ASSERT_EQ(FSheet.Focused(), Frame().Content());
  Type(QStringLiteral("milk"));
  EXPECT_EQ(Frame().Content()->Textor().Text(), QStringLiteral("milk"));
  // A comment inserted into the frame's content takes the focus itself, so typing goes into the
  // comment.
  ExecutePaletteItemOn(*Frame().Content(), *CommonElements().Comment, TPaletteCheck::Off);
  auto *comment = dynamic_cast<TElement_Comment *>(FSheet.Focused());
  ASSERT_NE(comment, nullptr);
  Type(QStringLiteral("fresh"));
  EXPECT_EQ(comment->Textor().Text(), QStringLiteral("fresh"));
}

// A comment in the first line, a frame with a caption and a content below it.
const char *const kEdgesContent =
    "<Chars Value=\"a\"/><Comment><Chars Value=\"note\"/></Comment><Chars Value=\"b\"/><Br/>"
    "<LogicFrame><Caption><Chars Value=\"cap\"/></Caption><Content><Chars Value=\"body\"/></Content></LogicFrame>";

TEST_F(Frames, OnePressOfLeftOrRightLeavesACommentACaptionOrAContentAtItsEdge) {
  OpenContent(kEdgesContent);
  TElement_LogicFrame &frame = Frame();
  TVisualElement *note = nullptr;
  // Walks the root's tree in order, bounded by the root. The only comment in the content is the
  // one kept.
  for (TNode *n = Root().FirstChild(); n; n = n->NextInTree(&Root()))
    if (auto *c = dynamic_cast<TElement_Comment *>(n))
      note = c;
  ASSERT_NE(note, nullptr);
  struct TCase {
    const char *name;
    TVisualElement *start;   // focused first, the caret at its text start
    std::vector<int> keys;   // then these keys, by which the caret gets into `element` and to its edge
    TVisualElement *element;
    int leave;  // the key that must leave it at once
  };
  // Trace of the first case: from "0,0,0,0", Right passes "a", the next Right enters the comment
  // and End moves to its end. The second case uses End, then Left past "b" and Left into the
  // comment's end.
  const TCase cases[] = {
      {"comment entered from the left, then End", &Root(), {Qt::Key_Right, Qt::Key_Right, Qt::Key_End}, note,
       Qt::Key_Right},
      {"comment entered from the right", &Root(), {Qt::Key_End, Qt::Key_Left, Qt::Key_Left}, note, Qt::Key_Right},
      {"caption after End", frame.Caption(), {Qt::Key_End}, frame.Caption(), Qt::Key_Right},
      {"caption entered from the content", frame.Content(), {Qt::Key_Left}, frame.Caption(), Qt::Key_Right},
      {"content after End", frame.Content(), {Qt::Key_End}, frame.Content(), Qt::Key_Right},
      {"content after End and Home", frame.Content(), {Qt::Key_End, Qt::Key_Home}, frame.Content(), Qt::Key_Left},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the start of its first element's text, whatever the previous case
    // left.
    c.start->SetFocus({.Horizontal = true}, QStringLiteral("0,0,0,0"), nullptr, nullptr);
    ASSERT_EQ(FSheet.Focused(), c.start);
    for (int key : c.keys)
      Key(key);
    ASSERT_EQ(FSheet.Focused(), c.element);
    // The leaving key must be handled and take the focus out of the element in a single press.
    EXPECT_TRUE(Key(c.leave));
    EXPECT_NE(FSheet.Focused(), c.element);
  }
}

TEST_F(Frames, CtrlHomeAndCtrlEndGoToTheDocumentsStartAndEndFromInsideAFrame) {
  // The extra break and "the end" give the root three paragraphs. The end of the document is then
  // paragraph 2, position 7, after the seven characters of "the end".
  OpenContent(QByteArray(kEdgesContent) + "<Br/><Chars Value=\"the end\"/>");
  TElement_LogicFrame &frame = Frame();
  const auto caret = [&] {
    QString data;
    Root().GetFocusData(data);
    return data;
  };
  struct TCase {
    const char *name;
    TVisualElement *from;
    int key;
    QString caret;
  } cases[] = {
      {"Ctrl+End from the content", frame.Content(), Qt::Key_End, QStringLiteral("2,7,2,7")},
      {"Ctrl+Home from the caption", frame.Caption(), Qt::Key_Home, QStringLiteral("0,0,0,0")},
      {"Ctrl+End from the expand button", frame.ExpandButton(), Qt::Key_End, QStringLiteral("2,7,2,7")},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    FSheet.SetFocus(c.from);
    ASSERT_EQ(FSheet.Focused(), c.from);
    // From any element inside the frame, including the expand button, Ctrl+Home and Ctrl+End move
    // the focus to the root.
    EXPECT_TRUE(Key(c.key, Qt::ControlModifier));
    EXPECT_EQ(FSheet.Focused(), &Root());
    EXPECT_EQ(caret(), c.caret);
  }
  // With Shift the selection stays inside the element.
  FSheet.SetFocus(frame.Content());
  EXPECT_TRUE(Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(FSheet.Focused(), frame.Content());
}

TEST_F(Frames, CollapsingAllWithTheCaretInAContentFocusesTheFramesCaptionAndTypingGoesOn) {
  OpenContent("<Chars Value=\"top\"/><Br/><LogicFrame><Caption><Chars Value=\"outer\"/></Caption><Content>"
              "<Chars Value=\"x\"/><Comment><Chars Value=\"c\"/></Comment><Br/><LogicFrame><Caption>"
              "<Chars Value=\"inner\"/></Caption><Content><Chars Value=\"deep\"/></Content></LogicFrame>"
              "<Br/><Comment><Chars Value=\"last\"/></Comment></Content></LogicFrame>");
  ASSERT_EQ(FramesOf().size(), 2u);
  TElement_LogicFrame &outer = Frame(0), &inner = Frame(1);
  FSheet.SetFocus(inner.Content());
  ASSERT_EQ(FSheet.Focused(), inner.Content());
  // The caret is in the inner frame's content. Collapsing all hides it inside the outer frame, so
  // the focus moves to the outer caption.
  ChangeAllFrames(*FDocument.Document, TFramesChange::CollapseAll);
  ASSERT_FALSE(outer.Expanded());
  ASSERT_EQ(FSheet.Focused(), outer.Caption());
  Type(QStringLiteral("!"));
  // The caret lands at the caption's end, so the typed "!" is appended after "outer".
  EXPECT_EQ(outer.Caption()->Textor().Text(), QStringLiteral("outer!"));
  // Collapsing one frame from its own content does the same, and the frames stay collapsed.
  ChangeAllFrames(*FDocument.Document, TFramesChange::ExpandAll);
  FSheet.SetFocus(inner.Content());
  // The Collapsed command is run on the inner caption while its content holds the focus. Only that
  // frame collapses, and the focus goes to its own caption.
  ExecutePaletteItemOn(*inner.Caption(), *TitledPalette().Collapsed, TPaletteCheck::On);
  EXPECT_FALSE(inner.Expanded());
  EXPECT_TRUE(outer.Expanded());
  EXPECT_EQ(FSheet.Focused(), inner.Caption());
}

TEST_F(Frames, TypingInACaptionAndInAContentMergesLikeTypingElsewhere) {
  OpenContent("<LogicFrame/>");
  FUndo.Clear();
  FSheet.SetFocus(Frame().Caption());
  Type(QStringLiteral("Groceries"));
  EXPECT_EQ(Frame().Caption()->Textor().Text(), QStringLiteral("Groceries"));
  // A whole typed word in one element is one undo step.
  EXPECT_EQ(FUndo.UndoCount(), 1);
  FSheet.SetFocus(Frame().Content());
  Type(QStringLiteral("Milk"));
  EXPECT_EQ(Frame().Content()->Textor().Text(), QStringLiteral("Milk"));
  // Moving to another element starts a new step, so the count reaches 2.
  EXPECT_EQ(FUndo.UndoCount(), 2);
  EXPECT_EQ(Frame().ExpandButton()->StateSkin(), TSheetThemeElement::ExpandedData);
  FUndo.Undo();
  EXPECT_TRUE(Frame().Content()->Textor().IsEmpty());
  // The skin follows the content alone: with the content emptied it is the plain Expanded skin
  // again, even though the caption still has text.
  EXPECT_EQ(Frame().ExpandButton()->StateSkin(), TSheetThemeElement::Expanded);
}

TEST_F(Frames, ACopiedFrameIsPastedWithCaptionContentAndNestedFramesAndRedoKeepsTheIdentities) {
  OpenContent("<LogicFrame><Caption><Chars Value=\"cap\"/></Caption><Content><Chars Value=\"body\"/><Br/>"
              "<LogicFrame Expanded=\"0\"><Caption><Chars Value=\"inner\"/></Caption></LogicFrame></Content>"
              "</LogicFrame><Br/><Chars Value=\"end\"/>");
  FSheet.SetFocus(&Root());
  // "0,0,0,1" selects the outer frame, which carries its nested frame along.
  Root().SetFocus({.Horizontal = true}, QStringLiteral("0,0,0,1"), nullptr, nullptr);
  Root().Copy();
  // The paste goes in after "end", paragraph 1, position 3.
  Root().SetFocus({.Horizontal = true}, QStringLiteral("1,3,1,3"), nullptr, nullptr);
  ASSERT_TRUE(Root().Paste());
  std::vector<TElement_LogicFrame *> frames = FramesOf();
  // The two original frames come first, then the pasted outer frame and its nested one, in
  // document order.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[2]->Caption()->Textor().Text(), QStringLiteral("cap"));
  EXPECT_TRUE(frames[2]->Content()->Textor().Text().startsWith(QStringLiteral("body\r\n")));
  EXPECT_EQ(frames[3]->Caption()->Textor().Text(), QStringLiteral("inner"));
  // The pasted nested frame keeps its collapsed state.
  EXPECT_FALSE(frames[3]->Expanded());
  // The frames' IDs and the saved bytes are recorded after the paste. Redo must recreate the same
  // IDs and the same saved output.
  std::vector<std::int32_t> ids;
  for (TElement_LogicFrame *f : frames)
    ids.push_back(f->ID());
  const QByteArray pasted = Saved();
  FUndo.Undo();
  EXPECT_EQ(FramesOf().size(), 2u);
  FUndo.Redo();
  std::vector<std::int32_t> again;
  for (TElement_LogicFrame *f : FramesOf())
    again.push_back(f->ID());
  EXPECT_EQ(again, ids);
  EXPECT_EQ(Saved(), pasted);
}

TEST_F(Frames, ACopyOffersTheSelectionAsAnHtmlFragmentBesideItsOwnContent) {
  OpenContent("<LogicFrame Expanded=\"0\"><Caption><Star/><Chars Value=\"cap &lt;i&gt;\"/></Caption><Content>"
              "<Chars Value=\"body\"/></Content></LogicFrame><Br/><Chars Value=\"end &amp; more\"/>");
  FSheet.SetFocus(&Root());
  // The selection runs from the frame through the first three characters of "end & more".
  Root().SetFocus({.Horizontal = true}, QStringLiteral("0,0,1,3"), nullptr, nullptr);
  Root().Copy();
  EXPECT_FALSE(FDesktop.Clipboard.Rich.isEmpty());
  // The HTML is a fragment with no document wrapper. The collapsed frame becomes a details element
  // without "open", its star an image and its caption text escaped.
  const QString html = FDesktop.Clipboard.HtmlText;
  EXPECT_FALSE(html.contains(QStringLiteral("<html"))) << html.toStdString();
  EXPECT_TRUE(html.startsWith(QStringLiteral("<div class=\"p\"><details class=\"frame\" style=\""))) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral(" open>")));
  EXPECT_TRUE(html.contains(QStringLiteral("alt=\"Star\" title=\"Star\" width=\"16\" height=\"16\">cap &lt;i&gt;</summary>")));
  // Only the three selected characters of the second paragraph appear after the frame.
  EXPECT_TRUE(html.endsWith(QStringLiteral("</details></div>\n<p>end</p>\n"))) << html.toStdString();
  // Plain text goes as text, with its HTML form all the same.
  Root().SetFocus({.Horizontal = true}, QStringLiteral("1,0,1,10"), nullptr, nullptr);
  Root().Copy();
  // The plain text is not escaped, while its HTML form escapes the ampersand.
  EXPECT_EQ(FDesktop.Clipboard.PlainText, QStringLiteral("end & more"));
  EXPECT_EQ(FDesktop.Clipboard.HtmlText, QStringLiteral("<p>end &amp; more</p>\n"));
}

TEST_F(Frames, FindNextWalksIntoACollapsedFrameAndOpensIt) {
  OpenContent("<Chars Value=\"start\"/><Br/><LogicFrame Expanded=\"0\"><Caption><Chars Value=\"c\"/></Caption>"
              "<Content><Chars Value=\"the needle\"/></Content></LogicFrame>");
  TElement_LogicFrame &frame = Frame();
  ASSERT_FALSE(frame.Content()->IsVisible());
  FSheet.SetFocus(&Root());
  TFindData data;
  data.Scope = &Root();
  data.FindText = QStringLiteral("needle");
  // The search starts in the root and steps into the collapsed frame's hidden content. The hit
  // opens the frame and takes the focus there.
  ASSERT_TRUE(FSheet.Find(TFindMode::Find, data, TFindDirection::Forward));
  EXPECT_EQ(FSheet.Focused(), frame.Content());
  EXPECT_TRUE(frame.Expanded());
  EXPECT_TRUE(frame.Content()->IsVisible());
  QString selection;
  frame.Content()->GetFocusData(selection);
  // The match selects "needle", positions 4 to 10 of "the needle".
  EXPECT_EQ(selection, QStringLiteral("0,4,0,10"));
}

TEST_F(Frames, CopyAsTextGivesCaptionAndContentInDocumentOrder) {
  OpenFile(ReadFileBytes(QN_FIXTURE("shopping.qnt")));
  QString text;
  // The text of the collapsed frame's caption and content is included, in document order, and then
  // the comment after it.
  Root().GetText(text);
  EXPECT_TRUE(text.contains(QStringLiteral("Groceries")));
  EXPECT_LT(text.indexOf(QStringLiteral("Groceries")), text.indexOf(QStringLiteral("Milk")));
  EXPECT_LT(text.indexOf(QStringLiteral("Bread")), text.indexOf(QStringLiteral("Check the fridge first")));
}

TEST_F(Frames, RevealingAnElementInsideCollapsedFramesOpensEachOfThemAsOneUndoStep) {
  OpenContent("<LogicFrame Expanded=\"0\"><Content><LogicFrame Expanded=\"0\"><Content><Star/></Content>"
              "</LogicFrame></Content></LogicFrame>");
  // The star lies inside two nested collapsed frames, so it starts hidden.
  auto *star = dynamic_cast<TVisualElement *>(Frame(1).Content()->FirstChildElement());
  ASSERT_NE(star, nullptr);
  ASSERT_FALSE(star->IsVisible());
  FUndo.Clear();
  // Reveal opens every collapsed frame around the element, here both, as a single undo step.
  star->Reveal();
  EXPECT_TRUE(star->IsVisible());
  EXPECT_TRUE(Frame(0).Expanded());
  EXPECT_TRUE(Frame(1).Expanded());
  EXPECT_EQ(FUndo.UndoCount(), 1);
}

// Deep trees: the depth comes from the file, so nothing that walks the tree may recurse per level.
QByteArray NestedFrames(int count, int depth) {
  // Builds count frames in chains of depth. Each frame nests in the previous frame's content after
  // a break until the chain is depth long. For count 3 and depth 2, frame 0 stays open, frame 1
  // closes both, and frame 2 starts a new top-level chain after a break.
  QByteArray file;
  for (int k = 0; k < count; ++k) {
    const int level = k % depth;
    if (level == 0 && k > 0)
      file += "<Br/>";
    file += "<LogicFrame><Caption><Chars Value=\"c\"/></Caption><Content><Chars Value=\"t\"/>";
    // A frame leaves its content open only when the chain can go on and another frame follows;
    // otherwise it closes its own level and every open level above it.
    if (level < depth - 1 && k + 1 < count) {
      file += "<Br/>";
      continue;
    }
    // level + 1 closings shut the current frame and all its open ancestors in the chain.
    for (int close = 0; close <= level; ++close)
      file += "</Content></LogicFrame>";
  }
  return file;
}

TEST_F(Frames, DeepTreesLoadLayOutCollapseExpandSaveUndoAndRedo) {
  struct TCase {
    int Count, Depth;
  };
  // One chain 2000 deep, then 10000 frames in 100 chains of 100.
  for (const TCase c : {TCase{2000, 2000}, TCase{10000, 100}}) {
    SCOPED_TRACE(c.Count);
    // Each case starts from an empty document and undo history.
    FDocument = {};
    FUndo.Clear();
    QElapsedTimer timer;
    timer.start();
    QStringList steps;
    // Each step logs the time since the previous step, because restart returns the elapsed time
    // and resets the timer.
    auto step = [&](const char *name) { steps << QStringLiteral("%1 %2 ms").arg(QLatin1String(name)).arg(timer.restart()); };
    OpenContent(NestedFrames(c.Count, c.Depth));
    step("load and lay out");
    ASSERT_EQ(FramesOf().size(), std::size_t(c.Count));
    const QByteArray saved = Saved();
    step("save");
    // All frames start expanded, so collapsing all changes every one.
    EXPECT_EQ(ChangeAllFrames(*FDocument.Document, TFramesChange::CollapseAll), c.Count);
    step("collapse all");
    EXPECT_FALSE(Frame(c.Count - 1).Content()->IsVisible());
    EXPECT_EQ(ChangeAllFrames(*FDocument.Document, TFramesChange::ExpandAll), c.Count);
    step("expand all");
    EXPECT_TRUE(Frame(c.Count - 1).Content()->IsVisible());
    // The undo reverses ExpandAll, so the first frame is collapsed again.
    FUndo.Undo();
    step("undo");
    EXPECT_FALSE(Frame(0).Expanded());
    FUndo.Redo();
    step("redo");
    // Redo expands everything again. The saved bytes must then match the load, since expanded
    // frames write no Expanded attribute.
    EXPECT_EQ(Saved(), saved);
    // The timings are printed, not checked.
    std::fprintf(stderr, "%s\n", qPrintable(steps.join(QStringLiteral(", "))));
    Root().SetVisualParent(nullptr);
  }
}

// The sheet hears of the new size once per run of the change, its undo and its redo, however many frames
// change: each runs inside one sheet update with the document's text laid out once.
TEST_F(Frames, CollapsingAllItsUndoAndItsRedoLayTheDocumentOutOnce) {
  // 60 frames in 20 chains of 3.
  OpenContent(NestedFrames(60, 3));
  FUndo.Clear();
  struct TSizes : TSheetClient {
    int Count = 0;
    void SheetSizeChanged() override { ++Count; }
  } sizes;
  // The client is added after loading, so only size notices from the change, its undo and its redo
  // are counted.
  FSheet.AddClient(sizes);
  const int height = FSheet.ContentHeight();
  ASSERT_EQ(ChangeAllFrames(*FDocument.Document, TFramesChange::CollapseAll), 60);
  // The count is cumulative: one notice for the change, then 2 after undo and 3 after redo.
  EXPECT_EQ(sizes.Count, 1);
  const int collapsed = FSheet.ContentHeight();
  EXPECT_LT(collapsed, height);
  FUndo.Undo();
  EXPECT_EQ(sizes.Count, 2);
  // Undo must restore the exact height measured before collapsing.
  EXPECT_EQ(FSheet.ContentHeight(), height);
  FUndo.Redo();
  EXPECT_EQ(sizes.Count, 3);
  EXPECT_EQ(FSheet.ContentHeight(), collapsed);
  FSheet.RemoveClient(sizes);
}

}  // namespace
