/*
 * Tests the localization layer against the shipped tables and a few hand-made inputs: that the id
 * constants and the English table match one to one, that every table parses and names its
 * language, the exact English texts, placeholder substitution, fallback lookup, change
 * notification, code and locale mapping, accelerator stripping and the table parser's error
 * reports. Tests that change the process-wide Localization() instance derive from
 * LocalizationTest, which records its language and fallback before the test body and puts them
 * back afterwards. That way a later test starts from the settings the earlier one found.
 */
#include "cuLocalization.h"

#include "shippedTables.h"
#include "testSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Leaves the process-wide instance as the other tests expect it.
class LocalizationTest : public ::testing::Test {
protected:
  // Records both settings before the test body can change them.
  void SetUp() override {
    FSavedLanguage = Localization().Language();
    FSavedFallback = Localization().FallbackLanguage();
  }
  // Google Test runs TearDown even when the body failed an EXPECT or ASSERT, so the instance is
  // restored in every case.
  void TearDown() override {
    Localization().SetLanguage(FSavedLanguage);
    Localization().SetFallbackLanguage(FSavedFallback);
  }

private:
  // Zero is the value that switches the fallback off (see
  // MissingTextsComeFromTheFallbackLanguage); SetUp always overwrites these defaults.
  TLanguageId FSavedLanguage = 0, FSavedFallback = 0;
};

// Counts LanguageChanged notifications; the test registers it with AddClient and removes it with
// RemoveClient before it goes out of scope.
struct TCounter : TLanguageClient {
  int Calls = 0;
  void LanguageChanged() override { ++Calls; }
};

}  // namespace

// Every named id has an English text and every English text a named id; the header stays sorted.
TEST(StringTables, EveryConstantHasAnEnglishTextAndEveryTextAConstant) {
  // Reads the header from the source tree through QN_SOURCE_DIR, not from the compiled resources.
  const QByteArray header = ReadFileBytes(QStringLiteral(QN_SOURCE_DIR "/core/cuStrings.h"));
  // Only lines that begin exactly with "constexpr int sidName = number;" are seen; MultilineOption
  // makes ^ match at the start of every line, and a constant written any other way is not checked.
  const QRegularExpression constant(QStringLiteral(R"(^constexpr int (sid\w+) = (\d+);)"),
                                    QRegularExpression::MultilineOption);
  std::map<int, QString> constants;
  std::set<QString> names;
  // Starting at -1 lets id 0 pass; the strict comparison also reports a repeated id, not just a
  // descending one.
  int previous = -1;
  for (const QRegularExpressionMatch &m : constant.globalMatch(QString::fromUtf8(header))) {
    const int id = m.captured(2).toInt();
    EXPECT_GT(id, previous) << "cuStrings.h is not sorted by id at " << m.captured(1).toStdString();
    previous = id;
    // insert() returns false in .second when the name was already present.
    EXPECT_TRUE(names.insert(m.captured(1)).second) << m.captured(1).toStdString() << " twice";
    constants[id] = m.captured(1);
  }
  // Guards against the pattern matching nothing, which would make both loops below pass without
  // checking anything.
  ASSERT_GT(constants.size(), 100u);

  QStringList errors;
  const TStringTable english = ShippedTable(QStringLiteral("ENU"), &errors);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  // Checks both directions: each constant has a non-empty English text, and each English id has a
  // constant.
  for (const auto &[id, name] : constants)
    EXPECT_FALSE(english.value(id).isEmpty()) << name.toStdString() << " = " << id << " has no English text";
  for (auto it = english.cbegin(); it != english.cend(); ++it)
    EXPECT_TRUE(constants.count(it.key())) << "English text " << it.key() << " has no constant in cuStrings.h";
}

// Each shipped table is a known language, reads without errors, names its language and holds no id that
// English lacks.
TEST(StringTables, EveryLanguageReadsCleanlyAndNamesItself) {
  // The instance is created before the ":/lang" resource directory is listed.
  Localization();
  const TStringTable english = ShippedTable(QStringLiteral("ENU"), nullptr);
  // The resource directory must hold exactly one "<code>.txt" per language code and nothing else;
  // both lists are sorted, so listing order does not matter.
  QStringList files = QDir(QStringLiteral(":/lang")).entryList(QDir::Files);
  QStringList expected;
  for (const QString &code : AllLanguageCodes)
    expected.append(code + QStringLiteral(".txt"));
  files.sort();
  expected.sort();
  EXPECT_EQ(files, expected);
  for (const QString &code : AllLanguageCodes) {
    QStringList errors;
    const TStringTable table = ShippedTable(code, &errors);
    EXPECT_TRUE(errors.isEmpty()) << code.toStdString() << ": " << errors.join(u'\n').toStdString();
    EXPECT_FALSE(table.value(sidLanguageName).isEmpty()) << code.toStdString();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
      EXPECT_TRUE(english.contains(it.key())) << code.toStdString() << " has " << it.key() << ", English not";
  }
}

// Exact comparison: every U+00A0 and every \r\n must come through loading unchanged, and so must
// "&" markers and "[...]" links.
TEST_F(LocalizationTest, EnglishTextsKeepTheirNoBreakSpacesAndLineBreaks) {
  Localization().SetLanguage(langEnglish);
  const std::map<int, QString> texts = {
      {sidProgramInfoNotFound, u"The information about the program is\u00A0not found on\u00A0the website"_qs},
      {sidNewerVersionAvailable,
       u"The newer version of\u00A0the program is\u00A0available: %1. You currently use the version: %2.\r\n\r\n"
       u"Press OK\u00A0to\u00A0go\u00A0on\u00A0the program download page"_qs},
      {sidLatestVersion, u"Excellent! You have the latest version of\u00A0the program"_qs},
      {sidAboutCaption, u"About\u00A0%1"_qs},
      {sidNewerFormatVersion, u"The format of\u00A0the data provided is\u00A0of\u00A0a\u00A0newer version\u00A0— "
                              u"perhaps you should update the program version"_qs},
      {sidValueRequired, u"The value must\u00A0be [set]"_qs},
      {sidUnsupportedElement, u"[Unsupported] element \"%1\" in\u00A0this editor"_qs},
      {sidItemDisabledHint, u"Disabling selected elements. Disabled elements are regarded as\u00A0absent. For "
                            u"example, they are not checked. You can enable these elements at\u00A0any moment."_qs},
      {sidItemCollapsedHint, u"Collapsing or\u00A0expanding selected elements."_qs},
      {sidItemSaveToFile, u"Save to\u00A0File"_qs},
      {sidLogicFrameCaptionHint, u"Description of\u00A0the data included in\u00A0the Logic Frame."_qs},
      {sidItemStarHint, u"Multipurpose sign. It\u00A0is\u00A0usually used for indicating rating, preferences (then "
                        u"you should use up\u00A0to\u00A05\u00A0stars). Also it\u00A0can be\u00A0used for other "
                        u"purposes at\u00A0user’s discretion."_qs},
      {sidItemInformationHint, u"Used for separating blocks of\u00A0information (list items): tasks, "
                               u"requirements, etc."_qs},
      {sidItemQuestionHint, u"Used for information that should be\u00A0solved: question, problem, questionable "
                            u"or\u00A0unconfirmed information."_qs},
      {sidItemImportantHint, u"Used for attracting attention to\u00A0important information. You can repeat "
                             u"it\u00A0several times to\u00A0show that information is\u00A0more important."_qs},
      {sidItemStopHint, u"Used to\u00A0indicate a\u00A0unsuccessful result: a\u00A0task is\u00A0not solved, "
                        u"information is\u00A0not confirmed, negative decision, a\u00A0product is\u00A0unsafe, etc."_qs},
      {sidItemReadyHint, u"Used to\u00A0indicate a\u00A0successful result: a\u00A0task is\u00A0solved, information "
                         u"is\u00A0confirmed, positive decision, a\u00A0product is\u00A0safe, etc."_qs},
      {sidReplacementsMade, u"The program has made %1\u00A0replacements"_qs},
      {sidFileExport, u"&Export to\u00A0File..."_qs},
      {sidStayOnTop, u"Always on\u00A0&Top"_qs},
      {sidShowInTray, u"Show in\u00A0the notification area"_qs},
      {sidShowCaptions, u"Show text on\u00A0buttons"_qs},
      {sidFocusNew, u"Move the focus to\u00A0elements when they are created"_qs},
      {sidFormatChangeWarning, u"Setting this format can lead to poor of image quality, change the size or loss of "
                               u"transparency.\r\nYou can use the Undo, if it is found that the required data is "
                               u"lost."_qs},
      {sidExternalEditingMode, u"The element is in the mode of [editing by third-party program] — you need to "
                               u"choose \"Apply\" or \"Cancel\""_qs},
      {sidFontSizeNames, u"Normal\nLarge\nExtra large"_qs},
      {sidHideToTrayByMinimizeButton, u"By minimize button don't minimize but hide to the notification area"_qs},
      {sidAppTitle, u"Quillnote"_qs},
  };
  // LoadString reads the current language, which is set to English above.
  for (const auto &[id, text] : texts)
    EXPECT_EQ(LoadString(id), text) << "string " << id;
}

TEST_F(LocalizationTest, FormatStringReplacesTheFirstOccurrenceOfEachPlaceholderInOrder) {
  Localization().SetLanguage(langEnglish);
  EXPECT_EQ(FormatString(sidFileNotFound, {u"/tmp/a b.qnt"_qs}), u"File not found: /tmp/a b.qnt"_qs);
  // With one argument for two placeholders, %1 is replaced and "%2" stays in the text literally.
  const QString oneArgument = FormatString(sidNewerVersionAvailable, {u"1.45"_qs});
  EXPECT_TRUE(oneArgument.startsWith(u"The newer version of\u00A0the program is\u00A0available: 1.45. "_qs));
  EXPECT_TRUE(oneArgument.contains(u"the version: %2."_qs));

  struct TCase {
    QString Text;
    QStringList Arguments;
    QString Expected;
  };
  // Arguments are substituted one after another, each replacing only the first occurrence of its
  // placeholder. For {"%2","y"} on "%1, %2": step 1 gives "%2, %2", then step 2 replaces the first
  // "%2", giving "y, %2".
  const TCase cases[] = {
      {u"%1 and %1"_qs, {u"x"_qs}, u"x and %1"_qs},                // only the first occurrence
      {u"%2 before %1"_qs, {u"a"_qs, u"b"_qs}, u"b before a"_qs},  // any order in the text
      {u"%1, %2"_qs, {u"%2"_qs, u"y"_qs}, u"y, %2"_qs},            // an argument is hit by the next step
      {u"no placeholder"_qs, {u"x"_qs}, u"no placeholder"_qs},
      {u"%1 %3"_qs, {u"a"_qs}, u"a %3"_qs},  // a placeholder without argument stays
      {u"100%"_qs, {}, u"100%"_qs},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(SubstitutePlaceholders(c.Text, c.Arguments), c.Expected) << c.Text.toStdString();
}

// German is current and English is the fallback; sidItemBold is translated only in Russian, so
// LoadString finds it in English.
TEST_F(LocalizationTest, MissingTextsComeFromTheFallbackLanguage) {
  TLocalization &l = Localization();
  l.SetFallbackLanguage(langEnglish);
  l.SetLanguage(*TLocalization::LanguageCodeToId(u"DEU"_qs));
  EXPECT_EQ(LoadString(sidLanguageName), u"Deutsch"_qs);
  EXPECT_EQ(LoadString(sidItemBold), u"Bold"_qs);
  // LoadStringIn reads a single language with no fallback, so German gives an empty text for
  // sidItemBold; 1049 reads Russian even though German is current.
  EXPECT_EQ(l.LoadStringIn(sidItemBold, 1031), QString());
  EXPECT_EQ(l.LoadStringIn(sidLanguageName, 1049), u"Русский"_qs);
  EXPECT_EQ(LoadString(1), QString());  // an id no table has
  // With fallback 0 there is nowhere left to look, and the missing German text comes back empty.
  l.SetFallbackLanguage(0);
  EXPECT_EQ(LoadString(sidItemBold), QString());
  // A language without any table (Ukrainian) reads everything from the fallback.
  l.SetFallbackLanguage(langEnglish);
  // 1058 has no shipped table at all, so even the language name comes from the fallback.
  l.SetLanguage(1058);
  EXPECT_EQ(LoadString(sidLanguageName), u"English"_qs);
}

// Setting a value equal to the current one sends nothing; each real change sends exactly one
// notification, and a change of the fallback counts as well.
TEST_F(LocalizationTest, ChangingALanguageNotifiesOnceAndOnlyOnAChange) {
  TLocalization &l = Localization();
  l.SetLanguage(langEnglish);
  l.SetFallbackLanguage(langEnglish);
  TCounter counter;
  l.AddClient(counter);
  l.SetLanguage(langEnglish);
  l.SetFallbackLanguage(langEnglish);
  EXPECT_EQ(counter.Calls, 0);
  l.SetLanguage(1031);
  EXPECT_EQ(counter.Calls, 1);
  l.SetFallbackLanguage(0);
  EXPECT_EQ(counter.Calls, 2);
  l.RemoveClient(counter);
}

TEST_F(LocalizationTest, AStoredCodeThatIsEmptyOrUnknownGivesTheFallbackLanguage) {
  TLocalization &l = Localization();
  l.SetFallbackLanguage(langEnglish);
  // Codes are case-sensitive: "rus" is unknown, just like "XYZ" and the empty string, and each of
  // them gives the fallback language.
  const std::pair<QString, TLanguageId> cases[] = {
      {u"RUS"_qs, 1049}, {QString(), langEnglish}, {u"CHS"_qs, 2052}, {u"XYZ"_qs, langEnglish}, {u"rus"_qs, langEnglish}};
  for (const auto &[code, language] : cases) {
    l.SetLanguageCode(code);
    EXPECT_EQ(l.Language(), language) << code.toStdString();
  }
}

// LanguageCodeToId returns nullopt for lower-case codes, for the empty string and for a language
// without a table (UKR). AvailableLanguages must match AllLanguageCodes in content and in order.
TEST(Localization, LanguageCodesAndAvailableLanguages) {
  EXPECT_EQ(TLocalization::LanguageCodeToId(u"DEU"_qs), std::optional<TLanguageId>(1031));
  EXPECT_EQ(TLocalization::LanguageCodeToId(u"ENU"_qs), std::optional<TLanguageId>(1033));
  EXPECT_EQ(TLocalization::LanguageCodeToId(u"CHS"_qs), std::optional<TLanguageId>(2052));
  EXPECT_EQ(TLocalization::LanguageCodeToId(u"deu"_qs), std::nullopt);
  EXPECT_EQ(TLocalization::LanguageCodeToId(QString()), std::nullopt);
  EXPECT_EQ(TLocalization::LanguageCodeToId(u"UKR"_qs), std::nullopt);
  EXPECT_EQ(Localization().AvailableLanguages(), AllLanguageCodes);
}

TEST(Localization, DefaultLanguageFollowsThePrimaryLanguageOfTheLocale) {
  // Only the primary language of the locale counts: zh_TW gives CHS and pt_PT gives PTB. Locales
  // with no table (uk, uk_UA) and the "C" locale give ENU.
  const std::pair<const char *, const char *> cases[] = {
      {"zh_TW", "CHS"}, {"zh_CN", "CHS"}, {"pt_PT", "PTB"}, {"pt_BR", "PTB"}, {"uk_UA", "ENU"},
      {"uk", "ENU"},    {"C", "ENU"},     {"en_GB", "ENU"}, {"de_AT", "DEU"}, {"es_MX", "ESP"},
      {"fr_CA", "FRA"}, {"it_IT", "ITA"}, {"ja_JP", "JPN"}, {"nl_BE", "NLD"}, {"pl_PL", "PLK"},
      {"ru_RU", "RUS"},
  };
  for (const auto &[locale, code] : cases)
    EXPECT_EQ(Localization().DefaultLanguageCodeFor(QLocale(QString::fromLatin1(locale))),
              QString::fromLatin1(code))
        << locale;
}

TEST(WithoutAccelerator, LeavesTheCaptionAsATitleOrMessageShowsIt) {
  // "(&X)" is removed together with its brackets only when the brackets hold just the marker and
  // one letter; "&&" becomes a single "&". A trailing "&" with nothing after it is dropped.
  const std::pair<QString, QString> cases[] = {
      {u"&Undo"_qs, u"Undo"_qs},
      {u"Cu&t"_qs, u"Cut"_qs},
      {u"Page Set&up..."_qs, u"Page Setup..."_qs},
      {u"編集(&E)"_qs, u"編集"_qs},                  // the marker after the word goes with its brackets
      {u"設定(&S)..."_qs, u"設定..."_qs},
      {u"Save && &Close"_qs, u"Save & Close"_qs},  // "&&" is an ampersand, not a marker
      {u"(&&)"_qs, u"(&)"_qs},
      {u"元に戻す(&U): 入力"_qs, u"元に戻す: 入力"_qs},
      {u"A (&bc)"_qs, u"A (bc)"_qs},                // brackets around more than the letter stay
      {u"Trailing &"_qs, u"Trailing "_qs},
      {u"No marker"_qs, u"No marker"_qs},
      {QString(), QString()},
  };
  for (const auto &[caption, plain] : cases)
    EXPECT_EQ(WithoutAccelerator(caption), plain) << caption.toStdString();
}

TEST(StringTables, ParsingTakesEscapesCommentsAndCrLfAndReportsBadLines) {
  const QByteArray text = "# a comment\r\n"
                          "\n"
                          "10\tone\\ttwo\\nthree\\\\four\\r\r\n"
                          "11\t\xC2\xA0" "a\xC2\xA0" "b\n"
                          "12\t\n"
                          "no tab here\n"
                          "x1\ttext\n"
                          "-5\ttext\n"
                          "13\tbad \\q escape\n"
                          "10\tagain\n"
                          "14\tlast line without end";
  QStringList errors;
  const TStringTable table = ParseStringTable(text, &errors);
  EXPECT_EQ(table.value(10), u"one\ttwo\nthree\\four\r"_qs);
  EXPECT_EQ(table.value(11), u"\u00A0a\u00A0b"_qs);
  EXPECT_TRUE(table.contains(12));
  EXPECT_EQ(table.value(12), QString());
  EXPECT_EQ(table.value(13), u"bad \\q escape"_qs);
  EXPECT_EQ(table.value(14), u"last line without end"_qs);
  EXPECT_EQ(table.size(), 5);
  EXPECT_EQ(errors, (QStringList{u"line 6: no TAB after the id"_qs,
                                 u"line 7: the id is not a non-negative decimal number"_qs,
                                 u"line 8: the id is not a non-negative decimal number"_qs,
                                 u"line 9: unknown escape (only \\n, \\r, \\t and \\\\ exist)"_qs,
                                 u"line 10: id 10 appears again"_qs}));

  errors.clear();
  ParseStringTable("1\tbad \xFF byte\n", &errors);
  EXPECT_EQ(errors, QStringList{u"line 0: the text is not valid UTF-8"_qs});
}
