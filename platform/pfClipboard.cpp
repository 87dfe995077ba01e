#include "pfClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace {
const QString kRichType = QStringLiteral("application/x-loom-content");
const QString kDataType = QStringLiteral("application/x-loom-binary-data");
const QString kDataTypeType = QStringLiteral("application/x-loom-binary-data-type");
const QString kPngType = QStringLiteral("image/png");

QClipboard *SystemClipboard() { return QGuiApplication::clipboard(); }
}  // namespace

QString TQtClipboard::Text() const {
  // Only text the clipboard holds as such: the toolkit also reads a list of files as text (their URLs),
  // which FilePaths gives as paths instead.
  const QMimeData *data = SystemClipboard()->mimeData(QClipboard::Clipboard);
  return data && data->hasFormat(QStringLiteral("text/plain")) ? data->text() : QString();
}

void TQtClipboard::SetText(const QString &text) { SystemClipboard()->setText(text, QClipboard::Clipboard); }

QString TQtClipboard::RichContent() const {
  const QMimeData *data = SystemClipboard()->mimeData(QClipboard::Clipboard);
  if (!data || !data->hasFormat(kRichType))
    return {};
  return QString::fromUtf8(data->data(kRichType));
}

void TQtClipboard::SetRichContent(const QString &richContent, const QString &text) {
  auto *data = new QMimeData;  // the clipboard takes it over
  data->setData(kRichType, richContent.toUtf8());
  data->setText(text);
  SystemClipboard()->setMimeData(data, QClipboard::Clipboard);
}

void TQtClipboard::AddHtml(const QString &html) {
  // The clipboard's content cannot be changed in place: it is offered anew with every form it had. It is
  // the content this program has just set (the call follows SetText or SetRichContent).
  QClipboard *clipboard = SystemClipboard();
  const QMimeData *current = clipboard->mimeData(QClipboard::Clipboard);
  auto *data = new QMimeData;  // the clipboard takes it over
  if (current)
    for (const QString &format : current->formats())
      data->setData(format, current->data(format));
  data->setHtml(html);
  clipboard->setMimeData(data, QClipboard::Clipboard);
}

QString TQtClipboard::SelectionText() const {
  QClipboard *clipboard = SystemClipboard();
  return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
}

void TQtClipboard::SetSelectionText(const QString &text) {
  QClipboard *clipboard = SystemClipboard();
  if (clipboard->supportsSelection())
    clipboard->setText(text, QClipboard::Selection);
}

QString TQtClipboard::Html() const {
  const QMimeData *data = SystemClipboard()->mimeData(QClipboard::Clipboard);
  return data && data->hasHtml() ? data->html() : QString();
}

QStringList TQtClipboard::FilePaths() const {
  const QMimeData *data = SystemClipboard()->mimeData(QClipboard::Clipboard);
  QStringList paths;
  if (data && data->hasUrls())
    for (const QUrl &url : data->urls())
      if (url.isLocalFile())
        paths.append(url.toLocalFile());
  return paths;
}

bool TQtClipboard::HasImage() const {
  const QMimeData *data = SystemClipboard()->mimeData(QClipboard::Clipboard);
  if (!data)
    return false;
  if (data->hasImage())
    return true;
  const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
  for (const QString &format : data->formats())
    if (format.startsWith(QLatin1String("image/")) && readable.contains(format.toLatin1()))
      return true;
  return false;
}

QByteArray TQtClipboard::ImageBytes() const {
  const QMimeData *data = SystemClipboard()->mimeData(QClipboard::Clipboard);
  if (!data)
    return {};
  // A PNG is taken byte for byte: a screenshot or a picture copied in a browser keeps its exact file.
  if (data->hasFormat(kPngType)) {
    const QByteArray png = data->data(kPngType);
    if (!png.isEmpty())
      return png;
  }
  // Any other picture type a reader exists for, in the order offered, stored as PNG.
  QImage image;
  const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
  for (const QString &format : data->formats()) {
    if (!format.startsWith(QLatin1String("image/")) || !readable.contains(format.toLatin1()))
      continue;
    QBuffer source;
    source.setData(data->data(format));
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    if (reader.read(&image))
      break;
  }
  if (image.isNull())
    image = SystemClipboard()->image(QClipboard::Clipboard);
  if (image.isNull())
    return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

void TQtClipboard::SetDataContent(const QByteArray &packed, const QString &type, const QByteArray &png) {
  auto *data = new QMimeData;  // the clipboard takes it over
  data->setData(kDataType, packed);
  data->setData(kDataTypeType, type.toUtf8());
  if (!png.isEmpty())
    data->setData(kPngType, png);
  SystemClipboard()->setMimeData(data, QClipboard::Clipboard);
}

bool TQtClipboard::HasDataContent() const {
  const QMimeData *data = SystemClipboard()->mimeData(QClipboard::Clipboard);
  return data && data->hasFormat(kDataType) && data->hasFormat(kDataTypeType);
}

bool TQtClipboard::DataContent(QByteArray &packed, QString &type) const {
  const QMimeData *data = SystemClipboard()->mimeData(QClipboard::Clipboard);
  if (!data || !data->hasFormat(kDataType) || !data->hasFormat(kDataTypeType))
    return false;
  packed = data->data(kDataType);
  type = QString::fromUtf8(data->data(kDataTypeType));
  return true;
}
