/*
 * Tests the plain note document from file to sheet: each test writes bytes into its own temporary
 * folder, opens them with OpenPlainDocument and then checks the loaded text, the log, the load
 * findings and the bytes a save writes. The PlainDocument fixture supplies the folder, a fake
 * desktop whose message boxes and clipboard the tests read, and helpers that save to a knot in
 * memory or list the log. Later tests put the document on a sheet through TOnSheet to check
 * layout, the cursor, find, replace and copying. TDocumentSnapshot is driven by repeated Continue
 * calls until it reports done, and only then is its Writer called.
 */
#include "plElements.h"

#include "diDataElement.h"

#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuSlotPool.h"
#include "cuStrings.h"
#include "cuUndoRedo.h"
#include "diCanvas.h"
#include "diCommonElements.h"
#include "diDataElement.h"
#include "diFiling.h"
#include "diFind.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "diTableElement.h"
#include "testFakes.h"
#include "testSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The kinds of the portions of one paragraph, as letters: t text, b tab stops, e an element.
QString PortionKinds(const TParagraph &paragraph) {
  // Walks the paragraph's linked portions from the first to the last; an empty paragraph gives an
  // empty string. For example, "a ", a star and " b" give "tet".
  QString kinds;
  for (TPortion *p = paragraph.FirstPortion(); p; p = p->Next())
    kinds += p->Kind() == TPortionKind::Text ? u't' : p->Kind() == TPortionKind::TabStops ? u'b' : u'e';
  return kinds;
}

// Every test gets a fresh temporary folder, so file names such as "file.qnt" can be reused across
// tests without clashing.
class PlainDocument : public ::testing::Test {
protected:
  // Only builds the name and creates nothing, so opening a path from here tests the missing-file
  // case.
  QString Path(const char *name) const { return FDir.filePath(QString::fromUtf8(name)); }
  // Writes the bytes first and returns the same path that tests hand to OpenPlainDocument.
  QString File(const char *name, const QByteArray &bytes) const {
    WriteFileBytes(Path(name), bytes);
    return Path(name);
  }
  // The document saved as the data file is written.
  static QByteArray Saved(TPlainDocumentSchemes &document) {
    // Saves into a fresh knot in memory with the document-save option and encodes it as UTF-8 with
    // a byte order mark, like the file save in the missing-file test; nothing is written to disk.
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    document.Document->SaveToKnot(*document.Document->Root(), TFilerMode::Document, *knot, TFilerOption::DocumentSave);
    return knot->ToBytes(TTextEncoding::Utf8Bom);
  }
  // Returns the log root's messages as plain texts in order; the list is empty when the load
  // logged nothing.
  static QStringList LogTexts(TPlainDocumentSchemes &document) {
    QStringList texts;
    TElementMessages &log = document.LogRoot().Messages();
    for (int i = 0; i < log.Count(); ++i)
      texts.append(TElementMessages::MessageText(*log.Items(i)));
    return texts;
  }
  TFakeDesktop FDesktop;
  QTemporaryDir FDir;
};

// A missing file still yields a document. The log is read-only while the document is writable, and
// the document's messages are the log root's own list, so messages raised on load land in the log.
TEST_F(PlainDocument, TheRootIsATextRootOfTheWholeSheet) {
  TPlainDocumentSchemes document = OpenPlainDocument(Path("none.qnt"));
  TPlainRoot &root = document.Root();
  EXPECT_EQ(document.Document->RootName(), QStringLiteral("Quillnote"));
  EXPECT_EQ(root.TextorOptions(), 0x22012005u);
  EXPECT_EQ(root.ContentSet(), 127u);
  EXPECT_TRUE(document.Log->ReadOnly());
  EXPECT_FALSE(document.Document->ReadOnly());
  EXPECT_EQ(document.Document->Messages(), &document.LogRoot().Messages());
  EXPECT_EQ(document.Log->RootName(), QString());
}

// The order matters as well as the members: the six signs, then image and table, then the block
// and group-2 classes in the order TClassesGroups adds them.
TEST_F(PlainDocument, AcceptsTheSignsFirstThenTheDataElementsThenWhatEveryTextAccepts) {
  TPlainDocumentSchemes document = OpenPlainDocument(Path("none.qnt"));
  TElementClassList accepted;
  document.Root().GetAcceptedClasses(accepted);
  const TElementClassList signs = {&TElement_Star::Class(),      &TElement_Information::Class(),
                                   &TElement_Question::Class(),  &TElement_Important::Class(),
                                   &TElement_Stop::Class(),      &TElement_Ready::Class()};
  // Checked before the list is sliced, so begin() + 6 and the indexes 6 and 7 stay inside the
  // list.
  ASSERT_GE(accepted.size(), signs.size() + 1);
  EXPECT_EQ(TElementClassList(accepted.begin(), accepted.begin() + 6), signs);
  // Then the data elements: the image, then the table.
  ASSERT_GE(accepted.size(), 8u);
  EXPECT_EQ(accepted[6], &TElement_Image::Class());
  EXPECT_EQ(accepted[7], &TElement_Table::Class());
  TElementClassList textOwn;
  // The expected tail is built the same way a text builds its own list, so the test follows any
  // change to those groups.
  TClassesGroups::Instance().AddGroupClasses(TClassesGroup::BlockElements, textOwn);
  TClassesGroups::Instance().AddGroupClasses(2, textOwn);
  EXPECT_EQ(TElementClassList(accepted.begin() + 8, accepted.end()), textOwn);
}

// A name with no file behind it opens as an empty text whose file name is already that path and
// whose undo engine is the one passed in.
TEST_F(PlainDocument, AMissingFileIsAnEmptyDocumentUnderThatName) {
  TUndoRedo undoRedo;
  TPlainDocumentSchemes document = OpenPlainDocument(Path("new.qnt"), &undoRedo);
  EXPECT_TRUE(document.Root().Textor().IsEmpty());
  EXPECT_EQ(document.Document->FileName(), Path("new.qnt"));
  EXPECT_EQ(document.Document->UndoRedo(), &undoRedo);
  EXPECT_TRUE(LogTexts(document).isEmpty());
  // The first save creates it: top knot and format version only, no content children.
  document.Document->SaveToFile(Path("new.qnt"), TSaveTarget::Document);
  EXPECT_EQ(ReadFileBytes(Path("new.qnt")), QByteArray("\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\"/>\r\n"));
}

// A path that exists but is not a readable file must raise EException rather than open as an empty
// document, unlike a missing path.
TEST_F(PlainDocument, AFileThatExistsButCannotBeReadPassesTheErrorOn) {
  // A folder by the data file's name exists and cannot be read as a file.
  ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("data.qnt")));
  EXPECT_THROW(OpenPlainDocument(Path("data.qnt")), EException);
}

// The fixture file is written into the temporary folder and must come back from a save with the
// very same bytes.
TEST_F(PlainDocument, TheShoppingListExampleLoadsAndResavesByteForByte) {
  const QByteArray golden = ReadFileBytes(QN_FIXTURE("shopping.qnt"));
  TPlainDocumentSchemes document = OpenPlainDocument(File("shopping.qnt", golden));
  TTextor &text = document.Root().Textor();
  ASSERT_EQ(text.ParagraphCount(), 4);
  EXPECT_EQ(PortionKinds(*text.ParagraphAt(0)), QStringLiteral("t"));
  EXPECT_EQ(PortionKinds(*text.ParagraphAt(1)), QStringLiteral("et"));
  EXPECT_EQ(PortionKinds(*text.ParagraphAt(2)), QStringLiteral("e"));
  EXPECT_EQ(PortionKinds(*text.ParagraphAt(3)), QStringLiteral("e"));
  // Reads the first portion as an element without checking its kind; it is only used on paragraphs
  // 1 to 3, whose kinds were asserted to start with 'e'.
  auto element = [&](int paragraph) {
    return static_cast<TElementPortion *>(text.ParagraphAt(paragraph)->FirstPortion())->Element();
  };
  EXPECT_EQ(element(1)->GetClass().TypeName(), QStringLiteral("Star"));
  EXPECT_EQ(element(2)->GetClass().TypeName(), QStringLiteral("LogicFrame"));
  EXPECT_EQ(element(3)->GetClass().TypeName(), QStringLiteral("Comment"));
  // On failure the log's messages are printed to explain why the load complained.
  EXPECT_TRUE(LogTexts(document).isEmpty()) << LogTexts(document).join(u'\n').toStdString();
  EXPECT_EQ(Saved(document), golden);
}

// The first inline element of that kind in the text, or null.
TVisualElement *FirstInline(const TTextor &text, const QString &typeName) {
  for (TParagraph *p = text.FirstParagraph(); p; p = p->Next())
    for (TPortion *portion = p->FirstPortion(); portion; portion = portion->Next())
      if (portion->Kind() == TPortionKind::Element) {
        TVisualElement *element = static_cast<TElementPortion *>(portion)->Element();
        if (element && element->GetClass().TypeName() == typeName)
          return element;
      }
  return nullptr;
}

// A background copy must write the same bytes as a whole save, whatever slice size it was taken
// in, both before and after edits to nested texts.
TEST_F(PlainDocument, TheBackgroundSavesCopyTakenInSlicesWritesTheBytesOfAWholeSaveBeforeAndAfterEdits) {
  // Draws a 6 by 4 picture and encodes it as a PNG in memory; its upper-case hex becomes the Image
  // element's Value, used both in a table cell and at the top level.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImage picture(6, 4, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  const QByteArray image = "<Image Type=\"png\" Value=\"" + png.toHex().toUpper() + "\"/>";
  TPlainDocumentSchemes document = OpenPlainDocument(File(
      "rich.qnt",
      "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Shopping list\"/><Br/><Star/>"
      "<Chars Value=\" for the&#9;weekend\"/><Br/><Br/><LogicFrame Expanded=\"0\"><Caption><Chars Value=\"Groceries\"/>"
      "</Caption><Content><Chars Value=\"Milk\"/><Br/><Comment><Chars Value=\"fresh\"/><Br/><Chars Value=\"only\"/>"
      "</Comment><Chars Value=\"Bread\"/></Content></LogicFrame><Br/><Comment><Chars Value=\"Check the fridge\"/>"
      "</Comment><Br/><Table><Row><Cell><Chars Value=\"a\"/><Br/><Chars Value=\"b\"/></Cell><Cell><LogicFrame><Caption>"
      "<Chars Value=\"in a cell\"/></Caption></LogicFrame></Cell></Row><Row><Cell/><Cell>" + image +
      "</Cell></Row></Table><Chars Value=\"after the table\"/><Br/>" + image + "<Chars Value=\"end\"/></Quillnote>"));
  // Any load message would make the byte comparisons meaningless, so the test stops here.
  ASSERT_TRUE(LogTexts(document).isEmpty()) << LogTexts(document).join(u'\n').toStdString();
  TTextor &text = document.Root().Textor();
  // The whole save as Ctrl+S writes it, and the copy of the background save taken `slice` paragraphs at a
  // time; its writer runs here.
  const auto expectSameBytes = [&](const char *when) {
    SCOPED_TRACE(when);
    // The reference bytes come from the file save with the Copy target; each slice size below must
    // reproduce them exactly.
    document.Document->SaveToFile(Path("whole.qnt"), TSaveTarget::Copy);
    const QByteArray whole = ReadFileBytes(Path("whole.qnt"));
    // With the largest int the whole copy is taken in one Continue call; 1, 2 and 5 force many
    // calls.
    for (const int slice : {1, 2, 5, std::numeric_limits<int>::max()}) {
      SCOPED_TRACE(slice);
      TDocumentSnapshot copy(*document.Document);
      // Counts every Continue call including the last one that returns true; with one paragraph
      // per slice there must be at least one call per paragraph.
      int events = 1;
      while (!copy.Continue(slice))
        ++events;
      if (slice == 1)
        EXPECT_GE(events, text.ParagraphCount());
      // Writer only returns the work; the file is written when the function is called, here on the
      // test's own thread.
      std::function<void()> write = copy.Writer(Path("copy.qnt"));
      write();
      EXPECT_EQ(ReadFileBytes(Path("copy.qnt")), whole);
    }
    // Makes sure the comparison covered a table, a comment and an image, not just plain runs.
    EXPECT_TRUE(whole.contains("<Table>") && whole.contains("<Comment>") && whole.contains("<Image ")) << whole.toStdString();
  };
  expectSameBytes("as loaded");

  // Edits in the root's text, a frame's content, a comment and a table cell, a new sign and paragraph.
  text.InsertText(text.TextStart(), u"typed ", nullptr);
  text.SplitParagraph(*text.CoordinatesToPosition({0, 9}), nullptr);
  text.DeleteRange(*text.CoordinatesToRange({2, 2, 2, 6}));
  text.InsertText(text.TextEnd(), u"\tmore", nullptr);
  auto *sign = static_cast<TVisualElement *>(
      CreateElement(TElement_Ready::Class(), document.Document.get(), &document.Root(), nullptr));
  sign->SetVisualParent(&document.Root());
  text.InsertElement(text.ParagraphAt(1)->Start(), sign, nullptr);
  TTextor &frame = LogicFramesOf(*document.Document).at(0)->Content()->Textor();
  frame.InsertText(frame.TextEnd(), u" and eggs", nullptr);
  auto *comment = dynamic_cast<TTextorElement *>(FirstInline(text, QStringLiteral("Comment")));
  ASSERT_NE(comment, nullptr);
  // Splitting at the start of the comment adds an empty first paragraph inside it.
  comment->Textor().SplitParagraph(comment->Textor().TextStart(), nullptr);
  auto *table = dynamic_cast<TCustomTableElement *>(FirstInline(text, QStringLiteral("Table")));
  ASSERT_NE(table, nullptr);
  table->Cell(0, 1)->Textor().InsertText(table->Cell(0, 1)->Textor().TextStart(), u"was empty", nullptr);
  expectSameBytes("after the edits");
}

// A long note of `paragraphs` runs of `width` characters and more, with a run of 150,000 characters, one
// of wide characters and one with data in the middle.
QByteArray LongNote(int paragraphs, int width) {
  // Paragraph p holds "line p " and then width + p % 97 copies of one letter cycling from a to z,
  // so lengths differ. For example p = 30 with width 100 gives 130 copies of 'e'. At p ==
  // paragraphs / 2 one extra paragraph comes first, and a last "end" paragraph without a Br
  // follows, making paragraphs + 2 in all.
  QByteArray file = "<Quillnote FormatVersion=\"1.1\">";
  for (int p = 0; p < paragraphs; ++p) {
    if (p == paragraphs / 2)
      file += "<Chars Value=\"" + QByteArray(150000, 'w') + "\"/><Chars Value=\"wide \xC5\xBC\xC3\xB3\xC5\x82w \xE2\x82\xAC\"/>"
              "<Chars Data=\"note\" Value=\"with data\"/><Br/>";
    file += "<Chars Value=\"line " + QByteArray::number(p) + ' ' + QByteArray(width + p % 97, char('a' + p % 26)) +
            "\"/><Br/>";
  }
  return file + "<Chars Value=\"end\"/></Quillnote>";
}

TEST_F(PlainDocument, TheBackgroundSavesCopyOfALongNoteWritesTheBytesOfAWholeSave) {
  // More runs than a chunk of the copy's pieces holds and more characters than a block of its text, a run
  // longer than a block, and wide characters.
  TPlainDocumentSchemes document = OpenPlainDocument(File("long.qnt", LongNote(6000, 100)));
  ASSERT_TRUE(LogTexts(document).isEmpty()) << LogTexts(document).join(u'\n').toStdString();
  // 6000 runs plus the extra middle paragraph plus the closing "end" make 6002.
  ASSERT_EQ(document.Root().Textor().ParagraphCount(), 6002);
  document.Document->SaveToFile(Path("whole.qnt"), TSaveTarget::Copy);
  const QByteArray whole = ReadFileBytes(Path("whole.qnt"));
  // Confirms the whole save reached the last numbered line and kept the wide bytes before it is
  // used as the reference.
  ASSERT_TRUE(whole.contains("line 5999 ") && whole.contains("\xE2\x82\xAC")) << whole.size();
  for (const int slice : {7, std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(slice);
    TDocumentSnapshot copy(*document.Document);
    // The empty loop just drives the copy until Continue reports it is complete.
    while (!copy.Continue(slice)) {
    }
    std::function<void()> write = copy.Writer(Path("copy.qnt"));
    write();
    EXPECT_EQ(ReadFileBytes(Path("copy.qnt")), whole);
  }
}

#ifdef __GLIBC__
// The free chunks in the lists of the heap that the main thread allocates from (glibc's main arena): the
// chunks its next allocations may have to sort through.
int MainHeapFreeChunks() {
  // Has malloc_info print its XML report into a memory stream, then finds the section of heap
  // number 0 and adds up the count attributes of its "fast" and "rest" totals.
  char *text = nullptr;
  size_t size = 0;
  // open_memstream allocates the buffer itself; text and size are valid only after fclose, and the
  // buffer is released with free.
  FILE *out = open_memstream(&text, &size);
  malloc_info(0, out);
  std::fclose(out);
  const QByteArray info(text, qsizetype(size));
  std::free(text);
  const qsizetype heap = info.indexOf("<heap nr=\"0\">");
  int chunks = 0;
  for (const char *type : {"fast", "rest"}) {
    const QByteArray key = QByteArray("<total type=\"") + type + "\" count=\"";
    const qsizetype at = info.indexOf(key, heap);
    // Gives -1 when the heap section or either total is missing, which the test treats as a failed
    // precondition.
    if (heap < 0 || at < 0)
      return -1;
    // Takes the digits between the opening quote after count= and the next quote; for example
    // count="12" adds 12.
    chunks += info.mid(at + key.size(), info.indexOf('"', at + key.size()) - at - key.size()).toInt();
  }
  return chunks;
}

TEST_F(PlainDocument, TheBackgroundSavesCopyFreedByTheWriterLeavesFewChunksInTheInterfaceThreadsHeap) {
  // Under AddressSanitizer the glibc heap report does not describe the program's allocations, so
  // the measurement would mean nothing.
  if (AddressSanitizerBuild)
    GTEST_SKIP() << "the sanitizer's allocator keeps no glibc heap";
  TPlainDocumentSchemes document = OpenPlainDocument(File("long.qnt", LongNote(20000, 200)));
  ASSERT_EQ(document.Root().Textor().ParagraphCount(), 20002);
  // The copy taken a paragraph a slice with the program's own allocations between the slices (a keystroke's
  // undo step and layout), as on the interface thread; the writer runs on a thread of its own.
  std::vector<std::unique_ptr<char[]>> between;
  TDocumentSnapshot copy(*document.Document);
  while (!copy.Continue(1))
    between.push_back(std::make_unique<char[]>(48));
  // Measured after the copy is complete and before the writer, which frees the copy, runs.
  const int before = MainHeapFreeChunks();
  ASSERT_GE(before, 0);
  // The writer runs and frees on a thread of its own, like the background save; join waits until
  // it has finished before the second count.
  std::thread writer(copy.Writer(Path("copy.qnt")));
  writer.join();
  // One free chunk a run would be 20,000.
  EXPECT_LT(MainHeapFreeChunks() - before, 1000);
  // 20,000 runs of at least 200 letters each mean more than 4,000,000 bytes, so the copy was
  // really written.
  EXPECT_GT(ReadFileBytes(Path("copy.qnt")).size(), 20000 * 200);
}
#endif

TEST_F(PlainDocument, CharsStarCharsBrCharsIsTwoParagraphsWithTheStarInTheFirst) {
  TPlainDocumentSchemes document = OpenPlainDocument(File(
      "star.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"a \"/><Star/><Chars Value=\" b\"/><Br/>"
                  "<Chars Value=\"c\"/></Quillnote>"));
  TTextor &text = document.Root().Textor();
  ASSERT_EQ(text.ParagraphCount(), 2);
  EXPECT_EQ(PortionKinds(*text.ParagraphAt(0)), QStringLiteral("tet"));
  EXPECT_EQ(PortionKinds(*text.ParagraphAt(1)), QStringLiteral("t"));
  // The star is the second portion of the first paragraph, between the two text runs.
  auto *star = static_cast<TElementPortion *>(text.ParagraphAt(0)->FirstPortion()->Next())->Element();
  EXPECT_EQ(&star->GetClass(), &TElement_Star::Class());
  // An element read from the file is owned by the root it sits in.
  EXPECT_EQ(star->OwnerElement(), &document.Root());
}

TEST_F(PlainDocument, ADamagedFileLoadsAsFarAsItCanAndTheLogSaysSoFirst) {
  // The file breaks off inside an attribute name; what was read before that point stays.
  TPlainDocumentSchemes document =
      OpenPlainDocument(File("bad.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"kept\"/><Chars Val"));
  const QStringList log = LogTexts(document);
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log[0], QStringLiteral("Data provided are corrupt"));
  EXPECT_EQ(document.Root().Textor().Text(), QStringLiteral("kept"));
  EXPECT_TRUE(document.Findings.testFlag(TLoadFinding::Damaged));
  // A well-formed file must not be flagged as damaged.
  EXPECT_FALSE(OpenPlainDocument(File("good.qnt", "<Quillnote FormatVersion=\"1.1\"/>")).Findings.testFlag(TLoadFinding::Damaged));
}

TEST_F(PlainDocument, AnUnknownElementIsKeptAndComplainsAboutItselfNotInTheLog) {
  // The layout with tabs, CRLF and the byte order mark matches the save's own format, so an
  // unknown element must come back unchanged, children and attributes included.
  const QByteArray file = "\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\">\r\n\t<Chars Value=\"x\"/>\r\n"
                          "\t<Gadget Size=\"3\">\r\n\t\t<Part/>\r\n\t</Gadget>\r\n</Quillnote>\r\n";
  TPlainDocumentSchemes document = OpenPlainDocument(File("gadget.qnt", file));
  EXPECT_TRUE(LogTexts(document).isEmpty());
  TElement *gadget = document.Root().FirstChildElement();
  ASSERT_NE(gadget, nullptr);
  ASSERT_NE(gadget->Messages(), nullptr);
  ASSERT_EQ(gadget->Messages()->Count(), 1);
  // The complaint sits in the unknown element's own messages, not the log. The formatted
  // expectation has its square brackets stripped before comparison.
  EXPECT_EQ(gadget->Messages()->Items(0)->Kind, TElementMessageKind::Error);
  EXPECT_EQ(TElementMessages::MessageText(*gadget->Messages()->Items(0)),
            FormatString(sidUnsupportedElement, {QStringLiteral("Gadget")}).remove(u'[').remove(u']'));
  EXPECT_EQ(Saved(document), file);
}

TEST_F(PlainDocument, WrittenTextWithTabsLinksAndSignsReadsBackAndWritesTheSameBytes) {
  TPlainDocumentSchemes document = OpenPlainDocument(Path("none.qnt"));
  TPlainRoot &root = document.Root();
  TTextor &text = root.Textor();
  // The tab is saved as &#9; and the CRLF splits the paragraph, so the first run ends with a Br.
  text.InsertText(text.TextEnd(), u"see https://example.org/a\tand ftp://x.y\r\nnext", nullptr);
  auto *sign = static_cast<TVisualElement *>(
      CreateElement(TElement_Ready::Class(), document.Document.get(), &root, nullptr));
  sign->SetVisualParent(&root);
  text.InsertElement(text.TextEnd(), sign, nullptr);
  const QByteArray first = Saved(document);
  EXPECT_EQ(first, QByteArray("\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\">\r\n"
                              "\t<Chars Value=\"see https://example.org/a&#9;and ftp://x.y\"/><Br/>\r\n"
                              "\t<Chars Value=\"next\"/>\r\n\t<Ready/>\r\n</Quillnote>\r\n"));
  // Reloading the first save and saving again must give the same bytes, and the tab becomes a
  // tab-stops portion between two texts.
  TPlainDocumentSchemes again = OpenPlainDocument(File("again.qnt", first));
  EXPECT_EQ(Saved(again), first);
  EXPECT_EQ(PortionKinds(*again.Root().Textor().ParagraphAt(0)), QStringLiteral("tbt"));
}

TEST_F(PlainDocument, TheLoadTellsWhatItFoundSoThatTheHolderCanKeepTheOriginal) {
  // Each case pairs a file with the findings its load must report, the first log message and the
  // text that must still be read.
  struct TCase {
    const char *Label;
    QByteArray File;
    TLoadFindings Findings;
    QString FirstLog;
  };
  const QString corrupt = LoadString(sidDataCorrupt);
  const TCase cases[] = {
      {"whole", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"x\"/></Quillnote>", {}, QString()},
      {"damaged", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"x\"/><Chars", TLoadFinding::Damaged, corrupt},
      {"another program's file", "<Notes FormatVersion=\"1.1\"><Chars Value=\"x\"/></Notes>", TLoadFinding::Foreign,
       FormatString(sidNotThisDocument, {QStringLiteral("Notes")})},
      {"a version too large to hold", "<Quillnote FormatVersion=\"99999999999999999999.9\"><Chars Value=\"x\"/></Quillnote>",
       TLoadFinding::NewerFormat, LoadString(sidNewerFormatVersion)},
      {"crossed end tags", "<Quillnote><Chars Value=\"x\"/><A><B></A></B></Quillnote>",
       TLoadFinding::Damaged | TLoadFinding::NameLeftOut, corrupt},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Label);
    TPlainDocumentSchemes document = OpenPlainDocument(File("file.qnt", c.File));
    EXPECT_EQ(document.Findings, c.Findings);
    // value(0) gives an empty string when the log is empty, matching the whole file's QString().
    EXPECT_EQ(LogTexts(document).value(0), c.FirstLog);
    // In every case, even a foreign or damaged file, the run "x" is still read.
    EXPECT_EQ(document.Root().Textor().Text(), QStringLiteral("x"));
  }
  // A missing file is not a finding: it opens as a new empty document.
  EXPECT_EQ(OpenPlainDocument(Path("missing.qnt")).Findings, TLoadFindings());
}

// For malformed or hostile input the first save must produce a file that reloads without findings
// and saves to the same bytes again, with no empty tag names.
TEST_F(PlainDocument, WhateverLoadsSavesAsTextThatReadsBackWhole) {
  const QByteArray cases[] = {
      "<Quillnote><Chars Value=\"x\"/><Gadget><B></Gadget></B></Quillnote>",
      "<Quillnote><Chars Value=\"x\"/><!-- a comment that never ends",
      "<Quillnote><Chars Value=\"x\"/></></Quillnote>",
      "<?xml version=\"1.0\"?><?Quillnote><Chars Value=\"x\"/></?Quillnote>",
  };
  for (const QByteArray &file : cases) {
    SCOPED_TRACE(file.toStdString());
    TPlainDocumentSchemes document = OpenPlainDocument(File("hostile.qnt", file));
    const QByteArray saved = Saved(document);
    EXPECT_FALSE(saved.contains("<>") || saved.contains("</>")) << saved.toStdString();
    TPlainDocumentSchemes again = OpenPlainDocument(File("saved.qnt", saved));
    EXPECT_EQ(again.Findings, TLoadFindings());
    EXPECT_EQ(Saved(again), saved);
  }
}

TEST_F(PlainDocument, AnUnknownElementLeavesOutTheNamesItCouldNotWriteAndTheLogSaysWhich) {
  // Lone surrogates can only come in UTF-16.
  const QString text = QStringLiteral("<Quillnote><Gadget a=\"1\"><Part") + QChar(0xD800) +
                       QStringLiteral("/><Part b=\"2\" ") + QChar(0xDC00) + QStringLiteral("=\"3\"/></Gadget></Quillnote>");
  // FF FE marks UTF-16 little-endian; the string's code units are appended as they lie in memory,
  // carrying lone surrogates that UTF-8 cannot express.
  QByteArray bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
  TPlainDocumentSchemes document = OpenPlainDocument(File("utf16.qnt", bytes));
  EXPECT_EQ(document.Findings, TLoadFinding::NameLeftOut);
  // Each name that could not be written is logged with its dotted path; an attribute's path ends
  // in "." followed by its name.
  EXPECT_EQ(LogTexts(document),
            QStringList({FormatString(sidNodeNameNotWritable,
                                      {TElementMessages::CleanArgument(QStringLiteral("Quillnote.Gadget[1].Part") + QChar(0xD800))}),
                         FormatString(sidNodeNameNotWritable,
                                      {TElementMessages::CleanArgument(QStringLiteral("Quillnote.Gadget[1].Part.") + QChar(0xDC00))})}));
  // The Part with the unwritable name is dropped whole, while the second Part keeps b and loses
  // only the attribute with the bad name.
  EXPECT_EQ(Saved(document), QByteArray("\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\">\r\n\t<Gadget a=\"1\">\r\n"
                                        "\t\t<Part b=\"2\"/>\r\n\t</Gadget>\r\n</Quillnote>\r\n"));
}

TEST_F(PlainDocument, EveryUnreadAttributeOfAKnotWithThousandsIsReportedOnceInOrder) {
  // 1500 attributes on one star, none of which a star reads.
  constexpr int kCount = 1500;
  QByteArray file = "<Quillnote FormatVersion=\"1.1\"><Star";
  for (int i = 0; i < kCount; ++i)
    file += " a" + QByteArray::number(i) + "=\"1\"";
  file += "/></Quillnote>";
  TPlainDocumentSchemes document = OpenPlainDocument(File("attributes.qnt", file));
  const QStringList log = LogTexts(document);
  // Exactly one message per attribute; samples at 0, 750 and 1499 check they stay in attribute
  // order.
  ASSERT_EQ(log.size(), kCount);
  for (int i : {0, kCount / 2, kCount - 1})
    EXPECT_EQ(log[i], FormatString(sidAttributeNotRead,
                                   {TElementMessages::CleanArgument(QStringLiteral("Quillnote.Star[1].a%1").arg(i))}));
}

// A document shown on a 640-pixel sheet, taken off it again before the sheet goes.
struct TOnSheet {
  // Takes the document by value and moves it in, then lays the root out 640 pixels wide on the
  // sheet.
  explicit TOnSheet(TPlainDocumentSchemes document) : Document(std::move(document)) {
    Sheet.SetLimits(640, 0);
    Root().SetVisualParent(Sheet.RootElement());
  }
  // Runs before the members are destroyed; Sheet is declared last, so it goes first, and the root
  // must already be off it.
  ~TOnSheet() { Root().SetVisualParent(nullptr); }
  TPlainRoot &Root() const { return Document.Root(); }

  TPlainDocumentSchemes Document;
  // Declared before Sheet, so the settings exist when the sheet is built with a reference to them.
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TSheet Sheet{*Settings};
};

// Laying out many unknown elements in one paragraph must cost the sheet root's edge scans a fixed
// amount, not one scan per sign.
TEST_F(PlainDocument, UnknownElementsInOneParagraphLayOutWithoutRescanningTheSheetForEach) {
  // Each unknown element shows a messages sign on the sheet's root; laying them out must not count the
  // root's edges again for every sign.
  const auto scans = [&](int count) {
    QByteArray file = "<Quillnote FormatVersion=\"1.1\">";
    for (int i = 0; i < count; ++i)
      file += "<U1 x=\"1\"/>";
    file += "</Quillnote>";
    TOnSheet onSheet(OpenPlainDocument(File("unknown.qnt", file)));
    EXPECT_EQ(onSheet.Root().Textor().ParagraphCount(), 1);
    // One messages sign per unknown element, plus the document root itself.
    EXPECT_EQ(onSheet.Sheet.RootElement()->VisualChildCount(), count + 1);  // the signs and the root
    return onSheet.Sheet.RootElement()->EdgeScans();
  };
  const int few = scans(20);
  // Going from 20 signs to 400 may add at most two scans.
  EXPECT_LE(scans(400), few + 2);
}

TEST_F(PlainDocument, OnASheetItTakesThePaddingOfTheSheetSkinAndFillsTheWidth) {
  TOnSheet onSheet(OpenPlainDocument(Path("none.qnt")));
  TSheet &sheet = onSheet.Sheet;
  TPlainRoot &root = onSheet.Root();
  QMargins padding;
  root.GetPadding(padding);
  // The root's padding must be exactly the skin padding of the sheet theme element.
  EXPECT_EQ(padding, sheet.Canvas().SkinPadding(TSheetThemeElement::Sheet));
  EXPECT_EQ(root.Width(), 640);
}

TEST_F(PlainDocument, TheTextCursorShowsOverASign) {
  TOnSheet onSheet(OpenPlainDocument(File(
      "sign.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"a \"/><Information/><Chars Value=\" b\"/>"
                  "</Quillnote>")));
  TSheet &sheet = onSheet.Sheet;
  TPlainRoot &root = onSheet.Root();
  auto *sign = static_cast<TVisualElement *>(root.FirstChildElement());
  ASSERT_EQ(&sign->GetClass(), &TElement_Information::Class());
  // Converts the sign's own centre to sheet coordinates before the mouse is moved there.
  const QPoint centre = sign->ToSheet(QPoint(sign->Width() / 2, sign->Height() / 2));
  sheet.MouseMove(centre, Qt::NoModifier);
  EXPECT_EQ(sheet.Hot(), sign);
  // Over a sign the cursor stays the text beam, the same as over the root's plain text.
  EXPECT_EQ(sheet.CursorId(), crTextorContainerTextBeam);
  sheet.MouseMove(root.ToSheet(QPoint(2, 2)), Qt::NoModifier);
  EXPECT_EQ(sheet.Hot(), &root);
  EXPECT_EQ(sheet.CursorId(), crTextorContainerTextBeam);
}

TEST_F(PlainDocument, FindNextGoesFromMatchToMatchPastTheSigns) {
  TOnSheet onSheet(OpenPlainDocument(File(
      "find.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"milk \"/><Stop/><Chars Value=\" Milk\"/><Br/>"
                  "<Chars Value=\"bread\"/><Br/><Ready/><Chars Value=\"milk\"/></Quillnote>")));
  TSheet &sheet = onSheet.Sheet;
  TPlainRoot &root = onSheet.Root();
  sheet.SetFocus(&root);
  TFindData data;
  data.Scope = &root;
  data.FindText = QStringLiteral("milk");
  QStringList found;
  QString selection;
  // Each successful find selects the match and reports it as "paragraph,column,paragraph,column";
  // the loop ends when no match follows. Matching ignores case by default, so "Milk" counts.
  while (sheet.Find(TFindMode::Find, data, TFindDirection::Forward)) {
    root.GetFocusData(selection);
    found << selection;
  }
  // The sign takes one column: "milk " fills 0 to 4, Stop is 5, the space 6, so "Milk" spans 7 to
  // 11.
  EXPECT_EQ(found, QStringList({"0,0,0,4", "0,7,0,11", "2,1,2,5"}));
  data.MatchCase = true;
  // With case matched, going backward from the last match skips "Milk" and lands on the first
  // "milk"; nothing lies before it.
  ASSERT_TRUE(sheet.Find(TFindMode::Find, data, TFindDirection::Backward));
  root.GetFocusData(selection);
  EXPECT_EQ(selection, QStringLiteral("0,0,0,4"));
  EXPECT_FALSE(sheet.Find(TFindMode::Find, data, TFindDirection::Backward));
  // NotFound shows the message box the fake desktop records.
  data.NotFound();
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Text, QStringLiteral("Could not find \"milk\"."));
}

TEST_F(PlainDocument, ReplaceAllReplacesEveryMatchAsOneUndoStep) {
  TUndoRedo undoRedo;
  TOnSheet onSheet(OpenPlainDocument(
      File("replace.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"milk \"/><Stop/><Chars Value=\" Milk\"/><Br/>"
                          "<Chars Value=\"bread milk\"/></Quillnote>"),
      &undoRedo));
  TSheet &sheet = onSheet.Sheet;
  TPlainRoot &root = onSheet.Root();
  const QByteArray original = Saved(onSheet.Document);
  sheet.SetFocus(&root);
  TFindData data;
  data.Scope = &root;
  data.FindText = QStringLiteral("milk");
  // The replacement holds the find text: each one is passed over, never replaced again.
  sheet.Replace(data, QStringLiteral("milky way"), {.All = true});
  // Text() leaves out signs, so the space around Stop shows as two spaces.
  EXPECT_EQ(root.Textor().Text(), QStringLiteral("milky way  milky way\r\nbread milky way"));
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Text, QStringLiteral("The program has made 3\u00A0replacements."));
  // All three replacements make a single undo step, and undoing it restores the saved bytes
  // exactly.
  EXPECT_EQ(undoRedo.UndoCount(), 1);
  undoRedo.Undo();
  EXPECT_EQ(Saved(onSheet.Document), original);
  undoRedo.Redo();
  EXPECT_EQ(root.Textor().Text(), QStringLiteral("milky way  milky way\r\nbread milky way"));
  // A single replacement leaves the next match selected.
  undoRedo.Undo();
  root.SetFocus({.Horizontal = true}, QStringLiteral("0,0,0,0"), nullptr, nullptr);
  // With the caret at the start, the first "milk" becomes "tea" and the next match is selected:
  // "tea " covers 0 to 3, Stop is 4, the space 5, so "Milk" is 6 to 10.
  sheet.Replace(data, QStringLiteral("tea"), {});
  EXPECT_EQ(root.Textor().Text(), QStringLiteral("tea  Milk\r\nbread milk"));
  QString selection;
  root.GetFocusData(selection);
  EXPECT_EQ(selection, QStringLiteral("0,6,0,10"));
}

TEST_F(PlainDocument, ReplaceAllFromInsideAFrameReplacesEveryMatchOfTheDocument) {
  TUndoRedo undoRedo;
  TOnSheet onSheet(OpenPlainDocument(
      File("frames.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"milk \"/>"
                         "<Comment><Chars Value=\"more milk\"/></Comment><Chars Value=\" and milk\"/><Br/>"
                         "<LogicFrame Expanded=\"0\"><Caption><Chars Value=\"milk\"/></Caption>"
                         "<Content><Chars Value=\"milk\"/><Br/><Chars Value=\"tea\"/></Content></LogicFrame>"
                         "<Br/><Chars Value=\"end\"/></Quillnote>"),
      &undoRedo));
  TSheet &sheet = onSheet.Sheet;
  TPlainRoot &root = onSheet.Root();
  TElement_LogicFrame *frame = nullptr;
  // Stops at the first top-level frame among the root's child elements.
  for (TElement *e = root.FirstChildElement(); e && !frame; e = e->NextElement())
    frame = dynamic_cast<TElement_LogicFrame *>(e);
  ASSERT_NE(frame, nullptr);
  // The caret after the last match, inside the collapsed frame's content.
  frame->Container()->SetFocus({.Horizontal = true}, QStringLiteral("1,3,1,3"), nullptr, nullptr);
  ASSERT_EQ(sheet.Focused(), frame->Container());
  // Taken after the focus change because opening the frame is an undo step of its own; the
  // replace-all must add exactly one more.
  const QByteArray original = Saved(onSheet.Document);  // the frame opened for the focus: an undo step
  const int steps = undoRedo.UndoCount();
  TFindData data;
  data.Scope = &root;
  data.FindText = QStringLiteral("milk");
  // Five matches across the root, the comment, the caption and the content, all replaced even
  // though the caret started at the end.
  EXPECT_EQ(sheet.Replace(data, QStringLiteral("cream"), {.All = true}), TFindOutcome::Found);
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Text, QStringLiteral("The program has made 5\u00A0replacements."));
  const QByteArray replaced = Saved(onSheet.Document);
  EXPECT_FALSE(replaced.contains("milk")) << replaced.constData();
  EXPECT_EQ(replaced.count("cream"), 5);
  ASSERT_EQ(undoRedo.UndoCount(), steps + 1);
  undoRedo.Undo();
  EXPECT_EQ(Saved(onSheet.Document), original);
}

TEST_F(PlainDocument, FindAroundWrapsPastTheEndOfTheDocument) {
  TOnSheet onSheet(OpenPlainDocument(File(
      "wrap.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"milk \"/><Stop/><Chars Value=\" tea\"/><Br/>"
                  "<Comment><Chars Value=\"milk\"/></Comment><Chars Value=\" bread\"/></Quillnote>")));
  TSheet &sheet = onSheet.Sheet;
  TPlainRoot &root = onSheet.Root();
  // Paragraph 1 starts with the comment at column 0, so column 3 lies inside " bread", after both
  // matches.
  root.SetFocus({.Horizontal = true}, QStringLiteral("1,3,1,3"), nullptr, nullptr);  // in " bread"
  TFindData data;
  data.Scope = &root;
  data.FindText = QStringLiteral("milk");
  // Nothing follows the caret, so the search wraps to the first match of the document.
  EXPECT_EQ(sheet.FindAround(TFindMode::Find, data, TFindDirection::Forward), TFindOutcome::FoundAfterWrap);
  QString selection;
  ASSERT_EQ(sheet.Focused(), &root);
  root.GetFocusData(selection);
  EXPECT_EQ(selection, QStringLiteral("0,0,0,4"));
  EXPECT_EQ(sheet.FindAround(TFindMode::Find, data, TFindDirection::Forward), TFindOutcome::Found);  // into the comment
  EXPECT_NE(sheet.Focused(), &root);
  EXPECT_EQ(sheet.FindAround(TFindMode::Find, data, TFindDirection::Forward), TFindOutcome::FoundAfterWrap);
  EXPECT_EQ(sheet.Focused(), &root);
  // Backward from the start: on to the comment at the end.
  EXPECT_EQ(sheet.FindAround(TFindMode::Find, data, TFindDirection::Backward), TFindOutcome::FoundAfterWrap);
  EXPECT_NE(sheet.Focused(), &root);
  // Nothing anywhere: the selection stays.
  data.FindText = QStringLiteral("coffee");
  TVisualElement *before = sheet.Focused();
  QString beforeSelection;
  before->GetFocusData(beforeSelection);
  // When nothing is found anywhere, the focus and selection stay where they were.
  EXPECT_EQ(sheet.FindAround(TFindMode::Find, data, TFindDirection::Forward), TFindOutcome::NotFound);
  EXPECT_EQ(sheet.Focused(), before);
  before->GetFocusData(selection);
  EXPECT_EQ(selection, beforeSelection);
}

TEST_F(PlainDocument, OtherProgramsReadEverySignAsItsSymbolAndEveryInlineTextSetOff) {
  TOnSheet onSheet(OpenPlainDocument(File(
      "copy.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Signs:\"/><Star/><Information/><Question/>"
                  "<Important/><Stop/><Ready/><Chars Value=\" end\"/><Br/>"
                  "<Chars Value=\"Text\"/><Comment><Chars Value=\"Kommentartext\"/></Comment><Chars Value=\"Dies\"/><Br/>"
                  "<LogicFrame Expanded=\"0\"><Caption><Chars Value=\"Groceries\"/></Caption>"
                  "<Content><Chars Value=\"Milk\"/><Star/><Br/><Chars Value=\"Bread\"/></Content></LogicFrame><Br/>"
                  "<Chars Value=\"after \"/><Comment><Chars Value=\"note\"/></Comment></Quillnote>")));
  TSheet &sheet = onSheet.Sheet;
  TPlainRoot &root = onSheet.Root();
  sheet.SetFocus(&root);
  root.SelectAll();
  // For other programs each sign becomes its symbol with spaces around it, a comment is set off in
  // square brackets, and the frame's caption and content lines come out as lines ending in "\n".
  const QString expected = QStringLiteral(
      "Signs: \u2605 \u2139 \u2047 \u26A0 \u2716 \u2714 end\nText [Kommentartext] Dies\nGroceries\nMilk \u2605\nBread\n"
      "after [note]");
  root.Copy();
  EXPECT_EQ(FDesktop.Clipboard.PlainText, expected);
  EXPECT_TRUE(FDesktop.Clipboard.Rich.contains(QStringLiteral("<Comment"))) << FDesktop.Clipboard.Rich.toStdString();
  FDesktop.Clipboard.Clear();
  // CopyText puts only the plain text on the clipboard, with no rich form.
  root.CopyText();
  EXPECT_EQ(FDesktop.Clipboard.PlainText, expected);
  EXPECT_TRUE(FDesktop.Clipboard.Rich.isEmpty());
  // The document's own text (quillnote-cli text) stays as it was.
  QString own;
  root.GetText(own);
  // GetText leaves signs out and runs comment text straight into its neighbours, with CRLF line
  // ends.
  EXPECT_TRUE(own.startsWith(QStringLiteral("Signs: end\r\nTextKommentartextDies\r\n"))) << own.toStdString();
}

TEST_F(PlainDocument, AnEmptyOrRandomFileIsReportedWithEveryPlaceholderFilled) {
  // The random bytes are given with an explicit length of 13 because they include a zero byte that
  // would otherwise end the literal.
  const QByteArray files[] = {QByteArray(), QByteArray("\x8f\x02\xff\x00 random \x13", 13), QByteArray("plain words")};
  const QRegularExpression placeholder(QStringLiteral("%\\d"));
  for (const QByteArray &bytes : files) {
    TPlainDocumentSchemes document = OpenPlainDocument(File("odd.qnt", bytes));
    const QStringList log = LogTexts(document);
    EXPECT_FALSE(log.isEmpty()) << bytes.toHex().constData();
    // Every message must have its placeholders filled: no "%" followed by a digit may remain.
    for (const QString &text : log)
      EXPECT_FALSE(text.contains(placeholder)) << text.toStdString();
  }
}

}  // namespace
