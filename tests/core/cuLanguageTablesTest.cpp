// The shipped string tables, each checked against the English one. A text a language lacks shows in English
// in the middle of that language; a translation that lost a placeholder, a line break, a message link or
// an accelerator breaks the place that shows it; two items of one menu on one accelerator letter cannot
// both be reached by it.
#include "shippedTables.h"
#include "testSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// 2405 to 2410 (bold, italic, underline and their hints) are translated in Russian only; the other
// languages leave them out, so that they show in English.
bool TranslatedIn(const QString &code, int id) {
  return code == u"RUS"_qs || code == u"ENU"_qs || id < sidItemBold || id > sidItemUnderlineHint;
}

// Words that a language writes as English does, compared without the accelerator marker and a final
// period. Everything else must read differently from English.
const QStringList SameInEveryLanguage = {u"OK"_qs,  u"BMP"_qs,  u"ICO"_qs, u"CUR"_qs,
                                         u"PNG"_qs, u"GIF"_qs, u"JPEG"_qs, u"Quillnote"_qs,
                                         u"(Ctrl+%1)"_qs};
const std::map<QString, QStringList> SameInOneLanguage = {
    {u"DEU"_qs, {u"Format"_qs, u"Information"_qs, u"Palette"_qs, u"Editor"_qs}},
    {u"FRA"_qs,
     {u"Actions"_qs, u"Options"_qs, u"Format"_qs, u"Description"_qs, u"Image"_qs, u"Information"_qs,
      u"Question"_qs, u"Important"_qs, u"Palette"_qs, u"Direction"_qs}},
    {u"ESP"_qs, {u"General"_qs, u"Editor"_qs}},
    {u"ITA"_qs, {u"File"_qs, u"Stop"_qs, u"Editor"_qs}},
    {u"PTB"_qs, {u"Editor"_qs}},
    {u"NLD"_qs, {u"Editor"_qs, u"Help"_qs, u"Stop"_qs}},
    {u"PLK"_qs, {u"Stop"_qs}},
};

struct TMenu {
  const char *Name;
  std::vector<int> Captions;
};

// The menus of the main window, of its tray icon and of the sheet, by the captions of their items.
const TMenu Menus[] = {
    {"menu bar", {sidMenuFile, sidMenuEdit, sidMenuTools, sidMenuView, sidMenuHelp, sidStayOnTop}},
    {"File menu", {sidFileImport, sidFileExport, sidFilePageSetup, sidFilePrint, sidFileExit}},
    {"Edit menu",
     {sidEditUndo, sidEditRedo, sidEditCut, sidEditCopy, sidEditCopyText, sidEditPaste, sidEditDelete, sidEditFind,
      sidEditFindNext, sidEditReplace, sidEditSelectAll}},
    {"Service menu", {sidToolsSettings}},
    {"View menu", {sidViewPalette, sidViewNonPrintingCharacters, sidViewZoomIn, sidViewZoomOut, sidViewZoomReset}},
    {"Help menu",
     {sidHelpOnlineHelp, sidHelpCheckUpdates, sidHelpProgramPage, sidHelpForum, sidHelpSendMessage, sidHelpAbout}},
    {"tray menu", {sidAppTitle, sidFileExit}},
    {"sheet's context menu", {sidEditUndo, sidEditCut, sidEditCopy, sidEditPaste, sidEditDelete, sidEditSelectAll}},
};

// The accelerator markers of a text: every "&" that does not stand for itself ("&&"), given as the
// index of the character it marks.
QList<qsizetype> AcceleratorMarkers(const QString &text) {
  QList<qsizetype> markers;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'&')
      continue;
    if (i + 1 < text.size() && text[i + 1] == u'&')
      ++i;
    else
      markers.append(i + 1);
  }
  return markers;
}

// The text as a reader compares it: without accelerator markers and without a final period.
QString Plain(const QString &text) {
  QString plain;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && ++i >= text.size())
      break;
    plain += text[i];
  }
  if (plain.endsWith(u'.'))
    plain.chop(1);
  return plain;
}

// The placeholders of a text: the numbered ones ("%1"), sorted because a sentence may move them, then the
// unnumbered ones ("%s", "%d") in text order, because their arguments come in that order.
QStringList Placeholders(const QString &text) {
  static const QRegularExpression placeholder(QStringLiteral(R"(%(\d+|s|d))"));
  QStringList numbered, unnumbered;
  for (const QRegularExpressionMatch &m : placeholder.globalMatch(text))
    (m.captured(1)[0].isDigit() ? numbered : unnumbered).append(m.captured());
  numbered.sort();
  return numbered + unnumbered;
}

// What a failure shows of a text: its id, and its text with line breaks and no-break spaces visible.
QString Quoted(int id, const QString &text) {
  QString shown = text;
  shown.replace(u'\n', u"\\n"_qs).replace(u'\r', u"\\r"_qs).replace(QChar(0xA0), u"{nbsp}"_qs);
  return QStringLiteral("%1 \"%2\"").arg(id).arg(shown);
}

std::string Lines(const QStringList &problems) { return problems.join(u'\n').toStdString(); }

QList<int> SortedIds(const TStringTable &table) {
  QList<int> ids = table.keys();
  std::sort(ids.begin(), ids.end());
  return ids;
}

class LanguageTable : public ::testing::TestWithParam<QString> {
protected:
  void SetUp() override {
    FEnglish = ShippedTable(u"ENU"_qs, nullptr);
    FTable = ShippedTable(Code(), &FReadErrors);
    ASSERT_GT(FEnglish.size(), 100);
  }
  QString Code() const { return GetParam(); }

  // Calls `check(id, english, translated)` for every id both tables hold, in ascending order of id.
  template <class F> void ForEachTranslation(F check) const {
    for (int id : SortedIds(FTable))
      if (FEnglish.contains(id))
        check(id, FEnglish.value(id), FTable.value(id));
  }

  TStringTable FEnglish, FTable;
  QStringList FReadErrors;
};

TEST_P(LanguageTable, ReadsAsUtf8WithKnownEscapesAndNoOtherControlCharacters) {
  EXPECT_TRUE(FReadErrors.isEmpty()) << Lines(FReadErrors);
  QStringList problems;
  ForEachTranslation([&](int id, const QString &, const QString &text) {
    for (const QChar c : text)
      if (c.category() == QChar::Other_Control && c != u'\n' && c != u'\r') {
        problems.append(QStringLiteral("control character U+%1 in %2")
                            .arg(c.unicode(), 4, 16, QChar(u'0'))
                            .arg(Quoted(id, text)));
        break;
      }
    if (text.contains(QChar::ReplacementCharacter))
      problems.append(u"replacement character in "_qs + Quoted(id, text));
  });
  EXPECT_TRUE(problems.isEmpty()) << Lines(problems);
}

TEST_P(LanguageTable, HoldsATextForEveryEnglishIdAndNoOtherIds) {
  QStringList missing, extra, empty;
  for (int id : SortedIds(FEnglish)) {
    if (!TranslatedIn(Code(), id)) {
      if (FTable.contains(id))
        extra.append(QStringLiteral("%1 (shown in English in this language)").arg(id));
    } else if (!FTable.contains(id)) {
      missing.append(QString::number(id));
    } else if (FTable.value(id).trimmed().isEmpty()) {
      empty.append(QString::number(id));
    }
  }
  for (auto it = FTable.cbegin(); it != FTable.cend(); ++it)
    if (!FEnglish.contains(it.key()))
      extra.append(QStringLiteral("%1 (not in the English table)").arg(it.key()));
  EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(u' ').toStdString();
  EXPECT_TRUE(empty.isEmpty()) << "empty: " << empty.join(u' ').toStdString();
  EXPECT_TRUE(extra.isEmpty()) << "not expected here: " << extra.join(u", "_qs).toStdString();
}

TEST_P(LanguageTable, TranslatesEveryTextExceptTheWordsThatLanguageSharesWithEnglish) {
  if (Code() == u"ENU"_qs)
    GTEST_SKIP() << "the reference table";
  const auto own = SameInOneLanguage.find(Code());
  const QStringList same = SameInEveryLanguage + (own == SameInOneLanguage.end() ? QStringList() : own->second);
  QStringList untranslated;
  ForEachTranslation([&](int id, const QString &english, const QString &text) {
    if (id != sidLanguageName && Plain(text) == Plain(english) && !same.contains(Plain(text)))
      untranslated.append(Quoted(id, text));
  });
  EXPECT_TRUE(untranslated.isEmpty()) << "the same as English:\n" << Lines(untranslated);
}

TEST_P(LanguageTable, KeepsThePlaceholdersLineBreaksAndMessageLinksOfEnglish) {
  QStringList problems;
  ForEachTranslation([&](int id, const QString &english, const QString &text) {
    if (Placeholders(text) != Placeholders(english))
      problems.append(QStringLiteral("placeholders %1 instead of %2: %3")
                          .arg(Placeholders(text).join(u','), Placeholders(english).join(u','), Quoted(id, text)));
    // A list text has one item per line and a message keeps its paragraphs; a bracketed phrase is the
    // link to the element a message is about.
    const std::pair<QChar, const char *> kept[] = {{u'\n', "line feeds"}, {u'\r', "carriage returns"},
                                                   {u'[', "opening brackets"}, {u']', "closing brackets"}};
    for (const auto &[c, name] : kept)
      if (text.count(c) != english.count(c))
        problems.append(QStringLiteral("%1 %2 instead of %3: %4")
                            .arg(text.count(c))
                            .arg(QString::fromLatin1(name))
                            .arg(english.count(c))
                            .arg(Quoted(id, text)));
  });
  EXPECT_TRUE(problems.isEmpty()) << Lines(problems);
}

TEST_P(LanguageTable, MarksAnAcceleratorLetterWhereEnglishMarksOne) {
  QStringList problems;
  ForEachTranslation([&](int id, const QString &english, const QString &text) {
    const QList<qsizetype> markers = AcceleratorMarkers(text);
    if (markers.size() != AcceleratorMarkers(english).size())
      problems.append(QStringLiteral("%1 accelerator markers instead of %2: %3")
                          .arg(markers.size())
                          .arg(AcceleratorMarkers(english).size())
                          .arg(Quoted(id, text)));
    for (qsizetype at : markers)
      if (at >= text.size() || !text[at].isLetter())
        problems.append(u"the accelerator marks no letter: "_qs + Quoted(id, text));
  });
  EXPECT_TRUE(problems.isEmpty()) << Lines(problems);
}

TEST_P(LanguageTable, GivesTheItemsOfEachMenuDifferentAcceleratorLetters) {
  QStringList problems;
  for (const TMenu &menu : Menus) {
    std::map<QChar, int> owners;  // accelerator letter (lower case) -> the first item that has it
    for (int id : menu.Captions) {
      const QString text = FTable.value(id, FEnglish.value(id));
      for (qsizetype at : AcceleratorMarkers(text)) {
        if (at >= text.size())
          continue;
        const auto [it, first] = owners.emplace(text[at].toLower(), id);
        if (!first)
          problems.append(QStringLiteral("%1: %2 and %3 share the accelerator '%4'")
                              .arg(QString::fromLatin1(menu.Name), Quoted(it->second, FTable.value(it->second)),
                                   Quoted(id, text), QString(text[at])));
      }
    }
  }
  EXPECT_TRUE(problems.isEmpty()) << Lines(problems);
}

// Every item of a menu is reachable from the keyboard by an underlined letter (Alt+E, then U for Undo);
// the per-translation check above carries each English marker into every language. The tray's first item
// is the program's name, which is also the window title and the caption of messages, and is left plain.
TEST(EnglishTable, MarksOneAcceleratorLetterOnEveryMenuItem) {
  const TStringTable english = ShippedTable(u"ENU"_qs, nullptr);
  QStringList problems;
  for (const TMenu &menu : Menus)
    for (int id : menu.Captions)
      if (id != sidAppTitle && AcceleratorMarkers(english.value(id)).size() != 1)
        problems.append(QStringLiteral("%1: %2 accelerator markers in %3")
                            .arg(QString::fromLatin1(menu.Name))
                            .arg(AcceleratorMarkers(english.value(id)).size())
                            .arg(Quoted(id, english.value(id))));
  EXPECT_TRUE(problems.isEmpty()) << Lines(problems);
}

// Japanese and Chinese are typed through an input method, so their menus put a Latin letter in brackets
// after the word ("編集(&E)"), where the caption shows it as "(E)".
TEST(CjkTables, MarkTheAcceleratorAsALatinLetterInBracketsAfterTheWord) {
  static const QRegularExpression suffix(QStringLiteral(R"(^[^&]+\(&[A-Z]\)(\.\.\.)?$)"));
  for (const QString &code : {u"JPN"_qs, u"CHS"_qs}) {
    const TStringTable table = ShippedTable(code, nullptr);
    QStringList problems;
    for (const TMenu &menu : Menus)
      for (int id : menu.Captions)
        if (id != sidAppTitle && !suffix.match(table.value(id)).hasMatch())
          problems.append(Quoted(id, table.value(id)));
    EXPECT_TRUE(problems.isEmpty()) << code.toStdString() << ":\n" << Lines(problems);
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageTable, ::testing::ValuesIn(AllLanguageCodes),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

// French puts a no-break space (or a narrow one) before ":", ";", "?" and "!" and inside « »; an ordinary
// space there lets the sign wrap alone onto the next line.
TEST(FrenchTable, KeepsItsPunctuationOnTheLineOfTheWordBefore) {
  const TStringTable french = ShippedTable(u"FRA"_qs, nullptr);
  auto noBreak = [](QChar c) { return c == QChar(0xA0) || c == QChar(0x202F); };
  QStringList problems;
  for (int id : SortedIds(french)) {
    const QString text = french.value(id);
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      const bool needsSpaceBefore = QStringView(u":;?!»").contains(c) && i > 0;
      const bool needsSpaceAfter = c == u'«';
      if ((needsSpaceBefore && !noBreak(text[i - 1])) ||
          (needsSpaceAfter && (i + 1 >= text.size() || !noBreak(text[i + 1])))) {
        problems.append(QStringLiteral("'%1' without its no-break space: %2").arg(c).arg(Quoted(id, text)));
        break;
      }
    }
  }
  EXPECT_TRUE(problems.isEmpty()) << Lines(problems);
}

}  // namespace
