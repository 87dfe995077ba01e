// quillnote-cli pdf FILE OUT.pdf [--scale N] [--theme NAME] [--font-size normal|large|great] [--page a4|letter]:
// prints the document into a PDF file as the program prints it (text as text in embedded fonts, pages
// ending between whole rows), on A4 or Letter paper with margins of 25 mm.
#include "cliDocument.h"

#include "cuClasses.h"
#include "cuFileSystem.h"
#include "diPrinting.h"
#include "diSheetSettings.h"
#include "diThemes.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>

namespace {

// The program's page setup starts with margins of 25 mm on every side.
constexpr double kMarginMillimetres = 25.0;
// Printer resolution of the PDF: text and shapes are drawn as drawing, the resolution places them.
constexpr int kPdfResolution = 1200;

// Prints the full usage line and returns the usage status (2).
TCliStatus Usage(TCliContext &context) {
  context.Err << "usage: quillnote-cli pdf FILE OUT.pdf [--scale N] [--theme NAME] [--font-size normal|large|great] "
                 "[--page a4|letter]\n";
  return TCliStatus::Usage;
}

// Options may come in any order among the two file names. An option given as the last argument has
// no value, so it falls to the usage error, as does any other word starting with '-'.
TCliStatus RunPdf(TCliContext &context) {
  QString themeName = QStringLiteral("Default"), fontSize = QStringLiteral("normal"), page = QStringLiteral("a4");
  int scale = 50;
  QStringList files;
  const QStringList &args = context.Args;
  for (int i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == QLatin1String("--scale") && hasValue) {
      bool ok = false;
      scale = args[++i].toInt(&ok);
      // A non-number such as "abc" fails toInt; 0 and 501 are out of range. Each gives status 2
      // with its own message.
      if (!ok || scale < 1 || scale > 500) {
        context.Err << "quillnote-cli pdf: the scale must be a number from 1 to 500 (per cent)\n";
        return TCliStatus::Usage;
      }
    } else if (args[i] == QLatin1String("--theme") && hasValue) {
      themeName = args[++i];
    } else if (args[i] == QLatin1String("--font-size") && hasValue) {
      fontSize = args[++i];
    } else if (args[i] == QLatin1String("--page") && hasValue) {
      page = args[++i];
    } else if (!args[i].startsWith(QLatin1Char('-'))) {
      files.append(args[i]);
    } else {
      return Usage(context);
    }
  }
  // The position in this list (0, 1 or 2) is the font size stored in the settings.
  const QStringList sizes = {QStringLiteral("normal"), QStringLiteral("large"), QStringLiteral("great")};
  const QStringList pages = {QStringLiteral("a4"), QStringLiteral("letter")};
  // Exactly two positional names are needed: the data file and the PDF.
  if (files.size() != 2 || !sizes.contains(fontSize) || !pages.contains(page))
    return Usage(context);
  // "Default" in any case means the built-in theme. Any other name must have NAME.txt in the
  // themes folder, so "Dark" needs Dark.txt; a missing file ends with status 1 before the document
  // is loaded.
  const bool builtIn = themeName.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
  if (!builtIn && !QFileInfo::exists(QDir(TSheetTheme::ThemesFolder()).filePath(themeName + QStringLiteral(".txt")))) {
    context.Err << "quillnote-cli pdf: there is no theme \"" << themeName << "\" in "
                << QDir::toNativeSeparators(TSheetTheme::ThemesFolder()) << '\n';
    return TCliStatus::Failed;
  }

  TPlainDocumentSchemes document = OpenDocumentFile(files[0]);
  TNodePtr<TPrintSettings> settings(new TPrintSettings(nullptr));
  // The built-in theme is stored with one spelling, whatever case was typed.
  settings->Theme().SetValue(builtIn ? QStringLiteral("Default") : themeName);
  settings->FontSize().SetValue(int(sizes.indexOf(fontSize)));
  settings->Scale().SetValue(scale);

  // The PDF is built in memory and written to OUT only once printing has returned, so an exception
  // while printing leaves OUT untouched.
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  TPrintReport report;
  {
    QPdfWriter writer(&buffer);
    // 1200 dots per inch sets how finely drawing positions are placed; text stays text.
    writer.setResolution(kPdfResolution);
    writer.setTitle(QFileInfo(files[0]).completeBaseName());
    writer.setCreator(QStringLiteral("Quillnote"));
    const QPageSize size(page == QLatin1String("letter") ? QPageSize::Letter : QPageSize::A4);
    const QMarginsF margins(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres);
    writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, margins, QPageLayout::Millimeter));
    report = PrintDocument(writer, document.Root(), TPrintRequest{*settings});
  }
  AtomicWriteFile(files[1], pdf);
  // Reports the page count the print produced, with "page" in the singular for exactly one.
  context.Out << report.Pages.size() << (report.Pages.size() == 1 ? " page\n" : " pages\n");
  return TCliStatus::Ok;
}

}  // namespace

QN_CLI_COMMAND("pdf", "FILE OUT.pdf [--scale N] [--theme NAME] [--font-size normal|large|great] [--page a4|letter]",
               "prints a data file into a PDF file (text searchable; scale in per cent, 50 by default)", RunPdf);
