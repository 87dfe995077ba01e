/*
 * Tests the log root of a scheme: how messages become paragraphs of a sign element and text, which
 * kinds the log settings let through, how links pass element ids to a handler, and how signs are
 * drawn, copied and filed. Each test gets a read-only scheme with a log root and a fake desktop,
 * so sounds and other desktop calls are recorded and not made.
 */
#include "diLog.h"

#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "diCanvas.h"
#include "diClasses.h"
#include "diLogSettings.h"
#include "diSchemeImages.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "diSoundSettings.h"
#include "testFakes.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Desktop is declared before Scheme, so the fakes are installed before the scheme is built and are
// removed only after it is destroyed.
class Log : public ::testing::Test {
protected:
  Log() { Scheme->SetReadOnly(true); }
  // The warnings switch is read through LogSettings() and not through the fixture, so a test that
  // turns it off would leave it off for later tests; it is set back on here.
  ~Log() override { LogSettings().WriteWarnings().SetValue(true); }

  TLogRoot &Root() { return *static_cast<TLogRoot *>(Scheme->Root()); }
  TTextor &Text() { return Root().Textor(); }
  // The portions of a paragraph as letters: t text, e an element.
  QString Kinds(int paragraph) {
    QString kinds;
    for (TPortion *p = Text().ParagraphAt(paragraph)->FirstPortion(); p; p = p->Next())
      kinds += p->Kind() == TPortionKind::Element ? u'e' : u't';
    return kinds;
  }

  TFakeDesktop Desktop;
  std::unique_ptr<TScheme> Scheme = std::make_unique<TScheme>(&TLogRoot::Class(), QString());
};

TEST_F(Log, AWarningIsItsSignASpaceAndItsTextWithoutAnEmptyFirstParagraph) {
  const QString text = FormatString(sidNodeNotRead, {QStringLiteral("Quillnote.Gadget")});
  Root().Messages().AddText(TElementMessageKind::Warning, text);
  ASSERT_EQ(Text().ParagraphCount(), 1);
  EXPECT_EQ(Kinds(0), QStringLiteral("et"));
  auto *sign = dynamic_cast<TElement_Sign *>(
      static_cast<TElementPortion *>(Text().FirstParagraph()->FirstPortion())->Element());
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->Kind(), int(TElementMessageKind::Warning));
  EXPECT_EQ(LogSignCell(sign->Kind()), 1);
  // The sign contributes no characters; the text is the space after it followed by the message.
  EXPECT_EQ(Text().Text(), QStringLiteral(" ") + text);

  // Information has no sign; each further message is a paragraph of its own.
  Root().Messages().AddText(TElementMessageKind::Information, QStringLiteral("loaded"));
  ASSERT_EQ(Text().ParagraphCount(), 2);
  EXPECT_EQ(Kinds(1), QStringLiteral("t"));
  EXPECT_EQ(Text().ParagraphAt(1)->FirstPortion()->Kind(), TPortionKind::Text);
}

TEST_F(Log, SignCellsByKind) {
  // Kinds outside the known set, such as 6 and -1, get -1 like Information, which has no sign.
  const struct {
    int Kind, Cell;
  } cases[] = {{int(TElementMessageKind::Information), -1},
               {int(TElementMessageKind::Hint), 0},
               {int(TElementMessageKind::Warning), 1},
               {int(TElementMessageKind::Highest), 2},
               {int(TElementMessageKind::Required), 1},
               {int(TElementMessageKind::Error), 1},
               {6, -1},
               {-1, -1}};
  for (const auto &c : cases)
    EXPECT_EQ(LogSignCell(c.Kind), c.Cell) << c.Kind;
}

// A sign is drawn by a vector paint too (the window of a dense screen, paper): on a window of two device
// pixels per pixel from its cell at twice the size.
TEST_F(Log, ASignIsDrawnByAVectorPaintFromItsCellAtTwiceTheSize) {
  TNodePtr<TSheetSettings> settings = MakeNode<TSheetSettings>(nullptr, QString());
  TSheetCanvas canvas(*settings);
  TElement_Sign sign;
  sign.SetKind(int(TElementMessageKind::Warning));
  // 18 by 18 device pixels at a ratio of 2 make a 9 by 9 logical window, the size of a sign, so a
  // match below shows that the factor 2 paint used the double-size cell.
  QImage window(18, 18, QImage::Format_RGB32);
  window.setDevicePixelRatio(2);
  window.fill(Qt::white);
  {
    QPainter painter(&window);
    const TCustomSheetCanvas::TVectorPaintScope paint(canvas, painter, QRect(0, 0, 9, 9), 2);
    sign.Paint(canvas, {});
  }
  // The log's strip is the only one of its list: its three cells are the last.
  const TBitmap32 *dense = SchemeLogImages().DenseCell(SchemeLogImages().Count() - 3 + LogSignCell(sign.Kind()));
  ASSERT_NE(dense, nullptr);
  int opaque = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x)
      if (AlphaOf(dense->Pixel(x, y)) == 255) {
        ++opaque;
        // The window has no alpha channel, so full alpha is added to the cell pixel before
        // comparing.
        EXPECT_EQ(window.pixel(x, y), 0xFF000000u | dense->Pixel(x, y)) << x << "," << y;
      }
  // Requiring more than 20 matching opaque pixels keeps a nearly empty cell from passing.
  EXPECT_GT(opaque, 20);
}

TEST_F(Log, TheLogSettingsChooseTheKindsWritten) {
  LogSettings().WriteWarnings().SetValue(false);
  // A switched-off kind yields nullptr and adds no text, while other kinds still get through.
  EXPECT_EQ(Root().Messages().AddText(TElementMessageKind::Warning, QStringLiteral("dropped")), nullptr);
  EXPECT_NE(Root().Messages().AddText(TElementMessageKind::Error, QStringLiteral("kept")), nullptr);
  EXPECT_EQ(Root().Messages().Count(), 1);
  EXPECT_EQ(Text().Text(), QStringLiteral(" kept"));
}

TEST_F(Log, ALoadWarningOfTheDocumentReachesTheLogButValidationMessagesStayWithTheirElements) {
  TScheme document(&TLogRoot::Class(), QStringLiteral("Doc"));
  document.SetMessages(&Root().Messages());
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  // The first load names an element the log root does not know; the second load below is cut off
  // inside a tag.
  knot->ParseString(QStringLiteral("<Doc><Chars Value=\"x\"/><Gadget/></Doc>"));
  document.LoadFromKnot(*document.Root(), TFilerMode::Document, *knot);
  // The unknown element complains on itself; the log stays empty.
  EXPECT_EQ(Root().Messages().Count(), 0);
  ASSERT_NE(document.Root()->FirstChildElement(), nullptr);
  EXPECT_NE(document.Root()->FirstChildElement()->Messages(), nullptr);
  knot->ParseString(QStringLiteral("<Doc><Chars Value=\"x\"/><Chars"));
  document.LoadFromKnot(*document.Root(), TFilerMode::Document, *knot);
  ASSERT_GE(Root().Messages().Count(), 1);
  // Only the corrupt data reaches the log through SetMessages.
  EXPECT_EQ(TElementMessages::MessageText(*Root().Messages().Items(0)), LoadString(sidDataCorrupt));
}

TEST_F(Log, AnElementLinkPassesItsIdsEvenOfGoneElementsAndThenLooksVisited) {
  int changes = 0;
  Root().OnChanged = [&] { ++changes; };
  // Square brackets mark the link text and are not shown; the id becomes its target with an E in
  // front, so "12345" gives "E12345".
  Root().Messages().AddElementMessage(TElementMessageKind::Error, QStringLiteral("[Unsupported] element"),
                                      QStringLiteral("12345"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Text().Text(), QStringLiteral(" Unsupported element"));
  // Sign, space, link, rest.
  TPortion *link = Text().FirstParagraph()->FirstPortion()->Next()->Next();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(static_cast<TTextPortion *>(link)->Text(), QStringLiteral("Unsupported"));
  EXPECT_EQ(link->Attributes().LinkKind(), TLinkKind::Hyperlink);
  EXPECT_EQ(link->Attributes().LinkTarget(), QStringLiteral("E12345"));
  std::vector<std::int32_t> got;
  Root().OnElementsLink = [&](const std::vector<std::int32_t> &ids) { got = ids; };
  Root().LinkActivated(link);
  EXPECT_EQ(got, std::vector<std::int32_t>{12345});
  // Looked up again at the same place instead of reusing link; it now carries the colour checked
  // for a visited link and keeps its target.
  TPortion *visited = Text().FirstParagraph()->FirstPortion()->Next()->Next();
  EXPECT_EQ(static_cast<const TRichTextAttributes &>(visited->Attributes()).Color(), TColor(128));
  EXPECT_EQ(visited->Attributes().LinkTarget(), QStringLiteral("E12345"));
  // Plain text activates nothing.
  got.clear();
  Root().LinkActivated(Text().FirstParagraph()->LastPortion());
  EXPECT_TRUE(got.empty());
}

TEST_F(Log, AHandlerThatChangesTheLogLeavesTheNewTextAlone) {
  Root().Messages().AddElementMessage(TElementMessageKind::Error, QStringLiteral("[gone]"), QStringLiteral("7"));
  TPortion *link = Text().FirstParagraph()->FirstPortion()->Next()->Next();
  int calls = 0;
  Root().OnElementsLink = [&](const std::vector<std::int32_t> &) {
    ++calls;
    Root().Messages().Clear();
    Root().Messages().AddText(TElementMessageKind::Error, QStringLiteral("fresh text"));
  };
  // The handler replaces the whole log, so no portion of the new text may end up in the visited
  // colour.
  Root().LinkActivated(link);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Text().Text(), QStringLiteral(" fresh text"));
  for (TPortion *p = Text().FirstParagraph()->FirstPortion(); p; p = p->Next())
    EXPECT_NE(static_cast<const TRichTextAttributes &>(p->Attributes()).Color(), TColor(128));
}

TEST_F(Log, SeveralIdsInOneLink) {
  TNodePtr<TKnot> content = MakeNode<TKnot>(QStringLiteral("Log"));
  // A comma-separated Elements attribute yields every id, in order.
  content->ParseString(QStringLiteral("<Log><Chars Value=\"both\" Elements=\"3,17\"/></Log>"));
  Scheme->LoadFromKnot(Root(), TFilerMode::Document, *content);
  std::vector<std::int32_t> got;
  Root().OnElementsLink = [&](const std::vector<std::int32_t> &ids) { got = ids; };
  Root().LinkActivated(Text().FirstParagraph()->FirstPortion());
  EXPECT_EQ(got, (std::vector<std::int32_t>{3, 17}));
}

TEST_F(Log, ClearingEmptiesTheTextAndTellsIt) {
  Root().Messages().AddText(TElementMessageKind::Hint, QStringLiteral("one"));
  Root().Messages().AddText(TElementMessageKind::Hint, QStringLiteral("two"));
  int changes = 0;
  Root().OnChanged = [&] { ++changes; };
  Root().Messages().Clear();
  // Clearing two messages counts as one change.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(Text().IsEmpty());
  EXPECT_EQ(Root().FirstChildElement(), nullptr);
  Root().Messages().AddText(TElementMessageKind::Hint, QStringLiteral("three"));
  // The next message starts a fresh first paragraph and does not follow an empty leftover one.
  EXPECT_EQ(Text().ParagraphCount(), 1);
}

TEST_F(Log, OnItsSheetAMessagePlaysTheLogSoundAndTheSignsAreLeftOutOfACopy) {
  SoundSettings().Enabled().SetValue(true);
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QStringLiteral("Sheet")));
  TSheet sheet(*settings);
  Root().SetVisualParent(sheet.RootElement());
  Root().Messages().AddText(TElementMessageKind::Warning, QStringLiteral("careful"));
  // With sound enabled and the log on a sheet, one warning starts exactly one sound on the fake.
  EXPECT_EQ(Desktop.Sound.Started.size(), 1);
  TNodePtr<TKnot> copy = MakeNode<TKnot>();
  Root().SaveContentKnot(*copy, TFilerMode::Clipboard, TFilerOption::ClipboardCopy, nullptr);
  // The clipboard copy keeps the text with its leading space but no Sign element.
  EXPECT_EQ(copy->GetText(),
            QStringLiteral("<LoomContent FormatVersion=\"1.1\">\r\n\t<Chars Value=\" careful\"/>\r\n</LoomContent>\r\n"));
  // Detached here because the sheet is a local that is destroyed before the fixture's scheme.
  Root().SetVisualParent(nullptr);
}

TEST_F(Log, ASignFilesItsKind) {
  TNodePtr<TKnot> knot = MakeNode<TKnot>(QStringLiteral("Log"));
  knot->ParseString(QStringLiteral("<Log><Sign Kind=\"3\"/><Chars Value=\" top\"/></Log>"));
  Scheme->LoadFromKnot(Root(), TFilerMode::Document, *knot);
  auto *sign = dynamic_cast<TElement_Sign *>(Root().FirstChildElement());
  ASSERT_NE(sign, nullptr);
  // Kind 3 on file loads as Highest, and the sign is 9 by 9.
  EXPECT_EQ(sign->Kind(), int(TElementMessageKind::Highest));
  EXPECT_EQ(sign->Width(), 9);
  EXPECT_EQ(sign->Height(), 9);
  TNodePtr<TKnot> saved = MakeNode<TKnot>(QStringLiteral("Log"));
  Root().SaveToKnot(*saved, TFilerMode::Document, TFilerOption::DocumentSave);
  EXPECT_EQ(saved->GetText(), QStringLiteral("<Log>\r\n\t<Sign Kind=\"3\"/>\r\n"
                                             "\t<Chars Value=\" top\"/>\r\n</Log>\r\n"));
}

}  // namespace
