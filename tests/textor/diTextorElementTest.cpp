/*
 * Tests of the textor element, covering loading and saving its content knots (Chars, Br and inline
 * elements), link detection, layout on a sheet, focus data, cursors, word rules, keys, painting
 * and find. TTextDocument builds a scheme around a test text root, loads and saves it through
 * knots, and gathers the scheme's messages. TSheetDocument also puts the root on a sheet, so
 * layout and link detection run. TFindDocument adds a fake desktop and find data, with the root
 * focused and set as the search scope. Most tests build fresh documents for each case, so no state
 * carries over between them; StarItem is the exception, since it registers its palette item once
 * per process.
 */
#include "diTextorElement.h"

#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"
#include "diCanvas.h"
#include "diFiling.h"
#include "diFind.h"
#include "diPalette.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "testFakes.h"
#include "testSheetKeys.h"
#include "testSupport.h"
#include "testTextKinds.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testkinds::TElement_Star;

namespace {

// Each line gets a CRLF after it, the last one included, which is the form knot text is compared
// in. For example, Lines({"a", "b"}) gives "a\r\nb\r\n".
QString Lines(std::initializer_list<const char *> lines) {
  QString text;
  for (const char *line : lines)
    text += QString::fromUtf8(line) + QStringLiteral("\r\n");
  return text;
}

// A failed open is recorded as a non-fatal test failure that names the path. Reading from the
// unopened file then gives empty bytes, so the comparison that follows fails as well.
QByteArray ReadBytes(const QString &path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// QN_TEST_DATA is a string literal, so it joins the "/" literal at compile time.
QString DataFile(const char *name) { return QStringLiteral(QN_TEST_DATA "/") + QString::fromUtf8(name); }

// The kinds of a paragraph's portions: 't' text, 'b' tab stops, 'e' an element.
std::string PortionKinds(const TParagraph *p) {
  // Walks the portion list with Next until it reaches null. Any portion that is neither Text nor
  // TabStops maps to 'e', so unaccepted elements show as 'e' too.
  std::string kinds;
  for (TPortion *q = p->FirstPortion(); q; q = q->Next())
    kinds += q->Kind() == TPortionKind::Text ? 't' : q->Kind() == TPortionKind::TabStops ? 'b' : 'e';
  return kinds;
}

// Sink is declared before Scheme, so it is built first and destroyed last, and the scheme can
// report into it for as long as the scheme lives.
struct TTextDocument {
  TElementMessages Sink;
  std::unique_ptr<TScheme> Scheme = NewTestTextScheme();
  // Messages from every load go into Sink, where Messages() reads them back.
  TTextDocument() { Scheme->SetMessages(&Sink); }
  // The destructor is virtual because Resave deletes a TSheetDocument through a unique_ptr to this
  // base.
  virtual ~TTextDocument() = default;
  // Casts the scheme's root to the test root class that NewTestTextScheme is expected to create.
  TElement_TestTextRoot &Root() const { return static_cast<TElement_TestTextRoot &>(*Scheme->Root()); }
  TTextor &Text() const { return Root().Textor(); }
  // Parses the text into a fresh knot and loads it into the root in the given mode. Problems found
  // while reading land in Sink instead of failing the call.
  void Load(const QString &text, TFilerMode mode = TFilerMode::Document) {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    knot->ParseString(text);
    Scheme->LoadFromKnot(Root(), mode, *knot);
  }
  // The default is a document save. Tests pass Snapshot with empty options when they need element
  // IDs in the output.
  QString Save(TFilerMode mode = TFilerMode::Document, TFilerOptions options = TFilerOption::DocumentSave) const {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    Scheme->SaveToKnot(Root(), mode, *knot, options);
    return knot->GetText();
  }
  // Turns each sink entry into text, so a failing check can print all of them joined with '|'.
  QStringList Messages() const {
    QStringList texts;
    for (int i = 0; i < Sink.Count(); ++i)
      texts << TElementMessages::MessageText(*Sink.Items(i));
    return texts;
  }
};

// A document whose root lies on a sheet with limits (Width, 0).
struct TSheetDocument : TTextDocument {
  // Used as the sheet's width limit; tests compare the root's width and layout width against it.
  static constexpr int Width = 400;
  // Declared before Sheet, so the settings are built first and outlive the sheet that is
  // constructed from them.
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  std::unique_ptr<TSheet> Sheet = std::make_unique<TSheet>(*Settings);
  // The limits are set before the root is attached, so the first layout already has the width.
  TSheetDocument() {
    Sheet->SetLimits(Width, 0);
    Root().SetVisualParent(Sheet->RootElement());
  }
  // Derived members are destroyed before the base's Scheme. Detaching here means the root, which
  // lives on until the scheme goes, no longer refers to the sheet's element.
  ~TSheetDocument() override { Root().SetVisualParent(nullptr); }
};

// The link target of every portion of paragraph 0 in order ("" for a plain one).
QStringList LinkTargets(const TTextor &textor, int paragraph = 0) {
  // Gives one entry per portion, element and tab-stop portions included, so the list's length
  // equals the portion count. Any portion whose link kind is not Hyperlink gives an empty string.
  QStringList targets;
  for (TPortion *q = textor.ParagraphAt(paragraph)->FirstPortion(); q; q = q->Next())
    targets << (q->Attributes().LinkKind() == TLinkKind::Hyperlink ? q->Attributes().LinkTarget() : QString());
  return targets;
}

TEST(TextorElementContent, CharsStarCharsBrCharsGiveTwoParagraphsWithTheStarInTheFirst) {
  // Chars, Star, Chars and Br make the first paragraph, and the last Chars makes the second. The
  // star becomes an element portion between two text portions.
  TTextDocument doc;
  doc.Load(Lines({"<Quillnote FormatVersion=\"1.1\">", "\t<Chars Value=\"a \"/>", "\t<Star/>",
                  "\t<Chars Value=\" b\"/><Br/>", "\t<Chars Value=\"c\"/>", "</Quillnote>"}));
  // Any message would mean some knot was not read; on failure all messages are printed, joined by
  // '|'.
  EXPECT_TRUE(doc.Messages().isEmpty()) << doc.Messages().join(u'|').toStdString();
  ASSERT_EQ(doc.Text().ParagraphCount(), 2);
  EXPECT_EQ(PortionKinds(doc.Text().FirstParagraph()), "tet");
  EXPECT_EQ(PortionKinds(doc.Text().LastParagraph()), "t");
  auto *star = dynamic_cast<TElement_Star *>(doc.Root().FirstChildElement());
  ASSERT_NE(star, nullptr);
  // The star is laid out by the root it stands in, not by some other parent.
  EXPECT_EQ(star->VisualParent(), &doc.Root());
  // The second portion of the first paragraph points at the same object as the root's first child
  // element.
  EXPECT_EQ(static_cast<TElementPortion *>(doc.Text().FirstParagraph()->FirstPortion()->Next())->Element(), star);
  // "a " and " b" meet with no character for the star, since its Label is not set here.
  EXPECT_EQ(doc.Text().Text(), QStringLiteral("a  b\r\nc"));
}

// The inline elements in text order, and in element tree order.
struct TElementOrders {
  // Text lists the elements of element portions in paragraph and portion order. Tree lists the
  // root's child elements in NextElement order.
  QList<const TElement *> Text, Tree;
};
// Walks every paragraph's portions for element portions, then walks the root's children, so the
// two lists can be compared as sequences.
TElementOrders ElementOrders(TTextDocument &doc) {
  TElementOrders orders;
  for (TParagraph *p = doc.Text().FirstParagraph(); p; p = p->Next())
    for (TPortion *q = p->FirstPortion(); q; q = q->Next())
      if (q->Kind() == TPortionKind::Element)
        orders.Text << static_cast<TElementPortion *>(q)->Element();
  for (TElement *e = doc.Root().FirstChildElement(); e; e = e->NextElement())
    orders.Tree << e;
  return orders;
}

TEST(TextorElementContent, AnElementReadIntoTheTextGoesIntoTheTreeWhereItStandsInTheText) {
  // Portion counts steps from the paragraph's first portion, and Offset is a position inside that
  // portion. For example, {0, 2, 1} is portion "cd" at offset 1, between c and d.
  struct TCase {
    const char *Where;
    int Paragraph;  // -1: the text end
    int Portion;
    int Offset;
  };
  // "ab" Star "cd" | "ef" Star "gh"
  for (const TCase c : {TCase{"the text start", 0, 0, 0}, TCase{"inside the first run", 0, 0, 1},
                        TCase{"right before the first star", 0, 1, 0}, TCase{"after the first star", 0, 2, 1},
                        TCase{"the second paragraph's start", 1, 0, 0}, TCase{"the text end", -1, 0, 0}}) {
    TTextDocument doc;
    doc.Load(Lines({"<Quillnote FormatVersion=\"1.1\">", "\t<Chars Value=\"ab\"/>", "\t<Star/>",
                    "\t<Chars Value=\"cd\"/><Br/>", "\t<Chars Value=\"ef\"/>", "\t<Star/>",
                    "\t<Chars Value=\"gh\"/>", "</Quillnote>"}));
    // Starts at the text end and is overwritten unless the case uses -1.
    TTextPosition at = doc.Text().TextEnd();
    if (c.Paragraph >= 0) {
      at.Paragraph = doc.Text().ParagraphAt(c.Paragraph);
      at.Portion = at.Paragraph->FirstPortion();
      for (int i = 0; i < c.Portion; ++i)
        at.Portion = at.Portion->Next();
      at.Offset = c.Offset;
    }
    // The pasted content holds two stars around an "x". Added to the two stars already loaded,
    // that makes four elements in all.
    TNodePtr<TKnot> content = MakeNode<TKnot>();
    content->ParseString(QStringLiteral("<LoomContent><Star/><Chars Value=\"x\"/><Star/></LoomContent>"));
    {
      // Built inside a block, so the loader is destroyed right after Finish and before the orders
      // are read.
      TSchemeLoader loader(*doc.Scheme, nullptr, content.get(), {}, TFilerMode::Clipboard);
      doc.Root().LoadContent(loader, *content, at);
      loader.Finish();
    }
    const TElementOrders orders = ElementOrders(doc);
    // All four elements must sit in the text, whatever the insertion point.
    EXPECT_EQ(orders.Text.size(), 4) << c.Where;
    // QList equality compares the pointers one by one, so it holds only when the same elements
    // appear in the same sequence in both lists.
    EXPECT_TRUE(orders.Tree == orders.Text) << c.Where;
  }
}

TEST(TextorElementContent, TabsAndBreaksAreWrittenAsCharsAndBr) {
  TTextDocument doc;
  // SetText splits the tab into a tab-stop portion and the CRLF into a second paragraph.
  doc.Text().SetText(QStringLiteral("a\tb\r\nc"));
  EXPECT_EQ(PortionKinds(doc.Text().FirstParagraph()), "tbt");
  const QString saved = doc.Save();
  // The tab is written as a character reference inside Value, and the paragraph break as a Br on
  // the same line.
  EXPECT_EQ(saved, Lines({"<Quillnote FormatVersion=\"1.1\">", "\t<Chars Value=\"a&#9;b\"/><Br/>",
                          "\t<Chars Value=\"c\"/>", "</Quillnote>"}));
  TTextDocument back;
  back.Load(saved);
  ASSERT_EQ(back.Text().ParagraphCount(), 2);
  EXPECT_EQ(PortionKinds(back.Text().FirstParagraph()), "tbt");
  // On reload the reference becomes a tab-stop portion again, so the text makes a round trip.
  EXPECT_EQ(back.Text().Text(), QStringLiteral("a\tb\r\nc"));
}

TEST(TextorElementContent, AnEmptyRootWritesNoContent) {
  TTextDocument doc;
  // An empty root is written as a single self-closed element.
  EXPECT_EQ(doc.Save(), Lines({"<Quillnote FormatVersion=\"1.1\"/>"}));
  // The snapshot adds the root's ID. The placeholder "1" in ID="1"/> is replaced with the real ID,
  // and the pattern cannot match FormatVersion="1.1", which is followed by a space.
  EXPECT_EQ(doc.Save(TFilerMode::Snapshot, {}), Lines({"<Quillnote FormatVersion=\"1.1\" ID=\"1\"/>"})
                                         .replace(QStringLiteral("\"1\"/>"),
                                                  QStringLiteral("\"%1\"/>").arg(doc.Root().ID())));
}

TEST(TextorElementContent, RunsDifferingInDataAreSeparateCharsAndEqualDataJoins) {
  TTextDocument doc;
  doc.Text().SetText(QStringLiteral("one two three"));
  // Builds a shared attribute set in which the data string is the only thing set.
  auto withData = [](const char *data) {
    TRichTextAttributes temp;
    temp.SetData(QString::fromUtf8(data));
    return SharedOf(temp);
  };
  TTextor &t = doc.Text();
  TParagraph *p = t.FirstParagraph();
  // "two" carries data "x"; "one " and " three" carry an empty data string on attributes of their own.
  t.ApplyAttributes({TTextPosition{p, p->FirstPortion(), 0}, TTextPosition{p, p->FirstPortion(), 4}}, TLastParagraphEnd::Excluded,
                    withData(""));
  // Maps an offset in paragraph 0 to a text position, dereferencing the optional result on the
  // assumption that the offset is valid.
  auto at = [&](int offset) { return *t.CoordinatesToPosition({0, offset}); };
  // Offsets 4 to 7 cover "two", which gets data "x".
  t.ApplyAttributes({at(4), at(7)}, TLastParagraphEnd::Excluded, withData("x"));
  // The three runs have attributes of their own, so they stay separate text portions.
  EXPECT_EQ(PortionKinds(p), "ttt");
  // An empty data string writes no Data attribute, so only "two" carries one.
  EXPECT_EQ(doc.Save(), Lines({"<Quillnote FormatVersion=\"1.1\">", "\t<Chars Value=\"one \"/>",
                               "\t<Chars Value=\"two\" Data=\"x\"/>", "\t<Chars Value=\" three\"/>",
                               "</Quillnote>"}));
  // Data is not interpreted when reading, but it is read.
  TTextDocument back;
  // The Data attribute is read without a "not read" message, and the text is unchanged.
  back.Load(doc.Save());
  EXPECT_TRUE(back.Messages().isEmpty()) << back.Messages().join(u'|').toStdString();
  EXPECT_EQ(back.Text().Text(), QStringLiteral("one two three"));
}

TEST(TextorElementContent, AppendingToARunChangesTheValueOfItsKnotInPlace) {
  // A content knot whose last child is a "Chars" without data: the text of the range joins it.
  TTextDocument doc;
  doc.Text().SetText(QStringLiteral("tail"));
  // A content knot as the clipboard path makes it, with positional children, as the clipboard test
  // below checks.
  TNodePtr<TKnot> knot = MakeNode<TKnot>(QStringLiteral("LoomContent"));
  knot->SetAddedOptions(koPositionalChildren);
  TKnot *chars = knot->AddChild(QStringLiteral("Chars"));
  chars->WriteStr(QStringLiteral("Value"), QStringLiteral("head "));
  // Kept so that, after the save, the test can check the parameter object was reused and not
  // replaced.
  TKnotParam *value = chars->FirstParam();
  TSchemeSaver saver(TFilerMode::Snapshot, knot.get(), {});
  // The saved text "tail" is appended to the existing Value. No new Chars child and no second
  // parameter appear.
  doc.Root().SaveContent(saver, *knot, nullptr);
  EXPECT_EQ(knot->FirstKnot(), chars);
  EXPECT_EQ(chars->NextKnot(), nullptr);
  EXPECT_EQ(chars->FirstParam(), value);
  EXPECT_EQ(value->Text(), QStringLiteral("head tail"));
  EXPECT_EQ(value->Next(), nullptr);
  // Extending the value in place does not mark the parameter as accessed.
  EXPECT_FALSE(value->Accessed());
  EXPECT_TRUE(chars->Options() & koUniqueParams);
}

TEST(TextorElementContent, LogSignsAreLeftOutOfTheClipboardOnly) {
  TTextDocument doc;
  doc.Load(Lines({"<Quillnote>", "\t<Star/>", "\t<Chars Value=\"x\"/>", "</Quillnote>"}));
  // The star is the first child element. SetVisualOptions replaces its options with LogSign alone.
  static_cast<TVisualElement *>(doc.Root().FirstChildElement())->SetVisualOptions(TVisualOption::LogSign);
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  // A clipboard copy leaves the log-signed star out.
  doc.Root().SaveContentKnot(*knot, TFilerMode::Clipboard, TFilerOption::ClipboardCopy, nullptr);
  EXPECT_EQ(knot->GetText(), Lines({"<LoomContent FormatVersion=\"1.1\">", "\t<Chars Value=\"x\"/>", "</LoomContent>"}));
  // The same knot is reused; a document save writes the whole content again, this time with the
  // star.
  doc.Root().SaveContentKnot(*knot, TFilerMode::Document, {}, nullptr);
  EXPECT_EQ(knot->GetText(),
            Lines({"<LoomContent FormatVersion=\"1.1\">", "\t<Star/>", "\t<Chars Value=\"x\"/>", "</LoomContent>"}));
}

TEST(TextorElementContent, TheContentKnotOfTheClipboardCarriesItsVersion) {
  // The document's root knot has no FormatVersion here, yet the clipboard knot written from it
  // gets one.
  TTextDocument doc;
  doc.Load(Lines({"<Quillnote>", "\t<Chars Value=\"x\"/>", "\t<Star/><Br/>", "\t<Chars Value=\"y\"/>", "</Quillnote>"}));
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  doc.Root().SaveContentKnot(*knot, TFilerMode::Clipboard, TFilerOption::ClipboardCopy, nullptr);
  // The clipboard content keeps the inline star and the Br that follows it on one line.
  EXPECT_EQ(knot->GetText(), Lines({"<LoomContent FormatVersion=\"1.1\">", "\t<Chars Value=\"x\"/>",
                                    "\t<Star/><Br/>", "\t<Chars Value=\"y\"/>", "</LoomContent>"}));
  // The clipboard knot is marked as having positional children.
  EXPECT_TRUE(knot->Options() & koPositionalChildren);
}

// Loads the data file into a text root (on a sheet or not) and saves it back through the scheme.
QByteArray Resave(const QString &source, bool onSheet) {
  // Either kind is held through the base pointer. The virtual destructor makes deletion run
  // TSheetDocument's detaching destructor.
  std::unique_ptr<TTextDocument> doc = onSheet ? std::make_unique<TSheetDocument>() : std::make_unique<TTextDocument>();
  // The scheme reads the file directly, so the file's own header and version are what get loaded.
  doc->Scheme->LoadFromFile(source);
  EXPECT_TRUE(doc->Messages().isEmpty()) << doc->Messages().join(u'|').toStdString();
  // The temporary directory, and the copy saved inside it, are removed when it goes out of scope,
  // after the bytes have been read.
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("out.qnt"));
  // Saves as a copy to the temporary path; the returned bytes are the whole written file.
  doc->Scheme->SaveToFile(target, TSaveTarget::Copy);
  return ReadBytes(target);
}

TEST(TextorElementContent, ADataFileOfTextTabsLinksAndInlineElementsResavesByteIdentical) {
  TFakeDesktop desktop;  // the wait cursor
  const QString source = DataFile("RichText.qnt");
  // Both placements are checked, with the sheet case showing that links detected during layout are
  // not written.
  for (bool onSheet : {false, true})
    EXPECT_EQ(QString::fromUtf8(Resave(source, onSheet)), QString::fromUtf8(ReadBytes(source))) << onSheet;
  // Repeats the sheet case on raw bytes, so a difference that UTF-8 decoding would hide also
  // fails.
  EXPECT_EQ(Resave(source, true), ReadBytes(source));
}

TEST(TextorElementContent, TheShoppingListResavesWithTheSameKnots) {
  // Its frame and comment are unknown kinds here, kept as text: the knots come back, but a "Br" inside
  // them no longer stands on the line before it.
  TFakeDesktop desktop;
  const QString source = DataFile("ShoppingList.qnt");
  // Parses the bytes and writes them out again, so both sides are compared in one normalized knot
  // layout.
  auto knots = [](const QByteArray &bytes) {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    knot->LoadFromBytes(bytes);
    return knot->GetText();
  };
  const QByteArray saved = Resave(source, true);
  // Compared through knots and not bytes, since the Br positions inside the unknown kinds differ
  // in layout.
  EXPECT_EQ(knots(saved), knots(ReadBytes(source)));
  EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\">\r\n\t<Chars Value=\"Shopping list\"/><Br/>\r\n"));
  // The Br that follows the unknown frame stays on the frame's closing line.
  EXPECT_TRUE(saved.contains("\t</LogicFrame><Br/>\r\n\t<Comment>\r\n"));
}

TEST(TextorElementContent, TheDataFileOfShoppingListKeepsTheUnknownKindsAsUnacceptedElements) {
  TFakeDesktop desktop;
  TTextDocument doc;
  doc.Scheme->LoadFromFile(DataFile("ShoppingList.qnt"));
  // The file gives four paragraphs: an element portion with text in the second, and a lone element
  // in each of the last two.
  ASSERT_EQ(doc.Text().ParagraphCount(), 4);
  EXPECT_EQ(PortionKinds(doc.Text().ParagraphAt(1)), "et");
  EXPECT_EQ(PortionKinds(doc.Text().ParagraphAt(2)), "e");
  EXPECT_EQ(PortionKinds(doc.Text().ParagraphAt(3)), "e");
  // The unknown LogicFrame knot becomes an unaccepted element that keeps its knot name.
  auto *frame = dynamic_cast<TElement_Unaccepted *>(
      static_cast<TElementPortion *>(doc.Text().ParagraphAt(2)->FirstPortion())->Element());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->KnotName(), QStringLiteral("LogicFrame"));
  // The messages are read only after Check runs.
  frame->Check();
  ASSERT_NE(frame->Messages(), nullptr);
  // The first message is an error, and its text quotes the unknown kind's name.
  EXPECT_EQ(frame->Messages()->Items(0)->Kind, TElementMessageKind::Error);
  EXPECT_TRUE(TElementMessages::MessageText(*frame->Messages()->Items(0)).contains(QStringLiteral("\"LogicFrame\"")));
}

TEST(TextorElementContent, AnUnknownInlineElementSurvivesASnapshot) {
  TTextDocument doc;
  // Foo, an unknown kind with a child, lies between two runs.
  doc.Load(Lines({"<Quillnote>", "\t<Chars Value=\"a\"/>", "\t<Foo X=\"1\">", "\t\t<Bar/>", "\t</Foo>",
                  "\t<Chars Value=\"b\"/>", "</Quillnote>"}));
  const QString document = doc.Save();
  const QString snapshot = doc.Save(TFilerMode::Snapshot, {});
  // In a snapshot the unknown element is wrapped as Unaccepted with an ID.
  EXPECT_TRUE(snapshot.contains(QStringLiteral("<Unaccepted ID=")));
  TTextDocument back;
  // Loading the snapshot in Snapshot mode brings back the original knot, so a document save
  // matches the first one.
  back.Load(snapshot, TFilerMode::Snapshot);
  EXPECT_EQ(back.Save(), document);
  EXPECT_EQ(PortionKinds(back.Text().FirstParagraph()), "tet");
}

// A textor element with a part: its snapshot keeps the content in "Floating".
class TElement_TestPartedText : public TTextorElement {
  QN_ELEMENT_CLASS(TElement_TestPartedText)
public:
  // InlineElements lets stars stand in this element's text.
  TElement_TestPartedText() { SetTextorOptions(TTextorOption::InlineElements); }
  // The part is created with this element as its owner. Having a part is what makes the snapshot
  // put the content under Floating.
  void Create() override { CreatePart<TVisualElement>(this); }
  // Each part is filed under the knot name "Part".
  void GetPartKnotName(TElement *, TFilerMode, QString &name) override { name = QStringLiteral("Part"); }
  // Adds the star to the accepted classes without calling the base class.
  void GetAcceptedClasses(TElementClassList &list) override {
    AddAcceptedClass(list, &TElement_Star::Class());
  }
};
QN_DEFINE_ELEMENT_CLASS(TElement_TestPartedText, TTextorElement)

TEST(TextorElementContent, ASnapshotOfAnElementWithPartsKeepsItsContentInFloating) {
  // A scheme with this class as its root class and "Quillnote" as its root knot name.
  TScheme scheme(&TElement_TestPartedText::Class(), QStringLiteral("Quillnote"));
  auto &root = static_cast<TElement_TestPartedText &>(*scheme.Root());
  TNodePtr<TKnot> source = MakeNode<TKnot>();
  source->ParseString(Lines({"<Quillnote>", "\t<Chars Value=\"a\"/>", "\t<Star/>", "</Quillnote>"}));
  scheme.LoadFromKnot(root, TFilerMode::Document, *source);
  TNodePtr<TKnot> snapshot = MakeNode<TKnot>();
  scheme.SaveToKnot(root, TFilerMode::Snapshot, *snapshot, {});
  // In the snapshot the runs and the star move under Floating, and no Chars stays directly under
  // the root.
  TKnot *floating = snapshot->FindChild(QStringLiteral("Floating"));
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->FirstKnot()->Name(), QStringLiteral("Chars"));
  EXPECT_EQ(floating->FirstKnot()->NextKnot()->Name(), QStringLiteral("Star"));
  EXPECT_EQ(snapshot->FindChild(QStringLiteral("Chars")), nullptr);

  // A second scheme loads the snapshot into a fresh root, and the run and the star come back as
  // text and element.
  TScheme other(&TElement_TestPartedText::Class(), QStringLiteral("Quillnote"));
  auto &copy = static_cast<TElement_TestPartedText &>(*other.Root());
  other.LoadFromKnot(copy, TFilerMode::Snapshot, *snapshot);
  EXPECT_EQ(PortionKinds(copy.Textor().FirstParagraph()), "te");
}

// A plain textor element (no inline elements): its text is the parameter "Value".
class TElement_TestPlainText : public TTextorElement {
  QN_ELEMENT_CLASS(TElement_TestPlainText)
};
// The class sets no options, so inline elements are off and the text is filed as one Value.
QN_DEFINE_ELEMENT_CLASS(TElement_TestPlainText, TTextorElement)

TEST(TextorElementContent, APlainElementFilesItsTextAsValueAndLeavesChildKnotsUnread) {
  TElementMessages sink;
  TScheme scheme(&TElement_TestPlainText::Class(), QStringLiteral("Quillnote"));
  scheme.SetMessages(&sink);
  auto &root = static_cast<TTextorElement &>(*scheme.Root());
  TNodePtr<TKnot> source = MakeNode<TKnot>();
  source->ParseString(Lines({"<Quillnote Value=\"plain\">", "\t<Chars Value=\"x\"/>", "</Quillnote>"}));
  scheme.LoadFromKnot(root, TFilerMode::Document, *source);
  // The text comes from the Value attribute.
  EXPECT_EQ(root.Textor().Text(), QStringLiteral("plain"));
  // The Chars child is left unread, which gives exactly one message.
  ASSERT_EQ(sink.Count(), 1);
  // The message names the unread knot by its dotted path from the root.
  EXPECT_EQ(TElementMessages::MessageText(*sink.Items(0)),
            FormatString(sidNodeNotRead, {QStringLiteral("Quillnote.Chars")}));
  TNodePtr<TKnot> saved = MakeNode<TKnot>();
  scheme.SaveToKnot(root, TFilerMode::Document, *saved, {});
  // Saving writes only Value and no child knots.
  EXPECT_EQ(saved->GetText(), Lines({"<Quillnote FormatVersion=\"1.1\" Value=\"plain\"/>"}));
}

// Links read from "Elements" the way the log makes them; the log detects no links itself.
class TElement_TestLogText : public TTextorElement {
  QN_ELEMENT_CLASS(TElement_TestLogText)
public:
  // Tabs are taken out of the content set, so the tab in " not\tread" stays a plain character and
  // no tab-stop portion appears.
  TElement_TestLogText() {
    SetTextorOptions(TTextorOption::InlineElements | TTextorOption::NoNonPrinting | TTextorOption::UnlimitedWidth |
                     TTextorOption::ParentWidth | TTextorOption::ParentHeight);
    SetContentSet(TContentSet(TContentFlag::All) & ~TContentSet(TContentFlag::Tabs));
  }
  // Accepts the star, then whatever the base class accepts.
  void GetAcceptedClasses(TElementClassList &list) override {
    AddAcceptedClass(list, &TElement_Star::Class());
    TTextorElement::GetAcceptedClasses(list);
  }
  // A knot without Elements gives nullptr, and its run keeps default attributes. With
  // Elements="12,13" the run becomes a hyperlink whose target is "E12,13".
  TTextAttributes *AttributesFromKnot(TKnot &knot) override {
    if (!knot.HasParam(QStringLiteral("Elements")))
      return nullptr;
    return HyperlinkAttributes(::DefaultTextAttributes(), QStringLiteral("E") + knot.ReadStr(QStringLiteral("Elements")));
  }
};
QN_DEFINE_ELEMENT_CLASS(TElement_TestLogText, TTextorElement)

TEST(TextorElementContent, TheLoaderTakesRunAttributesFromTheKnots) {
  TNodePtr<TSheetSettings> settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TSheet sheet(*settings);
  // ParentWidth makes the log as wide as this 300-pixel sheet, which the width check below
  // confirms.
  sheet.SetLimits(300, 0);
  TElementMessages sink;
  TScheme scheme(&TElement_TestLogText::Class(), QStringLiteral("Log"));
  scheme.SetMessages(&sink);
  auto &log = static_cast<TTextorElement &>(*scheme.Root());
  log.SetVisualParent(sheet.RootElement());
  TNodePtr<TKnot> content = MakeNode<TKnot>();
  content->ParseString(Lines({"<LoomContent>", "\t<Star/>", "\t<Chars Value=\" \"/>",
                              "\t<Chars Value=\"Element\" Elements=\"12,13\"/>",
                              "\t<Chars Value=\" not\tread http://x.y\"/>", "</LoomContent>"}));
  {
    TSchemeLoader loader(scheme, nullptr, content.get(), {}, TFilerMode::Document);
    // Loads at the text end of the empty log, as appended log content would be.
    log.LoadContent(loader, *content, log.Textor().TextEnd());
    loader.Finish();
  }
  // The star, then three runs: " ", the linked "Element", and the rest. The rest stays one portion
  // because nothing splits it into links or tabs.
  EXPECT_EQ(PortionKinds(log.Textor().FirstParagraph()), "ettt");
  // Laid out on a sheet, the attributes stay: the log has no link detection, and no tab stops.
  EXPECT_EQ(LinkTargets(log.Textor()),
            QStringList({QString(), QString(), QStringLiteral("E12,13"), QString()}));
  EXPECT_EQ(log.Textor().Text(), QStringLiteral(" Element not\tread http://x.y"));
  EXPECT_EQ(log.Width(), 300);
  // Detaches the log from the sheet before the locals are destroyed.
  log.SetVisualParent(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Links

TEST(TextorElementLinks, TokensAreLinksByTheirSchemeSeparatorAndLength) {
  struct TCase {
    QString Token;
    bool Link;
  };
  // The accepted schemes here are http, https, ftp, url and file, in any letter case. The
  // separator is // or a double backslash, and at least one character must follow it.
  const TCase cases[] = {
      {QStringLiteral("http://"), false},       // nothing after the separator
      {QStringLiteral("http://a"), true},       // one character more
      {QStringLiteral("HtTpS://a"), true},      // any letter case
      {QStringLiteral("https:a.b.c.d"), false}, // a colon without the separator
      {QStringLiteral("ftp:\\\\a"), true},      // the backslash separator
      {QStringLiteral("ftp:\\a.b.c"), false},   // one backslash
      {QStringLiteral("ftp://a"), true},        // seven characters
      {QStringLiteral("url://a"), true},
      {QStringLiteral("file:\\\\x"), true},
      {QStringLiteral("mailto://x"), false},
      {QStringLiteral("xhttp://a"), false},
      {QStringLiteral("http://") + QString(2050, u'a'), true},   // 2057 characters
      {QStringLiteral("http://") + QString(2051, u'a'), false},  // 2058 characters
  };
  // Only the first 20 characters are printed, so the long cases do not flood the output.
  for (const TCase &c : cases)
    EXPECT_EQ(IsLinkToken(c.Token), c.Link) << c.Token.left(20).toStdString();
}

TEST(TextorElementLinks, LaidOutParagraphsGetLinkAttributesOverTheirTokens) {
  // The sheet is needed because links are found while paragraphs are laid out.
  TSheetDocument doc;
  doc.Load(Lines({"<Quillnote>",
                  "\t<Chars Value=\"see http://a.b/c?d, &lt;ftp://x.y&gt;&quot;file:\\\\t&quot; http://\"/><Br/>",
                  "\t<Chars Value=\"http://ab\"/>", "\t<Star/>", "\t<Chars Value=\"cd http://\u4E00z\u00A0q\tnext\"/>",
                  "</Quillnote>"}));
  EXPECT_EQ(LinkTargets(doc.Text(), 0),
            QStringList({QString(), QStringLiteral("http://a.b/c?d,"), QString(), QStringLiteral("ftp://x.y"),
                         QString(), QStringLiteral("file:\\\\t"), QString()}));
  // A link ends at an inline element; characters above U+00FF (and a no-break space) do not delimit.
  EXPECT_EQ(LinkTargets(doc.Text(), 1),
            QStringList({QStringLiteral("http://ab"), QString(), QString(),
                         QStringLiteral("http://\u4E00z\u00A0q"), QString(), QString()}));
  // Link attributes are not stored: the resave equals what a plain text gives.
  EXPECT_EQ(doc.Save().count(QStringLiteral("<Chars")), 3);
}

TEST(TextorElementLinks, EditingALinkAwayRestoresPlainAttributes) {
  TSheetDocument doc;
  // The text splits into "go ", the link and " now".
  doc.Text().SetText(QStringLiteral("go http://x now"));
  EXPECT_EQ(LinkTargets(doc.Text()), QStringList({QString(), QStringLiteral("http://x"), QString()}));
  TParagraph *p = doc.Text().FirstParagraph();
  TTextor &t = doc.Text();
  t.DeleteRange({*t.CoordinatesToPosition({0, 3}), *t.CoordinatesToPosition({0, 4})});
  for (const QString &target : LinkTargets(doc.Text()))
    EXPECT_TRUE(target.isEmpty());
  // With the link gone, the joined portion has no attributes of its own left.
  EXPECT_EQ(p->FirstPortion()->OwnAttributes(), nullptr);
}

TEST(TextorElementLinks, WithoutASheetNoLinksAreDetected) {
  TTextDocument doc;
  // With no sheet there is no layout, so the whole text stays one plain portion.
  doc.Text().SetText(QStringLiteral("http://x.y"));
  EXPECT_EQ(LinkTargets(doc.Text()), QStringList({QString()}));
}

TEST(TextorElementLinks, ActivatingALinkOpensItsTargetThroughTheElement) {
  TFakeDesktop Desktop;
  TSheetDocument doc;
  doc.Text().SetText(QStringLiteral("a http://example.com/x b url://y"));
  TParagraph *p = doc.Text().FirstParagraph();
  TPortion *http = p->FirstPortion()->Next();
  ASSERT_EQ(http->Attributes().LinkKind(), TLinkKind::Hyperlink);
  // The element passes the target to the desktop shell, which records it as an address call.
  doc.Root().LinkActivated(http);
  EXPECT_EQ(Desktop.Shell.Calls, QStringList({QStringLiteral("address http://example.com/x")}));
  TPortion *other = http->Next()->Next();
  ASSERT_EQ(other->Attributes().LinkTarget(), QStringLiteral("url://y"));
  doc.Root().LinkActivated(other);
  EXPECT_EQ(Desktop.Shell.Calls.size(), 1);
  EXPECT_EQ(Desktop.Ui.Beeps, 1);
  // Without the link option nothing is opened.
  doc.Root().SetTextorOptions(doc.Root().TextorOptions() & ~TTextorOptions(TTextorOption::Hyperlinks));
  // With the Hyperlinks option cleared, activating the same portion opens nothing.
  doc.Root().LinkActivated(http);
  EXPECT_EQ(Desktop.Shell.Calls.size(), 1);
}

// ---------------------------------------------------------------------------------------------------------
// The element

TEST(TextorElement, GetTextGivesTabsLineBreaksAndTheTextOfInlineElements) {
  TTextDocument doc;
  doc.Load(Lines({"<Quillnote>", "\t<Chars Value=\"a&#9;b\"/><Br/>", "\t<Star/>", "\t<Chars Value=\"c\"/><Br/>",
                  "\t<Br/>", "\t<Chars Value=\"d\"/>", "</Quillnote>"}));
  // Giving the star a label makes it contribute "*" to the text.
  static_cast<TElement_Star *>(doc.Root().FirstChildElement())->Label = QStringLiteral("*");
  QString text = QStringLiteral(">");
  // GetText appends to what the string already holds, so the ">" stays in front. Tabs and breaks
  // come out as characters, and the empty paragraph gives two CRLFs in a row.
  doc.Root().GetText(text);
  EXPECT_EQ(text, QStringLiteral(">a\tb\r\n*c\r\n\r\nd"));
  // A range: from b to c.
  QString part;
  TTextor &t = doc.Text();
  // Coordinates are {paragraph, offset}. (0,2) lies before b in "a\tb". In paragraph 1 the star
  // takes offset 0, so (1,2) lies after c.
  doc.Root().AppendRangeText({*t.CoordinatesToPosition({0, 2}), *t.CoordinatesToPosition({1, 2})}, part);
  EXPECT_EQ(part, QStringLiteral("b\r\n*c"));
}

TEST(TextorElement, OnASheetItTakesTheSheetWidthAndGrowsWithItsText) {
  TSheetDocument doc;
  // No extra room below the text here, so the root is exactly as tall as its text plus padding.
  doc.Settings->IncreaseWorkspaceHeight().SetValue(false);
  TElement_TestTextRoot &root = doc.Root();
  const QMargins padding = doc.Sheet->Canvas().SkinPadding(TSheetThemeElement::Sheet);
  EXPECT_EQ(root.Width(), TSheetDocument::Width);
  // The layout width is the sheet width minus the left and right padding.
  EXPECT_EQ(doc.Text().LayoutWidth(), TSheetDocument::Width - padding.left() - padding.right());
  const int oneRow = root.Height();
  // A single empty row plus the top and bottom padding gives the root's height.
  EXPECT_EQ(oneRow, doc.Text().TextHeight() + padding.top() + padding.bottom());
  EXPECT_GT(doc.Text().TextHeight(), 0);
  EXPECT_EQ(root.ContentHeight(), oneRow);
  // The height notice, when asked, reports the same one-row height as ContentHeight.
  const std::optional<std::int32_t> asked = TContentHeightNotice::Ask(root);
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, oneRow);
  // A long paragraph wraps at the layout width.
  QString words;
  // 200 repeats of "word " make 1000 characters, far more than one row at this width.
  for (int i = 0; i < 200; ++i)
    words += QStringLiteral("word ");
  doc.Text().SetText(words);
  EXPECT_EQ(root.Width(), TSheetDocument::Width);
  EXPECT_GT(doc.Text().FirstParagraph()->Rows().size(), 5u);
  EXPECT_EQ(root.Height(), doc.Text().TextHeight() + padding.top() + padding.bottom());
  // The descent is the bottom padding plus the descent of the paragraph's last row.
  EXPECT_EQ(root.Descent(), padding.bottom() + doc.Text().FirstParagraph()->Rows().back().Descent);
  // The fixed font of the theme.
  EXPECT_EQ(&doc.Text().FirstParagraph()->TextAttributes(), &doc.Settings->FixedAttributes());
  // A narrower sheet wraps the text again.
  const std::size_t rows = doc.Text().FirstParagraph()->Rows().size();
  // Halving the limit to 200 narrows the root, so more rows are needed.
  doc.Sheet->SetLimits(TSheetDocument::Width / 2, 0);
  EXPECT_EQ(root.Width(), TSheetDocument::Width / 2);
  EXPECT_GT(doc.Text().FirstParagraph()->Rows().size(), rows);
  doc.Sheet->SetLimits(TSheetDocument::Width, 0);
  // Restoring the width gives the earlier row count back.
  EXPECT_EQ(doc.Text().FirstParagraph()->Rows().size(), rows);
  // A taller sheet: the root is at least as tall.
  doc.Sheet->SetLimits(TSheetDocument::Width, 5000);
  // A height limit larger than the text makes the root that tall.
  EXPECT_EQ(root.Height(), 5000);
}

TEST(TextorElement, IncreasedWorkspaceHeightAddsTheRoomBelowTheLastRow) {
  TSheetDocument doc;
  doc.Settings->IncreaseWorkspaceHeight().SetValue(true);
  doc.Sheet->SetLimits(TSheetDocument::Width, 300);
  doc.Text().SetText(QStringLiteral("a\r\nb"));
  const QMargins padding = doc.Sheet->Canvas().SkinPadding(TSheetThemeElement::Sheet);
  // The height of the last row, which the room below the text is measured against.
  const int last = doc.Text().LastParagraph()->Rows().back().Height();
  // The padding terms cancel, so this is max(300, TextHeight + 300 - last). For example, text 40
  // and last row 20 give max(300, 320) = 320.
  EXPECT_EQ(doc.Root().Height(),
            std::max(300, doc.Text().TextHeight() + (300 - last - padding.top() - padding.bottom()) +
                              padding.top() + padding.bottom()));
}

TEST(TextorElement, SizeLimitsFollowTheOptions) {
  TSheetDocument doc;
  struct TCase {
    TTextorOptions Options;
    std::int32_t MinWidth, MaxWidth, MinHeight;
  };
  // With no options the limits are 10, the sheet width and 0. The last case shows that a maximum
  // width alone leaves the minimum at 10.
  const TCase cases[] = {
      {{}, 10, TSheetDocument::Width, 0},
      {TTextorOption::MinWidth30 | TTextorOption::MaxWidth480 | TTextorOption::MinHeight60, 30, 480, 60},
      {TTextorOption::MinWidth240 | TTextorOption::MaxWidth720 | TTextorOption::MinHeight120, 240, 720, 120},
      {TTextorOption::MinWidth480 | TTextorOption::MaxWidth960 | TTextorOption::MinHeight240, 480, 960, 240},
      {TTextorOption::ParentWidth | TTextorOption::UnlimitedWidth | TTextorOption::ParentHeight, TSheetDocument::Width,
       kUnlimitedWidth, 0},
      {TTextorOption::MaxWidth240, 10, 240, 0},
  };
  for (const TCase &c : cases) {
    doc.Root().SetTextorOptions(c.Options);
    // Starts at -1, so a limit that GetSizeLimits leaves unset fails its check.
    std::int32_t minWidth = -1, maxWidth = -1, minHeight = -1;
    doc.Root().GetSizeLimits(minWidth, maxWidth, minHeight);
    EXPECT_EQ(minWidth, c.MinWidth) << c.Options.toInt();
    EXPECT_EQ(maxWidth, c.MaxWidth) << c.Options.toInt();
    EXPECT_EQ(minHeight, c.MinHeight) << c.Options.toInt();
  }
}

// An element of the root's text holding a delegating textor part, like a frame's content.
class TDelegatingText : public TTextorElement {
  QN_ELEMENT_CLASS(TDelegatingText)
public:
  // Delegating, with a minimum width option of its own, which the options check below expects to
  // survive the delegation.
  TDelegatingText() { SetTextorOptions(TTextorOption::Delegate | TTextorOption::MinWidth30); }
};
QN_DEFINE_ELEMENT_CLASS(TDelegatingText, TTextorElement)

class TElement_TestFrame : public TVisualElement {
  QN_ELEMENT_CLASS(TElement_TestFrame)
public:
  // Set in Create to the delegating part, so tests can reach it.
  TDelegatingText *Content = nullptr;
  void Create() override { Content = CreatePart<TDelegatingText>(this); }
};
QN_DEFINE_ELEMENT_CLASS(TElement_TestFrame, TVisualElement)

TEST(TextorElement, ADelegatingPartTakesOptionsContentSetAndClassesFromTheOwnerOfItsContainer) {
  TTextDocument doc;
  // The content set is put on the root before the frame exists, so the part can be checked for
  // taking it.
  doc.Root().SetContentSet(TContentSet::fromInt(0x3F));
  // The frame is created as a child of the root, which makes the root the owner of the part's
  // container.
  auto *frame = CreateElement<TElement_TestFrame>(doc.Scheme.get(), &doc.Root());
  TDelegatingText &content = *frame->Content;
  EXPECT_EQ(content.DelegationTarget(), &doc.Root());
  // The part keeps its own options and adds only those root options that kDelegatedTextorOptions
  // lets through.
  EXPECT_EQ(content.TextorOptions(), TTextorOption::Delegate | TTextorOption::MinWidth30 |
                                         (TElement_TestTextRoot::RootOptions & kDelegatedTextorOptions));
  EXPECT_EQ(content.ContentSet(), 0x3Fu);
  TElementClassList classes;
  content.GetAcceptedClasses(classes);
  // The accepted classes come from the root, so the star is among them.
  EXPECT_NE(std::find(classes.begin(), classes.end(), &TElement_Star::Class()), classes.end());
  // Outside a textor the content set is everything.
  TNodePtr<TElement_TestFrame> loose{CreateElement<TElement_TestFrame>(doc.Scheme.get(), nullptr)};
  EXPECT_EQ(loose->Content->ContentSet(), TContentFlag::All);
  EXPECT_EQ(loose->Content->DelegationTarget(), nullptr);
}

// Counts its content changes.
class TCountingText : public TTextorElement {
  QN_ELEMENT_CLASS(TCountingText)
public:
  // Counts ContentChanged calls.
  int Changes = 0;
  // Counts, then calls the base class so the usual validation still runs.
  void ContentChanged() override {
    ++Changes;
    TTextorElement::ContentChanged();
  }
};
QN_DEFINE_ELEMENT_CLASS(TCountingText, TTextorElement)

// The insertion item of the test star, registered once in a group of its own.
TElementPaletteItem *StarItem() {
  // A static local is initialized once, on the first call, so repeated tests reuse one group and
  // one item instead of adding duplicates.
  static TElementPaletteItem *item = [] {
    TPaletteGroup *group = CreatePaletteGroup(Palette(), 0, 1);
    return CreatePaletteItem<TElementPaletteItem>(*group, {.Weight = 1}, TElement_Star::Class());
  }();
  return item;
}

TEST(TextorElement, ADelegatingPartOffersAndRunsItsTargetsCommandsBeforeItsOwn) {
  // Called first, so the star item exists in the palette before any item list is built.
  TElementPaletteItem *star = StarItem();
  TDisablePaletteItem *disable = FrameworkPalette().Disable;
  TTextDocument doc;
  // CanDisable makes the root offer the Disable item.
  doc.Root().SetVisualOptions(doc.Root().VisualOptions() | TVisualOption::CanDisable);
  auto *frame = CreateElement<TElement_TestFrame>(doc.Scheme.get(), &doc.Root());
  TDelegatingText &content = *frame->Content;

  TPaletteItemList rootItems, contentItems;
  doc.Root().GetPaletteItems(rootItems);
  EXPECT_EQ(rootItems, TPaletteItemList({disable, star}));
  content.GetPaletteItems(contentItems);
  // The part offers the items its target offers, in the same order.
  EXPECT_EQ(contentItems, TPaletteItemList({disable, star}));

  // The Disabled item, executed on the part, is handled by the target first.
  ExecutePaletteItemOn(content, *disable, TPaletteCheck::On);
  EXPECT_TRUE(doc.Root().IsDisabledOwn());
  EXPECT_FALSE(content.IsDisabledOwn());
  // An element that does not delegate handles it only with the option to be disabled.
  TTextDocument other;
  // This root lacks CanDisable, so the item has no effect.
  ExecutePaletteItemOn(other.Root(), *disable, TPaletteCheck::On);
  EXPECT_FALSE(other.Root().IsDisabledOwn());
}

TEST(TextorElement, EachOutermostContentChangeValidatesOnce) {
  TScheme scheme(&TCountingText::Class(), QStringLiteral("Quillnote"));
  auto &text = static_cast<TCountingText &>(*scheme.Root());
  // Replacing the whole text, two paragraphs included, counts as one change.
  text.Textor().SetText(QStringLiteral("abc\r\ndef"));
  EXPECT_EQ(text.Changes, 1);
  EXPECT_TRUE(text.IsFilledState());
  EXPECT_FALSE(text.IsEmptyState());
  // Clearing is one more change and leaves the element empty.
  text.Textor().Clear();
  EXPECT_EQ(text.Changes, 2);
  EXPECT_FALSE(text.IsFilledState());
  EXPECT_TRUE(text.IsEmptyState());
  // A default text counts as empty.
  text.SetDefaultText(QStringLiteral("none"));
  text.Textor().SetText(QStringLiteral("none"));
  EXPECT_TRUE(text.IsEmptyState());
  EXPECT_TRUE(text.IsFilledState());
}

TEST(TextorElement, FreeingTheTreeOrAnInlineElementLeavesNoDanglingPortion) {
  // Alive counts the live stars; the test compares differences from its starting value.
  const int alive = TElement_Star::Alive;
  {
    TTextDocument doc;
    // Foo is an unknown kind, so it becomes an unaccepted element portion next to the first star.
    doc.Load(Lines({"<Quillnote>", "\t<Star/>", "\t<Foo/>", "\t<Chars Value=\"x\"/>", "\t<Star/>", "</Quillnote>"}));
    EXPECT_EQ(TElement_Star::Alive, alive + 2);
    EXPECT_EQ(PortionKinds(doc.Text().FirstParagraph()), "eete");
    // Freeing the first star removes its portion along with it.
    doc.Root().FirstChildElement()->Free();
    EXPECT_EQ(PortionKinds(doc.Text().FirstParagraph()), "ete");
    // The unaccepted element is now the first child, and freeing it removes its portion as well.
    doc.Root().FirstChildElement()->Free();  // the unaccepted one
    EXPECT_EQ(PortionKinds(doc.Text().FirstParagraph()), "te");
    EXPECT_EQ(TElement_Star::Alive, alive + 1);
  }
  // Destroying the document frees the last star.
  EXPECT_EQ(TElement_Star::Alive, alive);
}

TEST(TextorElement, AnInlineElementThatGrowsMakesItsRowTaller) {
  TSheetDocument doc;
  doc.Settings->IncreaseWorkspaceHeight().SetValue(false);
  doc.Load(Lines({"<Quillnote>", "\t<Chars Value=\"a\"/>", "\t<Star/><Br/>", "\t<Chars Value=\"b\"/>", "</Quillnote>"}));
  auto *star = static_cast<TElement_Star *>(doc.Root().FirstChildElement());
  const int height = doc.Root().Height();
  const int secondTop = doc.Text().LastParagraph()->Top();
  // Only the star's size changes: 60 high with no descent.
  star->SetBounds({.Left = star->Left(), .Top = star->Top(), .Width = 16, .Height = 60, .Descent = 0});
  const TRow &row = doc.Text().FirstParagraph()->Rows().front();
  // Height 60 plus a top inline margin of 1 gives the row an ascent of 61.
  EXPECT_EQ(row.Ascent, 61);  // with the top inline margin
  // The second paragraph moves down to the bottom of the taller row.
  EXPECT_EQ(doc.Text().LastParagraph()->Top(), row.Bottom);
  // The root grows by exactly as much as the second paragraph moved.
  EXPECT_EQ(doc.Root().Height(), height + row.Bottom - secondTop);
  // The star's bottom rests on the row's baseline, shifted by the top padding into sheet
  // coordinates.
  EXPECT_EQ(star->Top() + star->Height(),
            row.Baseline() + doc.Sheet->Canvas().SkinPadding(TSheetThemeElement::Sheet).top());
}

TEST(TextorElement, AnInlineElementBelowARowThatGrowsStandsAtItsNewPlaceAtOnceInTextWithoutTheFocus) {
  TSheetDocument doc;
  doc.Settings->IncreaseWorkspaceHeight().SetValue(false);
  doc.Load(Lines({"<Quillnote>", "\t<Star/><Br/>", "\t<Chars Value=\"b\"/><Br/>", "\t<Star/><Br/>",
                  "\t<Chars Value=\"c\"/>", "</Quillnote>"}));
  // The root is not focused, so nothing here lays rows out on the focus's behalf.
  ASSERT_FALSE(doc.Root().IsFocused());
  auto *first = static_cast<TElement_Star *>(doc.Root().FirstChildElement());
  auto *second = static_cast<TElement_Star *>(first->NextElement());
  ASSERT_NE(second, nullptr);
  const int secondTop = second->Top();
  const int lastTop = doc.Text().LastParagraph()->Top();
  // The first star grows, which makes the first paragraph taller.
  first->SetBounds({.Left = first->Left(), .Top = first->Top(), .Width = 16, .Height = 60, .Descent = 0});
  // The element is read by its bounds (as the focus or a messages sign would), before any row below.
  const int moved = second->Top() - secondTop;
  // The second star's position is already updated when read, with no extra step needed.
  EXPECT_GT(moved, 0);
  // The last paragraph moved by the same amount as the second star.
  EXPECT_EQ(doc.Text().LastParagraph()->Top(), lastTop + moved);
}

TEST(TextorElement, FocusDataReadsAndSetsTheSelection) {
  TSheetDocument doc;
  doc.Text().SetText(QStringLiteral("ab\r\ncd"));
  // Focus data is start paragraph, start offset, end paragraph, end offset. "0,1,1,2" runs from
  // after a to the end of "cd".
  doc.Root().SetFocus({.Horizontal = true}, QStringLiteral("0,1,1,2"), nullptr, nullptr);
  QString data;
  doc.Root().GetFocusData(data);
  EXPECT_EQ(data, QStringLiteral("0,1,1,2"));
  EXPECT_EQ(doc.Sheet->Focused(), &doc.Root());
  // A range that does not convert leaves the selection; malformed numbers count as 0. The selection is
  // read back in order, start before end.
  doc.Root().SetFocus({.Horizontal = true}, QStringLiteral("0,1,7,2"), nullptr, nullptr);
  doc.Root().GetFocusData(data);
  EXPECT_EQ(data, QStringLiteral("0,1,1,2"));
  // The result matches a start at (0,1) and an end at (0,0), put in order.
  doc.Root().SetFocus({.Horizontal = true}, QStringLiteral("x,1"), nullptr, nullptr);
  doc.Root().GetFocusData(data);
  EXPECT_EQ(data, QStringLiteral("0,0,0,1"));
  // Empty data with Forward false puts the caret at the text end.
  doc.Root().SetFocus({.Horizontal = true, .Forward = false}, QString(), nullptr, nullptr);
  doc.Root().GetFocusData(data);
  EXPECT_EQ(data, QStringLiteral("1,2,1,2"));
  // Activate selects the whole text.
  doc.Root().Activate();
  doc.Root().GetFocusData(data);
  EXPECT_EQ(data, QStringLiteral("0,0,1,2"));
  // Focused by keyboard navigation from elsewhere, it selects its whole text as well.
  doc.Sheet->SetFocus(nullptr);
  doc.Root().Activate();
  EXPECT_EQ(doc.Sheet->Focused(), &doc.Root());
  doc.Root().GetFocusData(data);
  EXPECT_EQ(data, QStringLiteral("0,0,1,2"));
  // A point places the caret at the text there: right of everything in the second row.
  const QMargins padding = doc.Sheet->Canvas().SkinPadding(TSheetThemeElement::Sheet);
  // A point 2 pixels short of the right edge, in the last pixel row of the text, lands right of
  // all the text in the second paragraph.
  const QPoint point(TSheetDocument::Width - 2, padding.top() + doc.Text().TextHeight() - 1);
  doc.Root().SetFocus({.Horizontal = true}, QString(), nullptr, &point);
  doc.Root().GetFocusData(data);
  EXPECT_EQ(data, QStringLiteral("1,2,1,2"));
}

TEST(TextorElement, TheCursorIsTheTextBeamOfItsKindOfContent) {
  struct Case {
    TContentSet contentSet;
    TTextorOptions options;
    TVisualOptions visualOptions;
    int cursor;
  } cases[] = {
      {TContentFlag::All, {}, {}, crTextorContainerTextBeam},
      {TContentFlag::All, TElement_TestTextRoot::RootOptions, {}, crTextorContainerTextBeam},
      {TContentFlag::Tabs | TContentFlag::ParagraphBreaks, {}, {}, crTextorContainerTextBeam},
      {TContentFlag::ParagraphBreaks, {}, {}, crTextorContainerBeam},
      {TContentFlag::TextMask, {}, {}, crTextorFieldBeam},
      {TContentFlag::TextMask, TTextorOption::InlineElements, {}, crTextorFieldElementsBeam},
      {TContentFlag::All, TTextorOption::InlineElements, TVisualOption::HasDropDown, crTextorFieldDropDownBeam},
  };
  // Each case gets a fresh document, so options from the previous case do not carry over.
  for (const Case &c : cases) {
    TTextDocument doc;
    doc.Root().SetContentSet(c.contentSet);
    doc.Root().SetTextorOptions(c.options);
    // Visual options are added to the root's own, while the content set and textor options are
    // replaced.
    doc.Root().SetVisualOptions(doc.Root().VisualOptions() | c.visualOptions);
    EXPECT_EQ(doc.Root().GetCursor(QPoint(3, 3)), c.cursor) << c.contentSet.toInt() << " " << c.options.toInt();
  }
  // The ids the window layer registers the cursor images under.
  EXPECT_EQ(crTextorFieldBeam, 10);
  EXPECT_EQ(crTextorDragCopy, 17);
}

TEST(TextorElement, IdentifierWordsSplitWhereWordAndOtherCharactersMeet) {
  struct Rule {
    int a, b;
    bool plain, identifier;
  } rules[] = {{'a', 'b', true, true},   {'a', '_', true, true},    {'a', ' ', true, false},
               {' ', 'a', false, false}, {' ', ' ', true, true},    {'.', ' ', true, true},
               {' ', '.', false, true},  {'a', '.', false, false},  {'.', ',', true, true},
               {'a', -1, false, false},  {-1, -1, false, false},    {0x3B1, '1', true, true}};
  TTextDocument doc;
  // Each rule is checked with IdentifierWords off and then on.
  for (bool identifier : {false, true}) {
    doc.Root().SetTextorOptions(identifier ? TTextorOptions(TTextorOption::IdentifierWords) : TTextorOptions());
    for (const Rule &r : rules)
      EXPECT_EQ(doc.Text().SameWord(r.a, r.b), identifier ? r.identifier : r.plain)
          << r.a << " " << r.b << (identifier ? " identifier" : " plain");
  }
  // A word then ends before the spaces that follow it.
  doc.Text().SetText(QStringLiteral("ab  cd"));
  const TTextPosition start = doc.Text().TextStart();
  // With identifier words, {'a', ' '} splits, so the word ends after "ab" at offset 2.
  EXPECT_EQ(doc.Text().PositionToCoordinates(doc.Text().WordEndAfter(start)).Offset, 2);
  doc.Root().SetTextorOptions({});
  // In plain mode {'a', ' '} joins, so the word runs through the two spaces to offset 4.
  EXPECT_EQ(doc.Text().PositionToCoordinates(doc.Text().WordEndAfter(start)).Offset, 4);
}

TEST(TextorElement, APlainEnterIsConsumedAndCtrlEnterPassesOn) {
  TTextDocument doc;
  // A plain Enter is consumed and 0 comes back; Ctrl+Enter comes back unhandled.
  EXPECT_EQ(SendKeyDown(doc.Root(), Qt::Key_Return), 0);
  EXPECT_EQ(SendKeyDown(doc.Root(), Qt::Key_Return, Qt::ControlModifier), Qt::Key_Return);
  EXPECT_EQ(SendKeyPress(doc.Root(), u'\r'), u'\r');  // no list
}

TEST(TextorElement, PaintsItsTextAndItsInlineElements) {
  // A star that fills itself, to see it painted by its portion.
  TSheetDocument doc;
  // Text then a star at the end of the row, so the test can look at the text left of the star.
  doc.Load(Lines({"<Quillnote>", "\t<Chars Value=\"WWWW\"/>", "\t<Star/>", "</Quillnote>"}));
  auto *star = static_cast<TElement_Star *>(doc.Root().FirstChildElement());
  star->Fill = 0x000000FF;  // red
  QImage image(QSize(TSheetDocument::Width, doc.Root().Height()), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // Paints the whole root area with no caret, so only text and elements mark the image.
  doc.Sheet->Paint(&painter, QRect(QPoint(0, 0), image.size()), TPaintFlag::NoCaret);
  painter.end();
  const QMargins padding = doc.Sheet->Canvas().SkinPadding(TSheetThemeElement::Sheet);
  // Some dark text pixels lie left of the star.
  int dark = 0;
  // Counts pixels with a gray level under 100 in the rows from the top padding to the star's
  // bottom and the columns from the left padding to the star's left edge.
  for (int y = padding.top(); y < star->Top() + star->Height(); ++y)
    for (int x = padding.left(); x < star->Left(); ++x)
      if (qGray(image.pixel(x, y)) < 100)
        ++dark;
  EXPECT_GT(dark, 10);
  // A point 8 pixels into the star carries its fill.
  EXPECT_EQ(image.pixel(star->Left() + 8, star->Top() + 8), qRgb(255, 0, 0));
  EXPECT_EQ(star->Paints, 1);  // by its portion only, not again as an ordinary child
  EXPECT_GT(star->Left(), padding.left());
  EXPECT_GE(star->Top(), padding.top());
}

TEST(TextorElement, OnADeviceOfTwoPixelsPerSheetPixelTheTextIsDrawnAtTheDevicesPixels) {
  TSheetDocument doc;
  doc.Load(Lines({"<Quillnote>", "\t<Chars Value=\"WAVE sharp 0123\"/>", "</Quillnote>"}));
  const QSize sheet(TSheetDocument::Width, doc.Root().Height());
  // The same sheet rectangle at ratio 1 and at ratio 2: the layout is in sheet pixels either way.
  const auto paint = [&](qreal ratio) {
    QImage image(sheet * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    doc.Sheet->Paint(&painter, QRect(QPoint(0, 0), sheet), TPaintFlag::NoCaret);
    return image;
  };
  const QImage single = paint(1), dense = paint(2);
  ASSERT_EQ(dense.size(), sheet * 2);
  // Text at the device's pixels: 2 x 2 blocks that are not one colour (a picture at sheet pixels scaled up
  // has none), and the ink where the ratio-1 picture has it.
  int mixed = 0, inkBoth = 0, ink = 0;
  // Stops one short of the last row and column, as each dense 2 x 2 block is read as one sample.
  for (int y = 0; y + 1 < sheet.height(); ++y)
    for (int x = 0; x + 1 < sheet.width(); ++x) {
      const QRgb a = dense.pixel(2 * x, 2 * y);
      // A block counts as mixed when any of its four pixels differs from its top-left one.
      mixed += a != dense.pixel(2 * x + 1, 2 * y) || a != dense.pixel(2 * x, 2 * y + 1) ||
               a != dense.pixel(2 * x + 1, 2 * y + 1);
      if (qGray(single.pixel(x, y)) < 100) {
        ++ink;
        // For each dark pixel of the ratio-1 image, takes the darkest pixel of the matching dense
        // block.
        const int darkest = std::min({qGray(a), qGray(dense.pixel(2 * x + 1, 2 * y)), qGray(dense.pixel(2 * x, 2 * y + 1)),
                                      qGray(dense.pixel(2 * x + 1, 2 * y + 1))});
        inkBoth += darkest < 160;
      }
    }
  EXPECT_GT(mixed, 20);
  EXPECT_GT(ink, 20);
  // More than 80 percent of the dark pixels must be dark in the dense image too. For example, ink
  // 50 needs inkBoth above 40.
  EXPECT_GT(inkBoth, ink * 8 / 10);
}

// A document on a sheet searched by the sheet's walk (under the fake desktop's wait cursor), the root
// focused and the search kept inside it.
struct TFindDocument : TSheetDocument {
  // Provides the wait cursor that the sheet's walk shows.
  TFakeDesktop Desktop;
  TFindData Data;
  TFindDocument() {
    // The root is the search scope and holds the focus, so each search starts from its selection.
    Data.Scope = &Root();
    Sheet->SetFocus(&Root());
  }
  // Find with `text` in `mode`; answers the selection afterwards as focus data, "-" when nothing was found.
  QString Find(const char *text, TFindMode mode = TFindMode::Find,
               TFindDirection direction = TFindDirection::Forward) {
    // Each call sets only the find text; other fields such as MatchCase keep their values between
    // calls.
    Data.FindText = QString::fromUtf8(text);
    // A failed search returns "-" without reading the selection.
    if (!Sheet->Find(mode, Data, direction))
      return QStringLiteral("-");
    return Selection();
  }
  QString Selection() {
    QString data;
    Root().GetFocusData(data);
    return data;
  }
  void Select(const char *focusData) {
    // Sets the selection through focus data, with the same format as Selection returns.
    Root().SetFocus({.Horizontal = true}, QString::fromUtf8(focusData), nullptr, nullptr);
  }
};

TEST(TextorElementFind, FindNextWalksSuccessiveMatchesForwardAndBackward) {
  TFindDocument doc;
  doc.Text().SetText(QStringLiteral("a two b\r\nTwo\r\nc two"));
  // Each forward search starts after the current selection, and letter case is ignored by default,
  // so "Two" in paragraph 1 is found as well.
  EXPECT_EQ(doc.Find("two"), QStringLiteral("0,2,0,5"));
  EXPECT_EQ(doc.Find("two"), QStringLiteral("1,0,1,3"));
  EXPECT_EQ(doc.Find("two"), QStringLiteral("2,2,2,5"));
  EXPECT_EQ(doc.Find("two"), QStringLiteral("-"));
  EXPECT_EQ(doc.Selection(), QStringLiteral("2,2,2,5"));  // a failed search leaves the selection
  EXPECT_EQ(doc.Sheet->Focused(), &doc.Root());
  // Searching backward from the last match goes back through the earlier ones.
  EXPECT_EQ(doc.Find("two", TFindMode::Find, TFindDirection::Backward), QStringLiteral("1,0,1,3"));
  EXPECT_EQ(doc.Find("two", TFindMode::Find, TFindDirection::Backward), QStringLiteral("0,2,0,5"));
  EXPECT_EQ(doc.Find("two", TFindMode::Find, TFindDirection::Backward), QStringLiteral("-"));
  // A match spanning a paragraph break is no match: stretches do not cross paragraphs.
  EXPECT_EQ(doc.Find("bTwo"), QStringLiteral("-"));
}

TEST(TextorElementFind, ModesPassOverOrFindAgainTheSelection) {
  struct Case {
    const char *selection;
    TFindMode mode;
    bool forward;
    const char *found;
  } cases[] = {
      // The selection is a match.
      {"0,2,0,5", TFindMode::Find, true, "0,6,0,9"},
      {"0,2,0,5", TFindMode::AfterReplace, true, "0,6,0,9"},
      {"0,2,0,5", TFindMode::Replace, true, "0,2,0,5"},
      {"0,6,0,9", TFindMode::Find, false, "0,2,0,5"},
      {"0,6,0,9", TFindMode::AfterReplace, false, "0,2,0,5"},
      {"0,6,0,9", TFindMode::Replace, false, "0,6,0,9"},
      // A selection that is no match is searched too on Find, passed over after a replacement.
      {"0,0,0,5", TFindMode::Find, true, "0,2,0,5"},
      {"0,0,0,5", TFindMode::AfterReplace, true, "0,6,0,9"},
      {"0,4,0,9", TFindMode::Find, false, "0,6,0,9"},
      {"0,6,0,10", TFindMode::AfterReplace, false, "0,2,0,5"},
      // A caret: searched from it.
      {"0,3,0,3", TFindMode::Find, true, "0,6,0,9"},
      {"0,3,0,3", TFindMode::Find, false, "-"},
      {"0,7,0,7", TFindMode::Find, false, "0,2,0,5"},
  };
  for (const Case &c : cases) {
    TFindDocument doc;
    // Offsets: x at 0, the first "two" at 2 to 5, the second at 6 to 9, y at 10.
    doc.Text().SetText(QStringLiteral("x two two y"));
    // Each case starts from a fresh document and its own selection.
    doc.Select(c.selection);
    const TFindDirection direction = c.forward ? TFindDirection::Forward : TFindDirection::Backward;
    EXPECT_EQ(doc.Find("two", c.mode, direction), QString::fromUtf8(c.found))
        << c.selection << " mode " << int(c.mode) << (c.forward ? " forward" : " backward");
  }
}

TEST(TextorElementFind, MatchCaseTellsTheLettersApart) {
  TFindDocument doc;
  // Three spellings at offsets 0, 4 and 8.
  doc.Text().SetText(QStringLiteral("TWO Two two"));
  doc.Data.MatchCase = true;
  // With match case on, only the lowercase "two" at 8 to 11 matches.
  EXPECT_EQ(doc.Find("two"), QStringLiteral("0,8,0,11"));
  // Searching backward from 8 with "Two" finds 4 to 7.
  EXPECT_EQ(doc.Find("Two", TFindMode::Find, TFindDirection::Backward), QStringLiteral("0,4,0,7"));
  doc.Data.MatchCase = false;
  // With match case off, going backward from 4 finds "TWO" at 0 to 3.
  EXPECT_EQ(doc.Find("two", TFindMode::Find, TFindDirection::Backward), QStringLiteral("0,0,0,3"));
}

TEST(TextorElementFind, NoMatchReportsCouldNotFind) {
  TFindDocument doc;
  doc.Text().SetText(QStringLiteral("one\r\ntwo"));
  EXPECT_EQ(doc.Find("three"), QStringLiteral("-"));
  doc.Data.NotFound();  // as the Find command does on failure
  // After NotFound the sheet reveals the focus when it is next focused.
  EXPECT_TRUE(doc.Sheet->RevealOnFocus());
  // Replace reports it itself.
  doc.Sheet->Replace(doc.Data, QStringLiteral("four"), {});
  // One box comes from NotFound and one from Replace, both carrying the same information text.
  ASSERT_EQ(doc.Desktop.Ui.Boxes.size(), 2);
  for (const TShownBox &box : doc.Desktop.Ui.Boxes) {
    EXPECT_EQ(box.Text, QStringLiteral("Could not find \"three\"."));
    EXPECT_EQ(box.Style.Icon, TMessageIcon::Information);
  }
  // A Replace that finds nothing leaves the text as it was.
  EXPECT_EQ(doc.Text().Text(), QStringLiteral("one\r\ntwo"));
}

TEST(TextorElementFind, AnUnfocusedElementIsSearchedFromItsEdgeAndTakesTheFocus) {
  TFindDocument doc;
  doc.Text().SetText(QStringLiteral("ab ab\r\nab"));
  // A caret at (0,1), which the test shows is ignored once the element has no focus.
  doc.Select("0,1,0,1");
  doc.Sheet->SetFocus(nullptr);
  doc.Data.FindText = QStringLiteral("ab");
  for (bool forward : {true, false}) {
    // The focus is cleared on each pass, so both directions start unfocused.
    doc.Sheet->SetFocus(nullptr);
    TVisualElement *fromChild = nullptr;
    TVisualElement *next = nullptr;
    const TFindDirection direction = forward ? TFindDirection::Forward : TFindDirection::Backward;
    EXPECT_TRUE(doc.Root().FindFocusTarget(TFindMode::Find, doc.Data, fromChild, next, direction));
    EXPECT_EQ(doc.Sheet->Focused(), &doc.Root());
    // Forward starts from the text start and finds 0,0 to 0,2; backward starts from the end and
    // finds 1,0 to 1,2. The earlier caret plays no part.
    EXPECT_EQ(doc.Selection(), forward ? QStringLiteral("0,0,0,2") : QStringLiteral("1,0,1,2"));
  }
}

TEST(TextorElementFind, AFocusableInlineElementIsVisitedOnTheWay) {
  TFindDocument doc;
  doc.Load(Lines({"<Quillnote>", "\t<Chars Value=\"two \"/>", "\t<Star/>", "\t<Chars Value=\" two\"/>",
                  "</Quillnote>"}));
  auto *star = static_cast<TElement_Star *>(doc.Root().FirstChildElement());
  // Not focusable, the star is passed over like a character that matches nothing.
  EXPECT_EQ(doc.Find("two"), QStringLiteral("0,0,0,3"));
  EXPECT_EQ(doc.Find("two"), QStringLiteral("0,6,0,9"));
  EXPECT_EQ(doc.Find("two", TFindMode::Find, TFindDirection::Backward), QStringLiteral("0,0,0,3"));
  // Now the star can take the focus, so the walk must visit it.
  star->SetVisualOptions(TVisualOption::Focusable);
  doc.Select("0,1,0,1");
  TVisualElement *fromChild = star;
  TVisualElement *next = nullptr;
  doc.Data.FindText = QStringLiteral("two");
  // Searching forward from the caret, the root names the star as the next element to visit and
  // clears fromChild instead of reporting a match.
  EXPECT_FALSE(doc.Root().FindFocusTarget(TFindMode::Find, doc.Data, fromChild, next, TFindDirection::Forward));
  EXPECT_EQ(next, star);
  EXPECT_EQ(fromChild, nullptr);
  // The walk goes through the star and comes back after it.
  EXPECT_EQ(doc.Find("two"), QStringLiteral("0,6,0,9"));
  EXPECT_EQ(doc.Sheet->Focused(), &doc.Root());
  EXPECT_EQ(doc.Find("two", TFindMode::Find, TFindDirection::Backward), QStringLiteral("0,0,0,3"));
}

}  // namespace
