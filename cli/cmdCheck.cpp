// quillnote-cli check [--language CODE] FILE: loads FILE as the program loads its data file and prints
// what the program would tell: every message of the log (kind and text), a line "--- element messages",
// and every element's validation messages in tree order, each with the element's ID and type name. The
// message texts are in the interface language CODE (English without the option); the kind words and the
// separator line stay as they are, so that scripts can read the output in any language. Status 0 when
// both lists are empty, 3 otherwise, 2 for a wrong call or an unknown language.
#include "cliDocument.h"

#include "cuLocalization.h"
#include "diClasses.h"
#include "diMessages.h"

namespace {

// Takes "--language CODE" (or "--language=CODE") out of `args` and makes that language current, so that
// the texts the load produces are in it. A code is matched without regard to case. False, after telling
// why on standard error, when the option lacks its code or names no language of the program.
bool ApplyLanguageOption(TCliContext &context, QStringList &args) {
  const QString option = QStringLiteral("--language");
  for (qsizetype i = 0; i < args.size(); ++i) {
    QString code;
    if (args[i] == option) {
      if (i + 1 >= args.size()) {
        context.Err << "quillnote-cli check: --language needs a language code\n";
        return false;
      }
      code = args.takeAt(i + 1);
    } else if (args[i].startsWith(option + u'=')) {
      code = args[i].mid(option.size() + 1);
    } else {
      continue;
    }
    args.removeAt(i);
    const std::optional<TLanguageId> language = TLocalization::LanguageCodeToId(code.toUpper());
    if (!language) {
      context.Err << "quillnote-cli check: unknown language '" << code << "' (the languages are "
                  << Localization().AvailableLanguages().join(u' ') << ")\n";
      return false;
    }
    Localization().SetLanguage(*language);
    return true;
  }
  return true;
}

TCliStatus RunCheck(TCliContext &context) {
  QStringList args = context.Args;
  if (!ApplyLanguageOption(context, args))
    return TCliStatus::Usage;
  if (args.size() != 1 || args[0].startsWith(QLatin1Char('-'))) {
    context.Err << "usage: quillnote-cli check [--language CODE] FILE\n";
    return TCliStatus::Usage;
  }
  TPlainDocumentSchemes document = OpenDocumentFile(args[0]);
  const TElementMessages &log = document.LogRoot().Messages();
  PrintMessages(log, context.Out);
  context.Out << "--- element messages\n";
  int elementMessages = 0;
  ForEachElement(document.Root(), [&](TElement &element) {
    const TElementMessages *messages = element.Messages();
    for (int i = 0; messages && i < messages->Count(); ++i, ++elementMessages)
      context.Out << element.ID() << ' ' << element.GetClass().TypeName() << ' ' << MessageKindName(messages->Items(i)->Kind)
                  << ": " << TElementMessages::MessageText(*messages->Items(i)) << '\n';
  });
  context.Out.flush();
  return log.Count() == 0 && elementMessages == 0 ? TCliStatus::Ok : TCliStatus::Damaged;
}

}  // namespace

QN_CLI_COMMAND("check", "[--language CODE] FILE",
               "loads a data file and lists its load messages, then each element's messages (status 3: any); "
               "--language CODE shows the messages in that interface language (DEU, FRA, JPN, ...)",
               RunCheck);
