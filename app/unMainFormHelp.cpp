// The main window's Help menu: Contents (the welcome note as a local page), the web commands that look
// their page up in the maker's feed (Online Help, Check for Updates, Program Home Page, Program Forum,
// Contact Developers) and About. A build without the update check leaves its item out.
#include "unMainForm.h"

#include "cuAboutForm.h"
#include "cuDesktop.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"
#include "cuWeb.h"
#include "unGlobal.h"
#include "unWelcome.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QMenu>

void TMainForm::CreateHelpItems() {
  FWebCommands = new TWebCommands(this, BuildFeedConfig(), [] { return CurrentLanguageCode(); });
  FHelpContents = FHelpMenu->addAction(QString(), this, [this] { ShowHelpContents(); });
  FHelpContents->setObjectName(QStringLiteral("HelpContents"));
  FHelpOnlineHelp = FHelpMenu->addAction(QString(), this, [this] {
    FWebCommands->OpenAppPage(QString::fromUtf16(kOnlineHelpPage));
  });
  FHelpOnlineHelp->setShortcut(QKeySequence(Qt::Key_F1));
  FHelpMenu->addSeparator();
  FHelpCheckUpdates = FHelpMenu->addAction(QString(), this, [this] { FWebCommands->CheckForUpdates(); });
  FHelpCheckUpdates->setObjectName(QStringLiteral("HelpCheckUpdates"));
  FHelpCheckUpdates->setVisible(FWebCommands->Config().UpdateCheck);
  FHelpProgramPage = FHelpMenu->addAction(QString(), this, [this] {
    FWebCommands->OpenAppPage(QString::fromUtf16(kHomePage));
  });
  FHelpForum = FHelpMenu->addAction(QString(), this, [this] {
    FWebCommands->OpenAppPage(QString::fromUtf16(kForumPage));
  });
  FHelpSendMessage = FHelpMenu->addAction(QString(), this, [this] {
    FWebCommands->OpenAppPage(QString::fromUtf16(kCommunityPage));
  });
  FHelpMenu->addSeparator();
  FHelpAbout = FHelpMenu->addAction(QString(), this, [this] { ShowAbout(this, FGlobal.DataFileName()); });
  FHelpAbout->setObjectName(QStringLiteral("HelpAbout"));
}

void TMainForm::ShowHelpContents() {
  QString page;
  try {
    page = WriteWelcomePage(CurrentLanguageCode());
  } catch (const EException &e) {
    ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
    return;
  }
  const TLaunchResult result = Shell().OpenDocument(page);
  if (!result.Ok())
    ShowMessageBox(FormatString(sidCannotOpenUrl, {QDir::toNativeSeparators(page), result.Reason}), {},
        {.Icon = TMessageIcon::Error});
}
