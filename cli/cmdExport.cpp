// quillnote-cli export --format html|markdown FILE OUT: loads FILE as the program loads its data file and
// writes its document to OUT as an HTML page or as Markdown, the way File > Export writes them (UTF-8,
// through a temporary file renamed over OUT). The load's messages go to standard error as `check` prints
// them and make the status 3; OUT is written all the same.
#include "cliDocument.h"

#include "diMessages.h"
#include "plExport.h"

namespace {

TCliStatus RunExport(TCliContext &context) {
  const auto usage = [&context] {
    context.Err << "usage: quillnote-cli export --format html|markdown FILE OUT\n";
    return TCliStatus::Usage;
  };
  QStringList args = context.Args;
  if (args.size() != 4 || args[0] != QLatin1String("--format"))
    return usage();
  TExportFormat format;
  if (args[1] == QLatin1String("html"))
    format = TExportFormat::Html;
  else if (args[1] == QLatin1String("markdown"))
    format = TExportFormat::Markdown;
  else
    return usage();
  if (args[2].startsWith(QLatin1Char('-')) || args[3].startsWith(QLatin1Char('-')))
    return usage();
  TPlainDocumentSchemes document = OpenDocumentFile(args[2]);
  ExportDocumentFile(*document.Document, args[3], format);
  const TElementMessages &log = document.LogRoot().Messages();
  PrintMessages(log, context.Err);
  return log.Count() == 0 ? TCliStatus::Ok : TCliStatus::Damaged;
}

}  // namespace

QN_CLI_COMMAND("export", "--format html|markdown FILE OUT",
               "writes a data file's document as an HTML page or as Markdown; its load messages on standard "
               "error (status 3: any)",
               RunExport);
