/*
 * Tests file-name helpers, numbered file creation, file listing, message boxes, the wait cursor,
 * shell launching, web addresses and document links. Tests that touch the desktop create a
 * TFakeDesktop, whose Ui part records message boxes, cursor changes and beeps and whose Shell part
 * records each launch as a string, with results that tests set. Errors are compared by their
 * message text, taken with ErrorOf. Files are made in temporary folders that vanish with the test.
 */
#include "cuClasses.h"
#include "cuUtils.h"
#include "testFakes.h"
#include "testSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Returns the EException message, or "(no error)" when the action completes; other exception types
// pass through.
QString ErrorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const EException &e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

// Only the last point splits the extension, a point in a folder name is ignored, letter case is
// kept, and no point gives an empty extension.
TEST(FileNames, BaseNameAndExtension) {
  struct Case {
    const char *Path, *Base, *Extension;
  } cases[] = {
      {"/opt/q/QuillnotePortable", "QuillnotePortable", ""},
      {"/opt/q/QuillnotePortable.qnt", "QuillnotePortable", "qnt"},
      {"/a.b/Notes.backup.qnt", "Notes.backup", "qnt"},
      {"File1.PNG", "File1", "PNG"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(BaseName(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Base)) << c.Path;
    EXPECT_EQ(ExtensionOf(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Extension)) << c.Path;
  }
  EXPECT_TRUE(ProgramFolder().endsWith(QLatin1Char('/')));
  // ProgramFolder ends in a slash, so it joins the file name with nothing between.
  EXPECT_EQ(ProgramFolder() + QFileInfo(ProgramFileName()).fileName(), ProgramFileName());
  EXPECT_TRUE(TempFolder().endsWith(QLatin1Char('/')));
}

// Numbers 1 and 2 are taken by files and 3 by a dangling link, so creation lands on 4.
TEST(CreateUniqueFile, TakesTheFirstFreeNumberAndNeverOpensWhatExists) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  WriteFileBytes(folder + QLatin1String("Rplc1.tmp"), "one");
  WriteFileBytes(folder + QLatin1String("Rplc2.tmp"), "two");
  // A dangling link is taken too: creating through it would write wherever it points.
  ASSERT_TRUE(QFile::link(folder + QLatin1String("elsewhere"), folder + QLatin1String("Rplc3.tmp")));

  TUniqueFile created = CreateUniqueFile(QStringLiteral("Rplc%d"), QStringLiteral("tmp"), folder);
  EXPECT_EQ(created.Path, folder + QLatin1String("Rplc4.tmp"));
  ASSERT_TRUE(created.File && created.File->isOpen());
  EXPECT_EQ(created.File->write("x"), 1);
  created.File->close();
  EXPECT_EQ(ReadFileBytes(created.Path), QByteArray("x"));
  EXPECT_EQ(ReadFileBytes(folder + QLatin1String("Rplc1.tmp")), QByteArray("one"));
  // The link target was never created, so nothing was written through the link.
  EXPECT_FALSE(QFileInfo::exists(folder + QLatin1String("elsewhere")));
  // The new file is readable by neither its group nor others.
  EXPECT_EQ(QFile::permissions(created.Path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

  // No extension: no point. No folder: the temporary folder.
  EXPECT_EQ(CreateUniqueFile(QStringLiteral("File%d"), {}, folder).Path, folder + QLatin1String("File1"));
  // Without a folder the file goes into TempFolder(), outside dir, so it is removed by hand.
  TUniqueFile temporary = CreateUniqueFile(QStringLiteral("qn-test-%d"), QStringLiteral("png"));
  EXPECT_TRUE(temporary.Path.startsWith(TempFolder()));
  QFile::remove(temporary.Path);
}

TEST(CreateUniqueFile, Errors) {
  QTemporaryDir dir;
  const QString missing = dir.path() + QLatin1String("/missing/");
  // A missing folder is reported with its full path.
  EXPECT_EQ(ErrorOf([&] { CreateUniqueFile(QStringLiteral("Rplc%d"), QStringLiteral("tmp"), missing); }),
            QLatin1String("Path not found: ") + missing);
  // A name without "%d" raises an error; the test checks only that there is one.
  EXPECT_NE(ErrorOf([&] { CreateUniqueFile(QStringLiteral("Rplc"), QStringLiteral("tmp"), dir.path()); }),
            QLatin1String("(no error)"));
}

// The pattern matches "Light.TXT" as well, the folder "sub.txt" is skipped, and names are appended
// to what the list already holds.
TEST(ListFiles, MatchesIgnoringCaseWithOrWithoutExtensionAndFolder) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  for (const char *name : {"Dark.txt", "Light.TXT", "image.png"})
    WriteFileBytes(folder + QLatin1String(name), "");
  QDir().mkdir(folder + QLatin1String("sub.txt"));
  QStringList names{QStringLiteral("Default")};
  ListFiles(folder, QStringLiteral("*.txt"), names, {});
  names.sort();
  EXPECT_EQ(names, (QStringList{"Dark", "Default", "Light"}));
  QStringList paths;
  // By default names lose their extension and folder; these flags keep both.
  ListFiles(folder, QStringLiteral("*.png"), paths, TListFilesFlag::KeepExtension | TListFilesFlag::WithFolder);
  EXPECT_EQ(paths, QStringList{folder + QLatin1String("image.png")});
  EXPECT_TRUE(FileDate(folder + QLatin1String("image.png")).isValid());
  EXPECT_FALSE(FileDate(folder + QLatin1String("none")).isValid());
}

// A period is added unless the text is empty or ends in a sentence mark, an ellipsis or
// whitespace; a closing quote still gets one.
TEST(ShowMessageBox, AppendsAPeriodUnlessTheTextEndsInOne) {
  TFakeDesktop desktop;
  struct Case {
    const char16_t *Text, *Shown;
  } cases[] = {
      {u"There are no printers", u"There are no printers."},
      {u"Excellent!", u"Excellent!"},
      {u"Done.", u"Done."},
      {u"Really?", u"Really?"},
      {u"Trailing space ", u"Trailing space "},
      {u"Line\n", u"Line\n"},
      {u"Quoted \"name\"", u"Quoted \"name\"."},
      {u"", u""},
      // Japanese and Chinese take their own full stop, and their own marks end a sentence.
      {u"印刷できません", u"印刷できません。"},
      {u"没有打印机", u"没有打印机。"},
      {u"完了。", u"完了。"},
      {u"保存しますか？", u"保存しますか？"},
      {u"完成！", u"完成！"},
      {u"「名前」", u"「名前」。"},
      {u"Wait…", u"Wait…"},
  };
  for (const Case &c : cases)
    ShowMessageBox(QString::fromUtf16(c.Text), QStringLiteral("Caption"));
  ASSERT_EQ(desktop.Ui.Boxes.size(), qsizetype(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(desktop.Ui.Boxes[qsizetype(i)].Text, QString::fromUtf16(cases[i].Shown)) << i;

  // The preset answer is returned, and an empty caption is replaced by a default one.
  desktop.Ui.Answer = TMessageAnswer::No;
  EXPECT_EQ(ShowMessageBox(QStringLiteral("Save?"), {},
      {.Buttons = TMessageButtons::YesNo, .Icon = TMessageIcon::Question}), TMessageAnswer::No);
  EXPECT_EQ(desktop.Ui.Boxes.back().Caption, QLatin1String("Quillnote"));
  EXPECT_EQ(desktop.Ui.Boxes.back().Style,
      (TMessageBoxStyle{.Buttons = TMessageButtons::YesNo, .Icon = TMessageIcon::Question}));
}

// Only the outermost begin and end change the cursor; ends without a matching begin, before or
// after, change nothing.
TEST(WaitCursor, NestedWaitsRestoreOnlyAtTheOuterEnd) {
  TFakeDesktop desktop;
  EndWait();  // unbalanced: ignored
  BeginWait();
  {
    TWaitCursor inner;
    EXPECT_EQ(desktop.Ui.CursorChanges, QList<bool>{true});
  }
  EXPECT_EQ(desktop.Ui.CursorChanges, QList<bool>{true});
  EndWait();
  EXPECT_EQ(desktop.Ui.CursorChanges, (QList<bool>{true, false}));
  EndWait();
  EXPECT_EQ(desktop.Ui.CursorChanges.size(), 2);
}

// Waits that start inside a cursorless wait change no cursor; one begun before it keeps the cursor
// and restores it at its end.
TEST(WaitCursor, AWaitWithoutTheWindowSystemOnlyCounts) {
  TFakeDesktop desktop;
  {
    TCursorlessWait cursorless;
    TWaitCursor wait;
    TWaitCursor inner;
  }
  EXPECT_TRUE(desktop.Ui.CursorChanges.isEmpty());
  // A wait that began with the cursor keeps it through a cursorless stretch and restores it at its end.
  BeginWait();
  {
    TCursorlessWait cursorless;
    TWaitCursor inner;
  }
  EndWait();
  EXPECT_EQ(desktop.Ui.CursorChanges, (QList<bool>{true, false}));
}

// A missing file gives "File not found"; a folder path, or a file in a missing folder, gives "Path
// not found".
TEST(ShellOpen, MissingFilesAndFolders) {
  TFakeDesktop desktop;
  QTemporaryDir dir;
  const QString missingFile = dir.path() + QLatin1String("/none.png");
  const QString missingFolder = dir.path() + QLatin1String("/none/");
  const QString inMissingFolder = dir.path() + QLatin1String("/none/a.png");
  EXPECT_EQ(ErrorOf([&] { ShellOpen(missingFile, {}, TShellErrors::Raise); }), QLatin1String("File not found: ") + missingFile);
  EXPECT_EQ(ErrorOf([&] { ShellOpen(missingFolder, {}, TShellErrors::Raise); }), QLatin1String("Path not found: ") + missingFolder);
  EXPECT_EQ(ErrorOf([&] { ShellOpen(inMissingFolder, {}, TShellErrors::Raise); }), QLatin1String("Path not found: ") + inMissingFolder);
  // In the default quiet mode a missing file returns false, and the shell is never called.
  EXPECT_FALSE(ShellOpen(missingFile));
  EXPECT_TRUE(desktop.Shell.Calls.isEmpty());
  // Every launch shows the wait cursor for its duration.
  EXPECT_EQ(desktop.Ui.CursorChanges.size(), 8);
}

// A file with no associated application is offered to the chooser, and the launch counts as done.
TEST(ShellOpen, OffersTheChooserWhenNoApplicationIsAssociated) {
  TFakeDesktop desktop;
  QTemporaryDir dir;
  const QString file = dir.path() + QLatin1String("/notes.xyz");
  WriteFileBytes(file, "x");

  EXPECT_TRUE(ShellOpen(file));
  EXPECT_EQ(desktop.Shell.Calls, QStringList{QLatin1String("open ") + file});

  desktop.Shell.Calls.clear();
  desktop.Shell.DocumentResult = {TLaunchStatus::NoAssociation, QStringLiteral("no application for x")};
  EXPECT_TRUE(ShellOpen(file, {}, TShellErrors::Raise));
  EXPECT_EQ(desktop.Shell.Calls, (QStringList{QLatin1String("open ") + file, QLatin1String("choose ") + file}));

  // Without a chooser the missing association is what the error tells.
  desktop.Shell.ChooserResult = {TLaunchStatus::NoChooser, QStringLiteral("no chooser")};
  // Without a chooser the error carries the association message; when the chooser itself fails, it
  // carries the chooser's message.
  EXPECT_EQ(ErrorOf([&] { ShellOpen(file, {}, TShellErrors::Raise); }),
            QStringLiteral("Desktop launch error (no application for x) to launch \"%1\"").arg(file));
  desktop.Shell.ChooserResult = {TLaunchStatus::Failed, QStringLiteral("portal refused")};
  EXPECT_EQ(ErrorOf([&] { ShellOpen(file, {}, TShellErrors::Raise); }),
            QStringLiteral("Desktop launch error (portal refused) to launch \"%1\"").arg(file));
  EXPECT_FALSE(ShellOpen(file, {}, TShellErrors::Quiet));
}

// A program command goes to the shell with its arguments, which the fake records after "|".
TEST(ShellOpen, StartsProgramsWithTheirArguments) {
  TFakeDesktop desktop;
  EXPECT_TRUE(ShellOpen(QStringLiteral("gimp %f"), {QStringLiteral("/tmp/a b.png")}));
  EXPECT_EQ(desktop.Shell.Calls, QStringList{QStringLiteral("start gimp %f|/tmp/a b.png")});
  desktop.Shell.ProgramResult = {TLaunchStatus::FileNotFound, {}};
  EXPECT_EQ(ErrorOf([&] { ShellOpen(QStringLiteral("/opt/editor"), {QStringLiteral("x")}, TShellErrors::Raise); }),
            QLatin1String("File not found: /opt/editor"));
  // Opening with the dialog is recorded as a "choose" call for the path.
  EXPECT_TRUE(OpenWithDialog(QStringLiteral("/tmp/a.png")));
  EXPECT_EQ(desktop.Shell.Calls.back(), QLatin1String("choose /tmp/a.png"));
}

// Only http, https and ftp with a host are accepted, in any letter case; a file scheme, other
// schemes, no scheme, an empty host, a space in the host and an empty string are refused.
TEST(OpenInBrowser, OnlyWebAndFtpAddressesReachTheShell) {
  TFakeDesktop desktop;
  const char *accepted[] = {"http://example.org/page?lang=en", "HTTPS://example.org", "ftp://files.example.org/a"};
  const char *refused[] = {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@example.org", "example.org",
                           "http://", "/usr/bin/xterm", "", "http://exa mple.org", "data:text/html,x"};
  for (const char *address : accepted)
    EXPECT_TRUE(OpenInBrowser(QString::fromUtf8(address))) << address;
  for (const char *address : refused)
    EXPECT_FALSE(OpenInBrowser(QString::fromUtf8(address))) << address;
  EXPECT_EQ(desktop.Shell.Calls.size(), qsizetype(std::size(accepted)));
  for (const QString &call : desktop.Shell.Calls)
    EXPECT_TRUE(call.startsWith(QLatin1String("address "))) << call.toStdString();
}

// Found editors are appended after the existing entries, so the default index 1 among them becomes
// 1 + 1 = 2 in the whole list.
TEST(FindEditors, AppendsToTheListsAndShiftsTheDefault) {
  TFakeDesktop desktop;
  desktop.Shell.Applications = {{"Paint", "Viewer"}, {"paint %f", "viewer %U"}, 1};
  QStringList names{"Existing"}, commands{"existing"};
  EXPECT_EQ(FindEditors(QStringLiteral("png"), names, commands), 2);
  EXPECT_EQ(names, (QStringList{"Existing", "Paint", "Viewer"}));
  EXPECT_EQ(commands, (QStringList{"existing", "paint %f", "viewer %U"}));
  desktop.Shell.Applications.Default = -1;
  // A default of -1 stays -1 rather than being shifted.
  EXPECT_EQ(FindEditors(QStringLiteral("png"), names, commands), -1);
}

// Without a user interface BeginWait raises; the previous interface is put back so later tests
// still have one.
TEST(Desktop, MissingServicesRaise) {
  auto previous = InstallUserInterface(nullptr);
  EXPECT_EQ(ErrorOf([] { BeginWait(); }), QLatin1String("No user interface is installed"));
  InstallUserInterface(std::move(previous));
}

// Links from documents never start a program.
class LinkSafety : public ::testing::Test {
protected:
  // Owner-only read and write, plus execute when asked, so the executable bit is the only
  // difference between cases.
  QString Make(const QString &name, const QByteArray &bytes, bool executable = false) {
    const QString path = Dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
      permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
    return path;
  }
  QTemporaryDir Dir;
  TFakeDesktop Desktop;
};

// Each case expects exactly one shell call, or none and one beep; files are judged by content,
// executable bit and link target, not only by name.
TEST_F(LinkSafety, LinksOpenAddressesAndSafeDocumentsOnlyAndNeverStartAProgram) {
  const QByteArray elf = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(57, '\0');
  const QString text = Make(QStringLiteral("notes.txt"), "plain words\n");
  const QString spaced = Make(QStringLiteral("my notes.txt"), "plain words\n");
  const QString picture = Make(QStringLiteral("p.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, '\0'));
  const QString executableText = Make(QStringLiteral("run.txt"), "plain words\n", true);
  const QString script = Make(QStringLiteral("tool.sh"), "echo hi\n");
  const QString hiddenScript = Make(QStringLiteral("readme.txt"), "#!/bin/sh\necho hi\n");
  const QString elfAsText = Make(QStringLiteral("binary.txt"), elf);
  const QString entry = Make(QStringLiteral("app.desktop"), "[Desktop Entry]\nType=Application\nExec=x\n");
  const QString jar = Make(QStringLiteral("a.jar"), QByteArray("PK\x03\x04", 4) + QByteArray(40, '\0'));
  const QString windows = Make(QStringLiteral("setup.exe"), QByteArray("MZ", 2) + QByteArray(62, '\0'));
  const QString python = Make(QStringLiteral("x.py"), "print(1)\n");
  const QString image = Make(QStringLiteral("x.AppImage"), elf);
  const QString linkToText = Dir.filePath(QStringLiteral("link.txt"));
  QFile::link(text, linkToText);
  const QString linkToExecutable = Dir.filePath(QStringLiteral("link2.txt"));
  QFile::link(executableText, linkToExecutable);
  const QString folder = Dir.filePath(QStringLiteral("folder.txt"));
  QDir().mkdir(folder);
  auto url = [](const QString &path) { return QStringLiteral("file://") + QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded().mid(7)); };

  struct TCase {
    QString Target;
    QString Call;  // the one shell call expected; empty: none, and a beep
  };
  const TCase cases[] = {
      {QStringLiteral("http://example.com/a"), QStringLiteral("address http://example.com/a")},
      {QStringLiteral("HTTPS://example.com"), QStringLiteral("address https://example.com")},
      {QStringLiteral("ftp:\\\\example.com"), QStringLiteral("address ftp://example.com")},
      {QStringLiteral("url://example.com"), {}},
      {QStringLiteral("mailto://x@example.com"), {}},
      {QStringLiteral("http://"), {}},
      {url(text), QStringLiteral("open ") + text},
      {QStringLiteral("FILE:\\\\") + text.mid(1).replace(u'/', u'\\'), QStringLiteral("open ") + text},
      {url(picture), QStringLiteral("open ") + picture},
      {url(spaced), QStringLiteral("open ") + spaced},  // percent-encoded
      {url(linkToText), QStringLiteral("open ") + text},
      {QStringLiteral("file://localhost") + text, QStringLiteral("open ") + text},
      {QStringLiteral("file://otherhost") + text, {}},
      {url(executableText), {}},
      {url(linkToExecutable), {}},
      {url(script), {}},
      {url(hiddenScript), {}},
      {url(elfAsText), {}},
      {url(entry), {}},
      {url(jar), {}},
      {url(windows), {}},
      {url(python), {}},
      {url(image), {}},
      {url(folder), {}},
      {url(Dir.filePath(QStringLiteral("missing.txt"))), {}},
      {QStringLiteral("file:\\\\\\\\server\\share\\a.txt"), {}},
  };
  // Beeps are counted per case, so each refusal must beep once and each accepted link not at all.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Target.toStdString());
    Desktop.Shell.Calls.clear();
    const int beeps = Desktop.Ui.Beeps;
    EXPECT_EQ(OpenLink(c.Target), !c.Call.isEmpty());
    EXPECT_EQ(Desktop.Shell.Calls, c.Call.isEmpty() ? QStringList() : QStringList({c.Call}));
    EXPECT_EQ(Desktop.Ui.Beeps, beeps + (c.Call.isEmpty() ? 1 : 0));
  }
}

}  // namespace
