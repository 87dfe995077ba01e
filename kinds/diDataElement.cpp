/*
 * Holds arbitrary bytes plus a type extension in a pressable element. It shows them as a picture
 * when they decode, as a hexadecimal dump when they do not, and as an empty 60 x 40 box when there
 * are none. Decoding is lazy: Paint and UpdateSize call DecodeDisplayImage, which decodes once per
 * content and width limit and hands the result to a process-wide cache that drops the least
 * recently used display copies; a dropped copy keeps its shown size and is decoded again when next
 * painted. Every data change passes through Changed, which forgets the display and any external
 * preview. Undoable changes run as operations that keep the old data packed. External editing
 * writes the bytes to a unique file, watches it to preview saves, and ends with Apply or Cancel.
 */
#include "diDataElement.h"

#include "cuFileSystem.h"
#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"
#include "baAppCmpns.h"
#include "diCanvas.h"
#include "diElementOperations.h"
#include "diFiling.h"
#include "diSchemeImages.h"
#include "diSheet.h"
#include "diTextorElement.h"
#include "diTextorPalette.h"
#include "umPngScaled.h"
#include "umQtImage.h"
#include "umUniversalImage.h"

#include <QBuffer>
#include <QDataStream>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

// The size of an element with nothing to show and of the blank picture; WidthLimitHere also never
// lets the width limit fall below kEmptyWidth.
constexpr int kEmptyWidth = 60, kEmptyHeight = 40;
// The blank picture that conversions start from when there is no picture: RGB(160, 160, 164).
constexpr TColor32 kBlankColor = 0xFFA0A0A4;
constexpr int kIconSize = 32;

// The icon and cursor file header: a zero reserved word followed by type 1 for an icon or 2 for a
// cursor, both little-endian.
bool IsIconSignature(const QByteArray &data) {
  return data.size() >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0;
}

// The picture copied into a new bitmap of `size`, scaled, on opaque white.
std::unique_ptr<TBitmap32> ScaledOnWhite(const TBitmap32 &source, const QSize &size) {
  auto scaled = std::make_unique<TBitmap32>();
  scaled->SetSize(size.width(), size.height());
  scaled->Clear(0xFFFFFFFF);
  source.DrawTo(*scaled, scaled->BoundsRect(), source.BoundsRect());
  // Every pixel of the result is forced opaque, so a shrunken picture never carries transparency
  // into the display.
  scaled->ResetAlpha(255);
  scaled->SetDrawMode(TDrawMode::Blend);
  return scaled;
}

// The qint64 keeps width times zoom from overflowing, and each side is at least 1. Example: 7000 x
// 30 at zoom 2 gives 140 x 0, which becomes 140 x 1.
QSize ZoomedSize(int width, int height, int zoom) {
  return QSize(std::max(1, int(qint64(width) * zoom / 100)), std::max(1, int(qint64(height) * zoom / 100)));
}

// Icons and cursors go through TUniversalImage, and only their first image is shown. An exception
// or an empty image gives nullopt, so the caller falls back to the dump.
std::optional<TDisplayPicture> DecodeIcon(const QByteArray &data, int maxWidth) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  TUniversalImage image;
  try {
    image.LoadFromStream(buffer);
  } catch (const std::exception &) {
    return std::nullopt;
  }
  if (image.IsEmpty())
    return std::nullopt;
  TDisplayPicture picture;
  const TBitmap32 &first = image.Images(0);
  picture.FullWidth = first.Width();
  picture.FullHeight = first.Height();
  // The zoom depends on the width alone; the height is scaled by the same percentage.
  picture.Zoom = PictureZoom(picture.FullWidth, maxWidth);
  // At 100% the first image is copied with its alpha and blended when drawn; any other zoom is
  // flattened onto white.
  if (picture.Zoom == 100) {
    picture.Image = std::make_unique<TBitmap32>();
    picture.Image->Assign(first);
    picture.Image->SetDrawMode(TDrawMode::Blend);
  } else {
    picture.Image = ScaledOnWhite(first, ZoomedSize(picture.FullWidth, picture.FullHeight, picture.Zoom));
  }
  return picture;
}

// Encodes `bitmap` as a file of the format.
QByteArray Encode(const TBitmap32 &bitmap, TImageEncoder encoder) {
  TQtImage image;
  image.Assign(bitmap);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.SaveToStream(buffer, encoder);
  return bytes;
}

// An icon (or cursor, hot spot (0, 0)) file of one 32 x 32 image: 32-bit colour with the alpha dropped and
// a mask that marks every pixel opaque.
QByteArray IconFile(const TBitmap32 &source, bool cursor) {
  // The source is scaled into 32 x 32 over opaque black before its alpha is reset.
  TBitmap32 icon;
  icon.SetSize(kIconSize, kIconSize);
  icon.Clear(0xFF000000);
  source.DrawTo(icon, icon.BoundsRect(), source.BoundsRect());
  icon.ResetAlpha(255);
  // Example: colour 32 * 32 * 4 = 4096 bytes, mask 32 rows * 4 bytes = 128 bytes, so the image is
  // 40 + 4096 + 128 = 4264 bytes.
  const int colourBytes = kIconSize * kIconSize * 4, maskBytes = kIconSize * 4;  // 32-bit rows of the mask
  const int imageBytes = 40 + colourBytes + maskBytes;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  // File header: a reserved zero, type 2 for a cursor and 1 for an icon, then one image.
  out << quint16(0) << quint16(cursor ? 2 : 1) << quint16(1);
  // The directory entry: width and height 32, no palette, reserved byte.
  out << quint8(kIconSize) << quint8(kIconSize) << quint8(0) << quint8(0);
  // For an icon these two words are one colour plane and 32 bits per pixel; for a cursor they hold
  // the hot spot (0, 0). Then come the image size and its offset 22, just past the 6-byte header
  // and the one 16-byte entry.
  out << quint16(cursor ? 0 : 1) << quint16(cursor ? 0 : 32) << quint32(imageBytes) << quint32(6 + 16);
  // A 40-byte bitmap header. The height is doubled because icon bitmaps count the colour rows and
  // the mask rows together. It has one plane, 32 bits and no compression; the remaining fields are
  // zero.
  out << quint32(40) << qint32(kIconSize) << qint32(kIconSize * 2) << quint16(1) << quint16(32) << quint32(0)
      << quint32(0) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
  for (int y = kIconSize - 1; y >= 0; --y)  // bottom-up rows
    for (int x = 0; x < kIconSize; ++x)
      out << quint32(icon.ScanLine(y)[x]);
  for (int i = 0; i < maskBytes; ++i)
    out << quint8(0);
  return bytes;
}

// Conversions of an empty or undecodable element start from this picture in the target format.
std::unique_ptr<TBitmap32> BlankPicture() {
  auto blank = std::make_unique<TBitmap32>();
  blank->SetSize(kEmptyWidth, kEmptyHeight);
  blank->Clear(kBlankColor);
  return blank;
}

// The values of "DefaultAction".
constexpr int kActionCustomEditor = 1, kActionNone = 2;

// Atomic and process-wide: each call returns a new number, starting at 1.
qint64 NextDisplaySerial() {
  static std::atomic<qint64> serial{0};
  return ++serial;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Pictures and dumps

int PictureZoom(int fullWidth, int maxWidth) {
  // Returns the first zoom at which the width fits. Example: width 3000, limit 800 gives 100 →
  // 3000, 75 → 2250, 50 → 1500, 25 → 750, so 25. A width too wide even at 2% gives 1.
  static constexpr int kZooms[] = {100, 75, 50, 25, 10, 5, 4, 3, 2};
  for (int zoom : kZooms)
    if (qint64(fullWidth) * zoom / 100 <= maxWidth)
      return zoom;
  return 1;
}

// Sixteen bytes per line, rounded up: 0 bytes give 0 lines, 1 byte gives 1 line, 17 bytes give 2
// lines.
int DataHexLineCount(qsizetype size) { return int((size + 15) / 16); }

// Each line is 64 columns. Hex pairs stand three columns apart in columns 0 to 47, and the
// characters follow from column 48. A short last line keeps spaces where bytes are missing.
// Example: byte 0x41 at j = 0 writes "41" in columns 0 and 1 and "A" in column 48. Bytes below 32
// show as a middle dot.
QString DataHexLine(const QByteArray &data, int line) {
  static const char kDigits[] = "0123456789ABCDEF";
  QString text(64, QLatin1Char(' '));
  const qsizetype start = qsizetype(line) * 16;
  for (int j = 0; j < 16 && start + j < data.size(); ++j) {
    const auto value = static_cast<unsigned char>(data[start + j]);
    text[3 * j] = QLatin1Char(kDigits[value >> 4]);
    text[3 * j + 1] = QLatin1Char(kDigits[value & 15]);
    text[48 + j] = value < 32 ? QChar(0x00B7) : QChar(value);
  }
  return text;
}

// Empty data gives nullopt. Data starting with an icon header goes to DecodeIcon; all other data
// goes to Qt's image reader.
std::optional<TDisplayPicture> DecodeDisplayPicture(const QByteArray &data, int maxWidth) {
  if (data.isEmpty())
    return std::nullopt;
  if (IsIconSignature(data))
    return DecodeIcon(data, maxWidth);
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  TDisplayPicture picture;
  // The reader takes the size from the header without decoding; an invalid size means the format
  // cannot tell it in advance.
  const QSize full = reader.size();
  QSize shown = full;
  if (full.isValid() && !full.isEmpty()) {
    picture.Zoom = PictureZoom(full.width(), maxWidth);
    if (picture.Zoom != 100) {
      // Decoded straight to the shown size: a 12,000-pixel picture never exists at full size here. Qt's
      // JPEG reader scales while it decodes; its PNG reader decodes at full size first (and refuses what
      // exceeds the program's allocation limit), so a PNG goes through our row-at-a-time decoder.
      shown = ZoomedSize(full.width(), full.height(), picture.Zoom);
      reader.setScaledSize(shown);
    }
  }
  QImage image;
  // Only a PNG that must be scaled tries DecodePngScaled. A null result falls back to reader.read,
  // which honours any scaled size set above.
  if (picture.Zoom != 100 && reader.format() == "png")
    image = DecodePngScaled(data, shown);
  if (image.isNull())
    image = reader.read();
  if (image.isNull())
    return std::nullopt;
  if (!full.isValid() || full.isEmpty()) {
    // A reader that cannot tell the size first decodes at full size and shrinks afterwards.
    picture.Zoom = PictureZoom(image.width(), maxWidth);
    shown = ZoomedSize(image.width(), image.height(), picture.Zoom);
    picture.FullWidth = image.width();
    picture.FullHeight = image.height();
    if (picture.Zoom != 100)
      image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } else {
    picture.FullWidth = full.width();
    picture.FullHeight = full.height();
  }
  auto bitmap = std::make_unique<TBitmap32>();
  bitmap->Assign(image);
  bitmap->SetDrawMode(TDrawMode::Blend);
  // A scaled picture is flattened onto white, while a picture shown at full size keeps its alpha.
  if (picture.Zoom != 100) {
    picture.Image = ScaledOnWhite(*bitmap, bitmap->BoundsRect().size());
  } else {
    picture.Image = std::move(bitmap);
  }
  return picture;
}

// ---------------------------------------------------------------------------------------------------------
// The cache of shown pictures

// Holds the decoded pictures of all elements in order of use and drops the least recently shown ones
// while the total passes kLimitBytes, keeping at least kKeepCount (what one screen shows): a document of
// many pictures holds its pictures' bytes and the display copies near the view, not one per picture. The
// limit holds some 70 pictures shown 400 pixels wide, so that scrolling back and forth through a document
// of that many decodes each once.
class TDisplayPictureCache {
public:
  // 32 MiB. Example: a display copy 400 x 300 takes 480,000 bytes at 4 bytes a pixel, and about 70
  // of them fit.
  static constexpr qint64 kLimitBytes = 32 << 20;
  static constexpr std::size_t kKeepCount = 8;

  static TDisplayPictureCache &Instance() {
    static TDisplayPictureCache cache;
    return cache;
  }
  // `element` has just decoded its picture or shown it again.
  void Use(TCustomDataElement &element) {
    // The element is stamped first, so a held element becomes the most recent without its bytes
    // being counted twice.
    element.FDisplayUse = ++FClock;
    if (std::find(FHolders.begin(), FHolders.end(), &element) != FHolders.end())
      return;
    FHolders.push_back(&element);
    // Bytes are counted when an element is admitted, and Remove subtracts them again from the
    // current FDisplay. Every path that replaces or resets FDisplay must therefore call Remove
    // first, as ForgetDisplay and the destructor do.
    FBytes += Bytes(element);
    // At least kKeepCount elements stay. The element just used has the newest stamp, so while
    // older ones are held it is never the one dropped.
    while (FBytes > kLimitBytes && FHolders.size() > kKeepCount) {
      const auto oldest = std::min_element(FHolders.begin(), FHolders.end(),
                                           [](auto *a, auto *b) { return a->FDisplayUse < b->FDisplayUse; });
      TCustomDataElement &dropped = **oldest;
      Remove(dropped);
      dropped.FDisplay.reset();
      // The flag tells the element to keep its shown size and decode again when it is next needed.
      dropped.FDisplayDropped = true;
    }
  }
  // `element`'s picture goes away (or is about to).
  void Remove(TCustomDataElement &element) {
    const auto at = std::find(FHolders.begin(), FHolders.end(), &element);
    if (at == FHolders.end())
      return;
    FBytes -= Bytes(element);
    FHolders.erase(at);
  }

private:
  // Four bytes per pixel of the display copy; an element without a display counts 0.
  static qint64 Bytes(const TCustomDataElement &element) {
    return element.FDisplay ? qint64(element.FDisplay->Width()) * element.FDisplay->Height() * 4 : 0;
  }
  std::vector<TCustomDataElement *> FHolders;
  qint64 FBytes = 0;
  quint64 FClock = 0;
};

// ---------------------------------------------------------------------------------------------------------
// TCustomDataElement

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TCustomDataElement, TVisualElement)

TCustomDataElement::TCustomDataElement() {
  // A new element is empty and takes the empty size until data arrives.
  InitOptions(Options() | TElementOption::Checked);
  InitVisualOptions(VisualOptions() | TVisualOption::Pressable | TVisualOption::Focusable | TVisualOption::CanPaste);
  SetBounds(Box().Sized(kEmptyWidth, kEmptyHeight));
}

// Ensures the cache never keeps a pointer to a destroyed element.
TCustomDataElement::~TCustomDataElement() { TDisplayPictureCache::Instance().Remove(*this); }

// Clearing FDecodeTried lets the next paint or size update decode again.
void TCustomDataElement::ForgetDisplay() {
  TDisplayPictureCache::Instance().Remove(*this);
  FDisplay.reset();
  FDecodeTried = false;
  FDisplayDropped = false;
}

// The type is looked up through the file name "a." plus the type, so it is matched like an
// extension; an empty type is ifNone.
int TCustomDataElement::TypeNumber() const { return FDataType.isEmpty() ? ifNone : ImageFormatOf(QStringLiteral("a.") + FDataType); }

// Icons, cursors and the two metafile kinds have their own settings, an element without a known
// format uses Other, and every other format uses Bitmaps.
TExternalEditorSettings &TCustomDataElement::EditorSettings(int typeNumber) {
  TDataElementSettings &settings = DataElementSettings();
  switch (typeNumber) {
    case ifNone: return settings.Other();
    case ifIco: return settings.Icons();
    case ifCur: return settings.Cursors();
    case ifEmf:
    case ifWmf: return settings.Metafiles();
    default: return settings.Bitmaps();
  }
}

// Decodes at most once per content unless the cache dropped the display. An ifNone type or a
// failed decode leaves FDisplay null with FDecodeTried set, so the dump is shown and no new
// attempt is made until ForgetDisplay. Any call that finds a display refreshes its place in the
// cache.
bool TCustomDataElement::DecodeDisplayImage() {
  if (IsFilled() && (!FDecodeTried || FDisplayDropped)) {
    // A decode after a drop reproduces the same picture, so it keeps its serial.
    const bool again = FDisplayDropped;
    FDecodeTried = true;
    FDisplayDropped = false;
    if (TypeNumber() != ifNone)
      if (std::optional<TDisplayPicture> picture = DecodeDisplayPicture(ShownBytes(), FWidthLimit)) {
        FDisplay = std::move(picture->Image);
        FFullWidth = picture->FullWidth;
        FFullHeight = picture->FullHeight;
        FZoom = picture->Zoom;
        FShownSize = QSize(FDisplay->Width(), FDisplay->Height());
        // The same content decoded again is the same picture to the printer's cache.
        if (!again)
          FDisplaySerial = NextDisplaySerial();
      }
  }
  if (FDisplay)
    TDisplayPictureCache::Instance().Use(*this);
  return FDisplay != nullptr;
}

// Decodes FData whole, not the preview bytes, and the caller owns the result. Empty data, an
// exception or an empty image give nullptr.
std::unique_ptr<TUniversalImage> TCustomDataElement::DecodeFullImage() const {
  if (FData.isEmpty())
    return nullptr;
  QBuffer buffer;
  buffer.setData(FData);
  buffer.open(QIODevice::ReadOnly);
  auto image = std::make_unique<TUniversalImage>();
  try {
    image->LoadFromStream(buffer);
  } catch (const std::exception &) {
    return nullptr;
  }
  if (image->IsEmpty())
    return nullptr;
  return image;
}

// A dropped display still knows its full size without decoding. Otherwise a successful decode
// gives it, and failing that, a filled element reads the size from the header. Empty data or an
// unknown header gives nullopt.
std::optional<QSize> TCustomDataElement::PictureSize() {
  if (FDisplayDropped || DecodeDisplayImage())
    return QSize(FFullWidth, FFullHeight);
  if (!IsFilled())
    return std::nullopt;
  QBuffer buffer;
  buffer.setData(FData);
  buffer.open(QIODevice::ReadOnly);
  const TImageSize size = ImageSizeOf(buffer, TypeNumber());
  if (!size.Found)
    return std::nullopt;
  return QSize(size.Width, size.Height);
}

// Does nothing without a sheet or while the element is hidden. Before the first decode the
// header's size is used, zoomed as a decode would zoom it. Example: a 2000 x 1000 PNG with limit
// 800 gets zoom 25, so 500 x 250. After that come the remembered size of a dropped display, the
// decoded size, the dump's size, and finally 60 x 40, each plus the padding.
void TCustomDataElement::UpdateSize() {
  if (!Sheet() || !IsVisible())
    return;
  QSize size(kEmptyWidth, kEmptyHeight);
  std::optional<QSize> header;
  // The header is read only before the first decode attempt, so sizing never forces a full decode;
  // decoding waits for painting.
  if (!FDecodeTried && IsFilled() && TypeNumber() != ifNone) {
    QBuffer buffer;
    buffer.setData(ShownBytes());
    buffer.open(QIODevice::ReadOnly);
    if (const TImageSize found = ImageSizeOf(buffer, TypeNumber()); found.Found)
      header = ZoomedSize(found.Width, found.Height, PictureZoom(found.Width, FWidthLimit));
  }
  if (header) {
    size = *header;
  } else if (FDisplayDropped) {
    size = FShownSize;
  } else if (DecodeDisplayImage()) {
    size = FShownSize;
  } else if (IsFilled()) {
    // The dump's width is 64 fixed-font characters, with one fixed line per 16 bytes.
    const TSheetCanvas &canvas = Sheet()->Canvas();
    size = QSize(canvas.FixedTextWidth(QString(64, QLatin1Char('0'))),
                 DataHexLineCount(FData.size()) * canvas.FixedLineHeight());
  }
  QMargins padding;
  GetPadding(padding);
  SetBounds(Box().Sized(size.width() + padding.left() + padding.right(),
                        size.height() + padding.top() + padding.bottom()));
}

// A direct change, not recorded for undo; Changed refreshes the display and the size.
void TCustomDataElement::AssignData(const QByteArray &bytes, const QString &type) {
  FDataType = type;
  FData = bytes;
  Changed();
}

// FData is emptied before decompressing. If decompressing fails, Changed still runs so the element
// shows what FData holds, and the exception goes on.
void TCustomDataElement::AssignPackedData(const QByteArray &packed, const QString &type) {
  FDataType = type;
  FData.clear();
  {
    const TWaitCursor wait;
    try {
      DecompressStream(packed, FData);
    } catch (...) {
      Changed();
      throw;
    }
  }
  Changed();
}

// The compressed form is what the operations keep for undo and what Copy puts on the clipboard.
QByteArray TCustomDataElement::PackData() const {
  const TWaitCursor wait;
  QByteArray packed;
  CompressStream(FData, packed);
  return packed;
}

// The bytes are compressed here so that the recorded operation carries packed data.
void TCustomDataElement::ChangeData(const QByteArray &bytes, const QString &type) {
  QByteArray packed;
  {
    const TWaitCursor wait;
    CompressStream(bytes, packed);
  }
  ChangePackedData(packed, type);
}

void TCustomDataElement::ChangePackedData(const QByteArray &packed, const QString &type) {
  TSchemeOperation::Execute(MakeNode<TDataNewDataOperation>(this, type, packed));
}

// The same format with data does nothing, but an empty element always converts and gets the blank
// picture. The warning is only informational for every format but BMP and PNG, and the conversion
// goes ahead.
void TCustomDataElement::ChangeFormat(int typeNumber) {
  if (typeNumber == TypeNumber() && IsFilled())
    return;
  const bool lossy = typeNumber != ifBmp && typeNumber != ifPng;
  if (IsFilled() && lossy)
    ShowMessageBox(LoadString(sidFormatChangeWarning), QString(), {.Icon = TMessageIcon::Information});
  TSchemeOperation::Execute(MakeNode<TDataNewDataFormatOperation>(this, typeNumber));
}

// Assigns the result directly; the TDataNewDataFormatOperation that runs it has already kept the
// old data. Formats without an encoder here throw before anything changes.
void TCustomDataElement::ConvertFormat(int typeNumber) {
  const TWaitCursor wait;
  QByteArray converted;
  // Data that does not decode for display is treated as no picture, and the blank picture is
  // converted instead.
  const bool decodable = IsFilled() && DecodeDisplayImage();
  if (typeNumber == ifIco || typeNumber == ifCur) {
    std::unique_ptr<TUniversalImage> full = decodable ? DecodeFullImage() : nullptr;
    converted = IconFile(full ? full->Images(0) : *BlankPicture(), typeNumber == ifCur);
  } else {
    TImageEncoder encoder = TImageEncoder::Png;
    switch (typeNumber) {
      case ifBmp: encoder = TImageEncoder::Bmp; break;
      case ifGif: encoder = TImageEncoder::Gif; break;
      case ifPng: encoder = TImageEncoder::Png; break;
      case ifTif:
      case ifTiff: encoder = TImageEncoder::Tiff; break;
      case ifJpeg:
      case ifJpg:
      case ifJpe:
      case ifJfif: encoder = TImageEncoder::Jpeg; break;
      default: throw EException(QStringLiteral("No conversion to the format %1").arg(typeNumber));
    }
    if (!decodable) {
      converted = Encode(*BlankPicture(), encoder);
    } else {
      // From the bytes themselves, so that nothing but the target format's own limits reduce the picture.
      QBuffer source;
      source.setData(FData);
      source.open(QIODevice::ReadOnly);
      TQtImage image;
      // Icon and cursor sources are decoded through TUniversalImage, first image only, and a
      // failure throws an image exception.
      if (TypeNumber() == ifIco || TypeNumber() == ifCur) {
        std::unique_ptr<TUniversalImage> full = DecodeFullImage();
        if (!full)
          throw EQtImageException(TImageCodecStatus::InvalidData);
        image.Assign(full->Images(0));
      } else {
        image.LoadFromStream(source);
      }
      QBuffer target(&converted);
      target.open(QIODevice::WriteOnly);
      image.SaveToStream(target, encoder);
    }
  }
  AssignData(converted, ImageFormatExtension(typeNumber));
}

// A file that does not exist and one that cannot be opened raise different messages. The type is
// the lower-case extension.
void TCustomDataElement::LoadDataFromFile(const QString &fileName, TDataChange how) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (!QFileInfo::exists(fileName))
      throw EException(FormatString(sidFileNotFound, {fileName}));
    throw EException(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EException(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
  const QString type = ExtensionOf(fileName).toLower();
  if (how == TDataChange::Undoable)
    ChangeData(bytes, type);
  else
    AssignData(bytes, type);
}

void TCustomDataElement::SaveDataToFile(const QString &fileName) const { AtomicWriteFile(fileName, FData); }

// Each format from 1 to ImageFormatCount adds its extension under the all-images caption and under
// its own description.
void TCustomDataElement::LoadFromFileDialog() {
  TOpenSaveDialog dialog;
  for (int format = 1; format <= ImageFormatCount; ++format) {
    dialog.FileFilters().Add(ImageFormatExtension(format), LoadString(sidAllImages));
    dialog.FileFilters().Add(ImageFormatExtension(format), ImageFormatDescription(format));
  }
  if (!dialog.ExecuteOpen())
    return;
  const TWaitCursor wait;
  LoadDataFromFile(dialog.FileName(), TDataChange::Undoable);
}

// A known format gets its description, an unknown type is offered bare, and an empty type adds no
// filter.
void TCustomDataElement::SaveToFileDialog() {
  TOpenSaveDialog dialog;
  const int format = TypeNumber();
  if (format != ifNone)
    dialog.FileFilters().Add(FDataType, ImageFormatDescription(format));
  else if (!FDataType.isEmpty())
    dialog.FileFilters().Add(FDataType, QString());
  if (dialog.ExecuteSave())
    SaveDataToFile(dialog.FileName());
}

// The program's own clipboard form comes first and keeps its type and packed bytes. Otherwise a
// clipboard image arrives as PNG. The result is false when there is neither.
bool TCustomDataElement::PasteFromClipboard(TDataChange how) {
  TClipboard &clipboard = Clipboard();
  TDataClipboardContent own;
  if (clipboard.DataContent(own.Packed, own.Type)) {
    if (how == TDataChange::Undoable)
      ChangePackedData(own.Packed, own.Type);
    else
      AssignPackedData(own.Packed, own.Type);
    return true;
  }
  const QByteArray png = clipboard.ImageBytes();
  if (png.isEmpty())
    return false;
  if (how == TDataChange::Undoable)
    ChangeData(png, QStringLiteral("png"));
  else
    AssignData(png, QStringLiteral("png"));
  return true;
}

bool TCustomDataElement::ClipboardHasImageData() {
  TClipboard &clipboard = Clipboard();
  return clipboard.HasDataContent() || clipboard.HasImage();
}

// Only the first file of a known image format is loaded; any later ones are ignored.
bool TCustomDataElement::DropFiles(const QStringList &fileNames) {
  for (const QString &name : fileNames)
    if (ImageFormatOf(name) != ifNone) {
      LoadDataFromFile(name, TDataChange::Undoable);
      return true;
    }
  return false;
}

// An unchanged name does nothing. An empty name ends the mode and stops the watch; either way the
// sheet refreshes palette states and editability.
void TCustomDataElement::SetExternalEditingFileName(const QString &name) {
  if (name == FExternalEditingFileName)
    return;
  FExternalEditingFileName = name;
  WatchExternalFile();
  SetExternalEditing(!name.isEmpty());
  if (Sheet()) {
    Sheet()->PaletteStateChanged(this);
    Sheet()->EditabilityChanged(this);
  }
}

// Any old watch and preview go first. When a preview was shown, Changed brings the element's own
// data back into view.
void TCustomDataElement::WatchExternalFile() {
  const bool hadPreview = !FExternalBytes.isEmpty();
  FExternalBytes.clear();
  FWatcher.reset();
  if (!FExternalEditingFileName.isEmpty()) {
    FWatcher = std::make_unique<QFileSystemWatcher>(QStringList{FExternalEditingFileName});
    // The watcher goes with the element (or with the mode), and its signal with it.
    QObject::connect(FWatcher.get(), &QFileSystemWatcher::fileChanged, FWatcher.get(), [this] { ExternalFileChanged(); });
  }
  if (hadPreview)
    Changed();
}

void TCustomDataElement::ExternalFileChanged() {
  // Editors often save by writing a new file and renaming it over the old one, which ends the watch.
  if (!FWatcher->files().contains(FExternalEditingFileName) && QFileInfo::exists(FExternalEditingFileName))
    FWatcher->addPath(FExternalEditingFileName);
  QFile file(FExternalEditingFileName);
  if (!file.open(QIODevice::ReadOnly))
    return;
  QByteArray bytes = file.readAll();
  if (bytes.isEmpty() || bytes == ShownBytes())
    return;  // a save half done, or nothing new
  // Only a preview: FData and the document stay unchanged until Apply. The display is forgotten so
  // the new bytes are decoded.
  FExternalBytes = std::move(bytes);
  ForgetDisplay();
  UpdateSize();
  Invalidate();
}

void TCustomDataElement::ChangeExternalEditingMode(const QString &name) {
  TSchemeOperation::Execute(MakeNode<TDataExternalEditingModeOperation>(this, name));
}

// While an external edit is open, the element reports an error carrying its ID.
void TCustomDataElement::CheckValue() {
  TVisualElement::CheckValue();
  if (IsExternalEditing())
    GetMessages().AddElementMessage(TElementMessageKind::Error, LoadString(sidExternalEditingMode),
                                    QString::number(ID()));
}

void TCustomDataElement::Changed() {
  // An apply, an undo or a load shows the data again.
  FExternalBytes.clear();
  ForgetDisplay();
  // The full size and zoom start over, because the next decode or header read sets them for the
  // new content.
  FFullWidth = FFullHeight = 0;
  FZoom = 100;
  TVisualElement::Changed();
  // During destruction the element is not resized or repainted.
  if (!IsDestroying()) {
    UpdateSize();
    Invalidate();
  }
}

void TCustomDataElement::FilledChanged() {
  TVisualElement::FilledChanged();
  if (Sheet()) {
    Sheet()->EditabilityChanged(this);
    Sheet()->PaletteStateChanged(this);
  }
}

// An unreadable Value loads as empty data, with a warning when the filer collects messages. The
// external editing name is restored after Changed.
void TCustomDataElement::Load(TSchemeLoader &filer, TKnot &knot) {
  TVisualElement::Load(filer, knot);
  {
    const TWaitCursor wait;
    if (!knot.ReadBinary(u"Value", FData)) {
      FData.clear();
      if (TElementMessages *messages = filer.Messages())
        messages->AddElementMessage(TElementMessageKind::Warning, LoadString(sidDataReadError), QString::number(ID()));
    }
  }
  FDataType = knot.ReadStr(u"Type");
  Changed();
  SetExternalEditingFileName(knot.ReadStr(u"ExternalEditingFileName"));
}

// An empty element writes neither Type nor Value. Document saves use WriteBinaryRef for the bytes;
// all other filers write them inline.
void TCustomDataElement::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  if (IsFilled()) {
    knot.WriteStr(QStringLiteral("Type"), FDataType);
    const TWaitCursor wait;
    if (filer.HasOption(TFilerOption::DocumentSave))
      knot.WriteBinaryRef(QStringLiteral("Value"), FData);
    else
      knot.WriteBinary(QStringLiteral("Value"), FData);
  }
  if (IsExternalEditing())
    knot.WriteStr(QStringLiteral("ExternalEditingFileName"), FExternalEditingFileName);
}

void TCustomDataElement::BoundsChanged(const QRect &oldRect, std::int32_t oldDescent) {
  TVisualElement::BoundsChanged(oldRect, oldDescent);
  if (Sheet() && oldRect.size() != QSize(Width(), Height()))
    Sheet()->UpdateCaret();
}

// Validate runs CheckValue again, so the external editing error appears or clears.
void TCustomDataElement::ExternalEditingChanged() {
  TVisualElement::ExternalEditingChanged();
  Validate();
}

void TCustomDataElement::FocusChanged() {
  TVisualElement::FocusChanged();
  Invalidate();
}

void TCustomDataElement::GetCaret(TCaretKind &kind, QRect &rect) {
  kind = TCaretKind::DoubleFrame;
  rect = ClientRect();
}

void TCustomDataElement::VisibleChanged() {
  TVisualElement::VisibleChanged();
  UpdateSize();
}

// Example: room 500 with padding 4 on each side gives 492. The result always lies between
// kEmptyWidth and kMaxPictureWidth, and an unlimited room gives the maximum.
int TCustomDataElement::WidthLimitHere() {
  const QSize room = RoomFromParent();
  if (room.width() >= kUnlimitedWidth)
    return kMaxPictureWidth;
  QMargins padding;
  GetPadding(padding);
  return std::clamp(room.width() - padding.left() - padding.right(), kEmptyWidth, kMaxPictureWidth);
}

// A new width limit drops the display so the next paint decodes at the matching zoom. The size is
// updated when the limit changes or when the sheet or settings change.
void TCustomDataElement::Realign(const TRealignOptions &options) {
  TVisualElement::Realign(options);
  if (!Sheet())
    return;
  const int limit = WidthLimitHere();
  const bool rezoom = limit != FWidthLimit;
  if (rezoom) {
    // Decoded again for the new width when next shown.
    FWidthLimit = limit;
    ForgetDisplay();
  }
  if (rezoom || options.SheetChanged || options.SettingsChanged)
    UpdateSize();
  if (options.SheetChanged || options.SettingsChanged)
    Sheet()->EditabilityChanged(this);
}

// The first paint of filled data decodes it. When the decoded size differs from the laid-out
// content, for instance when the header estimate was off or a dump is needed after all, UpdateSize
// is posted. FDeferredSize is the timer's context object, so a pending update dies with the
// element.
void TCustomDataElement::Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  QMargins padding;
  GetPadding(padding);
  if (!FDecodeTried && IsFilled()) {
    DecodeDisplayImage();
    const QSize content = ClientRect().marginsRemoved(padding).size();
    if (Sheet() && (!FDisplay || QSize(FDisplay->Width(), FDisplay->Height()) != content)) {
      // Not while painting: a new size lays the text out again.
      if (!FDeferredSize)
        FDeferredSize = std::make_unique<QObject>();
      QTimer::singleShot(0, FDeferredSize.get(), [this] { UpdateSize(); });
    }
  }
  // An empty element draws nothing here; TElement_Image adds its own frame.
  if (DecodeDisplayImage())
    canvas.DrawBitmap(padding.left(), padding.top(), *FDisplay, FDisplaySerial);
  else if (IsFilled())
    PaintDump(canvas);
}

void TCustomDataElement::PaintDump(TCustomSheetCanvas &canvas) {
  QMargins padding;
  GetPadding(padding);
  const int lineHeight = canvas.FixedLineHeight();
  // The check keeps the line arithmetic below from dividing by zero.
  if (lineHeight <= 0)
    return;
  const int lines = DataHexLineCount(FData.size());
  const QRect clip = canvas.ClipRect();
  int line = 0, y = padding.top();
  // Only the lines the clip shows are made: a dump of megabytes costs a screenful per paint.
  if (y < clip.top()) {
    line = (clip.top() - y) / lineHeight;
    y += line * lineHeight;
  }
  const TColor color = canvas.Theme().Fonts(TSheetThemeFont::Fixed).Color;
  for (; line < lines && y < clip.top() + clip.height(); ++line, y += lineHeight)
    canvas.TextOutFixed(padding.left(), y, color, HexLine(line));
}

// After the base hint comes a line such as "png 2000x1000 25%"; the zoom appears only for a
// picture shown scaled. The type alone is added when no size is known, and an empty element adds
// nothing.
void TCustomDataElement::GetHint(QString &text) {
  TVisualElement::GetHint(text);
  if (!IsFilled())
    return;
  if (!text.isEmpty())
    text += QStringLiteral("\r\n");
  if (const std::optional<QSize> size = PictureSize()) {
    text += QStringLiteral("%1 %2x%3").arg(FDataType).arg(size->width()).arg(size->height());
    if ((FDisplay || FDisplayDropped) && FZoom != 100)
      text += QStringLiteral(" %1%").arg(FZoom);
  } else if (!FDataType.isEmpty()) {
    text += FDataType;
  }
}

// An empty element is judged by the bitmap settings. The action counts as run only when editing
// starts.
bool TCustomDataElement::RunDefaultAction() {
  if (IsReadOnly())
    return false;
  if (EditorSettings(IsFilled() ? TypeNumber() : ifBmp).DefaultAction().Value() == kActionNone)
    return false;
  StartExternalEditing(QString(), TEditorChoice::Default);
  return true;
}

namespace {

// The type as a file extension: at most 260 characters, none a file name cannot safely hold.
QString SafeExtension(const QString &type) {
  // Keeps at most the first 260 characters and drops control characters and the listed ones.
  QString extension;
  for (QChar c : type.left(260))
    if (c.unicode() >= 32 && !QStringLiteral("\"*/:<>?\\|").contains(c))
      extension += c;
  return extension;
}

}  // namespace

void TCustomDataElement::StartExternalEditing(const QString &program, TEditorChoice choice) {
  // The group spans the format change and the mode change that follow.
  const TSchemeGroup group(Scheme(), QString());
  // An empty element first becomes a blank PNG, so the editor has a file to open.
  if (!IsFilled())
    ChangeFormat(ifPng);
  // While an edit is already open, the same file is opened again and no new file is made.
  if (IsExternalEditing()) {
    LaunchEditor(FExternalEditingFileName, program, choice);
    return;
  }
  // The file goes in the document's folder; for an unsaved document the folder is left empty for
  // CreateUniqueFile.
  const QString fileName = Scheme() ? Scheme()->FileName() : QString();
  const QString folder = fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath() + QLatin1Char('/');
  TUniqueFile file = CreateUniqueFile(QStringLiteral("File%d"), SafeExtension(FDataType), folder);
  try {
    // A failed write or launch closes and deletes the file and passes the error on, so the mode
    // never starts.
    if (file.File->write(FData) != FData.size() || !file.File->flush())
      throw EException(QStringLiteral("Cannot write file \"%1\": %2").arg(file.Path, file.File->errorString()));
    file.File->close();
    LaunchEditor(file.Path, program, choice);
  } catch (...) {
    file.File->close();
    QFile::remove(file.Path);
    throw;
  }
  // The mode, an undoable operation, starts only once the editor has been launched.
  ChangeExternalEditingMode(file.Path);
  // The editor runs on its own and may have saved before the watch began.
  if (FWatcher)
    ExternalFileChanged();
}

// Chooser opens the system's open-with dialog, and Named runs the given program. Default uses the
// custom editor when the settings choose it, and that editor must be an existing file; otherwise
// the file opens with its associated program.
void TCustomDataElement::LaunchEditor(const QString &file, const QString &program, TEditorChoice choice) {
  switch (choice) {
    case TEditorChoice::Chooser:
      OpenWithDialog(file);
      return;
    case TEditorChoice::Named:
      ShellOpen(program, {file}, TShellErrors::Raise);
      return;
    case TEditorChoice::Default: break;
  }
  TExternalEditorSettings &settings = EditorSettings(TypeNumber());
  if (settings.DefaultAction().Value() == kActionCustomEditor) {
    const QString editor = settings.CustomEditor().Value();
    if (editor.isEmpty() || !QFileInfo(editor).isFile())
      throw EException(FormatString(sidExternalEditorNotFound, {editor}));
    // One argument, never through a shell.
    ShellOpen(editor, {file}, TShellErrors::Raise);
    return;
  }
  ShellOpen(file, {}, TShellErrors::Raise);
}

void TCustomDataElement::ApplyExternalEditing() {
  // Copied first, because ending the mode empties the name.
  const QString file = FExternalEditingFileName;
  const TSchemeGroup group(Scheme(), QString());
  LoadDataFromFile(file, TDataChange::Undoable);
  QFile::remove(file);
  ChangeExternalEditingMode(QString());
}

// The data stays as it was; only the file goes, and ending the mode is recorded.
void TCustomDataElement::CancelExternalEditing() {
  QFile::remove(FExternalEditingFileName);
  ChangeExternalEditingMode(QString());
}

bool TCustomDataElement::ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) {
  const TDataElements &items = DataElements();
  // A format item counts as handled even when the element already has that format.
  if (const int format = items.FormatOf(item)) {
    if (format != TypeNumber())
      ChangeFormat(format);
    return true;
  }
  if (&item == items.Edit)
    StartExternalEditing(QString(), TEditorChoice::Default);
  else if (&item == items.Apply)
    ApplyExternalEditing();
  else if (&item == items.Cancel)
    CancelExternalEditing();
  else if (&item == items.LoadFromFile)
    LoadFromFileDialog();
  else if (&item == items.SaveToFile)
    SaveToFileDialog();
  else
    return TVisualElement::ExecutePaletteItem(target, item, state);
  return true;
}

void TCustomDataElement::GetPaletteItems(TPaletteItemList &list) {
  const TDataElements &items = DataElements();
  for (TPaletteItem *item : {static_cast<TPaletteItem *>(items.Edit), static_cast<TPaletteItem *>(items.Apply),
                             static_cast<TPaletteItem *>(items.Cancel), static_cast<TPaletteItem *>(items.Bmp),
                             static_cast<TPaletteItem *>(items.Ico), static_cast<TPaletteItem *>(items.Cur),
                             static_cast<TPaletteItem *>(items.Png), static_cast<TPaletteItem *>(items.Gif),
                             static_cast<TPaletteItem *>(items.Jpeg), static_cast<TPaletteItem *>(items.LoadFromFile),
                             static_cast<TPaletteItem *>(items.SaveToFile)})
    AddPaletteItem(list, item);
  TVisualElement::GetPaletteItems(list);
}

void TCustomDataElement::GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) {
  const TDataElements &items = DataElements();
  const bool editing = IsExternalEditing();
  // The JPEG item is checked for the whole range of JPEG type numbers, from ifJpeg to ifJfif.
  if (const int format = items.FormatOf(item)) {
    const int type = TypeNumber();
    state.Enabled = !editing;
    state.Checked = format == ifJpeg ? type >= ifJpeg && type <= ifJfif : type == format;
  } else if (&item == items.Edit) {
    state.Enabled = EditorSettings(IsFilled() ? TypeNumber() : ifBmp).DefaultAction().Value() != kActionNone;
  } else if (&item == items.Apply || &item == items.Cancel) {
    state.Enabled = editing;
  } else if (&item == items.LoadFromFile) {
    state.Enabled = !editing;
  } else if (&item == items.SaveToFile) {
    state.Enabled = IsFilled();
  } else {
    TVisualElement::GetPaletteItemState(item, state);
  }
}

// Enter without Ctrl or Alt never reaches the base class; it is consumed only when the default
// action ran.
void TCustomDataElement::KeyDown(int &key, Qt::KeyboardModifiers shift) {
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & (Qt::ControlModifier | Qt::AltModifier))) {
    if (RunDefaultAction())
      key = 0;
    return;
  }
  TVisualElement::KeyDown(key, shift);
}

// A carriage return is swallowed so that it never reaches a surrounding text.
void TCustomDataElement::KeyPress(char16_t &ch) {
  if (ch == 13)
    ch = 0;
  else
    TVisualElement::KeyPress(ch);
}

void TCustomDataElement::DoubleClick() {
  if (!RunDefaultAction())
    Beep();
}

// Only filled, editable elements outside an external edit can be deleted.
bool TCustomDataElement::CanDelete() { return IsFilled() && !IsExternalEditing() && !IsReadOnly(); }

bool TCustomDataElement::CanPaste() { return TVisualElement::CanPaste() && !IsExternalEditing(); }

// Deleting replaces the data and the type with empty ones as one undoable operation.
void TCustomDataElement::Delete() {
  if (CanDelete())
    TSchemeOperation::Execute(MakeNode<TDataNewDataOperation>(this, QString(), QByteArray()));
}

void TCustomDataElement::Copy() {
  if (!CanCopy())
    return;
  // Other programs receive the full picture as PNG; this program takes its own forms back unchanged.
  QByteArray png;
  // PNG data goes out as it is, and other decodable data is encoded from its first full image.
  // Undecodable data passes an empty PNG.
  if (DecodeDisplayImage()) {
    if (TypeNumber() == ifPng) {
      png = FData;
    } else if (std::unique_ptr<TUniversalImage> full = DecodeFullImage()) {
      png = Encode(full->Images(0), TImageEncoder::Png);
    }
  }
  Clipboard().SetDataContent(PackData(), FDataType, png);
}

// The portion is freed first, while the element is still whole.
void TCustomDataElement::Freeing() {
  PortionElementFreeing();
  TVisualElement::Freeing();
}

// ---------------------------------------------------------------------------------------------------------
// TElement_Image

QN_DEFINE_ELEMENT_CLASS(TElement_Image, TCustomDataElement)

TElement_Image::TElement_Image() { InitVisualOptions(VisualOptions() | TVisualOption::CanDisable); }

void TElement_Image::Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  // An empty image shows a dotted frame in place of the picture.
  if (!IsFilled())
    canvas.DrawSkin(TSheetThemeElement::FrameDot, ClientRect());
  TCustomDataElement::Paint(canvas, flags);
}

// ---------------------------------------------------------------------------------------------------------
// Operations

namespace {

// A focused element is on a sheet, so Sheet() is used unchecked.
void BringIntoViewWhenFocused(TCustomDataElement &element) {
  if (element.IsFocused())
    element.Sheet()->BringIntoView();
}

}  // namespace

void TCustomDataChangeOperation::DoOnElement(TElement *element) {
  TElementOperation::DoOnElement(element);
  // The old data is captured only on the first run, so a redo does not replace it with the new
  // data.
  if (Phase() != TOperationPhase::FirstRun)
    return;
  if (auto *data = dynamic_cast<TCustomDataElement *>(element)) {
    FOldType = data->DataType();
    FOldData = data->PackData();
  }
}

// Undo assigns the kept packed data directly.
void TCustomDataChangeOperation::UndoOnElement(TElement *element) {
  TElementOperation::UndoOnElement(element);
  if (auto *data = dynamic_cast<TCustomDataElement *>(element)) {
    data->AssignPackedData(FOldData, FOldType);
    BringIntoViewWhenFocused(*data);
  }
}

TDataNewDataOperation::TDataNewDataOperation(TElement *element, QString newType, QByteArray newPacked)
    : TCustomDataChangeOperation(element, TMessageRefresh::None), FNewType(std::move(newType)), FNewData(std::move(newPacked)) {}

void TDataNewDataOperation::DoOnElement(TElement *element) {
  TCustomDataChangeOperation::DoOnElement(element);
  if (auto *data = dynamic_cast<TCustomDataElement *>(element)) {
    data->AssignPackedData(FNewData, FNewType);
    BringIntoViewWhenFocused(*data);
  }
}

TDataNewDataFormatOperation::TDataNewDataFormatOperation(TElement *element, int newTypeNumber)
    : TCustomDataChangeOperation(element, TMessageRefresh::None), FNewTypeNumber(newTypeNumber) {}

// The conversion runs on every do, redo included, starting from the data that undo restored.
void TDataNewDataFormatOperation::DoOnElement(TElement *element) {
  TCustomDataChangeOperation::DoOnElement(element);
  if (auto *data = dynamic_cast<TCustomDataElement *>(element)) {
    data->ConvertFormat(FNewTypeNumber);
    BringIntoViewWhenFocused(*data);
  }
}

TDataExternalEditingModeOperation::TDataExternalEditingModeOperation(TElement *element, QString newFileName)
    : TElementOperation(element, TMessageRefresh::None), FNewFileName(std::move(newFileName)) {}

void TDataExternalEditingModeOperation::DoOnElement(TElement *element) {
  TElementOperation::DoOnElement(element);
  if (auto *data = dynamic_cast<TCustomDataElement *>(element)) {
    // The old name is taken on every run, so undo returns to the mode found just before.
    FOldFileName = data->ExternalEditingFileName();
    data->SetExternalEditingFileName(FNewFileName);
    BringIntoViewWhenFocused(*data);
  }
}

void TDataExternalEditingModeOperation::UndoOnElement(TElement *element) {
  TElementOperation::UndoOnElement(element);
  if (auto *data = dynamic_cast<TCustomDataElement *>(element)) {
    data->SetExternalEditingFileName(FOldFileName);
    BringIntoViewWhenFocused(*data);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Registration

namespace {

// Registers the image into the inline elements group and its own data group, and puts it in
// Insert. The edit and format groups are created here; Edit is a split menu item and the formats
// are radio items. Load and Save go to the framework's Actions group, and only Save does not mark
// the document changed.
TDataElements RegisterDataElements() {
  const TFrameworkPalette &framework = FrameworkPalette();
  TDataElements r{};
  r.SmallImages = SchemeSmallImages().AddStrip(QStringLiteral("diDataElementSmallImages"));
  r.LargeImages = SchemeLargeImages().AddStrip(QStringLiteral("diDataElementLargeImages"));
  TClassesGroups &groups = TClassesGroups::Instance();
  r.DataGroup = groups.AddGroup();
  groups.Register(TClassesGroup::InlineElements, TElement_Image::Class());
  groups.Register(r.DataGroup, TElement_Image::Class());
  r.Image = CreatePaletteItem<TElementPaletteItem>(
      *FrameworkPalette().Insert,
      {.Options = TPaletteItemOption::LargeImage | TPaletteItemOption::ChangesDocument, .Image = r.LargeImages + 7,
       .Description = sidItemImageHint, .Caption = sidItemImage, .Weight = 100},
      TElement_Image::Class());

  using enum TPaletteItemOption;
  r.EditGroup = CreatePaletteGroup(Palette(), sidGroupEdit, 1500);
  r.FormatGroup = CreatePaletteGroup(Palette(), sidGroupImageFormat, 100);
  r.Edit = CreatePaletteItem<TDataEditPaletteItem>(
      *r.EditGroup,
      {.Options = Split | Menu | LargeImage | ChangesDocument | SingleOnly, .Image = r.LargeImages + 0,
       .Description = sidItemEditHint, .Caption = sidItemEdit, .Weight = 100});
  const TPaletteItemOptions command = LargeImage | ChangesDocument | SingleOnly;
  r.Apply = CreatePaletteItem(
      *r.EditGroup,
      {.Options = command, .Image = r.LargeImages + 1, .Description = sidItemApplyHint, .Caption = sidItemApply,
       .Weight = 60});
  r.Cancel = CreatePaletteItem(
      *r.EditGroup,
      {.Options = command, .Image = r.LargeImages + 2, .Description = sidItemCancelHint, .Caption = sidItemCancel,
       .Weight = 30});
  const TPaletteItemOptions format = Radio | LargeImage | ChangesDocument;
  auto formatItem = [&](int hint, int caption, std::int32_t weight) {
    return CreatePaletteItem(
        *r.FormatGroup,
        {.Options = format, .Image = r.LargeImages + 3, .Description = hint, .Caption = caption, .Weight = weight});
  };
  r.Png = formatItem(sidItemPngHint, sidItemPng, 90);
  r.Jpeg = formatItem(sidItemJpegHint, sidItemJpeg, 85);
  r.Gif = formatItem(sidItemGifHint, sidItemGif, 82);
  r.Bmp = formatItem(sidItemBmpHint, sidItemBmp, 80);
  r.Ico = formatItem(sidItemIcoHint, sidItemIco, 70);
  r.Cur = formatItem(sidItemCurHint, sidItemCur, 60);
  r.LoadFromFile = CreatePaletteItem(
      *framework.Actions,
      {.Options = command, .Image = r.LargeImages + 4, .Description = sidItemLoadFromFileHint,
       .Caption = sidItemLoadFromFile, .Weight = 40});
  r.SaveToFile = CreatePaletteItem(
      *framework.Actions,
      {.Options = LargeImage | SingleOnly, .Image = r.LargeImages + 5, .Description = sidItemSaveToFileHint,
       .Caption = sidItemSaveToFile, .Weight = 30});
  return r;
}

}  // namespace

// Callers test the result as a boolean, so ifNone means the item is no format item.
int TDataElements::FormatOf(const TPaletteItem &item) const {
  if (&item == Bmp) return ifBmp;
  if (&item == Ico) return ifIco;
  if (&item == Cur) return ifCur;
  if (&item == Jpeg) return ifJpeg;
  if (&item == Gif) return ifGif;
  if (&item == Png) return ifPng;
  return ifNone;
}

void TDataEditPaletteItem::GetSubCommands(TVisualElement &element, QStringList &captions, QStringList &values) {
  auto *data = dynamic_cast<TCustomDataElement *>(&element);
  // An empty element is offered PNG editors, because editing first turns it into a PNG.
  const QString extension = !data ? QString() : data->IsFilled() ? data->DataType() : QStringLiteral("png");
  if (!extension.isEmpty()) {
    const qsizetype before = captions.size();
    FindEditors(extension, captions, values);
    // A separator with an empty value follows the found editors only when there are some.
    if (captions.size() > before) {
      captions.append(QStringLiteral("-"));
      values.append(QString());
    }
  }
  captions.append(LoadString(sidOpenWith));
  values.append(QString());
}

void TDataEditPaletteItem::ExecuteSubCommand(TVisualElement &element, const QString &text) {
  if (auto *data = dynamic_cast<TCustomDataElement *>(&element))
    data->StartExternalEditing(text, text.isEmpty() ? TEditorChoice::Chooser : TEditorChoice::Named);
}

// Registers on the first call only, through the function-local static.
const TDataElements &DataElements() {
  static const TDataElements registered = RegisterDataElements();
  return registered;
}
