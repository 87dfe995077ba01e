#include "plExport.h"

#include "cuFileSystem.h"
#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "diClasses.h"
#include "diCommonElements.h"
#include "diFiling.h"
#include "diResources.h"
#include "diTextorElement.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <array>

namespace {

// ---------------------------------------------------------------------------------------------------------
// The content model as the writers see it.

struct TSignKind {
  const char16_t *KnotName;
  int Caption;        // string id of its name
  char32_t Symbol;    // how Markdown shows it
  TCommonElementsImage Image;  // cell of the strip "diCommonElementsSmallImages"
};

// One code point each, without variation selectors, so that a reader finds them again character by
// character.
constexpr std::array<TSignKind, 6> kSigns = {{
    {u"Star", sidItemStar, U'\u2605', TCommonElementsImage::Star},
    {u"Information", sidItemInformation, U'\u2139', TCommonElementsImage::Information},
    {u"Question", sidItemQuestion, U'\u2753', TCommonElementsImage::Question},
    {u"Important", sidItemImportant, U'\u26A0', TCommonElementsImage::Important},
    {u"Stop", sidItemStop, U'\u26D4', TCommonElementsImage::Stop},
    {u"Ready", sidItemReady, U'\u2705', TCommonElementsImage::Ready},
}};

const TSignKind *FindSign(QStringView knotName) {
  for (const TSignKind &sign : kSigns)
    if (knotName == QStringView(sign.KnotName))
      return &sign;
  return nullptr;
}

// Symbols with a meaning of their own in Markdown output: typed as text they are written as character
// references, so that a reader does not take them for signs or comment marks.
bool IsReservedSymbol(char32_t c) {
  if (c == kCommentMark)
    return true;
  for (const TSignKind &sign : kSigns)
    if (sign.Symbol == c)
      return true;
  return false;
}

enum class TItemKind : std::uint8_t { Chars, Break, Sign, Comment, Frame, Table, Other };

TItemKind KindOf(const TKnot &knot, const TSignKind *&sign) {
  const QString &name = knot.Name();
  sign = nullptr;
  if (name == u"Chars")
    return TItemKind::Chars;
  if (name == u"Br")
    return TItemKind::Break;
  if (name == u"Comment")
    return TItemKind::Comment;
  if (name == u"LogicFrame")
    return TItemKind::Frame;
  if (name == u"Table")
    return TItemKind::Table;
  if ((sign = FindSign(name)))
    return TItemKind::Sign;
  return TItemKind::Other;
}

QString ParamText(const TKnot &knot, QStringView name) {
  const TKnotParam *p = knot.FindParam(name);
  return p ? p->TextValue() : QString();
}

bool FrameExpanded(const TKnot &frame) {
  const TKnotParam *p = frame.FindParam(u"Expanded");
  return !p || p->TextValue() != u"0";
}

// The frame's part knot named `name`, or null.
const TKnot *FramePart(const TKnot &frame, QStringView name) {
  for (const TKnot *k = frame.FirstKnot(); k; k = k->NextKnot())
    if (k->Name() == name)
      return k;
  return nullptr;
}

// One paragraph of a content knot: the children from First up to (without) End, a "Br" or null.
struct TParagraphSpan {
  const TKnot *First;
  const TKnot *End;
};

// Calls `paragraph(span)` for every paragraph of `content`; a content without children has none.
template <class F> void ForEachParagraph(const TKnot &content, F paragraph) {
  const TKnot *first = content.FirstKnot();
  if (!first)
    return;
  const TKnot *k = first;
  for (;;) {
    while (k && k->Name() != u"Br")
      k = k->NextKnot();
    paragraph(TParagraphSpan{first, k});
    if (!k)
      return;
    first = k = k->NextKnot();
  }
}

// One item of a paragraph as an exporter writes it. Character knots that follow one another come as one
// Chars item whose Text joins them, so links and escapes see the whole run; a break or an unknown element
// ends a run like any other item.
struct TParagraphItem {
  TItemKind Kind;
  const TKnot *Knot;      // null for a joined Chars item
  const TSignKind *Sign;  // set for a Sign item
  QStringView Text;       // the joined characters of a Chars item
};

// Calls `visit(item)` for every item of `span` in order.
template <class F> void ForEachItem(TParagraphSpan span, F visit) {
  QString run;
  const auto flush = [&run, &visit] {
    if (!run.isEmpty())
      visit(TParagraphItem{TItemKind::Chars, nullptr, nullptr, run});
    run.clear();
  };
  for (const TKnot *k = span.First; k != span.End; k = k->NextKnot()) {
    const TSignKind *sign;
    const TItemKind kind = KindOf(*k, sign);
    if (kind == TItemKind::Chars) {
      run += ParamText(*k, u"Value");
      continue;
    }
    flush();
    visit(TParagraphItem{kind, k, sign, {}});
  }
  flush();
}


// Whether a character may stand in an HTML document: TAB and every code point but controls, noncharacters
// and unpaired surrogates. `c` is a whole code point.
bool IsWritable(char32_t c) {
  if (c < 0x20)
    return c == u'\t';
  if (c >= 0x7F && c <= 0x9F)
    return false;
  if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
    return false;
  return !(c >= 0xD800 && c <= 0xDFFF);
}

void AppendCodePoint(QString &out, char32_t c) {
  if (QChar::requiresSurrogates(c)) {
    out += QChar(QChar::highSurrogate(c));
    out += QChar(QChar::lowSurrogate(c));
  } else {
    out += QChar(char16_t(c));
  }
}

void AppendCharacterReference(QString &out, char32_t c) {
  out += QLatin1String("&#x");
  out += QString::number(uint(c), 16).toUpper();
  out += QLatin1Char(';');
}

// The target of a link token the program itself would open, in the form a browser reads; empty when the
// token is no such link (another scheme, the backslash form, or no valid URL).
QString LinkTarget(QStringView token) {
  static const char *const schemes[] = {"http://", "https://", "ftp://", "file://"};
  bool openable = false;
  for (const char *scheme : schemes)
    openable = openable || token.startsWith(QLatin1StringView(scheme), Qt::CaseInsensitive);
  if (!openable)
    return {};
  const QUrl url(token.toString(), QUrl::StrictMode);
  if (!url.isValid())
    return {};
  return QString::fromLatin1(url.toEncoded());
}

// Calls `text(start, length)` and `link(start, length, target)` for the pieces of `text` in order.
template <class T, class L> void SplitLinks(QStringView text, T plain, L link) {
  // Every link holds a colon; most paragraphs hold none and need no tokens.
  if (!text.contains(u':')) {
    if (!text.isEmpty())
      plain(0, text.size());
    return;
  }
  qsizetype done = 0;
  ForEachLinkToken(text, [&](qsizetype start, qsizetype length) {
    const QString target = LinkTarget(text.mid(start, length));
    if (target.isEmpty())
      return;
    if (start > done)
      plain(done, start - done);
    link(start, length, target);
    done = start + length;
  });
  if (done < text.size())
    plain(done, text.size() - done);
}

// ---------------------------------------------------------------------------------------------------------
// HTML

// The sign's picture as a data URL, made once per sign from the built-in strip.
const QString &SignPicture(const TSignKind &sign) {
  static const std::array<QString, kSigns.size()> pictures = [] {
    std::array<QString, kSigns.size()> made;
    const QImage strip(RenderResourcePath(QStringLiteral("diCommonElementsSmallImages")));
    for (std::size_t i = 0; i < kSigns.size(); ++i) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      strip.copy(int(Index(kSigns[i].Image)) * 16, 0, 16, 16).save(&buffer, "PNG");
      made[i] = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }
    return made;
  }();
  return pictures[std::size_t(&sign - kSigns.data())];
}

const char *const kPageStyle =
    "body{font-family:sans-serif;line-height:1.45;max-width:60em;margin:1em auto;padding:0 1em;color:#202020}\n"
    "p,div.p{margin:0;white-space:pre-wrap;overflow-wrap:break-word}\n"
    "img.sign{width:16px;height:16px;vertical-align:-3px}\n"
    "span.sign{display:inline-block;width:16px;height:16px;vertical-align:-3px;background-size:16px 16px;"
    "-webkit-print-color-adjust:exact;print-color-adjust:exact}\n"
    "a{color:#0645ad}\n"
    "@media print{body{max-width:none;margin:0}details.frame{break-inside:avoid}aside.comment{box-shadow:none}}\n";

// Comments and frames carry their look in attributes of their own, so that a fragment pasted into a mail
// or an office document still looks like them without the page's style sheet.
const char *const kCommentStyle =
    "display:inline-block;vertical-align:top;max-width:45em;margin:1px 3px;padding:1px 6px;"
    "background:#fff6a8;border:1px solid #d6bf4f;border-radius:2px;box-shadow:1px 1px 2px rgba(0,0,0,.25)";
const char *const kFrameStyle = "margin:2px 0;padding:1px 6px;border:1px solid #b7c3d7;border-radius:3px";
const char *const kSummaryStyle = "cursor:pointer;font-weight:bold;white-space:pre-wrap";
const char *const kFrameContentStyle = "padding:2px 0 4px 16px";
const char *const kTableStyle = "border-collapse:separate;border-spacing:3px;border:1px solid #b7c3d7";
const char *const kCellStyle = "vertical-align:top;padding:1px 4px;border:1px solid #c8c8c8";

class THtmlWriter {
public:
  explicit THtmlWriter(QString &out) : FOut(out) {}

  // Signs as the page's style sheet draws them (the page's style sheet), instead of pictures of their own.
  void SetPage() { FPage = true; }

  // Block content: every paragraph a <p>, or a <div class="p"> when it holds a comment or a frame (which
  // are not allowed inside <p>); an empty paragraph keeps its line.
  void Blocks(const TKnot &content) {
    ForEachParagraph(content, [this](TParagraphSpan span) {
      bool blocks = false;
      for (const TKnot *k = span.First; k != span.End; k = k->NextKnot())
        blocks = blocks || k->Name() == u"Comment" || k->Name() == u"LogicFrame" || k->Name() == u"Table";
      const bool empty = span.First == span.End;
      FOut += blocks ? QLatin1String("<div class=\"p\">") : QLatin1String("<p>");
      if (empty)
        FOut += QLatin1String("<br>");
      Items(span, blocks ? TContext::Flow : TContext::Phrasing);
      FOut += blocks ? QLatin1String("</div>") : QLatin1String("</p>");
      // Line breaks between blocks only at the top: inside a paragraph, whose blanks are kept (pre-wrap),
      // they would show.
      if (FDepth == 0)
        FOut += QLatin1Char('\n');
    });
  }

  // Runs without a character to replace are copied whole; only the characters below are looked at one by
  // one (a page holds megabytes of text).
  // Inside an attribute value the quote is escaped too.
  enum class TEscapeIn : std::uint8_t { Text, Attribute };
  void Escaped(QStringView text, TEscapeIn in = TEscapeIn::Text) {
    const bool attribute = in == TEscapeIn::Attribute;
    const qsizetype n = text.size();
    qsizetype done = 0;
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t c = text[i].unicode();
      if (!NeedsCare(c, attribute))
        continue;
      FOut += text.mid(done, i - done);
      qsizetype length = 1;
      char32_t code = c;
      if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
        code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        length = 2;
      }
      if (!IsWritable(code))
        code = U'\uFFFD';
      switch (code) {
      case U'&':
        FOut += QLatin1String("&amp;");
        break;
      case U'<':
        FOut += QLatin1String("&lt;");
        break;
      case U'>':
        FOut += QLatin1String("&gt;");
        break;
      case U'"':
        FOut += QLatin1String("&quot;");
        break;
      default:
        if (FSymbolsAsReferences && IsReservedSymbol(code))
          AppendCharacterReference(FOut, code);
        else
          AppendCodePoint(FOut, code);
      }
      i += length - 1;
      done = i + 1;
    }
    FOut += text.mid(done);
  }

  // Phrasing content for a <summary> inside Markdown: signs as their symbols (typed symbols as references),
  // no anchors, comments and frames as their text.
  void SummaryForMarkdown(const TKnot &content) {
    FSymbolsAsReferences = FSignsAsSymbols = FFlatten = true;
    Phrasing(content);
  }

  // Paragraphs joined by <br>, for places that take only phrasing content.
  void Phrasing(const TKnot &content) {
    bool first = true;
    ForEachParagraph(content, [this, &first](TParagraphSpan span) {
      if (!first)
        FOut += QLatin1String("<br>");
      first = false;
      Items(span, TContext::Phrasing);
    });
  }

  // A table knot as a <table>: one <tr> per "Row", one <td> per "Cell" with the cell's paragraphs.
  void Table(const TKnot &table) {
    FOut += QLatin1String("<table style=\"") + QLatin1String(kTableStyle) + QLatin1String("\">");
    for (const TKnot *row = table.FirstKnot(); row; row = row->NextKnot()) {
      if (row->Name() != u"Row")
        continue;
      FOut += QLatin1String("<tr>");
      for (const TKnot *cell = row->FirstKnot(); cell; cell = cell->NextKnot()) {
        if (cell->Name() != u"Cell")
          continue;
        FOut += QLatin1String("<td style=\"") + QLatin1String(kCellStyle) + QLatin1String("\">");
        ++FDepth;
        Blocks(*cell);
        --FDepth;
        FOut += QLatin1String("</td>");
      }
      FOut += QLatin1String("</tr>");
    }
    FOut += QLatin1String("</table>");
  }

private:
  enum class TContext : std::uint8_t { Flow, Phrasing };

  bool NeedsCare(char16_t c, bool attribute) const {
    if (c < 0x20)
      return c != u'\t';
    if (c < 0x7F)
      return c == u'&' || c == u'<' || c == u'>' || (attribute && c == u'"');
    if (c <= 0x9F || c >= 0xD800)
      return true;  // controls, surrogates, noncharacters (and the comment mark's surrogates)
    return FSymbolsAsReferences && IsReservedSymbol(c);
  }

  void Items(TParagraphSpan span, TContext context) {
    ForEachItem(span, [this, context](const TParagraphItem &item) {
      switch (item.Kind) {
      case TItemKind::Chars:
        Text(item.Text);
        break;
      case TItemKind::Sign:
        Sign(*item.Sign);
        break;
      case TItemKind::Comment:
        Comment(*item.Knot, context);
        break;
      case TItemKind::Frame:
        Frame(*item.Knot, context);
        break;
      case TItemKind::Table:
        TableIn(*item.Knot, context);
        break;
      case TItemKind::Break:
      case TItemKind::Other:
        break;
      }
    });
  }

  void Text(QStringView text) {
    if (FFlatten) {
      Escaped(text);
      return;
    }
    SplitLinks(
        text, [&](qsizetype start, qsizetype length) { Escaped(text.mid(start, length)); },
        [&](qsizetype start, qsizetype length, const QString &target) {
          FOut += QLatin1String("<a href=\"");
          Escaped(target, TEscapeIn::Attribute);
          FOut += QLatin1String("\">");
          Escaped(text.mid(start, length));
          FOut += QLatin1String("</a>");
        });
  }

  void Sign(const TSignKind &sign) {
    if (FSignsAsSymbols) {
      AppendCodePoint(FOut, sign.Symbol);
      return;
    }
    const QString name = LoadString(sign.Caption);
    if (FPage) {
      // A page draws each sign from its style sheet, which holds each picture once: a large document
      // with thousands of signs stays small.
      FOut += QLatin1String("<span class=\"sign sign-");
      FOut += QStringView(sign.KnotName);
      FOut += QLatin1String("\" role=\"img\" aria-label=\"");
      Escaped(name, TEscapeIn::Attribute);
      FOut += QLatin1String("\" title=\"");
      Escaped(name, TEscapeIn::Attribute);
      FOut += QLatin1String("\"></span>");
      return;
    }
    FOut += QLatin1String("<img class=\"sign\" src=\"");
    FOut += SignPicture(sign);
    FOut += QLatin1String("\" alt=\"");
    Escaped(name, TEscapeIn::Attribute);
    FOut += QLatin1String("\" title=\"");
    Escaped(name, TEscapeIn::Attribute);
    FOut += QLatin1String("\" width=\"16\" height=\"16\">");
  }

  void Comment(const TKnot &comment, TContext context) {
    if (FFlatten) {
      Phrasing(comment);
      return;
    }
    if (context == TContext::Flow) {
      FOut += QLatin1String("<aside class=\"comment\" style=\"") + QLatin1String(kCommentStyle) + QLatin1String("\">");
      ++FDepth;
      Blocks(comment);
      --FDepth;
      FOut += QLatin1String("</aside>");
    } else {
      FOut += QLatin1String("<span class=\"comment\" style=\"") + QLatin1String(kCommentStyle) + QLatin1String("\">");
      Phrasing(comment);
      FOut += QLatin1String("</span>");
    }
  }

  void Frame(const TKnot &frame, TContext context) {
    const TKnot *caption = FramePart(frame, u"Caption");
    const TKnot *content = FramePart(frame, u"Content");
    if (FFlatten || context == TContext::Phrasing) {
      // Only phrasing content may stand here: the caption, then the content, as lines of text.
      if (caption)
        Phrasing(*caption);
      if (content) {
        FOut += QLatin1String("<br>");
        Phrasing(*content);
      }
      return;
    }
    FOut += QLatin1String("<details class=\"frame\" style=\"") + QLatin1String(kFrameStyle) + QLatin1Char('"');
    if (FrameExpanded(frame))
      FOut += QLatin1String(" open");
    FOut += QLatin1String("><summary style=\"") + QLatin1String(kSummaryStyle) + QLatin1String("\">");
    if (caption)
      Phrasing(*caption);
    FOut += QLatin1String("</summary><div class=\"content\" style=\"") + QLatin1String(kFrameContentStyle) +
            QLatin1String("\">");
    ++FDepth;
    if (content)
      Blocks(*content);
    --FDepth;
    FOut += QLatin1String("</div></details>");
  }

  // Where only phrasing content may stand, the cells' text: cells separated by a space, rows by <br>.
  void TableIn(const TKnot &table, TContext context) {
    if (!FFlatten && context == TContext::Flow) {
      Table(table);
      return;
    }
    bool firstRow = true;
    for (const TKnot *row = table.FirstKnot(); row; row = row->NextKnot()) {
      if (row->Name() != u"Row")
        continue;
      if (!firstRow)
        FOut += QLatin1String("<br>");
      firstRow = false;
      bool firstCell = true;
      for (const TKnot *cell = row->FirstKnot(); cell; cell = cell->NextKnot()) {
        if (cell->Name() != u"Cell")
          continue;
        if (!firstCell)
          FOut += QLatin1Char(' ');
        firstCell = false;
        Phrasing(*cell);
      }
    }
  }

  QString &FOut;
  bool FPage = false;                 // a whole page, whose style sheet has the signs' pictures
  int FDepth = 0;                     // comments and frames the writer is inside
  bool FSymbolsAsReferences = false;  // reserved symbols typed as text become character references
  bool FSignsAsSymbols = false;       // signs as their symbols instead of pictures
  bool FFlatten = false;              // no anchors; comments and frames as their text
};

QString HtmlPage(const TKnot &content, const TExportOptions &options) {
  QString out;
  out.reserve(1024);
  THtmlWriter writer(out);
  if (options.Extent == TExportExtent::Page) {
    out += QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    writer.Escaped(options.Title.isEmpty() ? QStringLiteral("Quillnote") : options.Title);
    out += QLatin1String("</title>\n<style>\n") + QLatin1String(kPageStyle);
    for (const TSignKind &sign : kSigns)
      out += QLatin1String(".sign-") + QString::fromUtf16(sign.KnotName) + QLatin1String("{background-image:url(") +
             SignPicture(sign) + QLatin1String(")}\n");
    out += QLatin1String("</style>\n</head>\n<body>\n");
    writer.SetPage();
  }
  writer.Blocks(content);
  if (options.Extent == TExportExtent::Page)
    out += QLatin1String("</body>\n</html>\n");
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Markdown

// Writes blocks separated by blank lines. A block quote is written by a writer of its own and its lines
// prefixed, so that quotes nest.
class TMarkdownWriter {
public:
  explicit TMarkdownWriter(QString &out) : FOut(out) {}

  // The paragraphs of `content` as blocks. A paragraph's text and signs form one Markdown paragraph; a
  // comment or a frame inside it ends that paragraph and stands as a block of its own, and the text after
  // it starts another. Empty paragraphs give no block (Markdown has no empty paragraph).
  void Blocks(const TKnot &content) {
    ForEachParagraph(content, [this](TParagraphSpan span) {
      QString line;
      const auto flushLine = [this, &line] {
        if (!line.isEmpty())
          Paragraph(line);
        line.clear();
      };
      ForEachItem(span, [this, &line, &flushLine](const TParagraphItem &item) {
        switch (item.Kind) {
        case TItemKind::Chars:
          Text(line, item.Text);
          break;
        case TItemKind::Sign:
          AppendCodePoint(line, item.Sign->Symbol);
          break;
        case TItemKind::Comment:
          flushLine();
          Comment(*item.Knot);
          break;
        case TItemKind::Frame:
          flushLine();
          Frame(*item.Knot);
          break;
        case TItemKind::Table: {
          // Markdown has no table of rich cells: the table stands as an HTML block.
          flushLine();
          StartBlock();
          THtmlWriter html(FOut);
          html.Table(*item.Knot);
          FOut += QLatin1Char('\n');
          break;
        }
        case TItemKind::Break:
        case TItemKind::Other:
          break;
        }
      });
      flushLine();
    });
  }

private:
  void StartBlock() {
    if (FBlocks++ > 0)
      FOut += QLatin1Char('\n');
  }
  void Line(QStringView text) {
    FOut += text;
    FOut += QLatin1Char('\n');
  }

  // One Markdown paragraph. Leading and trailing blanks, which Markdown would strip, become character
  // references; a first character that would open a heading, a list or a thematic break is escaped.
  void Paragraph(const QString &line) {
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const auto references = [](QStringView blanks) {
      QString out;
      for (QChar c : blanks)
        out += c == u' ' ? QLatin1String("&#32;") : QLatin1String("&#9;");
      return out;
    };
    qsizetype lead = 0;
    while (lead < line.size() && isBlank(line[lead]))
      ++lead;
    qsizetype trail = line.size();
    while (trail > lead && isBlank(line[trail - 1]))
      --trail;
    StartBlock();
    if (lead == 0 && trail == line.size() && !NeedsLineStartEscape(line)) {
      Line(line);  // the common case, without copies
      return;
    }
    QString body = line.mid(lead, trail - lead);
    if (lead == 0 && !body.isEmpty())
      EscapeLineStart(body);
    Line(references(QStringView(line).left(lead)) + body + references(QStringView(line).mid(trail)));
  }

  static bool NeedsLineStartEscape(QStringView line) {
    if (line.isEmpty())
      return false;
    const QChar first = line[0];
    return first == u'#' || first == u'-' || first == u'+' || first == u'=' || (first >= u'0' && first <= u'9');
  }

  static void EscapeLineStart(QString &line) {
    const QChar first = line[0];
    if (first == u'#' || first == u'-' || first == u'+' || first == u'=') {
      line.prepend(QLatin1Char('\\'));
      return;
    }
    qsizetype digits = 0;
    while (digits < line.size() && line[digits] >= u'0' && line[digits] <= u'9')
      ++digits;
    if (digits > 0 && digits < line.size() && (line[digits] == u'.' || line[digits] == u')'))
      line.insert(digits, QLatin1Char('\\'));
  }

  // Text with links: link tokens the program opens become [text](<target>), the rest escaped.
  static void Text(QString &line, QStringView text) {
    SplitLinks(
        text, [&](qsizetype start, qsizetype length) { Escaped(line, text.mid(start, length)); },
        [&](qsizetype start, qsizetype length, const QString &target) {
          line += QLatin1Char('[');
          Escaped(line, text.mid(start, length));
          line += QLatin1String("](<");
          line += target;
          line += QLatin1String(">)");
        });
  }

  static bool NeedsCare(char16_t c) {
    switch (c) {
    case u'\\':
    case u'`':
    case u'*':
    case u'_':
    case u'[':
    case u']':
    case u'<':
    case u'>':
    case u'|':
    case u'~':
    case u'&':
      return true;
    default:
      if (c < 0x20)
        return c != u'\t';
      if (c < 0x7F)
        return false;
      return c <= 0x9F || c >= 0xD800 || IsReservedSymbol(c);
    }
  }

  // As THtmlWriter::Escaped: runs without a character to escape are copied whole.
  static void Escaped(QString &line, QStringView text) {
    const qsizetype n = text.size();
    qsizetype done = 0;
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t c = text[i].unicode();
      if (!NeedsCare(c))
        continue;
      line += text.mid(done, i - done);
      qsizetype length = 1;
      char32_t code = c;
      if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
        code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        length = 2;
      }
      if (!IsWritable(code))
        code = U'\uFFFD';
      if (code < 0x7F && code != U'\t') {
        line += QLatin1Char('\\');
        line += QChar(char16_t(code));
      } else if (IsReservedSymbol(code)) {
        AppendCharacterReference(line, code);
      } else {
        AppendCodePoint(line, code);
      }
      i += length - 1;
      done = i + 1;
    }
    line += text.mid(done);
  }

  // A block quote whose first paragraph starts with the comment mark; the mark stands as a paragraph of
  // its own when the comment starts with a frame or holds nothing.
  void Comment(const TKnot &comment) {
    QString inner;
    TMarkdownWriter(inner).Blocks(comment);
    QString mark;
    AppendCodePoint(mark, kCommentMark);
    if (inner.isEmpty())
      inner = mark + QLatin1Char('\n');
    else if (inner.startsWith(u'<'))
      inner.prepend(mark + QLatin1String("\n\n"));
    else
      inner.prepend(mark + QLatin1Char(' '));
    StartBlock();
    for (QStringView line : QStringView(inner).chopped(1).split(u'\n'))
      Line(line.isEmpty() ? QString(QLatin1Char('>')) : QLatin1String("> ") + line.toString());
  }

  // An HTML <details> block around the content's blocks; the caption is HTML inside <summary>.
  void Frame(const TKnot &frame) {
    StartBlock();
    Line(FrameExpanded(frame) ? QStringLiteral("<details open>") : QStringLiteral("<details>"));
    QString summary = QStringLiteral("<summary>");
    if (const TKnot *caption = FramePart(frame, u"Caption"))
      THtmlWriter(summary).SummaryForMarkdown(*caption);
    summary += QLatin1String("</summary>");
    Line(summary);
    FOut += QLatin1Char('\n');
    if (const TKnot *content = FramePart(frame, u"Content")) {
      QString inner;
      TMarkdownWriter(inner).Blocks(*content);
      if (!inner.isEmpty())
        FOut += inner + QLatin1Char('\n');
    }
    Line(u"</details>");
  }

  QString &FOut;
  int FBlocks = 0;  // blocks written so far
};

}  // namespace

QString SignSymbol(QStringView knotName) {
  const TSignKind *sign = FindSign(knotName);
  QString symbol;
  if (sign)
    AppendCodePoint(symbol, sign->Symbol);
  return symbol;
}

QString SignOfSymbol(char32_t symbol) {
  for (const TSignKind &sign : kSigns)
    if (sign.Symbol == symbol)
      return QString::fromUtf16(sign.KnotName);
  return {};
}

QString ExportContent(const TKnot &content, const TExportOptions &options) {
  if (options.Format == TExportFormat::Html)
    return HtmlPage(content, options);
  QString out;
  TMarkdownWriter(out).Blocks(content);
  return out;
}

QString ClipboardHtml(const TKnot &content) {
  TExportOptions options;
  options.Extent = TExportExtent::Fragment;
  return ExportContent(content, options);
}

std::optional<TExportFormat> ExportFormatOfFile(const QString &fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == u"html" || suffix == u"htm")
    return TExportFormat::Html;
  if (suffix == u"md" || suffix == u"markdown")
    return TExportFormat::Markdown;
  return std::nullopt;
}

void ExportDocumentFile(TScheme &scheme, const QString &fileName, TExportFormat format) {
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  scheme.SaveToKnot(*scheme.Root(), TFilerMode::Document, *knot, TFilerOption::DocumentSave);
  TExportOptions options;
  options.Format = format;
  options.Title = QFileInfo(fileName).completeBaseName();
  AtomicWriteFile(fileName, ExportContent(*knot, options).toUtf8());
}
