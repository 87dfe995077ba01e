// Export of a document's content to HTML and Markdown, for readers outside the program (browsers, mail
// programs, wikis, Markdown viewers). The writers walk the content knots the document saves (the top knot
// of a data file, or the "LoomContent" knot of a copied selection): "Chars" runs, "Br" paragraph breaks,
// the six signs, comments and logic frames with their caption and content. Knots of other kinds (elements
// kept unaccepted) are left out.
//
// Everything taken from the document is escaped: in HTML no text can open a tag, an attribute or a script,
// and only links of the schemes the program itself opens (http, https, ftp, file) become anchors; in
// Markdown every character that Markdown would read as markup is escaped, so that a renderer shows the
// text exactly as typed. Characters that HTML does not allow in a document (controls other than TAB,
// noncharacters, unpaired surrogates) are written as U+FFFD in both formats.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class TKnot;
class TScheme;

enum class TExportFormat : std::uint8_t { Html, Markdown };

// Whether the HTML is a whole page (doctype, head with title and style sheet) or a fragment to be put into
// another document (the clipboard's text/html); Markdown is the same either way.
enum class TExportExtent : std::uint8_t { Page, Fragment };

struct TExportOptions {
  TExportFormat Format = TExportFormat::Html;
  TExportExtent Extent = TExportExtent::Page;
  QString Title;  // the page's title; empty: "Quillnote"
};

// The content children of `content` (any knot whose children are content knots) in the chosen format.
QString ExportContent(const TKnot &content, const TExportOptions &options);

// The HTML fragment of a copied selection (ExportContent with Extent Fragment), as a copy offers it beside
// its own content.
QString ClipboardHtml(const TKnot &content);

// The Unicode symbol a sign stands as in Markdown (and in an HTML summary written into Markdown), by the
// sign's knot name; empty for a knot name that is no sign.
QString SignSymbol(QStringView knotName);
// The knot name of the sign that `symbol` (one code point) stands for; empty when it stands for none.
QString SignOfSymbol(char32_t symbol);
// The mark that opens a comment's block quote in Markdown.
inline constexpr char32_t kCommentMark = U'\U0001F4AC';

// The format a file name asks for by its extension: "html" or "htm" HTML, "md" or "markdown" Markdown (any
// letter case); none for any other name.
std::optional<TExportFormat> ExportFormatOfFile(const QString &fileName);

// Writes the whole document of `scheme` to `fileName` in `format` (UTF-8, without byte order mark) through
// a temporary file renamed over it; the HTML page is titled after the file's base name. Raises EException
// when the file cannot be written, leaving any old file as it was.
void ExportDocumentFile(TScheme &scheme, const QString &fileName, TExportFormat format);
