/*
 * Builds the generated document from a fixed seed and renders it two ways: as our data file
 * through a knot tree, and as HTML for a QTextDocument. GenerateParagraphs runs first; DataFile
 * and Html each take its result, and QtDocument takes Html's text, registering sign images under
 * the "signN" names that the HTML refers to.
 */
#include "benchGenerated.h"

#include "cuKnot.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QUrl>

#include <cmath>

namespace {
// The six signs by type name, in the order the generator cycles through them.
const char *const kSigns[] = {"Star", "Information", "Question", "Important", "Stop", "Ready"};
}  // namespace

std::vector<TGeneratedParagraph> GenerateParagraphs() {
  QRandomGenerator random(20261211);
  std::vector<TGeneratedParagraph> paragraphs(kGeneratedParagraphs);
  for (int p = 0; p < kGeneratedParagraphs; ++p) {
    TGeneratedParagraph &g = paragraphs[size_t(p)];
    const double u = random.generateDouble();
    // u lies in [0, 1), and the power 2.2 pushes most values toward 0, so lengths run from 10 to
    // 299 with more short ones: u = 0.5 gives 290 * 0.218 = 63, a length of 73.
    const int length = 10 + int(290 * std::pow(u, 2.2));
    if (p % 4 == 0)
      g.Sign = (p / 4) % 6;
    // length is at least 10, so bounded() always gets a positive bound.
    const int linkAt = p % 10 == 0 ? int(random.bounded(length)) : -1;
    const int tabAt = p % 20 == 0 ? int(random.bounded(length)) : -1;
    bool tabDone = tabAt < 0;
    while (g.Text.size() < length) {
      if (!g.Text.isEmpty()) {
        // The tab replaces the space before the first word that starts at or after tabAt, and only
        // once.
        const bool tab = !tabDone && g.Text.size() >= tabAt;
        tabDone = tabDone || tab;
        g.Text += tab ? QChar(u'\t') : QChar(u' ');
      }
      // The link goes in once, at the first word boundary at or past linkAt; continue skips the
      // word so the link counts toward the length.
      if (linkAt >= 0 && g.LinkStart < 0 && g.Text.size() >= linkAt) {
        g.LinkStart = g.Text.size();
        g.Text += QStringLiteral("https://example.org/notes/%1").arg(random.bounded(1000000));
        g.LinkLength = g.Text.size() - g.LinkStart;
        continue;
      }
      const int word = 1 + int(random.bounded(9));
      for (int i = 0; i < word; ++i)
        g.Text += QChar(u'a' + random.bounded(26));
    }
  }
  return paragraphs;
}

QByteArray DataFile(const std::vector<TGeneratedParagraph> &paragraphs) {
  TNodePtr<TKnot> top = MakeNode<TKnot>(QStringLiteral("Quillnote"));
  top->WriteStr(QStringLiteral("FormatVersion"), QStringLiteral("1.1"));
  top->SetAddedOptions(koPositionalChildren);
  const QString chars = QStringLiteral("Chars"), value = QStringLiteral("Value"), br = QStringLiteral("Br");
  bool first = true;
  for (const TGeneratedParagraph &g : paragraphs) {
    // A Br goes before every paragraph but the first, so n paragraphs get n - 1 breaks.
    if (!first)
      top->AddChild(br)->SetAddedOptions(koSameLine);
    first = false;
    if (g.Sign >= 0)
      top->AddChild(QString::fromLatin1(kSigns[g.Sign]));
    top->AddChild(chars)->WriteStr(value, g.Text);
  }
  return top->ToBytes(TTextEncoding::Utf8Bom);
}

QString Html(const std::vector<TGeneratedParagraph> &paragraphs) {
  QString html = QStringLiteral("<html><body style=\"white-space:pre-wrap\">");
  html.reserve(qsizetype(paragraphs.size()) * 140);
  for (const TGeneratedParagraph &g : paragraphs) {
    html += QStringLiteral("<p style=\"margin:0\">");
    if (g.Sign >= 0)
      html += QStringLiteral("<img src=\"sign%1\" width=\"16\" height=\"16\">").arg(g.Sign);
    if (g.LinkStart < 0) {
      html += g.Text.toHtmlEscaped();
    } else {
      const QString link = g.Text.mid(g.LinkStart, g.LinkLength);
      html += g.Text.left(g.LinkStart).toHtmlEscaped();
      html += QStringLiteral("<a href=\"%1\">%1</a>").arg(link);
      html += g.Text.mid(g.LinkStart + g.LinkLength).toHtmlEscaped();
    }
    html += QStringLiteral("</p>");
  }
  html += QStringLiteral("</body></html>");
  return html;
}


void AddSignImages(QTextDocument &document) {
  for (int i = 0; i < 6; ++i) {
    QImage sign(16, 16, QImage::Format_ARGB32_Premultiplied);
    // Hues 0, 60, ... 300 make the six images distinct.
    sign.fill(QColor::fromHsv(i * 60, 200, 200));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("sign%1").arg(i)), sign);
  }
}

std::unique_ptr<QTextDocument> QtDocument(const QString &html) {
  auto d = std::make_unique<QTextDocument>();
  AddSignImages(*d);
  d->setTextWidth(kBenchDocumentWidth);
  d->setHtml(html);
  // Asking for the size makes the layout run now, inside this call.
  d->documentLayout()->documentSize();
  return d;
}
