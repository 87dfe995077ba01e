/*
 * Reads the maker's information feed and runs the commands built on it. Plain functions turn a
 * parsed feed into a page address, a version list or a verdict; when the feed lacks what they
 * need, they raise EException through RaiseNotFound. TWebCommands::Start checks the feed address
 * and fetches it asynchronously, under a deadline, a size limit and a progress box, and it keeps
 * the command's continuation in FThen. Finished parses the bytes and calls that continuation.
 * EndDownload stops the reply, the timer and the box, and it runs on success, failure, cancel and
 * destruction.
 */
#include "cuWeb.h"

#include "cuClasses.h"
#include "cuDesktop.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QVersionNumber>

namespace {

[[noreturn]] void RaiseNotFound() { throw EException(LoadString(sidProgramInfoNotFound)); }

QUrl PageAddress(TKnot &feed, const QString &text, const QString &languageCode) {
  if (text.isEmpty())
    RaiseNotFound();
  QString address = text;
  // The placeholder is replaced by WebLanguage's answer; an empty answer leaves nothing in its
  // place.
  if (address.contains(QLatin1String("%lang%")))
    address.replace(QLatin1String("%lang%"), WebLanguage(feed, languageCode));
  // StrictMode makes malformed text invalid instead of repairing it. The address then needs a host
  // and an http or https scheme, so a file or mailto entry is refused like a missing one.
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
    RaiseNotFound();
  return url;
}

bool IsLoopbackHost(const QString &host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

QString ApplicationKey(const QString &productName) {
  QString key = productName;
  key.remove(QLatin1Char(' '));
  // Example: "Notes Portable" loses its space to become "NotesPortable", and chop(8) leaves
  // "Notes". A name of eight characters or fewer becomes empty.
  key.chop(8);
  return key;
}

TAppInfo ReadAppInfo() { return {ApplicationKey(QStringLiteral("Quillnote Portable")), QStringLiteral(QN_VERSION)}; }

QString WebLanguage(TKnot &feed, const QString &languageCode) {
  TKnot *map = feed.FindChild(QStringLiteral("AppLangToWebLang"));
  if (!map)
    return {};
  for (TKnot *entry = map->FirstChild(); entry; entry = entry->NextSibling())
    if (entry->ReadStr(u"AppLang") == languageCode)
      return entry->ReadStr(u"WebLang");
  // With no entry matching, the map's default is used; with no map at all, the answer is empty.
  return map->ReadStr(u"DefaultWebLang");
}

QUrl FeedPage(TKnot &feed, const QString &appKey, const QString &pageKey, const QString &languageCode) {
  TKnot *applications = feed.FindChild(QStringLiteral("Applications"));
  // An empty key or a missing node gives an empty address, which PageAddress reports as not found.
  TKnot *entry = applications && !appKey.isEmpty() ? applications->FindChild(appKey) : nullptr;
  return PageAddress(feed, entry ? entry->ReadStr(pageKey) : QString(), languageCode);
}

QUrl ResourcePage(TKnot &feed, const QString &key, const QString &languageCode) {
  TKnot *resources = feed.FindChild(QStringLiteral("Resources"));
  return PageAddress(feed, resources ? resources->ReadStr(key) : QString(), languageCode);
}

QStringList ListedVersions(TKnot &feed, const QString &appKey) {
  TKnot *applications = feed.FindChild(QStringLiteral("Applications"));
  TKnot *entry = applications && !appKey.isEmpty() ? applications->FindChild(appKey) : nullptr;
  const QString text = entry ? entry->ReadStr(u"ActualVersions") : QString();
  QStringList items;
  QString item;
  bool quoted = false;
  // Example: the text 1.2, "1,3 beta", gives "1.2" and "1,3 beta". The empty item after the last
  // comma is dropped, and quote characters only toggle the state, so they are never kept.
  for (const QChar c : text) {
    if (c == u'"')
      quoted = !quoted;
    else if (c == u',' && !quoted)
      items.append(std::exchange(item, QString()).trimmed());
    else
      item.append(c);
  }
  items.append(item.trimmed());
  items.removeAll(QString());
  if (items.isEmpty())
    RaiseNotFound();
  return items;
}

bool IsCurrentVersion(const QStringList &listed, const QString &ownVersion) {
  const QVersionNumber own = QVersionNumber::fromString(ownVersion);
  for (const QString &item : listed) {
    const QVersionNumber version = QVersionNumber::fromString(item);
    // Items that do not parse are skipped. Example: own 0.1.0 against 0.1.0 and 0.2 finds 0.2
    // higher, so the answer is not current.
    if (!version.isNull() && version > own)
      return false;
  }
  return true;
}

bool FeedAddressAllowed(const QUrl &address, TFeedTransport transport) {
  if (!address.isValid() || address.host().isEmpty())
    return false;
  const QString scheme = address.scheme().toLower();
  if (scheme == QLatin1String("https"))
    return true;
  // https passes for any host. Plain http needs both the caller's permission and a loopback host.
  return scheme == QLatin1String("http") && transport == TFeedTransport::LoopbackPlainAllowed &&
         IsLoopbackHost(address.host());
}

TFeedConfig BuildFeedConfig() {
  TFeedConfig config{.Address = QUrl(QStringLiteral(QN_FEED_ADDRESS)), .UpdateCheck = QN_UPDATE_CHECK != 0};
  const QUrl test(qEnvironmentVariable("QUILLNOTE_TEST_FEED"), QUrl::StrictMode);
  // An unset or malformed variable gives no loopback host, so the build's address and SecureOnly
  // transport stay.
  if (test.isValid() && IsLoopbackHost(test.host()) && FeedAddressAllowed(test, TFeedTransport::LoopbackPlainAllowed)) {
    config.Address = test;
    config.Transport = TFeedTransport::LoopbackPlainAllowed;
  }
  return config;
}

// ---------------------------------------------------------------------------------------------------------

TWebCommands::TWebCommands(QWidget *owner, TFeedConfig config, std::function<QString()> languageCode)
    : QObject(owner), FOwner(owner), FConfig(std::move(config)), FLanguageCode(std::move(languageCode)) {}

// Ending here aborts a reply still running and disconnects it, so its signals never reach a
// destroyed object.
TWebCommands::~TWebCommands() { EndDownload(); }

void TWebCommands::OpenAppPage(const QString &pageKey) {
  Start([this, pageKey](TKnot &feed) {
    const TAppInfo app = ReadAppInfo();
    // The language code is read when the feed arrives, not when the command was asked for.
    if (!Shell().OpenAddress(FeedPage(feed, app.Key, pageKey, FLanguageCode())))
      Beep();  // no browser: the desktop has nobody to hand the page to
  });
}

void TWebCommands::OpenResourcePage(const QString &key) {
  Start([this, key](TKnot &feed) {
    if (!Shell().OpenAddress(ResourcePage(feed, key, FLanguageCode())))
      Beep();
  });
}

void TWebCommands::CheckForUpdates() {
  Start([this](TKnot &feed) {
    const TAppInfo app = ReadAppInfo();
    const QStringList listed = ListedVersions(feed, app.Key);
    if (IsCurrentVersion(listed, app.Version)) {
      ShowMessageBox(LoadString(sidLatestVersion), {}, {.Icon = TMessageIcon::Information});
      return;
    }
    // The page is looked up before asking, so that a feed without it says so instead of offering it.
    const QUrl download = FeedPage(feed, app.Key, QString::fromUtf16(kDownloadPage), FLanguageCode());
    const QString text = FormatString(sidNewerVersionAvailable, {listed.join(QStringLiteral(", ")), app.Version});
    const TMessageAnswer answer =
        ShowMessageBox(text, {}, {.Buttons = TMessageButtons::OkCancel, .Icon = TMessageIcon::Information});
    if (answer == TMessageAnswer::Ok && !Shell().OpenAddress(download))
      Beep();
  });
}

void TWebCommands::Start(std::function<void(TKnot &feed)> then) {
  // While a download runs, a new command is dropped along with its continuation.
  if (FReply)
    return;
  if (!FeedAddressAllowed(FConfig.Address, FConfig.Transport)) {
    Fail(LoadString(sidInsecureAddress));
    return;
  }
  if (!FNetwork) {
    // The desktop's proxy settings (and the proxy variables of the environment) apply to every request.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    FNetwork = new QNetworkAccessManager(this);
    // Redirects are followed only when they do not go from https down to http.
    FNetwork->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }
  FThen = std::move(then);
  QNetworkRequest request(FConfig.Address);
  // Each command fetches the feed afresh and bypasses any cache.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quillnote/" QN_VERSION));
  FReply = FNetwork->get(request);
  connect(FReply, &QNetworkReply::finished, this, &TWebCommands::Finished);
  connect(FReply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
    // received counts the bytes so far. Beyond MaxFeedBytes (1048576), the download is dropped
    // with the not-found message.
    if (received > MaxFeedBytes)
      Fail(LoadString(sidProgramInfoNotFound));
  });
  FDeadline = Clock().CreateTimer(TTimerMode::SingleShot, [this] { DeadlinePassed(); });
  FDeadline->Start(DeadlineMs);

  FProgress = new QProgressDialog(LoadString(sidConnectingToWebsite), LoadString(sidCancel), 0, 0, FOwner);
  FProgress->setObjectName(QStringLiteral("WebProgress"));
  FProgress->setWindowTitle(LoadString(sidAppTitle));
  FProgress->setWindowModality(Qt::WindowModal);
  // The range 0 to 0 shows a busy indicator. With autoReset and autoClose off, the box stays until
  // EndDownload hides it, and a minimum duration of 0 shows it at once.
  FProgress->setAutoReset(false);
  FProgress->setAutoClose(false);
  FProgress->setMinimumDuration(0);
  connect(FProgress, &QProgressDialog::canceled, this, &TWebCommands::Cancel);
  FProgress->show();
}

void TWebCommands::Finished() {
  QNetworkReply *reply = FReply;
  if (!reply)
    return;
  if (reply->error() != QNetworkReply::NoError) {
    Fail(reply->errorString());
    return;
  }
  const QByteArray bytes = reply->readAll();
  // The bytes are read and the continuation moved out first, because EndDownload clears FThen and
  // deletes the reply.
  std::function<void(TKnot &)> then = std::move(FThen);
  EndDownload();
  TNodePtr<TKnot> feed = MakeNode<TKnot>();
  feed->ParseString(QString::fromUtf8(bytes));
  // Lookups in the continuation raise EException when the feed lacks an entry, and the message is
  // shown here as an error box.
  try {
    then(*feed);
  } catch (const EException &e) {
    ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
  }
}

// With DeadlineMs at 6000, the message names 6 seconds.
void TWebCommands::DeadlinePassed() { Fail(FormatString(sidNoAnswerInTime, {QString::number(DeadlineMs / 1000)})); }

void TWebCommands::Fail(const QString &reason) {
  // The download, its deadline and its progress box are ended before the message box appears.
  EndDownload();
  ShowMessageBox(FormatString(sidCannotOpenUrl, {FConfig.Address.toDisplayString(), reason}), {},
      {.Icon = TMessageIcon::Error});
}

void TWebCommands::Cancel() { EndDownload(); }

void TWebCommands::EndDownload() {
  FThen = nullptr;
  // Destroying the timer stops it, so DeadlinePassed cannot follow a download that has ended.
  FDeadline.reset();
  if (QNetworkReply *reply = std::exchange(FReply, nullptr)) {
    // Disconnected first: abort() reports finished at once, which must not count as an answer.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  // FProgress is a QPointer, so it is null when the box was already deleted. It is cleared and
  // disconnected before hiding, so a canceled signal cannot reach Cancel.
  if (QProgressDialog *progress = FProgress) {
    FProgress = nullptr;
    progress->disconnect(this);
    progress->hide();
    progress->deleteLater();
  }
}
