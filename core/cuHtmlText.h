// The readable text of an HTML fragment, as a clipboard that holds only HTML offers it (browsers and mail
// programs put such fragments there). Pure text processing: nothing is fetched, loaded or run.
#pragma once

#include <QString>
#include <QStringView>

// The text a reader sees in `html`:
// - tags are removed; the content of script, style, template and title elements is dropped, comments and
//   declarations too;
// - block elements (paragraphs, headings, list items, table rows, divisions, ...) stand as lines of their
//   own (the paragraphs of a note), a br element ends a line, the cells of a table row are separated by
//   TAB;
// - white space runs collapse to one space and none stands at a line's start or end, except inside pre
//   elements, which keep their white space and line breaks;
// - character references (named ones of HTML's common set, decimal and hexadecimal) are decoded; an
//   unknown name stays as written, a number that names no character becomes U+FFFD;
// - lines are separated by LF; no empty line leads or trails.
QString HtmlToPlainText(QStringView html);
