// quillnote-cli resave IN OUT: loads IN as the program loads its data file and writes it to OUT through
// the program's own save (a temporary "Rplc<n>.tmp" beside OUT, flushed and renamed over it). The load's
// messages (the log: a damaged text, a newer format, a file that is no document of ours, what was not read
// or left out) go to standard error as `check` prints them, and make the status 3; OUT is written all the
// same, as the program would save it.
#include "cliDocument.h"

#include "diClasses.h"
#include "diMessages.h"

namespace {

TCliStatus RunResave(TCliContext &context) {
  if (context.Args.size() != 2 || context.Args[0].startsWith(QLatin1Char('-')) ||
      context.Args[1].startsWith(QLatin1Char('-'))) {
    context.Err << "usage: quillnote-cli resave IN OUT\n";
    return TCliStatus::Usage;
  }
  TPlainDocumentSchemes document = OpenDocumentFile(context.Args[0]);
  document.Document->SaveToFile(context.Args[1], TSaveTarget::Document);
  const TElementMessages &log = document.LogRoot().Messages();
  PrintMessages(log, context.Err);
  return log.Count() == 0 ? TCliStatus::Ok : TCliStatus::Damaged;
}

}  // namespace

QN_CLI_COMMAND("resave", "IN OUT",
               "loads a data file and saves it again as the program does; its load messages on standard error "
               "(status 3: any)",
               RunResave);
