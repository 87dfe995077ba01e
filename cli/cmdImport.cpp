// quillnote-cli import IN OUT: reads IN as File > Import does (by its extension: plain text, Markdown, or a
// data file) and saves the document it gives as the data file OUT, through the program's own save. A data
// file that is damaged or holds no document is refused as the program refuses it (status 1, OUT not
// written).
#include "cliDocument.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "diClasses.h"
#include "diMessages.h"
#include "plImport.h"

namespace {

TCliStatus RunImport(TCliContext &context) {
  if (context.Args.size() != 2 || context.Args[0].startsWith(QLatin1Char('-')) ||
      context.Args[1].startsWith(QLatin1Char('-'))) {
    context.Err << "usage: quillnote-cli import IN OUT\n";
    return TCliStatus::Usage;
  }
  TNodePtr<TKnot> knot = ReadImportFile(context.Args[0]);
  TPlainDocumentSchemes document = OpenPlainDocument(QString());
  if (knot->HasParseError() || knot->Name() != document.Document->RootName())
    throw EException(LoadString(sidDataCorrupt));
  document.Document->LoadFromKnot(document.Root(), TFilerMode::Document, *knot);
  document.Document->SaveToFile(context.Args[1], TSaveTarget::Document);
  const TElementMessages &log = document.LogRoot().Messages();
  PrintMessages(log, context.Err);
  return log.Count() == 0 ? TCliStatus::Ok : TCliStatus::Damaged;
}

}  // namespace

QN_CLI_COMMAND("import", "IN OUT",
               "reads a plain-text (.txt), Markdown (.md) or data file as File > Import does and saves the "
               "document as the data file OUT",
               RunImport);
