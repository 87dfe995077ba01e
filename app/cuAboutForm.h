// The about box: the program's icon, name and version, the about text, the maker's logo (a link to the
// maker's home address), and the facts a bug report needs (Qt's version, the windowing system, the data
// file), which "Copy Details" puts on the clipboard.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

// What the about box tells besides the name and version.
struct TAboutFacts {
  QString QtVersion;      // the Qt library the program runs with
  QString WindowSystem;   // "xcb" or "wayland" (the Qt platform), with " (XWayland)" for X under Wayland
  QString DataFileName;   // the data file's path as the desktop shows paths
};

// The facts of this run: the running Qt, the Qt platform, and `dataFileName`.
TAboutFacts CurrentAboutFacts(const QString &dataFileName);
// The title line "Quillnote 0.1.0 Portable".
QString AboutTitle();
// The fixed about text: the maker, the year, the maker's address and the licence note.
QString AboutText();
// The detail lines shown in the box, in the interface language, one fact a line.
QStringList AboutDetailLines(const TAboutFacts &facts);
// What "Copy Details" puts on the clipboard: the title line, then the detail lines, each ended by a
// line break.
QString AboutDetailsText(const TAboutFacts &facts);

class TAboutForm : public QDialog {
  Q_OBJECT

public:
  TAboutForm(QWidget *owner, const TAboutFacts &facts);

private:
  TAboutFacts FFacts;
};

// Shows the about box modally over `owner`.
void ShowAbout(QWidget *owner, const QString &dataFileName);
