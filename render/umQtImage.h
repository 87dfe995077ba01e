// The platform image codec: decoding of every format Qt's image I/O reads (BMP, GIF, JPEG, PNG, TIFF and
// what the installed plugins add) into straight ARGB, and encoding as BMP, JPEG, PNG, TIFF (Qt) and GIF
// (giflib).
#pragma once

#include "cuClasses.h"
#include "diBitmap32.h"

#include <QImage>
#include <QSize>

class QIODevice;

// The encoders, by the format they write.
enum class TImageEncoder { Bmp, Gif, Jpeg, Png, Tiff };

// Status codes of failed codec operations.
// The numbers are part of the failure's message.
enum class TImageCodecStatus {
  NoEncoder = 1,  // the encoder for the format is not installed
  NoData = 2,     // nothing to decode, or nothing decoded to encode
  UnsupportedFormat = 3,
  InvalidData = 4,  // damaged, truncated or too large to decode
  EncodingFailed = 5,
};

// A failed decode or encode: "Invalid image codec operation (status)", followed by the codec's reason
// when it gives one.
class EQtImageException : public EException {
public:
  explicit EQtImageException(TImageCodecStatus status, const QString &reason = {});
  TImageCodecStatus Status() const { return FStatus; }

private:
  TImageCodecStatus FStatus;
};

class TQtImage {
public:
  // Decodes everything from the stream's position to its end (the first frame of an animation).
  void LoadFromStream(QIODevice &stream);
  // The pixels to encode.
  void Assign(const TBitmap32 &bitmap);
  bool IsEmpty() const { return FImage.isNull(); }
  QSize Dimensions() const { return FImage.size(); }
  // Resizes the bitmap to the dimensions and copies the pixels, straight ARGB.
  void CopyTo(TBitmap32 &bitmap) const;
  // Appends the encoded file to the stream.
  void SaveToStream(QIODevice &stream, TImageEncoder encoder) const;

private:
  QImage FImage;
};

// Converters: the picture of the source stream (any decodable format, from its position) encoded in one
// format and appended to the destination stream.
void ConvertToBMP(QIODevice &source, QIODevice &destination);
void ConvertToGIF(QIODevice &source, QIODevice &destination);
void ConvertToJPEG(QIODevice &source, QIODevice &destination);
void ConvertToPNG(QIODevice &source, QIODevice &destination);
void ConvertToTIFF(QIODevice &source, QIODevice &destination);
