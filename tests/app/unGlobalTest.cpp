/*
 * Tests TGlobal, which takes a TFileLayout and loads the settings and session files. It hangs the
 * other units' process-wide setting nodes in the settings tree and makes the language setting
 * drive Localization and the toolkit's translations. While it lives, ::Global() returns it. When
 * it is destroyed, or when its construction fails after the attachment, the nodes are detached.
 * FindRunningInstance is also tested. Each test uses a temporary folder as the program folder, so
 * the layout is portable, and TearDown puts English back because the language is process-wide.
 */
#include "unGlobal.h"

#include "cuKnot.h"
#include "cuLocalization.h"
#include "diDataElementSettings.h"
#include "diLogSettings.h"
#include "diNamingSettings.h"
#include "diPaletteFormSettings.h"
#include "diSheetFormSettings.h"
#include "testFakes.h"
#include "testSupport.h"
#include "unSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoreApplication>
#include <QKeySequence>
#include <QLibraryInfo>

#include <gtest/gtest.h>

namespace {

// Walks the sibling chain from the first child and casts each child to TProperty to read its name.
QStringList ChildNames(const TNode &node) {
  QStringList names;
  for (TNode *child = node.FirstChild(); child; child = child->Next())
    names.append(static_cast<TProperty *>(child)->Name());
  return names;
}

class Global : public ::testing::Test {
protected:
  void TearDown() override { Localization().SetLanguage(langEnglish); }
  TFileLayout Layout() { return DecideFileLayout(FDir.path() + QLatin1String("/QuillnotePortable")); }
  QString Path(const char *name) { return FDir.path() + QLatin1Char('/') + QLatin1String(name); }
  QTemporaryDir FDir;
};

// With no files, both loads report NotFound and the settings are marked modified, so the first
// save writes them. The default data file name has the layout's value but stays marked as default,
// so it is not written. After the scope ends, ::Global() throws and each shared node is detached.
TEST_F(Global, FirstRunTakesTheDefaultsAndMarksTheSettingsForSaving) {
  {
    TGlobal global(Layout());
    EXPECT_EQ(&::Global(), &global);
    EXPECT_EQ(global.SettingsFile().LoadState(), TLoadState::NotFound);
    EXPECT_EQ(global.SessionFile().LoadState(), TLoadState::NotFound);
    EXPECT_TRUE(global.SettingsModified());
    TGeneralSettings &general = global.Settings().General();
    EXPECT_EQ(general.Language().Value(), Localization().DefaultLanguageCode());
    EXPECT_EQ(general.DataFileName().Value(), Path("QuillnotePortable.qnt"));
    EXPECT_TRUE(general.DataFileName().IsDefault());  // so it is not written
    EXPECT_EQ(global.BackupFileName(), Path("QuillnotePortableBackup.qnt"));

    // The other units' nodes hang in the tree in their places.
    EXPECT_EQ(ChildNames(global.Settings()),
              (QStringList{"General", "Sheet", "Search", "Print", "Misc", "SheetForm", "PaletteForm"}));
    // Only the last three children of the sheet node are compared; they are the nodes the other
    // units attach.
    EXPECT_EQ(ChildNames(global.Settings().Sheet()).mid(ChildNames(global.Settings().Sheet()).size() - 3),
              (QStringList{"Data", "Naming", "Log"}));

    global.SaveSettings();
    EXPECT_FALSE(global.SettingsModified());
    EXPECT_TRUE(ReadFileBytes(Path("QuillnotePortable.settings")).contains("<Language Value="));
    EXPECT_TRUE(global.SettingsFile().Knot().IsEmpty());  // the values live in the tree
  }
  EXPECT_THROW(::Global(), EException);
  for (TProperty *node : std::initializer_list<TProperty *>{&DataElementSettings(), &NamingSettings(), &SheetFormSettings(),
                                                          &PaletteFormSettings(), &LogSettings()})
    EXPECT_EQ(node->Owner(), nullptr) << node->Name().toStdString();
}

// The stored ShowHints value changes the attached node while the file loads. The refusing client
// throws at that change, so construction fails after the nodes are attached. The tree then frees
// them, and the accessors make fresh nodes with default values and no clients. A later
// construction reads the file again, attaching and detaching the nodes once more.
TEST_F(Global, AFailureAfterTheNodesAreAttachedFreesThemOnce) {
  WriteFileBytes(Path("QuillnotePortable.settings"),
                 "<QuillnotePortable>\r\n\t<SheetForm>\r\n\t\t<ShowHints Value=0/>\r\n\t</SheetForm>\r\n"
                 "</QuillnotePortable>\r\n");
  // A client that refuses the loaded values makes the construction fail after the attachment.
  struct TRefuse : TPropertyClient {
    void PropertyChanged(TProperty &) override { throw EException(QStringLiteral("refused")); }
  } refuse;
  TSheetFormSettings *attached = &SheetFormSettings();
  attached->AddClient(refuse);
  EXPECT_THROW(TGlobal global(Layout()), EException);
  EXPECT_THROW(::Global(), EException);
  // The tree freed the nodes it held, once (the sanitizers watch); the accessors make new, unattached
  // ones with their defaults.
  TSheetFormSettings &fresh = SheetFormSettings();
  EXPECT_EQ(fresh.Owner(), nullptr);
  EXPECT_EQ(fresh.ClientCount(), 0);
  EXPECT_TRUE(fresh.ShowHints().Value());
  for (TProperty *node : std::initializer_list<TProperty *>{
           &DataElementSettings(), &NamingSettings(), &SheetFormSettings(), &PaletteFormSettings(), &LogSettings()})
    EXPECT_EQ(node->Owner(), nullptr) << node->Name().toStdString();
  // And a later construction attaches and frees them again.
  {
    TGlobal global(Layout());
    EXPECT_EQ(SheetFormSettings().Owner(), &global.Settings());
    EXPECT_FALSE(SheetFormSettings().ShowHints().Value());
  }
  EXPECT_EQ(SheetFormSettings().Owner(), nullptr);
}

// Loading stored values does not mark the settings modified. A DEU code sets the localization
// language. Each later change of the Language leaf is followed at once: an unknown code falls back
// to English, and an empty one means the desktop's language.
TEST_F(Global, StoredSettingsAreReadAndTheLanguageFollowed) {
  WriteFileBytes(Path("QuillnotePortable.settings"),
                 "<QuillnotePortable>\r\n\t<General>\r\n\t\t<Language Value=DEU/>\r\n\t\t<DataFileName Value=\"\"/>\r\n"
                 "\t\t<BackupFileName Value=\"Old/Notes Backup.qnt\"/>\r\n\t</General>\r\n</QuillnotePortable>\r\n");
  TGlobal global(Layout());
  EXPECT_FALSE(global.SettingsModified());
  EXPECT_EQ(Localization().Language(), 1031);
  // An empty data file name is the default one; a relative one lies in the default data file's folder,
  // which is created.
  EXPECT_EQ(global.DataFileName(), Path("QuillnotePortable.qnt"));
  EXPECT_EQ(global.BackupFileName(), Path("Old/Notes Backup.qnt"));
  EXPECT_TRUE(QFileInfo(Path("Old")).isDir());

  global.Settings().General().Language().SetValue(QStringLiteral("RUS"));
  EXPECT_EQ(Localization().Language(), 1049);
  global.Settings().General().Language().SetValue(QStringLiteral("XYZ"));
  EXPECT_EQ(Localization().Language(), langEnglish);
  // "System language": the desktop's language, also when it is not English.
  global.Settings().General().Language().SetValue(QString());
  EXPECT_EQ(Localization().Language(), TLocalization::LanguageCodeToId(Localization().DefaultLanguageCode()));
}

// The test is skipped where the German toolkit translation file is missing, since the expected
// texts come from those translations.
TEST_F(Global, TheToolkitsOwnTextsFollowTheLanguage) {
  // The key names of shortcuts in the menus and the buttons of the file dialogs and message boxes.
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1String("/qtbase_de.qm")))
    GTEST_SKIP() << "the system's Qt translations are not installed";
  const auto ctrl = [] { return QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText); };
  TGlobal global(Layout());
  global.Settings().General().Language().SetValue(QStringLiteral("DEU"));
  EXPECT_EQ(ctrl(), QStringLiteral("Strg+F"));
  global.Settings().General().Language().SetValue(QStringLiteral("RUS"));
  EXPECT_EQ(ctrl(), QStringLiteral("Ctrl+F"));  // Russian keyboards say Ctrl too
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
  global.Settings().General().Language().SetValue(QStringLiteral("ENU"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  global.Settings().General().Language().SetValue(QStringLiteral("FRA"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
}

// A folder with the settings file's name exists but cannot be read. Unlike a first run, the
// defaults are not marked modified, so the unreadable entry is kept.
TEST_F(Global, AnUnreadableSettingsFileGivesDefaultsAndIsKept) {
  QDir().mkdir(Path("QuillnotePortable.settings"));  // exists, but cannot be read as a file
  TGlobal global(Layout());
  EXPECT_EQ(global.SettingsFile().LoadState(), TLoadState::Unreadable);
  EXPECT_FALSE(global.SettingsModified());
  EXPECT_EQ(global.Settings().General().Language().Value(), QString());
  // An empty language is the desktop's.
  EXPECT_EQ(Localization().Language(), TLocalization::LanguageCodeToId(Localization().DefaultLanguageCode()));
}

// Each call asks the fake desktop with the layout's instance key, so two calls record that key
// twice.
TEST_F(Global, TheSecondStartOfTheSameFilesFindsTheFirst) {
  TFakeDesktop desktop;
  const TFileLayout layout = Layout();
  EXPECT_FALSE(FindRunningInstance(layout));
  desktop.Instance.Taken = true;
  EXPECT_TRUE(FindRunningInstance(layout));
  EXPECT_EQ(desktop.Instance.Keys, (QStringList{layout.InstanceKey(), layout.InstanceKey()}));
}

}  // namespace

namespace {

// Both files are read-only. Saving leaves their bytes as they were, and saving does not make the
// settings file writable again.
TEST_F(Global, SettingsAndSessionFilesMadeReadOnlyAreLeftAsTheyAre) {
  const QByteArray settings = "<QuillnotePortable>\n\t<General>\n\t\t<Language Value=ENU/>\n\t</General>\n</QuillnotePortable>\n";
  const QByteArray session = "<QuillnotePortable>\n</QuillnotePortable>\n";
  WriteFileBytes(Path("QuillnotePortable.settings"), settings);
  WriteFileBytes(Path("QuillnotePortable.session"), session);
  for (const char *name : {"QuillnotePortable.settings", "QuillnotePortable.session"})
    ASSERT_TRUE(QFile::setPermissions(Path(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  TGlobal global(Layout());
  global.Settings().General().HideByEsc().SetValue(false);
  global.SaveSettings();
  global.SessionFile().Knot().GetKnot(QStringLiteral("MainForm"))->WriteBool(QStringLiteral("StayOnTop"), true);
  global.SaveSessionFile();
  EXPECT_EQ(ReadFileBytes(Path("QuillnotePortable.settings")), settings);
  EXPECT_EQ(ReadFileBytes(Path("QuillnotePortable.session")), session);
  EXPECT_EQ(QFileInfo(Path("QuillnotePortable.settings")).permissions() & QFile::WriteOwner, QFile::Permissions());
}

}  // namespace
