// The generated document of quillnote-bench load, shared with the benchmarks that edit it: about
// 100,000 paragraphs (10 MB as a data file) with signs, links and tabs, the same every run.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QTextDocument;

// The width both documents are laid out at, in pixels.
constexpr int kBenchDocumentWidth = 800;

// One generated paragraph: an optional sign at its start, then its text (words, maybe a link, maybe a tab).
struct TGeneratedParagraph {
  int Sign = -1;  // index into the six sign type names, or -1
  QString Text;
  // Where the link stands in Text, if any.
  qsizetype LinkStart = -1, LinkLength = 0;
};

std::vector<TGeneratedParagraph> GenerateParagraphs();
// The data file as the document root writes it.
QByteArray DataFile(const std::vector<TGeneratedParagraph> &paragraphs);
// The same document as HTML for QTextDocument: one margin-less paragraph each, links as anchors, signs as
// 16 x 16 images named "sign0" to "sign5".
QString Html(const std::vector<TGeneratedParagraph> &paragraphs);
// A QTextDocument holding Html's text, laid out at kBenchDocumentWidth.
std::unique_ptr<QTextDocument> QtDocument(const QString &html);
