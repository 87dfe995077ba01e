// quillnote-cli image-info FILE: what the program makes of a picture file - its format by extension, the
// size its header gives, and the size of every bitmap it decodes to (an icon file may hold several). Given
// a data file (extension "qnt", or any file that is no picture by its extension and starts with "<"), it
// lists every image element of the document instead: its type, byte size, decoded size and zoom.
#include "cliCommands.h"
#include "cliDocument.h"
#include "cuClasses.h"
#include "cuLocalization.h"
#include "cuUtils.h"
#include "diDataElement.h"
#include "umUniversalImage.h"

#include <QFile>

namespace {

bool IsDataFile(const QString &fileName, QFile &file) {
  if (ExtensionOf(fileName).compare(QLatin1String("qnt"), Qt::CaseInsensitive) == 0)
    return true;
  if (ImageFormatOf(fileName) != ifNone)
    return false;
  QByteArray start = file.peek(64);
  if (start.startsWith("\xEF\xBB\xBF"))
    start.remove(0, 3);
  return start.trimmed().startsWith('<');
}

TCliStatus PrintDocumentImages(TCliContext &context, const QString &fileName) {
  TPlainDocumentSchemes document = OpenDocumentFile(fileName);
  int count = 0;
  // Pictures stand in comments and frames too: the whole tree is walked.
  ForEachElement(*document.Document->Root(), [&context, &count](TElement &e) {
    auto *image = dynamic_cast<TCustomDataElement *>(&e);
    if (!image)
      return;
    context.Out << "image " << ++count << ": ";
    if (!image->IsFilled()) {
      context.Out << "empty\n";
    } else {
      context.Out << (image->DataType().isEmpty() ? QStringLiteral("(no type)") : image->DataType()) << ", "
                  << image->Data().size() << " bytes, ";
      if (image->DecodeDisplayImage())
        context.Out << image->FullWidth() << 'x' << image->FullHeight() << ", zoom " << image->Zoom() << "%\n";
      else
        context.Out << "not decodable (shown as a dump)\n";
    }
  });
  context.Out << "images: " << count << '\n';
  return TCliStatus::Ok;
}

TCliStatus RunImageInfo(TCliContext &context) {
  if (context.Args.size() != 1 || context.Args[0].startsWith(QLatin1Char('-'))) {
    context.Err << "usage: quillnote-cli image-info FILE\n";
    return TCliStatus::Usage;
  }
  const QString fileName = context.Args[0];
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (!file.exists())
      throw EException(FormatString(sidFileNotFound, {fileName}));
    throw EException(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  }
  if (IsDataFile(fileName, file)) {
    file.close();
    return PrintDocumentImages(context, fileName);
  }

  const int format = ImageFormatOf(fileName);
  if (format == ifNone)
    context.Out << "format: none (\"" << ExtensionOf(fileName) << "\" is not an image extension)\n";
  else
    context.Out << "format: " << ImageFormatExtension(format) << " (" << ImageFormatDescription(format) << ", "
                << format << ")\n";
  const TImageSize header = ImageSizeOf(file, format);
  if (header.Found)
    context.Out << "header size: " << header.Width << 'x' << header.Height << '\n';
  else
    context.Out << "header size: not found\n";
  context.Out.flush();

  // Decoded as the program decodes files; a failure is reported by main with its text and status 1.
  TUniversalImage image;
  image.LoadFromFile(fileName);
  for (int i = 0; i < image.Count(); ++i)
    context.Out << "bitmap " << (i + 1) << ": " << image.Images(i).Width() << 'x' << image.Images(i).Height() << '\n';
  return TCliStatus::Ok;
}

} // namespace

QN_CLI_COMMAND("image-info", "FILE",
               "prints a picture's format, its header size and the size of every bitmap it decodes to; for a "
               "data file, each image element's type, byte size, decoded size and zoom",
               RunImageInfo);
