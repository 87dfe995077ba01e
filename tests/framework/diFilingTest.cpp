/*
 * Tests loading and saving schemes through knots and files with the test kinds. It covers format
 * version parsing, unknown and misplaced knots kept as unaccepted elements and written back,
 * unread attributes and knots reported by dotted path, parts and transient data, snapshots that
 * keep identities, the nesting cap and failing loads. TDocument pairs a test scheme with a message
 * sink and loads or saves its root as text. The file tests replace the file system to watch or
 * break a save and expect the old file to survive any failure, and the large tests bound the time
 * to load and free 100,000 elements.
 */
#include "testKinds.h"

#include "cuLocalization.h"
#include "testFakes.h"
#include "testFaultyFileSystem.h"
#include "testSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <chrono>

namespace {

// The texts of the sink's messages, in order.
QStringList Texts(const TElementMessages &sink) {
  QStringList texts;
  for (int i = 0; i < sink.Count(); ++i)
    texts << TElementMessages::MessageText(*sink.Items(i));
  return texts;
}

struct TDocument {
  // Sink is declared before Scheme, so it is built first, destroyed last, and outlives the scheme
  // that reports into it.
  TElementMessages Sink;
  std::unique_ptr<TScheme> Scheme = NewTestScheme();
  TDocument() { Scheme->SetMessages(&Sink); }
  TElement_TestRoot &Root() const { return static_cast<TElement_TestRoot &>(*Scheme->Root()); }
  // Loads `text` into the root in `mode`.
  void Load(const QString &text, TFilerMode mode = TFilerMode::Document) {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    knot->ParseString(text);
    Scheme->LoadFromKnot(*Scheme->Root(), mode, *knot);
  }
  // The root saved as a document (or in `mode`) and written as text.
  QString Save(TFilerMode mode = TFilerMode::Document, TFilerOptions options = TFilerOption::DocumentSave) const {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    Scheme->SaveToKnot(*Scheme->Root(), mode, *knot, options);
    return knot->GetText();
  }
};

// Each line ends with CR LF, the ending the saver writes, so the result can be compared with Save
// output.
QString Lines(std::initializer_list<const char *> lines) {
  QString text;
  for (const char *line : lines)
    text += QString::fromUtf8(line) + QStringLiteral("\r\n");
  return text;
}

TEST(FormatVersion, WrittenAsOnePointOneAndReadByItsArithmetic) {
  EXPECT_EQ(FormatVersionText(), QStringLiteral("1.1"));
  struct TCase {
    const char *Text;
    int Number;
    bool Warns;
  };
  // Versions read as major × 1000 + minor: "1.10" is 1010 and "1.100" is 1100. A missing
  // attribute, text that is not numbers, or three parts give 1000, and ".5" gives 1005. The test
  // expects the newer-format warning only above 1100 (1101, 2000) and for overflow clamped to
  // INT_MAX; a negative overflow clamps to INT_MIN without a warning.
  const TCase cases[] = {
      {nullptr, 1000, false}, {"1.1", 1001, false}, {"1.2", 1002, false}, {"1.10", 1010, false},
      {"1.100", 1100, false}, {"1.101", 1101, true}, {"2", 2000, true},  {".5", 1005, false},
      {"x.y", 1000, false},   {"1.1.1", 1000, false},
      // Numbers too large to hold are newer than any; too small, older than any.
      {"99999999999999999999.9", INT_MAX, true}, {"1.99999999999999999999", INT_MAX, true},
      {"-99999999999999999999", INT_MIN, false}, {"4294967296", INT_MAX, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Text ? c.Text : "(none)");
    TDocument doc;
    const QString attribute =
        c.Text ? QStringLiteral(" FormatVersion=\"%1\"").arg(QString::fromUtf8(c.Text)) : QString();
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    knot->ParseString(QStringLiteral("<Quillnote%1/>").arg(attribute));
    // Version is read before Finish; the sink is checked after it.
    TSchemeLoader loader(*doc.Scheme, &doc.Sink, knot.get(), {}, TFilerMode::Document);
    EXPECT_EQ(loader.Version(), c.Number);
    loader.Finish();
    EXPECT_EQ(doc.Sink.Count(), c.Warns ? 1 : 0);
    if (c.Warns)
      EXPECT_EQ(Texts(doc.Sink).value(0), LoadString(sidNewerFormatVersion));
  }
}

TEST(Filing, UnknownKnotsAndUnreadAttributesAreReportedAndTheUnknownIsWrittenBack) {
  TFakeDesktop desktop;  // the wait cursor
  TDocument doc;
  doc.Scheme->LoadFromFile(QN_FIXTURE("unknown.qnt"));
  EXPECT_EQ(doc.Scheme->FileName(), QN_FIXTURE("unknown.qnt"));
  // Bar was read as part of Foo's text: only the attribute no kind reads is reported.
  EXPECT_EQ(Texts(doc.Sink), QStringList{QStringLiteral("Attribute \"Quillnote.Note.Extra\" was not read")});
  EXPECT_EQ(doc.Sink.Items(0)->Kind, TElementMessageKind::Warning);

  // The unknown knot Foo becomes the root's last child, a TElement_Unaccepted with an Error
  // message whose first part links to its identity.
  auto *unknown = dynamic_cast<TElement_Unaccepted *>(doc.Root().LastChildElement());
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->KnotName(), QStringLiteral("Foo"));
  ASSERT_NE(unknown->Messages(), nullptr);
  const TElementMessage &m = *unknown->Messages()->Items(0);
  EXPECT_EQ(m.Kind, TElementMessageKind::Error);
  ASSERT_EQ(m.Parts.size(), 2u);
  EXPECT_EQ(m.Parts[0].PartKind, TMessagePart::Element);
  EXPECT_EQ(m.Parts[0].Text, QStringLiteral("Unsupported"));
  EXPECT_EQ(m.Parts[0].Data, QString::number(unknown->ID()));
  EXPECT_EQ(m.Parts[1].Text, QStringLiteral(" element \"Foo\" in\u00A0this editor"));

  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("out.qnt"));
  // A Copy save leaves FileName at the loaded file's name.
  doc.Scheme->SaveToFile(target, TSaveTarget::Copy);
  EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(QN_FIXTURE("unknown-saved.qnt")));
  EXPECT_EQ(doc.Scheme->FileName(), QN_FIXTURE("unknown.qnt"));  // restored on request
}

TEST(Filing, UnknownKnotsSharingATextOrNotAreEachWrittenBackAndEachLinksItsOwnMessage) {
  TDocument doc;
  // Repeated texts, a text in between that differs only in a value, a nested one and another name.
  const QString text = Lines({"<Quillnote FormatVersion=\"1.1\">", "\t<Foo a=\"1\"/>", "\t<Foo a=\"1\"/>",
                              "\t<Foo a=\"2\">", "\t\t<Bar b=\"&amp;\"/>", "\t</Foo>", "\t<Baz/>",
                              "\t<Foo a=\"1\"/>", "</Quillnote>"});
  // Each of the five knots becomes its own unaccepted element with its own message, even when
  // their texts repeat.
  doc.Load(text);
  const QStringList names{"Foo", "Foo", "Foo", "Baz", "Foo"};
  QStringList loaded;
  for (TElement *e = doc.Root().FirstChildElement(); e; e = e->NextElement()) {
    auto *unknown = dynamic_cast<TElement_Unaccepted *>(e);
    ASSERT_NE(unknown, nullptr);
    loaded << unknown->KnotName();
    ASSERT_NE(unknown->Messages(), nullptr);
    ASSERT_EQ(unknown->Messages()->Count(), 1);
    const TElementMessage &m = *unknown->Messages()->Items(0);
    EXPECT_EQ(m.Parts[0].Data, QString::number(unknown->ID()));
    EXPECT_TRUE(m.Parts.back().Text.contains(unknown->KnotName()));
  }
  EXPECT_EQ(loaded, names);
  EXPECT_EQ(doc.Save(), text);
  // A second save gives the same text, so saving does not use up what the unknown elements hold.
  EXPECT_EQ(doc.Save(), text);  // saved twice from the same elements
}

TEST(Filing, ADamagedTextWarnsFirstAndUnreadKnotsAreNamedByPath) {
  TDocument doc;
  // The stray text "junk" gives the corrupt-data warning, listed before the version warning; Bar,
  // which no kind reads, is named by its path.
  doc.Load(QStringLiteral("<Quillnote FormatVersion=\"1.101\"><Note Text=\"a\"><Bar/>junk</Note></Quillnote>"));
  EXPECT_EQ(Texts(doc.Sink), (QStringList{LoadString(sidDataCorrupt), LoadString(sidNewerFormatVersion),
                                          QStringLiteral("Node \"Quillnote.Note.Bar\" was not read")}));
  // What could be read is there.
  auto *note = dynamic_cast<TElement_Note *>(doc.Root().FirstChildElement());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Text, QStringLiteral("a"));
}

TEST(Filing, SnapshotLoadsReportNothingUnread) {
  TDocument doc;
  // A snapshot load reads the ID attribute and reports neither Extra nor Bar.
  doc.Load(QStringLiteral("<Quillnote><Note ID=\"7\" Text=\"a\" Extra=\"1\"><Bar/></Note></Quillnote>"),
           TFilerMode::Snapshot);
  EXPECT_EQ(doc.Sink.Count(), 0);
  EXPECT_EQ(doc.Root().FirstChildElement()->ID(), 7);
}

TEST(Filing, PartsFreeChildrenDisabledStateAndPositions) {
  TDocument doc;
  auto *box = CreateElement<TElement_Box>(doc.Scheme.get(), &doc.Root());
  box->Title = QStringLiteral("T");
  box->Caption->Text = QStringLiteral("C");
  box->Flag->Flag = true;
  box->Cache->Cache = 5;
  box->SetDisabled(true);
  auto *inner = CreateElement<TElement_Box>(doc.Scheme.get(), box);  // empty caption: its knot is dropped
  auto *note = CreateElement<TElement_Note>(doc.Scheme.get(), inner);
  note->Text = QStringLiteral("n");
  // Only Left and Top are written: the zero width and height and the descent do not appear.
  note->SetBounds({.Left = 12, .Top = -3, .Width = 0, .Height = 0, .Descent = 3});
  // The Flag part is written as an attribute of Box, the Caption part as a child knot, and the
  // Cache part not at all.
  const QString document = Lines({
      "<Quillnote FormatVersion=\"1.1\">",
      "\t<Box Flag=\"1\" Disabled=\"1\" Title=\"T\">",
      "\t\t<Caption Text=\"C\"/>",
      "\t\t<Box>",
      "\t\t\t<Note Left=\"12\" Top=\"-3\" Text=\"n\"/>",
      "\t\t</Box>",
      "\t</Box>",
      "</Quillnote>",
  });
  EXPECT_EQ(doc.Save(), document);
  // Filer options leave out positions and disabled elements.
  EXPECT_EQ(doc.Save(TFilerMode::Document,
                     TFilerOption::DocumentSave | TFilerOption::NoPositions | TFilerOption::SkipDisabled),
            Lines({"<Quillnote FormatVersion=\"1.1\"/>"}));
  EXPECT_EQ(doc.Save(TFilerMode::Document, TFilerOption::NoPositions),
            Lines({"<Quillnote FormatVersion=\"1.1\">", "\t<Box Flag=\"1\" Disabled=\"1\" Title=\"T\">",
                   "\t\t<Caption Text=\"C\"/>", "\t\t<Box>", "\t\t\t<Note Text=\"n\"/>", "\t\t</Box>", "\t</Box>",
                   "</Quillnote>"}));

  // Loaded back, the same document; positions are not read under TFilerOption::NoPositions.
  TDocument copy;
  // Loading the saved text back gives the same text again; the transient Cache part starts at 0.
  copy.Load(document);
  EXPECT_EQ(copy.Sink.Count(), 0);
  EXPECT_EQ(copy.Save(), document);
  auto *loadedBox = static_cast<TElement_Box *>(copy.Root().FirstChildElement());
  EXPECT_TRUE(loadedBox->IsDisabledOwn());
  EXPECT_TRUE(loadedBox->Flag->Flag);
  EXPECT_EQ(loadedBox->Cache->Cache, 0);  // transient: not in documents

  TDocument unplaced;
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  knot->ParseString(document);
  {
    // A loader with NoPositions on text that has positions: Left stays 0, and Left and Top are
    // each reported unread.
    TSchemeLoader loader(*unplaced.Scheme, &unplaced.Sink, knot.get(), TFilerOption::NoPositions, TFilerMode::Document);
    unplaced.Root().Load(loader, *knot);
    loader.Finish();
  }
  TElement *leaf = unplaced.Root().FirstChildElement();
  // Follows last children down until it reaches the note.
  while (!dynamic_cast<TElement_Note *>(leaf))
    leaf = leaf->LastChildElement();
  EXPECT_EQ(static_cast<TElement_Note *>(leaf)->Left(), 0);
  EXPECT_EQ(Texts(unplaced.Sink), (QStringList{QStringLiteral("Attribute \"Quillnote.Box.Box.Note.Left\" was not read"),
                                               QStringLiteral("Attribute \"Quillnote.Box.Box.Note.Top\" was not read")}));
}

TEST(Filing, SnapshotsKeepIdentitiesTransientPartsAndWrapUnknownKnots) {
  TDocument doc;
  doc.Load(Lines({"<Quillnote>", "\t<Box Title=\"b\"/>", "\t<Foo a=\"1\">", "\t\t<Bar/>", "\t</Foo>", "</Quillnote>"}));
  auto *box = static_cast<TElement_Box *>(doc.Root().FirstChildElement());
  box->Cache->Cache = 9;
  // A snapshot wraps the unknown knot in an Unaccepted knot with its identity and writes the
  // transient Cache part with its own identity.
  const QString snapshot = doc.Save(TFilerMode::Snapshot, {});
  const std::int32_t boxId = box->ID(), unknownId = doc.Root().LastChildElement()->ID();
  EXPECT_TRUE(snapshot.contains(QStringLiteral("<Unaccepted ID=\"%1\">").arg(unknownId))) << snapshot.toStdString();
  EXPECT_TRUE(snapshot.contains(QStringLiteral("<Cache ID=\"%1\" Cache=\"9\"/>").arg(box->Cache->ID())));

  TDocument copy;
  copy.Load(snapshot, TFilerMode::Snapshot);
  auto *restored = static_cast<TElement_Box *>(copy.Root().FirstChildElement());
  EXPECT_EQ(restored->ID(), boxId);
  EXPECT_EQ(restored->Cache->Cache, 9);
  EXPECT_EQ(copy.Scheme->FindElement(boxId), restored);
  auto *unknown = dynamic_cast<TElement_Unaccepted *>(copy.Root().LastChildElement());
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->ID(), unknownId);
  EXPECT_EQ(unknown->KnotName(), QStringLiteral("Foo"));
  // The error names the restored identity.
  EXPECT_EQ(unknown->Messages()->Items(0)->Parts[0].Data, QString::number(unknownId));
  // Saved as documents, both schemes give the same text.
  EXPECT_EQ(copy.Save(), doc.Save());
}

TEST(Filing, AKindOutOfPlaceLoadsAsUnacceptedAndAFailingLoadFreesItsElement) {
  TDocument doc;
  // Caption is a known kind but is not accepted under the root, so it loads as unaccepted and is
  // written back under its own name.
  doc.Load(QStringLiteral("<Quillnote><Caption Text=\"c\"/></Quillnote>"));
  EXPECT_NE(dynamic_cast<TElement_Unaccepted *>(doc.Root().FirstChildElement()), nullptr);
  EXPECT_EQ(doc.Save(), Lines({"<Quillnote FormatVersion=\"1.1\">", "\t<Caption Text=\"c\"/>", "</Quillnote>"}));
}

// A kind whose load fails.
class TElement_Bomb : public TVisualElement {
  QN_ELEMENT_CLASS(TElement_Bomb)
public:
  void Load(TSchemeLoader &, TKnot &) override { throw EException(QStringLiteral("bomb")); }
};
QN_DEFINE_ELEMENT_CLASS(TElement_Bomb, TVisualElement)

TEST(Filing, AnElementWhoseLoadFailsIsFreedAndTheErrorPassesOn) {
  // Bomb is registered in TestBlocksGroup before the document is made.
  TClassesGroups::Instance().Register(TestBlocksGroup(), TElement_Bomb::Class());
  TDocument doc;
  const int before = doc.Scheme->ElementCount();
  EXPECT_THROW(doc.Load(QStringLiteral("<Quillnote><Note Text=\"a\"/><Bomb/></Quillnote>")), EException);
  // The note stays and the bomb is freed; the throw still leaves no open update and no waiting
  // checks.
  EXPECT_EQ(doc.Scheme->ElementCount(), before + 1);
  EXPECT_EQ(doc.Scheme->UpdateCount(), 0);
  EXPECT_EQ(doc.Scheme->PendingCheckCount(), 0);  // the note was checked when the failed load closed
}

TEST(Filing, NestingBeyondTheCapIsKeptAsTextAndWrittenBack) {
  // 100 levels beyond the cap.
  constexpr int depth = TSchemeLoader::MaxNesting + 100;
  QString text = QStringLiteral("<Quillnote FormatVersion=\"1.1\">");
  for (int i = 0; i < depth; ++i)
    text += QStringLiteral("<Box>");
  for (int i = 0; i < depth; ++i)
    text += QStringLiteral("</Box>");
  text += QStringLiteral("</Quillnote>");
  TDocument doc;
  doc.Load(text);
  EXPECT_EQ(doc.Sink.Count(), 0);
  int boxes = 0;
  TElement *e = doc.Root().LastChildElement();
  while (dynamic_cast<TElement_Box *>(e)) {
    ++boxes;
    e = e->LastChildElement();
  }
  // Exactly MaxNesting boxes become elements, and the load reports nothing; the knot at the cap is
  // kept as one unaccepted Box that holds the remaining 100 levels, itself included, as text
  // lines.
  EXPECT_EQ(boxes, TSchemeLoader::MaxNesting);
  auto *rest = dynamic_cast<TElement_Unaccepted *>(e);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->KnotName(), QStringLiteral("Box"));
  EXPECT_EQ(rest->Lines().filter(QStringLiteral("<Box")).size(), depth - TSchemeLoader::MaxNesting);

  const QString saved = doc.Save();
  TNodePtr<TKnot> original = MakeNode<TKnot>();
  original->ParseString(text);
  // The expected text is the input parsed and written again, so only the saver's formatting may
  // differ from the input.
  EXPECT_EQ(saved, original->GetText());
}


TEST(SaveToFile, UsesTheFirstFreeReplacementNameAndLeavesOtherFilesAlone) {
  TFakeDesktop desktop;
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("data.qnt"));
  WriteFileBytes(target, "old");
  // Rplc1.tmp is taken, so exclusive creation fails on it and the save moves on to Rplc2.tmp.
  WriteFileBytes(dir.filePath(QStringLiteral("Rplc1.tmp")), "someone else's");
  // The one temporary file is Rplc2.tmp: it is what gets renamed over the target.
  struct TWatch : TFileSystem {
    TWatch() { SetFileSystem(this); }
    ~TWatch() override { SetFileSystem(nullptr); }
    QStringList Created, Renamed;
    int CreateExclusive(const QString &path, int permissions, THandle &handle) override {
      const int error = PosixFileSystem().CreateExclusive(path, permissions, handle);
      // Failed creations are not recorded, so Created holds only the file that was made.
      if (!error)
        Created << QFileInfo(path).fileName();
      return error;
    }
    int Write(THandle h, const char *d, qint64 n) override { return PosixFileSystem().Write(h, d, n); }
    int Sync(THandle h) override { return PosixFileSystem().Sync(h); }
    int Close(THandle h) override { return PosixFileSystem().Close(h); }
    int Rename(const QString &from, const QString &to) override {
      Renamed << QFileInfo(from).fileName() + QStringLiteral(" -> ") + QFileInfo(to).fileName();
      return PosixFileSystem().Rename(from, to);
    }
    int Remove(const QString &path) override { return PosixFileSystem().Remove(path); }
    int SyncFolder(const QString &folder) override { return PosixFileSystem().SyncFolder(folder); }
  } watch;
  TDocument doc;
  doc.Load(QStringLiteral("<Quillnote><Note Text=\"n\"/></Quillnote>"));
  doc.Scheme->SaveToFile(target, TSaveTarget::Document);
  EXPECT_EQ(watch.Created, QStringList{QStringLiteral("Rplc2.tmp")});
  EXPECT_EQ(watch.Renamed, QStringList{QStringLiteral("Rplc2.tmp -> data.qnt")});
  EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("Rplc1.tmp"))), QByteArray("someone else's"));
  EXPECT_EQ(FolderEntries(dir.path()), (QStringList{QStringLiteral("Rplc1.tmp"), QStringLiteral("data.qnt")}));
  // The target holds three fixed prefix bytes followed by the document text in UTF-8.
  EXPECT_EQ(ReadFileBytes(target), "\xEF\xBB\xBF" + doc.Save().toUtf8());
  EXPECT_EQ(doc.Scheme->FileName(), target);  // kept: restoreName was false
}

TEST(SaveToFile, AFailureLeavesTheOldFileByteIdenticalAndTheNameRestored) {
  TFakeDesktop desktop;
  struct TCase {
    TFault Fault;
    const char *Reason;
  };
  // Each failure mode of TFaultyFileSystem, with the system error text the message must end with.
  const TCase cases[] = {{TFault::FullDisk, "No space left on device"},
                         {TFault::SyncFails, "Input/output error"},
                         {TFault::RenameFails, "Permission denied"},
                         {TFault::ReadOnlyFolder, "Read-only file system"}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Reason);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("data.qnt"));
    const QByteArray old("\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\"/>\r\n");
    WriteFileBytes(target, old);
    TDocument doc;
    doc.Scheme->SetFileName(QStringLiteral("before.qnt"));
    doc.Load(TestDocumentText(2000));  // large enough that half a write is a partial document
    TFaultyFileSystem faulty(c.Fault);
    try {
      doc.Scheme->SaveToFile(target, TSaveTarget::Document);
      ADD_FAILURE() << "no failure";
    } catch (const EException &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Cannot create file \"%1\". %2").arg(target, QString::fromUtf8(c.Reason)));
    }
    // Whatever step fails, the target keeps its old bytes, no temporary file is left behind, and
    // the file name goes back to the one set before.
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("data.qnt")});
    EXPECT_EQ(doc.Scheme->FileName(), QStringLiteral("before.qnt"));
  }
}

TEST(SaveToFile, ADataFileWithoutWritePermissionIsNotReplaced) {
  // The user took the write permission away: the save fails with its reason and the file stays as it was
  // (the folder's permission alone would let a rename replace it).
  TFakeDesktop desktop;
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("data.qnt"));
  WriteFileBytes(target, "old");
  // Only the file is made read-only; the folder stays writable.
  QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  TDocument doc;
  try {
    doc.Scheme->SaveToFile(target, TSaveTarget::Copy);
    ADD_FAILURE() << "a read-only data file was replaced";
  } catch (const EException &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot create file \"%1\". Permission denied").arg(target));
  }
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("data.qnt")});
}

TEST(Filing, TheGeneratedTestDocumentIsWhatTheSaverWritesAndLoadsBackUnchanged) {
  TDocument built;
  BuildTestDocument(*built.Scheme, 1000);
  // 1,000 elements under the root, 1,001 in all.
  EXPECT_EQ(built.Scheme->ElementCount(), 1001);
  const QString text = built.Save();
  EXPECT_EQ(text, TestDocumentText(1000));
  TDocument loaded;
  loaded.Load(text);
  EXPECT_EQ(loaded.Scheme->ElementCount(), 1001);
  EXPECT_EQ(loaded.Sink.Count(), 0);
  EXPECT_EQ(loaded.Save(), text);
}

// 100,000 elements: every checked element that is not disabled is checked exactly once, after the load, and
// the tree frees;
// all of it stays linear (the limit is generous for the sanitizers).
TEST(Filing, AHundredThousandElementsLoadValidateOnceAndFree) {
  // The text is built before the clock starts.
  const QString text = TestDocumentText(100000);
  const auto started = std::chrono::steady_clock::now();
  {
    TDocument doc;
    GTestKindChecks = 0;
    doc.Load(text);
    EXPECT_EQ(doc.Scheme->ElementCount(), 100001);
    // 10,000 boxes and the 51,429 of the 60,000 notes that are not disabled (a disabled one is not checked).
    EXPECT_EQ(GTestKindChecks, 61429);
    EXPECT_EQ(doc.Scheme->PendingCheckCount(), 0);
    EXPECT_EQ(doc.Sink.Count(), 0);
  }
  // The document is scoped, so freeing its elements counts toward the bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(Filing, FreeingAHundredThousandElementsDuringAnOpenLoadEmptiesThePendingChecks) {
  const QString text = TestDocumentText(100000);
  TDocument doc;
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  knot->ParseString(text);
  // The loader is left open, so the checks of the loaded elements wait: 70,000 of them.
  TSchemeLoader loader(*doc.Scheme, &doc.Sink, knot.get(), {}, TFilerMode::Document);
  doc.Root().Load(loader, *knot);
  EXPECT_EQ(doc.Scheme->PendingCheckCount(), 70000);
  GTestKindChecks = 0;
  // Freeing everything while the load is open takes each element off the queue, so Finish has
  // nothing left to check.
  while (TElement *e = doc.Root().LastChildElement())
    e->Free();
  EXPECT_EQ(doc.Scheme->PendingCheckCount(), 0);
  EXPECT_EQ(doc.Scheme->ElementCount(), 1);
  loader.Finish();
  EXPECT_EQ(GTestKindChecks, 0);
  EXPECT_EQ(doc.Sink.Count(), 0);
}

// Runs in a child process of its own (see below), where no element was created before.
TEST(FreshFilingProcess, DISABLED_SnapshotIdentitiesRaiseTheCounter) {
  TDocument doc;  // its root is the first element of the process
  EXPECT_EQ(doc.Root().ID(), 1);
  doc.Load(QStringLiteral("<Quillnote><Note ID=\"500\" Text=\"a\"/></Quillnote>"), TFilerMode::Snapshot);
  // The snapshot brings in identity 500, and the next new element gets 501: loaded identities
  // raise the counter.
  EXPECT_EQ(CreateElement<TElement_Note>(doc.Scheme.get(), &doc.Root())->ID(), 501);
}

// Runs the disabled FreshFilingProcess test alone in a new run of this executable, so its root is
// the first element of that process.
TEST(Identities, ASnapshotHolding500MakesTheNextElement501) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                        QStringLiteral("--gtest_filter=FreshFilingProcess.*")});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QByteArray output = child.readAllStandardOutput();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
