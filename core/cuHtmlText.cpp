/*
 * Turns an HTML fragment into plain text in one forward scan (HtmlToPlainText), which hands text
 * runs, decoded references and structural breaks to TTextBuilder. The scanner keeps textStart at
 * the start of the raw text not yet passed on. It flushes that text before each tag, reference or
 * comment, then moves textStart past the construct. Element names decide whether content is
 * skipped, a line or block ends, or a TAB is added. TTextBuilder keeps finished lines in FLines
 * and the current one in FLine. It holds a collapsed space back in FPendingSpace until visible
 * text follows, and Result trims the lines and joins them.
 */
#include "cuHtmlText.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

bool IsHtmlSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements whose content is no text for a reader.
bool IsDroppedElement(const QString &name) {
  // The scanner lowercases names before asking, so these lowercase entries match any case in the
  // source.
  static const QSet<QString> names{QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("template"),
                                   QStringLiteral("title")};
  return names.contains(name);
}

bool IsBlockElement(const QString &name) {
  static const QSet<QString> names{
      QStringLiteral("address"), QStringLiteral("article"), QStringLiteral("aside"), QStringLiteral("blockquote"),
      QStringLiteral("body"), QStringLiteral("caption"), QStringLiteral("dd"), QStringLiteral("details"),
      QStringLiteral("dialog"), QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("dt"),
      QStringLiteral("fieldset"), QStringLiteral("figcaption"), QStringLiteral("figure"), QStringLiteral("footer"),
      QStringLiteral("form"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"),
      QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("header"), QStringLiteral("hr"),
      QStringLiteral("html"), QStringLiteral("li"), QStringLiteral("main"), QStringLiteral("nav"),
      QStringLiteral("ol"), QStringLiteral("p"), QStringLiteral("pre"), QStringLiteral("section"),
      QStringLiteral("summary"), QStringLiteral("table"), QStringLiteral("tbody"), QStringLiteral("tfoot"),
      QStringLiteral("thead"), QStringLiteral("tr"), QStringLiteral("ul")};
  return names.contains(name);
}

// The common named references; others stay as written.
char32_t NamedReference(const QString &name) {
  // An unknown name answers 0, which ReadReference treats as no reference, so the text stays as
  // written. Names are case-sensitive: "Auml" and "auml" are separate entries.
  static const QHash<QString, char32_t> names{
      {QStringLiteral("amp"), U'&'},      {QStringLiteral("lt"), U'<'},       {QStringLiteral("gt"), U'>'},
      {QStringLiteral("quot"), U'"'},     {QStringLiteral("apos"), U'\''},    {QStringLiteral("nbsp"), 0xA0},
      {QStringLiteral("shy"), 0xAD},      {QStringLiteral("copy"), 0xA9},     {QStringLiteral("reg"), 0xAE},
      {QStringLiteral("trade"), 0x2122},  {QStringLiteral("hellip"), 0x2026}, {QStringLiteral("mdash"), 0x2014},
      {QStringLiteral("ndash"), 0x2013},  {QStringLiteral("lsquo"), 0x2018},  {QStringLiteral("rsquo"), 0x2019},
      {QStringLiteral("sbquo"), 0x201A},  {QStringLiteral("ldquo"), 0x201C},  {QStringLiteral("rdquo"), 0x201D},
      {QStringLiteral("bdquo"), 0x201E},  {QStringLiteral("laquo"), 0xAB},    {QStringLiteral("raquo"), 0xBB},
      {QStringLiteral("euro"), 0x20AC},   {QStringLiteral("pound"), 0xA3},    {QStringLiteral("yen"), 0xA5},
      {QStringLiteral("cent"), 0xA2},     {QStringLiteral("sect"), 0xA7},     {QStringLiteral("para"), 0xB6},
      {QStringLiteral("deg"), 0xB0},      {QStringLiteral("plusmn"), 0xB1},   {QStringLiteral("times"), 0xD7},
      {QStringLiteral("divide"), 0xF7},   {QStringLiteral("middot"), 0xB7},   {QStringLiteral("bull"), 0x2022},
      {QStringLiteral("auml"), 0xE4},     {QStringLiteral("ouml"), 0xF6},     {QStringLiteral("uuml"), 0xFC},
      {QStringLiteral("Auml"), 0xC4},     {QStringLiteral("Ouml"), 0xD6},     {QStringLiteral("Uuml"), 0xDC},
      {QStringLiteral("szlig"), 0xDF},    {QStringLiteral("eacute"), 0xE9},   {QStringLiteral("egrave"), 0xE8},
      {QStringLiteral("agrave"), 0xE0},   {QStringLiteral("aacute"), 0xE1},   {QStringLiteral("ccedil"), 0xE7},
      {QStringLiteral("ntilde"), 0xF1},   {QStringLiteral("oacute"), 0xF3},   {QStringLiteral("iacute"), 0xED},
      {QStringLiteral("uacute"), 0xFA},   {QStringLiteral("rarr"), 0x2192},   {QStringLiteral("larr"), 0x2190},
      {QStringLiteral("zwnj"), 0x200C},   {QStringLiteral("zwj"), 0x200D},    {QStringLiteral("thinsp"), 0x2009},
      {QStringLiteral("ensp"), 0x2002},   {QStringLiteral("emsp"), 0x2003}};
  return names.value(name, 0);
}

void AppendCodePoint(QString &out, char32_t code) {
  // 0, values past U+10FFFF and surrogate code points name no character, so "&#xD800;" gives
  // U+FFFD. fromUcs4 writes a surrogate pair for code points above U+FFFF.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    code = 0xFFFD;
  out += QString::fromUcs4(&code, 1);
}

// Builds the text line by line, collapsing white space outside preformatted text.
class TTextBuilder {
public:
  void Text(QStringView text, bool preformatted) {
    for (QChar c : text) {
      // Inside pre, CR is dropped so that CR LF makes a single line break.
      if (preformatted && c == u'\r')
        continue;
      if (preformatted && c == u'\n') {
        LineBreak();
      } else if (!preformatted && IsHtmlSpace(c)) {
        // A space is only remembered, and only once the line has text, so leading white space
        // vanishes. "a \t\n b" leaves one pending space, which FlushSpace writes before "b".
        FPendingSpace = !FLine.isEmpty();
      } else {
        FlushSpace();
        FLine += c;
      }
    }
  }
  // A character that came from a reference: never collapsed.
  void Literal(char32_t code) {
    // A decoded character, even a space or &nbsp;, is appended as is and never collapses, but a
    // space pending before it is still written.
    FlushSpace();
    AppendCodePoint(FLine, code);
  }
  void Tab() {
    // A cell separator replaces a pending space, and the line's first cell adds none, so
    // "<tr><td>a<td>b" gives "a", TAB, "b".
    FPendingSpace = false;
    if (!FLine.isEmpty())
      FLine += u'\t';
  }
  // A br element (or a line feed in preformatted text): the line ends, also when it is empty.
  void LineBreak() {
    EndLine();
    // Unlike BlockBreak, this keeps an empty line, so "a<br><br>b" leaves an empty line between
    // "a" and "b".
    FLines.append(std::exchange(FLine, QString()));
  }
  // A block starts or ends: the text before it ends its paragraph; no empty one is made.
  void BlockBreak() {
    EndLine();
    // "</p><p>" makes no empty line, because the second break finds FLine already empty.
    if (!FLine.isEmpty())
      FLines.append(std::exchange(FLine, QString()));
  }
  QString Result() {
    // The last line is ended first. Then empty lines at either end, which only br elements or pre
    // line feeds can make, are dropped.
    BlockBreak();
    while (!FLines.isEmpty() && FLines.front().isEmpty())
      FLines.removeFirst();
    while (!FLines.isEmpty() && FLines.back().isEmpty())
      FLines.removeLast();
    return FLines.join(u'\n');
  }

private:
  void FlushSpace() {
    // A space is written only between text on the same line, never at a line's start.
    if (FPendingSpace && !FLine.isEmpty())
      FLine += u' ';
    FPendingSpace = false;
  }
  void EndLine() {
    FPendingSpace = false;
    // Trailing spaces and TABs are cut at each line end, also inside pre and also TABs of empty
    // cells ending a row.
    while (!FLine.isEmpty() && (FLine.back() == u' ' || FLine.back() == u'\t'))
      FLine.chop(1);
  }

  QStringList FLines;
  QString FLine;
  bool FPendingSpace = false;
};

// Reads a character reference at html[i] == '&'; on success appends it, advances i past it and answers true.
bool ReadReference(QStringView html, qsizetype &i, TTextBuilder &out) {
  // j starts after the '&'. The numeric form is "&#", an optional x or X, then digits.
  qsizetype j = i + 1;
  if (j < html.size() && html[j] == u'#') {
    ++j;
    const bool hex = j < html.size() && (html[j] == u'x' || html[j] == u'X');
    if (hex)
      ++j;
    const qsizetype digits = j;
    char32_t code = 0;
    for (; j < html.size(); ++j) {
      const char16_t u = html[j].unicode();
      int digit = -1;
      if (u >= u'0' && u <= u'9')
        digit = u - u'0';
      else if (hex && u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
      else if (hex && u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
      if (digit < 0)
        break;
      // Past the last code point the value only has to stay invalid.
      code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
    }
    // "&#;" or "&#x" without digits is no reference, and the caller emits the '&' as text.
    if (j == digits)
      return false;
    // The ';' is optional for numbers: "&#65x" gives "A" followed by "x".
    if (j < html.size() && html[j] == u';')
      ++j;
    out.Literal(code);
    i = j;
    return true;
  }
  // The named form takes ASCII letters and digits over a bounded length, then needs a ';'. Without
  // it, as in "&amp ", the '&' stays text.
  while (j < html.size() && j - i <= 32 && html[j].unicode() < 128 && html[j].isLetterOrNumber())
    ++j;
  if (j >= html.size() || html[j] != u';')
    return false;
  // The name lies between '&' and ';': for "&hellip;" with i at '&', j stops at ';' and the slice
  // holds the 6 letters.
  const char32_t code = NamedReference(html.sliced(i + 1, j - i - 1).toString());
  if (!code)
    return false;
  out.Literal(code);
  i = j + 1;
  return true;
}

}  // namespace

QString HtmlToPlainText(QStringView html) {
  TTextBuilder out;
  int preDepth = 0;
  qsizetype textStart = 0;
  qsizetype i = 0;
  // Passes the raw text from textStart up to end to the builder, in pre mode while a pre element
  // is open.
  const auto flushText = [&](qsizetype end) {
    if (end > textStart)
      out.Text(html.sliced(textStart, end - textStart), preDepth > 0);
  };
  while (i < html.size()) {
    const QChar c = html[i];
    if (c == u'&') {
      flushText(i);
      // A failed reference emits only the '&' and resumes right after it, so the rest is scanned
      // again as ordinary text.
      if (!ReadReference(html, i, out)) {
        out.Text(html.sliced(i, 1), preDepth > 0);
        ++i;
      }
      textStart = i;
      continue;
    }
    // Ordinary characters only advance i and reach the builder later in one run through flushText.
    // A '<' as the last character is text too.
    if (c != u'<' || i + 1 >= html.size()) {
      ++i;
      continue;
    }
    const QChar next = html[i + 1];
    if (next == u'!' || next == u'?') {
      flushText(i);
      // Comments end at "-->", declarations and processing instructions at ">".
      const bool comment = html.sliced(i).startsWith(u"<!--");
      const qsizetype end = comment ? html.indexOf(u"-->", i + 4) : html.indexOf(u'>', i + 2);
      i = end < 0 ? html.size() : end + (comment ? 3 : 1);
      textStart = i;
      continue;
    }
    const bool closing = next == u'/';
    qsizetype j = i + (closing ? 2 : 1);
    const qsizetype nameStart = j;
    while (j < html.size() && html[j].unicode() < 128 && html[j].isLetterOrNumber())
      ++j;
    // "a < b" or "<3" is no tag, because a name must start with an ASCII letter; the '<' stays
    // part of the pending run.
    if (j == nameStart || !(html[nameStart].unicode() < 128 && html[nameStart].isLetter())) {
      ++i;  // a "<" that starts no tag is text
      continue;
    }
    flushText(i);
    // Lowercased so "<BR>" acts like "<br>".
    const QString name = html.sliced(nameStart, j - nameStart).toString().toLower();
    // The tag ends at the first ">" outside a quoted attribute value.
    QChar quote;
    // In "<a title='x>y'>" the tag ends at the final '>'. A quote character opens a quoted value,
    // only the same character closes it, and the other kind inside is ignored.
    while (j < html.size() && (!quote.isNull() || html[j] != u'>')) {
      if (quote.isNull() && (html[j] == u'"' || html[j] == u'\''))
        quote = html[j];
      else if (html[j] == quote)
        quote = QChar();
      ++j;
    }
    // An unterminated tag consumes the rest of the input.
    i = j < html.size() ? j + 1 : html.size();
    textStart = i;
    if (!closing && IsDroppedElement(name)) {
      // Raw content up to the matching end tag (or the end of the text).
      const QString endTag = QStringLiteral("</") + name;
      // Searched case-insensitively and skipped unparsed, so a '<' inside a script starts no tag.
      // Without an end tag everything after the start tag is dropped.
      const qsizetype end = html.indexOf(endTag, i, Qt::CaseInsensitive);
      if (end < 0) {
        i = html.size();
      } else {
        const qsizetype close = html.indexOf(u'>', end);
        i = close < 0 ? html.size() : close + 1;
      }
      textStart = i;
      continue;
    }
    if (name == QLatin1String("br")) {
      out.LineBreak();
    } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
      if (!closing)
        out.Tab();
    } else if (IsBlockElement(name)) {
      // Both the opening and the closing tag of a block end the current paragraph.
      out.BlockBreak();
      if (name == QLatin1String("pre"))
        preDepth = std::max(0, preDepth + (closing ? -1 : 1));
    }
  }
  // Passes on the text after the last tag or reference.
  flushText(html.size());
  return out.Result();
}
