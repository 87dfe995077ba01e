/*
 * Helpers shared by the CLI commands. OpenDocumentFile opens a data file only if it exists.
 * WriteStandardOutput sends raw bytes after the text already queued on Out. MessageKindName and
 * PrintMessages turn each message into a line made of its kind word and its text.
 */
#include "cliDocument.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "diMessages.h"

#include <QFileInfo>

#include <cstdio>

TPlainDocumentSchemes OpenDocumentFile(const QString &fileName) {
  // Checked before opening, so a mistyped name gets a clear error from the command.
  if (!QFileInfo::exists(fileName))
    throw EException(FormatString(sidFileNotFound, {fileName}));
  return OpenPlainDocument(fileName);
}

bool WriteStandardOutput(TCliContext &context, const char *command, const QByteArray &bytes) {
  // Flushing the text stream first keeps text already written through Out ahead of the raw bytes
  // on stdout.
  context.Out.flush();
  // Success needs every byte written and the flush to succeed; a short write or a failed flush
  // reports the error and returns false.
  if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) && !std::fflush(stdout))
    return true;
  context.Err << "quillnote-cli " << command << ": cannot write standard output\n";
  return false;
}

const char *MessageKindName(TElementMessageKind kind) {
  switch (kind) {
  case TElementMessageKind::Information:
    return "information";
  case TElementMessageKind::Hint:
    return "hint";
  case TElementMessageKind::Warning:
    return "warning";
  case TElementMessageKind::Highest:
    return "highest";
  case TElementMessageKind::Required:
    return "required";
  case TElementMessageKind::Error:
    return "error";
  }
  // Reached only for a value outside the listed enumerators.
  return "message";
}

void PrintMessages(const TElementMessages &messages, QTextStream &to) {
  // Messages are printed in index order, one line each; an empty list prints nothing.
  for (int i = 0; i < messages.Count(); ++i)
    to << MessageKindName(messages.Items(i)->Kind) << ": " << TElementMessages::MessageText(*messages.Items(i)) << '\n';
}
