#include "plImport.h"

#include "cuClasses.h"
#include "cuFileSystem.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "plExport.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Building content knots

// Appends content children to a knot: runs of characters merge into one "Chars" until a break or an
// element comes.
class TContentBuilder {
public:
  explicit TContentBuilder(TKnot &knot) : FKnot(knot) {}
  ~TContentBuilder() { Flush(); }

  void Text(QStringView text) { FRun += text; }
  void Character(char32_t c) {
    if (QChar::requiresSurrogates(c)) {
      FRun += QChar(QChar::highSurrogate(c));
      FRun += QChar(QChar::lowSurrogate(c));
    } else {
      FRun += QChar(char16_t(c));
    }
  }
  // A paragraph break, unless nothing was written yet.
  void Break() {
    Flush();
    if (FKnot.FirstKnot())
      FKnot.AddChild(QStringLiteral("Br"));
  }
  TKnot &Element(const QString &name) {
    Flush();
    return *FKnot.AddChild(name);
  }
  bool Empty() const { return FRun.isEmpty() && !FKnot.FirstKnot(); }
  void Flush() {
    if (FRun.isEmpty())
      return;
    FKnot.AddChild(QStringLiteral("Chars"))->WriteStr(QStringLiteral("Value"), FRun);
    FRun.clear();
  }

private:
  TKnot &FKnot;
  QString FRun;
};

TNodePtr<TKnot> DocumentKnot() {
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  knot->SetName(QStringLiteral("Quillnote"));
  knot->WriteStr(QStringLiteral("FormatVersion"), QStringLiteral("1.1"));
  knot->SetAddedOptions(knot->AddedOptions() | koPositionalChildren);
  return knot;
}

// The lines of a text, split at CR LF, CR and LF; a final line break ends the last line, it does not start
// another.
std::vector<QStringView> Lines(QStringView text) {
  std::vector<QStringView> lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n')
      continue;
    lines.push_back(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
      ++i;
    start = i + 1;
  }
  if (start < n)
    lines.push_back(text.mid(start));
  return lines;
}

// ---------------------------------------------------------------------------------------------------------
// Markdown inlines

bool IsAsciiPunctuation(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

// The character reference at `text[i]` ('&'): its code point and length, or 0 when it is none.
qsizetype CharacterReference(QStringView text, qsizetype i, char32_t &c) {
  const qsizetype semicolon = text.indexOf(u';', i + 1);
  if (semicolon < 0 || semicolon - i > 33)
    return 0;
  const QStringView body = text.mid(i + 1, semicolon - i - 1);
  if (body.startsWith(u'#')) {
    bool ok = false;
    const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
    const uint value = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    if (!ok || body.size() < (hex ? 3 : 2))
      return 0;
    c = value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ? U'\uFFFD' : char32_t(value);
    return semicolon - i + 1;
  }
  static const struct {
    const char16_t *Name;
    char32_t Code;
  } named[] = {{u"amp", U'&'},        {u"lt", U'<'},         {u"gt", U'>'},          {u"quot", U'"'},
               {u"apos", U'\''},      {u"nbsp", U'\u00A0'},  {u"copy", U'\u00A9'},   {u"reg", U'\u00AE'},
               {u"ndash", U'\u2013'}, {u"mdash", U'\u2014'}, {u"hellip", U'\u2026'}, {u"euro", U'\u20AC'}};
  for (const auto &entry : named)
    if (body == QStringView(entry.Name)) {
      c = entry.Code;
      return semicolon - i + 1;
    }
  return 0;
}

// The syntax a run of inline text is written in.
enum class TInlineSyntax : std::uint8_t { Markdown, Html };

// Reads inline Markdown (or the inside of an HTML element such as <summary>) into `out`:
// backslash escapes (Markdown only), character references, links as their text, autolinks as their
// address, tags dropped (<br> a paragraph break, HTML only), the sign symbols as signs. Everything else is
// text as it stands.
void Inline(QStringView text, TContentBuilder &out, TInlineSyntax syntax) {
  const bool html = syntax == TInlineSyntax::Html;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c == u'\\' && !html && i + 1 < n && IsAsciiPunctuation(text[i + 1])) {
      out.Text(text.mid(i + 1, 1));
      i += 2;
      continue;
    }
    if (c == u'&') {
      char32_t code;
      if (const qsizetype length = CharacterReference(text, i, code)) {
        out.Character(code);  // a reference is text, never a sign
        i += length;
        continue;
      }
    }
    if (c == u'<') {
      const qsizetype close = text.indexOf(u'>', i + 1);
      const QStringView inside = close > 0 ? text.mid(i + 1, close - i - 1) : QStringView();
      if (html && close > 0) {
        const QString tag = inside.trimmed().toString().toLower();
        if (tag == u"br" || tag == u"br/" || tag == u"br /")
          out.Break();
        i = close + 1;
        continue;
      }
      // An autolink: a scheme, a colon and no blank or '<' inside.
      const qsizetype colon = inside.indexOf(u':');
      if (close > 0 && colon > 1 && !inside.contains(u' ') && !inside.contains(u'<')) {
        out.Text(inside);
        i = close + 1;
        continue;
      }
    }
    if (c == u'[' && !html) {
      // [text](destination): the text, read as inline Markdown itself.
      qsizetype j = i + 1, depth = 1;
      for (; j < n && depth > 0; ++j) {
        if (text[j] == u'\\')
          ++j;
        else if (text[j] == u'[')
          ++depth;
        else if (text[j] == u']')
          --depth;
      }
      if (depth == 0 && j < n && text[j] == u'(') {
        const bool angle = j + 1 < n && text[j + 1] == u'<';
        const qsizetype end = angle ? text.indexOf(QStringLiteral(">)"), j + 2) : text.indexOf(u')', j + 1);
        if (end > 0) {
          Inline(text.mid(i + 1, j - 1 - (i + 1)), out, TInlineSyntax::Markdown);
          i = end + (angle ? 2 : 1);
          continue;
        }
      }
    }
    char32_t code = c.unicode();
    qsizetype length = 1;
    if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(c, text[i + 1]);
      length = 2;
    }
    const QString sign = SignOfSymbol(code);
    if (!sign.isEmpty())
      out.Element(sign);
    else
      out.Text(text.mid(i, length));
    i += length;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Markdown blocks

bool IsBlank(QStringView line) { return line.trimmed().isEmpty(); }

// The line without up to three leading spaces; `indented` when it had four or more (or a tab) there.
QStringView Unindented(QStringView line, bool *indented = nullptr) {
  qsizetype i = 0;
  while (i < line.size() && i < 3 && line[i] == u' ')
    ++i;
  if (indented)
    *indented = i < line.size() && (line[i] == u' ' || line[i] == u'\t');
  return line.mid(i);
}

bool StartsQuote(QStringView line) {
  bool indented;
  const QStringView rest = Unindented(line, &indented);
  return !indented && rest.startsWith(u'>');
}

bool StartsDetails(QStringView line) {
  bool indented;
  const QStringView rest = Unindented(line, &indented);
  if (indented || !rest.startsWith(QLatin1String("<details"), Qt::CaseInsensitive))
    return false;
  return rest.size() == 8 || rest[8] == u'>' || rest[8] == u' ' || rest[8] == u'\t';
}

bool EndsDetails(QStringView line) { return line.trimmed().compare(QLatin1String("</details>"), Qt::CaseInsensitive) == 0; }

bool StartsFence(QStringView line, QStringView &fence) {
  bool indented;
  const QStringView rest = Unindented(line, &indented);
  if (indented || rest.size() < 3)
    return false;
  const QChar mark = rest[0];
  if (mark != u'`' && mark != u'~')
    return false;
  qsizetype count = 0;
  while (count < rest.size() && rest[count] == mark)
    ++count;
  if (count < 3)
    return false;
  fence = rest.left(count);
  return true;
}

class TMarkdownReader {
public:
  // Reads the blocks of `lines` into `out`, each block a paragraph of its own.
  void Blocks(const std::vector<QStringView> &lines, TContentBuilder &out) {
    std::size_t i = 0;
    while (i < lines.size()) {
      const QStringView line = lines[i];
      QStringView fence;
      if (IsBlank(line)) {
        ++i;
      } else if (StartsQuote(line)) {
        std::vector<QStringView> inner;
        for (; i < lines.size() && StartsQuote(lines[i]); ++i) {
          QStringView rest = Unindented(lines[i]).mid(1);
          if (rest.startsWith(u' '))
            rest = rest.mid(1);
          inner.push_back(rest);
        }
        Comment(inner, out);
      } else if (StartsDetails(line)) {
        i = Frame(lines, i, out);
      } else if (StartsFence(line, fence)) {
        // Code is kept as text, line by line, exactly as it stands between its fences.
        for (++i; i < lines.size() && !Unindented(lines[i]).startsWith(fence); ++i) {
          out.Break();
          out.Text(lines[i]);
        }
        ++i;
      } else {
        for (; i < lines.size() && !IsBlank(lines[i]) && !StartsQuote(lines[i]) && !StartsDetails(lines[i]); ++i)
          TextLine(lines[i], out);
      }
    }
  }

private:
  static void TextLine(QStringView line, TContentBuilder &out) {
    qsizetype start = 0;
    while (start < line.size() && (line[start] == u' ' || line[start] == u'\t'))
      ++start;
    qsizetype end = line.size();
    while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
      --end;
    // A backslash at the end is a hard break's mark, unless it is itself escaped.
    qsizetype backslashes = 0;
    while (end - backslashes > start && line[end - backslashes - 1] == u'\\')
      ++backslashes;
    if (backslashes % 2 == 1)
      --end;
    out.Break();
    Inline(line.mid(start, end - start), out, TInlineSyntax::Markdown);
  }

  void Comment(const std::vector<QStringView> &inner, TContentBuilder &out) {
    out.Break();
    TKnot &comment = out.Element(QStringLiteral("Comment"));
    std::vector<QStringView> lines = inner;
    // The mark the export puts at the start of a comment: alone on its line, or before its first text.
    QString mark;
    mark += QChar(QChar::highSurrogate(kCommentMark));
    mark += QChar(QChar::lowSurrogate(kCommentMark));
    if (!lines.empty() && lines.front().startsWith(mark)) {
      QStringView rest = lines.front().mid(mark.size());
      if (rest.trimmed().isEmpty())
        lines.erase(lines.begin());
      else if (rest.startsWith(u' '))
        lines.front() = rest.mid(1);
    }
    TContentBuilder content(comment);
    Blocks(lines, content);
  }

  // Reads the <details> block starting at lines[i] into a logic frame; answers the line after its end.
  std::size_t Frame(const std::vector<QStringView> &lines, std::size_t i, TContentBuilder &out) {
    const QStringView open = Unindented(lines[i]);
    const qsizetype tagEnd = open.indexOf(u'>');
    const QStringView attributes = tagEnd > 0 ? open.mid(8, tagEnd - 8) : open.mid(8);
    const bool expanded = attributes.contains(QLatin1String("open"), Qt::CaseInsensitive);
    // What follows the opening tag on its line and on the next ones up to </summary> is the caption.
    QString head = tagEnd > 0 ? open.mid(tagEnd + 1).toString() : QString();
    std::size_t next = i + 1;
    QString caption;
    const auto summaryIn = [](const QString &text, QString &found) {
      const qsizetype start = text.indexOf(QLatin1String("<summary"), 0, Qt::CaseInsensitive);
      if (start < 0)
        return false;
      const qsizetype open = text.indexOf(u'>', start);
      const qsizetype close = text.indexOf(QLatin1String("</summary>"), 0, Qt::CaseInsensitive);
      if (open < 0 || close < open)
        return false;
      found = text.mid(open + 1, close - open - 1);
      return true;
    };
    if (!summaryIn(head, caption) && next < lines.size() && summaryIn(lines[next].toString(), caption))
      ++next;
    // The content: the lines up to the </details> that closes this block, nested blocks counted.
    std::vector<QStringView> inner;
    int depth = 1;
    for (; next < lines.size(); ++next) {
      if (StartsDetails(lines[next]))
        ++depth;
      else if (EndsDetails(lines[next]) && --depth == 0)
        break;
      inner.push_back(lines[next]);
    }
    out.Break();
    TKnot &frame = out.Element(QStringLiteral("LogicFrame"));
    if (!expanded)
      frame.WriteBool(QStringLiteral("Expanded"), false);
    if (!caption.trimmed().isEmpty()) {
      TKnot &part = *frame.AddChild(QStringLiteral("Caption"));
      TContentBuilder builder(part);
      Inline(caption, builder, TInlineSyntax::Html);
    }
    TKnot &content = *frame.AddChild(QStringLiteral("Content"));
    {
      TContentBuilder builder(content);
      Blocks(inner, builder);
    }
    if (!content.FirstKnot())
      content.Free();
    return next + 1;
  }
};

}  // namespace

TImportFormat ImportFormatOfFile(const QString &fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == u"txt" || suffix == u"text")
    return TImportFormat::PlainText;
  if (suffix == u"md" || suffix == u"markdown")
    return TImportFormat::Markdown;
  return TImportFormat::DataFile;
}

QString DecodeText(const QByteArray &bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    return decoder(bytes.mid(2));
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (!utf8.hasError())
    return text;
  QStringDecoder system(QStringDecoder::System);
  return system(bytes);
}

TNodePtr<TKnot> ImportText(const QString &text, TImportFormat format) {
  TNodePtr<TKnot> document = DocumentKnot();
  {
    TContentBuilder out(*document);
    const std::vector<QStringView> lines = Lines(text);
    if (format == TImportFormat::Markdown) {
      TMarkdownReader().Blocks(lines, out);
    } else {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
          document->AddChild(QStringLiteral("Br"));
        out.Text(lines[i]);
        out.Flush();
      }
    }
  }
  return document;
}

TNodePtr<TKnot> ReadImportFile(const QString &fileName) {
  const TImportFormat format = ImportFormatOfFile(fileName);
  if (format == TImportFormat::DataFile) {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    knot->LoadFromFile(fileName);
    return knot;
  }
  return ImportText(DecodeText(ReadWholeFile(fileName)), format);
}
