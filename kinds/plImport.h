// Import of plain text and Markdown: a file becomes a document knot (top knot "Quillnote" with content
// children, as a data file holds them), which the document holder loads in place of its content as it
// loads an imported data file.
//
// Plain text: every line a paragraph. Markdown: every line of text a paragraph (the text as typed: escapes
// and character references resolved, a link as its text, a line's leading blanks and a hard break's mark
// dropped); the symbols the Markdown export writes for signs become signs again; a block quote becomes a
// comment (the comment mark the export writes before it is dropped); an HTML <details> block becomes a
// logic frame, collapsed unless it is open, its <summary> the caption and the blocks inside the content,
// nested blocks nesting. Anything else (headings, lists, tables, code) is kept as text line by line.
#pragma once

#include "cuKnot.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

enum class TImportFormat : std::uint8_t { DataFile, PlainText, Markdown };

// The format of a file by its extension: "txt" and "text" plain text, "md" and "markdown" Markdown (any
// letter case); a data file otherwise.
TImportFormat ImportFormatOfFile(const QString &fileName);

// The text of a plain-text file: by its byte order mark (UTF-8, UTF-16 LE or BE, which is dropped), else
// UTF-8 when the bytes are valid UTF-8, else the locale's encoding.
QString DecodeText(const QByteArray &bytes);

// The document knot "Quillnote" (FormatVersion 1.1, positional children) holding `text` read as `format`
// (PlainText or Markdown).
TNodePtr<TKnot> ImportText(const QString &text, TImportFormat format);

// Reads `fileName` as its extension says: a data file as a knot file (a damaged one gives a knot with its
// parse error set), text and Markdown through DecodeText and ImportText. Raises EException with the read
// error when the file cannot be read.
TNodePtr<TKnot> ReadImportFile(const QString &fileName);
