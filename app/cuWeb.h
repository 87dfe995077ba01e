// The maker's information feed and the commands that use it: the Help menu's web pages, "Get More
// Themes" and the update check. The feed is a knot document (AppLangToWebLang, Applications, Resources)
// downloaded afresh for every command; nothing is cached and nothing is fetched unless the person asks.
//
// The rules that read the feed are plain functions, tested without a network. TWebCommands runs a command
// end to end: an asynchronous download with one deadline and a Cancel button, so that the window keeps
// answering, then the feed's verdict as a message box or a page opened in the browser.
#pragma once

#include "cuKnot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
#include <QProgressDialog>
class QWidget;
class TTimer;

// The application key and the version the feed lists this program under.
struct TAppInfo {
  QString Key;      // "Quillnote"
  QString Version;  // this build's version, "0.1.0"
};

// This build's entry: the key made of its product name "Quillnote Portable" and its version.
TAppInfo ReadAppInfo();
// The key of a product name: every space removed, then the last eight characters cut ("Portable").
QString ApplicationKey(const QString &productName);

// The "WebLang" of the first child of AppLangToWebLang whose "AppLang" equals `languageCode` exactly;
// "DefaultWebLang" of AppLangToWebLang when none does.
QString WebLanguage(TKnot &feed, const QString &languageCode);
// The address `pageKey` of Applications/`appKey` with every "%lang%" replaced by the web language.
// Raises EException with string 2055 when the feed has no such address, or one that is no web address
// (only http and https pages are opened).
QUrl FeedPage(TKnot &feed, const QString &appKey, const QString &pageKey, const QString &languageCode);
// The same for the address `key` of Resources, shared by the maker's programs.
QUrl ResourcePage(TKnot &feed, const QString &key, const QString &languageCode);
// The items of "ActualVersions" of Applications/`appKey`, split at commas (a quoted item keeps its
// commas and loses its quotes), each without surrounding spaces. Raises string 2055 when there is none.
QStringList ListedVersions(TKnot &feed, const QString &appKey);
// The program is current when no listed version is higher than its own, compared as version numbers
// (1.10 is higher than 1.9; a development build above every listed release counts as current). Items
// that are no version number take no part.
bool IsCurrentVersion(const QStringList &listed, const QString &ownVersion);

// Which feed addresses may be fetched. Only https is used, with the system's certificate checks; plain
// http is accepted for a loopback host only, and only where the caller asks for it (a feed served by a
// test on this machine).
enum class TFeedTransport { SecureOnly, LoopbackPlainAllowed };
bool FeedAddressAllowed(const QUrl &address, TFeedTransport transport);

// What the program's build says about the feed.
struct TFeedConfig {
  QUrl Address;                                          // the feed's address
  TFeedTransport Transport = TFeedTransport::SecureOnly;
  bool UpdateCheck = true;                               // false: "Check for Updates" is not offered
};
// The build's feed; the environment variable QUILLNOTE_TEST_FEED replaces its address by a loopback one
// (http or https on 127.0.0.1, ::1 or localhost; any other value is ignored), for tests that serve a feed.
TFeedConfig BuildFeedConfig();

// The page keys of the Help menu's web commands.
inline constexpr char16_t kDownloadPage[] = u"DownloadPage";
inline constexpr char16_t kOnlineHelpPage[] = u"OnlineHelpPage";
inline constexpr char16_t kHomePage[] = u"HomePage";
inline constexpr char16_t kCommunityPage[] = u"CommunityPage";
inline constexpr char16_t kForumPage[] = u"ForumPage";
inline constexpr char16_t kThemesPage[] = u"ThemesPage";

// Runs the web commands for one window. One command at a time: a command asked for while another one
// downloads is ignored. While the feed downloads, a small window-modal box over `owner` says so and
// offers Cancel; the main loop keeps running. After DeadlineMs without the whole feed (the clock of
// cuDesktop measures it) the download is given up and the error box says why. Errors (network, timeout,
// string 2055) are shown in the program's error box; a cancelled command shows nothing.
class TWebCommands : public QObject {
  Q_OBJECT

public:
  static constexpr int DeadlineMs = 6000;
  // A feed larger than this is no feed of ours; the download stops there with an error.
  static constexpr qint64 MaxFeedBytes = 1 << 20;

  // `languageCode` answers the interface language's code at the moment a feed arrives.
  TWebCommands(QWidget *owner, TFeedConfig config, std::function<QString()> languageCode);
  ~TWebCommands() override;

  const TFeedConfig &Config() const { return FConfig; }
  // Opens the page `pageKey` of this program's entry in the browser.
  void OpenAppPage(const QString &pageKey);
  // Opens the shared resource page `key` in the browser.
  void OpenResourcePage(const QString &key);
  // Compares the listed versions with this build's: string 2057 when current, else string 2056 with OK
  // and Cancel, OK opening the download page.
  void CheckForUpdates();
  // Gives up the running download, as the Cancel button does; nothing is shown.
  void Cancel();
  bool Busy() const { return FReply != nullptr; }
  // The box shown while the feed downloads (null when none): for tests that press its Cancel.
  QProgressDialog *ProgressBox() const { return FProgress; }

private:
  void Start(std::function<void(TKnot &feed)> then);
  void Finished();
  void DeadlinePassed();
  void Fail(const QString &reason);
  void EndDownload();

  QWidget *FOwner;
  TFeedConfig FConfig;
  std::function<QString()> FLanguageCode;
  QNetworkAccessManager *FNetwork = nullptr;  // a child: Qt's parent ownership
  QNetworkReply *FReply = nullptr;            // the running download; ours to delete (deleteLater)
  QPointer<QProgressDialog> FProgress;        // a child of the owner while shown; deleted at the end
  std::unique_ptr<TTimer> FDeadline;
  std::function<void(TKnot &feed)> FThen;
};
