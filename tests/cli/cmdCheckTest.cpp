/*
 * Runs the check command on fixtures and hand-written files and pins its output: load warnings,
 * then the "--- element messages" separator, then one line per element message. Status 0 means a
 * clean file, 3 messages found, 1 a missing file and 2 a wrong call. The language option
 * translates the message texts, while the "warning:" and "Unaccepted error:" words and the
 * separator stay in English.
 */
#include "cliRun.h"
#include "testSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CliCheck : public CliTest {};

TEST_F(CliCheck, ACleanFileSaysNothingAndExitsWithZero) {
  TRun run = RunCli({QStringLiteral("check"), QN_FIXTURE("notes.qnt")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, QByteArray("--- element messages\n"));
}

TEST_F(CliCheck, ADamagedFileTellsItFirst) {
  TRun run = RunCli({QStringLiteral("check"),
                     File("bad.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"x\"/><Chars Value=\"y")});
  EXPECT_EQ(run.Status, 3);
  EXPECT_TRUE(run.Out.startsWith("warning: Data provided are corrupt\n")) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.endsWith("--- element messages\n")) << run.Out.toStdString();
}

TEST_F(CliCheck, AnUnknownElementComplainsUnderTheElementMessages) {
  TRun run = RunCli({QStringLiteral("check"),
                     File("gadget.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"x\"/><Gadget/></Quillnote>")});
  EXPECT_EQ(run.Status, 3);
  const QString out = QString::fromUtf8(run.Out);
  // The non-breaking space is part of the English message text, so the comparison needs it.
  const QString expectedTail = QStringLiteral(" Unaccepted error: Unsupported element \"Gadget\" in\u00A0this editor\n");
  EXPECT_TRUE(out.startsWith(QStringLiteral("--- element messages\n"))) << out.toStdString();
  EXPECT_TRUE(out.endsWith(expectedTail)) << out.toStdString();
  // The line names the element by its ID.
  const QString id = out.mid(21, out.size() - 21 - expectedTail.size());
  bool number = false;
  EXPECT_GT(id.toInt(&number), 0);
  EXPECT_TRUE(number) << id.toStdString();
}

TEST_F(CliCheck, AMissingFileIsAnErrorNotAnEmptyDocument) {
  TRun run = RunCli({QStringLiteral("check"), FDir.filePath(QStringLiteral("missing.qnt"))});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Out.isEmpty());
  // No file at all is a wrong call, not a missing file.
  EXPECT_EQ(RunCli({QStringLiteral("check")}).Status, 2);
}

// The texts of the load come from the chosen language's table; the kind words and the separator line stay
// as scripts expect them.
TEST_F(CliCheck, TheLanguageOptionGivesTheMessagesInThatLanguage) {
  // An unknown element and a truncated value in one file give both translated texts in one run.
  const QString damaged = File("bad.qnt", "<Quillnote FormatVersion=\"1.1\"><Gadget/><Chars Value=\"y");
  struct TCase {
    // The option is accepted as two arguments or as "--language=CODE", and the code in any letter
    // case ("esp").
    QStringList Option;
    QString Corrupt, Unsupported;
  } const cases[] = {
      {{u"--language"_qs, u"DEU"_qs}, u"Die übergebenen Daten sind beschädigt"_qs,
       u"Element „Gadget“ wird in diesem Editor nicht unterstützt"_qs},
      {{u"--language=FRA"_qs}, u"Les données fournies sont endommagées"_qs,
       u"Élément «\u00A0Gadget\u00A0» non pris en charge par cet éditeur"_qs},
      {{u"--language"_qs, u"esp"_qs}, u"Los datos proporcionados están dañados"_qs,
       u"El elemento «Gadget» no es compatible con este editor"_qs},
      {{u"--language"_qs, u"ITA"_qs}, u"I dati forniti sono danneggiati"_qs,
       u"Elemento \"Gadget\" non supportato in questo editor"_qs},
      {{u"--language"_qs, u"PTB"_qs}, u"Os dados fornecidos estão corrompidos"_qs,
       u"Elemento \"Gadget\" sem suporte neste editor"_qs},
      {{u"--language"_qs, u"JPN"_qs}, u"渡されたデータが破損しています"_qs,
       u"要素「Gadget」はこのエディターではサポートされていません"_qs},
      {{u"--language"_qs, u"NLD"_qs}, u"De aangeleverde gegevens zijn beschadigd"_qs,
       u"Element “Gadget” wordt niet ondersteund in deze editor"_qs},
      {{u"--language"_qs, u"PLK"_qs}, u"Przekazane dane są uszkodzone"_qs,
       u"Element „Gadget” nie jest obsługiwany w\u00A0tym edytorze"_qs},
      {{u"--language"_qs, u"RUS"_qs}, u"Переданные данные повреждены"_qs,
       u"Элемент «Gadget» не поддерживается в\u00A0этом редакторе"_qs},
      {{u"--language"_qs, u"CHS"_qs}, u"提供的数据已损坏"_qs, u"此编辑器不支持元素“Gadget”"_qs},
      {{u"--language"_qs, u"ENU"_qs}, u"Data provided are corrupt"_qs,
       u"Unsupported element \"Gadget\" in\u00A0this editor"_qs},
  };
  for (const TCase &c : cases) {
    TRun run = RunCli(QStringList{u"check"_qs} + c.Option + QStringList{damaged});
    const QString out = QString::fromUtf8(run.Out);
    EXPECT_EQ(run.Status, 3) << c.Option.join(u' ').toStdString() << ": " << run.Err.toStdString();
    // The warning line comes right before the separator, so it is the only load warning.
    EXPECT_TRUE(out.startsWith(u"warning: "_qs + c.Corrupt + u"\n--- element messages\n"_qs)) << out.toStdString();
    EXPECT_TRUE(out.endsWith(u" Unaccepted error: "_qs + c.Unsupported + u'\n')) << out.toStdString();
  }
}

TEST_F(CliCheck, TheLanguageOptionAlsoTranslatesTheErrorOfAMissingFile) {
  const QString missing = FDir.filePath(u"missing.qnt"_qs);
  // The option also works after the file name.
  TRun run = RunCli({u"check"_qs, missing, u"--language"_qs, u"DEU"_qs});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(QString::fromUtf8(run.Err).contains(u"Datei nicht gefunden: "_qs + missing)) << run.Err.toStdString();
}

TEST_F(CliCheck, AnUnknownOrMissingLanguageIsAWrongCall) {
  const QString notes = QN_FIXTURE("notes.qnt");
  // An empty code and a language name count as unknown languages; the option with no value after
  // it gets a complaint of its own.
  const std::pair<QStringList, const char *> cases[] = {
      {{u"--language"_qs, u"XYZ"_qs, notes}, "unknown language 'XYZ'"},
      {{u"--language="_qs, notes}, "unknown language ''"},
      {{u"--language"_qs, u"German"_qs, notes}, "unknown language 'German'"},
      {{notes, u"--language"_qs}, "--language needs a language code"},
  };
  for (const auto &[args, complaint] : cases) {
    TRun run = RunCli(QStringList{u"check"_qs} + args);
    // Each wrong call gives status 2 and writes nothing to standard output.
    EXPECT_EQ(run.Status, 2) << complaint;
    EXPECT_TRUE(run.Out.isEmpty()) << complaint;
    EXPECT_TRUE(run.Err.contains(complaint)) << run.Err.toStdString();
  }
  // The complaint names the languages there are.
  EXPECT_TRUE(RunCli({u"check"_qs, u"--language"_qs, u"XYZ"_qs, notes}).Err.contains("DEU ENU ESP FRA ITA JPN"));
}

TEST(CliHelp, ListsTheLanguageOptionOfCheck) {
  TRun run = RunCli({u"--help"_qs});
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(run.Out.contains("check [--language CODE] FILE")) << run.Out.toStdString();
}

}  // namespace
