#include "unWelcome.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "testFakes.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The element kinds of a document knot, counted over the whole tree.
QMap<QString, int> KindsIn(const TKnot &knot) {
  QMap<QString, int> kinds;
  for (const TKnot *child = knot.FirstKnot(); child; child = child->NextKnot()) {
    static const QStringList elements{"Star", "Information", "Question", "Important", "Stop", "Ready", "Comment", "LogicFrame"};
    if (elements.contains(child->Name()))
      ++kinds[child->Name()];
    const QMap<QString, int> inner = KindsIn(*child);
    for (auto i = inner.begin(); i != inner.end(); ++i)
      kinds[i.key()] += i.value();
  }
  return kinds;
}

class WelcomeNote : public ::testing::TestWithParam<QString> {
protected:
  ~WelcomeNote() override { Localization().SetLanguage(FSaved); }
  TLanguageId FSaved = Localization().Language();
};

TEST_P(WelcomeNote, ExplainsTheProgramWithThePalettesOwnElements) {
  const QString code = GetParam();
  QFile own(QStringLiteral(":/welcome/%1.md").arg(code));
  WelcomeMarkdown(code);  // registers the resources
  ASSERT_TRUE(own.exists()) << "no welcome note in " << code.toStdString();
  const QString text = WelcomeMarkdown(code);
  if (code != QLatin1String("ENU")) {
    EXPECT_NE(text, WelcomeMarkdown(QStringLiteral("ENU")));
  }
  // The keys it explains, with the key names of this language's keyboards: Ctrl+L for a frame, the
  // hotkey Ctrl+Shift+E, the palette's F4; and the settings menu by its name in this language.
  const QString ctrl = code == QLatin1String("DEU") ? QStringLiteral("Strg") : QStringLiteral("Ctrl");
  EXPECT_TRUE(text.contains(ctrl + QStringLiteral("+L")));
  EXPECT_TRUE(text.contains(QRegularExpression(ctrl + QStringLiteral("\\+[^+ ]+\\+E"))));
  EXPECT_TRUE(text.contains(QLatin1String("F4")));
  const TLanguageId language = *TLocalization::LanguageCodeToId(code);
  const QString tools = Localization().LoadStringIn(sidMenuTools, language).remove(QRegularExpression(u"\\(&.\\)|&"_qs));
  EXPECT_TRUE(text.contains(tools)) << tools.toStdString();

  // Made of the palette's elements: each of the six signs once, a comment and a logic frame.
  const TNodePtr<TKnot> document = WelcomeDocument(code);
  EXPECT_EQ(document->Name(), QLatin1String("Quillnote"));
  const QMap<QString, int> kinds = KindsIn(*document);
  const QMap<QString, int> expected{{"Star", 1},  {"Information", 1}, {"Question", 1},   {"Important", 1},
                                    {"Stop", 1},  {"Ready", 1},       {"Comment", 1},    {"LogicFrame", 1}};
  EXPECT_EQ(kinds, expected) << code.toStdString();
}

TEST_P(WelcomeNote, ContentsIsAPageThatNeedsNoNetwork) {
  const QString code = GetParam();
  const QString page = WelcomePageHtml(code);
  const TLanguageId language = *TLocalization::LanguageCodeToId(code);
  EXPECT_TRUE(page.startsWith(QLatin1String("<!DOCTYPE html>")));
  EXPECT_TRUE(page.contains(QStringLiteral("<title>Quillnote - %1</title>").arg(Localization().LoadStringIn(sidHelpContents, language))));
  // Nothing is loaded from elsewhere: no external style sheets, scripts or pictures.
  for (const char *fetch : {"src=\"http", "href=\"http", "url(http", "<script", "<link"})
    EXPECT_FALSE(page.contains(QLatin1String(fetch), Qt::CaseInsensitive)) << fetch;
  EXPECT_TRUE(page.contains(QLatin1String("<details")));
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, WelcomeNote, ::testing::ValuesIn(Localization().AvailableLanguages()),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

TEST(WelcomeNoteLanguage, FollowsTheInterfaceLanguage) {
  const TLanguageId saved = Localization().Language();
  Localization().SetLanguageCode(QStringLiteral("JPN"));
  EXPECT_EQ(CurrentLanguageCode(), QLatin1String("JPN"));
  Localization().SetLanguageCode(QStringLiteral("DEU"));
  EXPECT_EQ(CurrentLanguageCode(), QLatin1String("DEU"));
  Localization().SetLanguage(saved);
  // A language without a note of its own would get the English one.
  EXPECT_EQ(WelcomeMarkdown(QStringLiteral("XYZ")), WelcomeMarkdown(QStringLiteral("ENU")));
}

TEST(WelcomeNoteLanguage, ThePageIsWrittenAsAFileOfItsOwn) {
  TFakeDesktop desktop;
  const QString path = WriteWelcomePage(QStringLiteral("DEU"));
  EXPECT_TRUE(path.endsWith(QLatin1String("/quillnote-help-DEU.html")));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), WelcomePageHtml(QStringLiteral("DEU")));
  file.remove();
}

}  // namespace
