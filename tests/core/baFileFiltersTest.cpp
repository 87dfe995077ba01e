// The file filters and the open/save dialog component of baAppCmpns.
#include "baAppCmpns.h"
#include "testFakes.h"
#include "testSupport.h"

#include <gtest/gtest.h>

namespace {

// The All Files entry in the description|pattern form that built filters use, placed first or
// last.
const QString AllFiles = QStringLiteral("All Files (*.*)|*.*");

TEST(FileFilter, DescriptionAndDisplayName) {
  // A default filter is for txt and is offered both for opening and for saving.
  TFileFilter filter;
  EXPECT_EQ(filter.FileExt, QStringLiteral("txt"));
  EXPECT_TRUE(filter.UseForOpen);
  EXPECT_TRUE(filter.UseForSave);
  filter.FileExt = QStringLiteral("Qnt");
  // Without Text the name is the extension upper-cased, followed by its pattern lower-cased: Qnt
  // gives QNT (*.qnt).
  EXPECT_EQ(filter.DisplayName(), QStringLiteral("QNT (*.qnt)"));
  filter.Text = QStringLiteral("Notes");
  EXPECT_EQ(filter.DisplayName(), QStringLiteral("Notes (*.qnt)"));
}

TEST(OpenSaveDialog, BuildFilterCases) {
  // Each case lists the filters in order, the build flags, the expected pipe-separated
  // description|pattern pairs, and the default extension of each built entry, which is empty for
  // All Files.
  struct TCase {
    const char *Name;
    std::vector<TFileFilter> Filters;
    TFilterBuilds How;
    QString Filter;
    QStringList DefaultExts;
  };
  // The braced fields are extension, text, use for open and use for save, so openOnly is offered
  // for opening only.
  const TFileFilter qnt{QStringLiteral("qnt"), {}};
  const TFileFilter bmp{QStringLiteral("bmp"), QStringLiteral("Bitmap")};
  // Its description differs from bmp's only in case and its extension is upper-case, so merging
  // must ignore case, keep the first filter's spelling and lower the pattern.
  const TFileFilter dib{QStringLiteral("DIB"), QStringLiteral("BITMAP")};
  const TFileFilter openOnly{QStringLiteral("ico"), QStringLiteral("Icon"), true, false};
  const TFileFilter allBmp{QStringLiteral("bmp"), QStringLiteral("All Images")};
  const TFileFilter allPng{QStringLiteral("png"), QStringLiteral("All Images")};
  const TFileFilter png{QStringLiteral("png"), QStringLiteral("PNG")};
  // Without ForOpen the build is for saving and open-only filters drop out; without an AllFiles
  // flag no All Files entry is added. Merging joins all filters with equal descriptions into one
  // entry at the first one's place, here the two All Images filters; that entry takes its first
  // filter's extension, and filters with other descriptions stay single.
  const std::vector<TCase> cases = {
      {"the main window's dialog", {qnt}, TFilterBuild::ForOpen | TFilterBuild::Merge | TFilterBuild::AllFilesLast,
       QStringLiteral("QNT (*.qnt)|*.qnt|") + AllFiles, {QStringLiteral("qnt"), QString()}},
      {"equal descriptions merge ignoring case", {bmp, dib},
       TFilterBuild::ForOpen | TFilterBuild::Merge | TFilterBuild::AllFilesLast,
       QStringLiteral("Bitmap (*.bmp, *.dib)|*.bmp;*.dib|") + AllFiles, {QStringLiteral("bmp"), QString()}},
      {"without merging they stay apart", {bmp, dib}, TFilterBuilds(),
       QStringLiteral("Bitmap (*.bmp)|*.bmp|BITMAP (*.dib)|*.dib"), {QStringLiteral("bmp"), QStringLiteral("dib")}},
      {"an open-only filter when opening", {bmp, openOnly}, TFilterBuild::ForOpen | TFilterBuild::Merge,
       QStringLiteral("Bitmap (*.bmp)|*.bmp|Icon (*.ico)|*.ico"), {QStringLiteral("bmp"), QStringLiteral("ico")}},
      {"an open-only filter when saving", {bmp, openOnly}, TFilterBuilds(),
       QStringLiteral("Bitmap (*.bmp)|*.bmp"), {QStringLiteral("bmp")}},
      {"All Files first", {qnt}, TFilterBuild::ForOpen | TFilterBuild::Merge | TFilterBuild::AllFilesFirst,
       AllFiles + QStringLiteral("|QNT (*.qnt)|*.qnt"), {QString(), QStringLiteral("qnt")}},
      {"a merged entry before the single ones", {allBmp, bmp, allPng, png},
       TFilterBuild::ForOpen | TFilterBuild::Merge | TFilterBuild::AllFilesLast,
       QStringLiteral("All Images (*.bmp, *.png)|*.bmp;*.png|Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png|") + AllFiles,
       {QStringLiteral("bmp"), QStringLiteral("bmp"), QStringLiteral("png"), QString()}},
      {"no filters", {},
       TFilterBuild::ForOpen | TFilterBuild::Merge | TFilterBuild::AllFilesFirst | TFilterBuild::AllFilesLast,
       AllFiles + QLatin1Char('|') + AllFiles, {QString(), QString()}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TOpenSaveDialog dialog;
    for (const TFileFilter &f : c.Filters)
      dialog.FileFilters().Add() = f;
    const TBuiltFilter built = dialog.BuildFilter(c.How);
    EXPECT_EQ(built.Filter, c.Filter);
    EXPECT_EQ(built.DefaultExts, c.DefaultExts);
  }
}

TEST(OpenSaveDialog, QtFilterSyntax) {
  const struct {
    QString Filter, Qt;
  } cases[] = {
      {QStringLiteral("QNT (*.qnt)|*.qnt|") + AllFiles, QStringLiteral("QNT (*.qnt) (*.qnt);;All Files (*.*) (*)")},
      {QStringLiteral("Bitmap (*.bmp, *.dib)|*.bmp;*.dib"), QStringLiteral("Bitmap (*.bmp, *.dib) (*.bmp *.dib)")},
      {QString(), QString()},
      {QStringLiteral("Text without patterns"), QString()},
      {QStringLiteral("A (*.a)|*.a|B (*.b)|"), QStringLiteral("A (*.a) (*.a)")},
  };
  // Each pair becomes the description followed by its patterns in parentheses, with semicolons
  // turned into spaces and the pairs joined by ;;. The *.* pattern becomes *, and a description
  // with no pattern after it, including a trailing one, is dropped.
  for (const auto &c : cases)
    EXPECT_EQ(ToQtFileFilter(c.Filter), c.Qt) << c.Filter.toStdString();
}

TEST(OpenSaveDialog, ExecuteOpenAndSave) {
  TFakeDesktop desktop;
  TOpenSaveDialog dialog;
  dialog.FileFilters().Add(QStringLiteral("qnt"), QString());
  dialog.FileFilters().Add(QStringLiteral("bmp"), QStringLiteral("Bitmap"));
  dialog.FileFilters().Add(QStringLiteral("dib"), QStringLiteral("Bitmap"));
  dialog.SetTitle(QStringLiteral("Import"));

  // Cancel keeps the file name; an empty name is handed on as no preset.
  EXPECT_FALSE(dialog.ExecuteOpen());
  EXPECT_TRUE(dialog.FileName().isEmpty());
  // The fake desktop records each dialog request and its kind instead of showing a window, and its
  // Answer is the chosen name; an empty Answer acts as a cancel.
  ASSERT_EQ(desktop.Dialogs.Requests.size(), 1);
  const TFileDialogRequest &open = desktop.Dialogs.Requests[0];
  EXPECT_EQ(desktop.Dialogs.Kinds[0], QStringLiteral("open"));
  EXPECT_EQ(open.Title, QStringLiteral("Import"));
  EXPECT_EQ(open.Filter,
            QStringLiteral("QNT (*.qnt) (*.qnt);;Bitmap (*.bmp, *.dib) (*.bmp *.dib);;All Files (*.*) (*)"));
  EXPECT_TRUE(open.FileName.isEmpty());
  // An open request carries no default suffix.
  EXPECT_TRUE(open.DefaultSuffix.isEmpty());

  desktop.Dialogs.Answer = QStringLiteral("/home/user/notes.qnt");
  EXPECT_TRUE(dialog.ExecuteOpen());
  EXPECT_EQ(dialog.FileName(), QStringLiteral("/home/user/notes.qnt"));

  // Saving never merges, keeps "All Files" last and gets the first entry's extension as the default;
  // the chosen name is preset next time.
  desktop.Dialogs.Answer = QStringLiteral("/home/user/2024-05-01.qnt");
  EXPECT_TRUE(dialog.ExecuteSave());
  const TFileDialogRequest &save = desktop.Dialogs.Requests.back();
  EXPECT_EQ(desktop.Dialogs.Kinds.back(), QStringLiteral("save"));
  EXPECT_EQ(save.Filter, QStringLiteral("QNT (*.qnt) (*.qnt);;Bitmap (*.bmp) (*.bmp);;Bitmap (*.dib) (*.dib);;"
                                        "All Files (*.*) (*)"));
  EXPECT_EQ(save.DefaultSuffix, QStringLiteral("qnt"));
  // The preset is the name from the last dialog that returned one.
  EXPECT_EQ(save.FileName, QStringLiteral("/home/user/notes.qnt"));
  EXPECT_EQ(dialog.FileName(), QStringLiteral("/home/user/2024-05-01.qnt"));
  desktop.Dialogs.Answer.clear();
  EXPECT_FALSE(dialog.ExecuteSave());
  // A cancelled save leaves FileName as it was.
  EXPECT_EQ(dialog.FileName(), QStringLiteral("/home/user/2024-05-01.qnt"));
}

TEST(OpenSaveDialog, OptionsChooseTheAllFilesPlaceAndMerging) {
  // DefaultFilterAll puts All Files first only when opening, while saving keeps it last.
  // OpenNoAllFiles and SaveNoAllFiles drop it from each side, and NoMergeOpenFilters keeps the two
  // Bitmap entries apart when opening too.
  const struct {
    TOpenSaveOptions Options;
    QString Open, Save;
  } cases[] = {
      {TOpenSaveOption::DefaultFilterAll, QStringLiteral("All Files (*.*) (*);;Bitmap (*.bmp, *.dib) (*.bmp *.dib)"),
       QStringLiteral("Bitmap (*.bmp) (*.bmp);;Bitmap (*.dib) (*.dib);;All Files (*.*) (*)")},
      {TOpenSaveOption::OpenNoAllFiles | TOpenSaveOption::DefaultFilterAll | TOpenSaveOption::SaveNoAllFiles,
       QStringLiteral("Bitmap (*.bmp, *.dib) (*.bmp *.dib)"),
       QStringLiteral("Bitmap (*.bmp) (*.bmp);;Bitmap (*.dib) (*.dib)")},
      {TOpenSaveOption::NoMergeOpenFilters,
       QStringLiteral("Bitmap (*.bmp) (*.bmp);;Bitmap (*.dib) (*.dib);;All Files (*.*) (*)"),
       QStringLiteral("Bitmap (*.bmp) (*.bmp);;Bitmap (*.dib) (*.dib);;All Files (*.*) (*)")},
  };
  for (const auto &c : cases) {
    // The trace shows the options as their integer flags.
    SCOPED_TRACE(int(c.Options.toInt()));
    TFakeDesktop desktop;
    TOpenSaveDialog dialog;
    dialog.FileFilters().Add(QStringLiteral("bmp"), QStringLiteral("Bitmap"));
    dialog.FileFilters().Add(QStringLiteral("dib"), QStringLiteral("Bitmap"));
    dialog.SetOptions(c.Options);
    dialog.ExecuteOpen();
    dialog.ExecuteSave();
    ASSERT_EQ(desktop.Dialogs.Requests.size(), 2);
    EXPECT_EQ(desktop.Dialogs.Requests[0].Filter, c.Open);
    EXPECT_EQ(desktop.Dialogs.Requests[1].Filter, c.Save);
    // Whatever the options, the save default suffix is the first filter's extension.
    EXPECT_EQ(desktop.Dialogs.Requests[1].DefaultSuffix, QStringLiteral("bmp"));
  }
}

}  // namespace
