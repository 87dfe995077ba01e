/*
 * Wraps Qt's image reader and writer behind one straight-ARGB picture. LoadFromStream reads the
 * rest of the stream into memory, decodes it by content and converts it to Format_ARGB32.
 * SaveToStream encodes that picture into a byte buffer first and appends it to the target only
 * afterwards, so a failed encode writes nothing. Every failure is raised as EQtImageException
 * carrying a TImageCodecStatus. GIF uses its own encoder, the other formats go through
 * QImageWriter by name, and each Convert function runs one load and one save on a fresh object.
 */
#include "umQtImage.h"

#include "cuEnumIndex.h"
#include "umGifEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

// The status goes in as its number, and ": reason" follows only for a non-empty reason; for
// example, InvalidData with reason "x" ends in "(4): x".
EQtImageException::EQtImageException(TImageCodecStatus status, const QString &reason)
    : EException(QStringLiteral("Invalid image codec operation (%1)").arg(int(status)) +
                 (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)),
      FStatus(status) {}

void TQtImage::LoadFromStream(QIODevice &stream) {
  // Cleared first, so a decode that throws leaves the object empty rather than holding the
  // previous picture.
  FImage = QImage();
  QByteArray bytes = stream.readAll();
  // An empty remainder, including a stream already at its end, is reported as NoData before any
  // decoder runs.
  if (bytes.isEmpty())
    throw EQtImageException(TImageCodecStatus::NoData);
  // The reader works on an in-memory copy, so the source stream ends up at its end however much
  // the decoder actually consumed.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // The format comes from the content; pixels are taken as stored (no orientation from metadata), so the
  // size agrees with the one the file header gives.
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  QImage image;
  // A read that reports success but yields a null image also fails. Only an unsupported-format
  // error maps to UnsupportedFormat; every other reader error maps to InvalidData.
  if (!reader.read(&image) || image.isNull()) {
    const TImageCodecStatus status = reader.error() == QImageReader::UnsupportedFormatError
                                         ? TImageCodecStatus::UnsupportedFormat
                                         : TImageCodecStatus::InvalidData;
    throw EQtImageException(status, reader.errorString());
  }
  // Format_ARGB32 holds straight, not premultiplied, alpha, which is what CopyTo hands on; a null
  // conversion result counts as InvalidData.
  FImage = image.convertToFormat(QImage::Format_ARGB32);
  if (FImage.isNull())
    throw EQtImageException(TImageCodecStatus::InvalidData);
}

void TQtImage::Assign(const TBitmap32 &bitmap) { FImage = bitmap.ToImage(); }

void TQtImage::CopyTo(TBitmap32 &bitmap) const { bitmap.Assign(FImage); }

void TQtImage::SaveToStream(QIODevice &stream, TImageEncoder encoder) const {
  if (FImage.isNull())
    throw EQtImageException(TImageCodecStatus::NoData);
  QByteArray bytes;
  // GIF never goes through QImageWriter, whether or not a Qt GIF plugin is installed.
  if (encoder == TImageEncoder::Gif) {
    QString reason;
    if (!EncodeGif(FImage, bytes, reason))
      throw EQtImageException(TImageCodecStatus::EncodingFailed, reason);
  } else {
    // Indexed by the enum's order. The Gif entry is unreachable in this branch but keeps the
    // positions aligned, so a new enumerator needs its name at the same position.
    static const char *const formats[] = {"bmp", "gif", "jpeg", "png", "tiff"};
    const QByteArray format(formats[Index(encoder)]);
    // Checked first so that a missing plugin gives NoEncoder, with the format name as reason,
    // instead of a generic write failure.
    if (!QImageWriter::supportedImageFormats().contains(format))
      throw EQtImageException(TImageCodecStatus::NoEncoder, QString::fromLatin1(format));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(FImage))
      throw EQtImageException(TImageCodecStatus::EncodingFailed, writer.errorString());
  }
  // A short write reports EncodingFailed with the device's own error text.
  if (stream.write(bytes) != bytes.size())
    throw EQtImageException(TImageCodecStatus::EncodingFailed, stream.errorString());
}

// A load failure propagates before the destination is touched.
static void Convert(QIODevice &source, QIODevice &destination, TImageEncoder encoder) {
  TQtImage image;
  image.LoadFromStream(source);
  image.SaveToStream(destination, encoder);
}

void ConvertToBMP(QIODevice &source, QIODevice &destination) { Convert(source, destination, TImageEncoder::Bmp); }
void ConvertToGIF(QIODevice &source, QIODevice &destination) { Convert(source, destination, TImageEncoder::Gif); }
void ConvertToJPEG(QIODevice &source, QIODevice &destination) { Convert(source, destination, TImageEncoder::Jpeg); }
void ConvertToPNG(QIODevice &source, QIODevice &destination) { Convert(source, destination, TImageEncoder::Png); }
void ConvertToTIFF(QIODevice &source, QIODevice &destination) { Convert(source, destination, TImageEncoder::Tiff); }
