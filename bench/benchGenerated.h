// The generated document of the load and scroll benchmarks: about 100,000 paragraphs (some 10 MB as a data
// file) with signs, links and tabs, the same on every run and machine, as our data file and as HTML.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QTextDocument;

constexpr int kGeneratedParagraphs = 100000;
// The width both documents are laid out at, in pixels.
constexpr int kBenchDocumentWidth = 800;

// One generated paragraph: an optional sign at its start, then its text (words, maybe a link, maybe a tab).
struct TGeneratedParagraph {
  int Sign = -1;  // index into the six signs (Star, Information, Question, Important, Stop, Ready), or -1
  QString Text;
  // Where the link stands in Text, if any.
  qsizetype LinkStart = -1, LinkLength = 0;
};

// Fixed seed: every run and every machine gets the same document. Paragraph lengths run from 10 to 300
// characters, skewed towards short ones (mean about 100); every fourth paragraph starts with a sign,
// every tenth holds a link, every twentieth a tab.
std::vector<TGeneratedParagraph> GenerateParagraphs();
// The data file as the document root writes it: top knot "Quillnote" with "FormatVersion", positional
// children, each paragraph's sign as an empty knot, its text as one "Chars", and a "Br" on the line of the
// knot before it between two paragraphs.
QByteArray DataFile(const std::vector<TGeneratedParagraph> &paragraphs);
// The same document as HTML: one margin-less paragraph each, tabs kept by pre-wrap, links as anchors and
// signs as 16 x 16 images "sign0" to "sign5" that the reader registers with its document.
QString Html(const std::vector<TGeneratedParagraph> &paragraphs);
// Registers the six sign images of the HTML with `document`.
void AddSignImages(QTextDocument &document);
// A QTextDocument holding Html's text with the sign images, laid out at kBenchDocumentWidth.
std::unique_ptr<QTextDocument> QtDocument(const QString &html);
