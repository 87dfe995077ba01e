// The welcome note: a short document that explains the program, shown by a first start (no data file
// yet) and, as a local page, by Help > Contents. One Markdown text per interface language (resources
// ":/welcome/<code>.md"), read by the Markdown import, so that its signs, comment and logic frame are the
// palette's own elements.
#pragma once

#include "cuKnot.h"

#include <QString>

// The code of the interface language now ("DEU"); "ENU" when no language is set.
QString CurrentLanguageCode();
// The note's Markdown text in `languageCode`, or the English one where that language has none.
QString WelcomeMarkdown(const QString &languageCode);
// The note as a document knot ("Quillnote" with content children), as the data file holds one.
TNodePtr<TKnot> WelcomeDocument(const QString &languageCode);
// The note as a whole HTML page, titled "<program> - <Contents>" in that language; pictures inline, so
// that the page needs no network and no files beside it.
QString WelcomePageHtml(const QString &languageCode);
// Writes the page into the user's runtime (else temporary) folder as "quillnote-help-<code>.html",
// through a temporary file renamed over it, and answers its path. Raises EException when it cannot.
QString WriteWelcomePage(const QString &languageCode);
