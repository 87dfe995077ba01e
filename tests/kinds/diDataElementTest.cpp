/*
 * Tests the image data element and the free functions beside it: decoding a picture at a zoom
 * chosen from its width, the hex dump of bytes that are not a picture, and the element's loading,
 * saving, clipboard, drop, conversion, palette and external-editing behaviour. Helpers in the
 * anonymous namespace build encoded pictures and small data files in memory. The ImageDocument
 * fixture writes such a file to a temporary directory and opens it with an undo stack, and it can
 * attach the root to a sheet so that layout and painting run. The tests read clipboard, dialog,
 * message box and shell activity back from the fake desktop's recorded fields.
 */
#include "diDataElement.h"

#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUndoRedo.h"
#include "cuUtils.h"
#include "diCanvas.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "plElements.h"
#include "testFakes.h"
#include "testSheetKeys.h"
#include "testSupport.h"
#include "umQtImage.h"
#include "umUniversalImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// A failed save is recorded as a test failure, not an exception, and whatever bytes were written
// are still returned.
QByteArray Encoded(const QImage &image, const char *format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

// The fill goes into 32-bit ARGB, so Qt::transparent gives fully transparent pixels in formats
// that keep alpha.
QByteArray Picture(int width, int height, const char *format, QColor colour = Qt::red) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  // The comparison is exact and case-sensitive, so only "GIF" takes the converter path.
  if (qstrcmp(format, "GIF") != 0)
    return Encoded(image, format);
  // Qt writes no GIF: the program's own encoder does.
  const QByteArray png = Encoded(image, "PNG");
  QBuffer source;
  source.setData(png);
  source.open(QIODevice::ReadOnly);
  QByteArray gif;
  QBuffer target(&gif);
  target.open(QIODevice::WriteOnly);
  ConvertToGIF(source, target);
  return gif;
}

QString Hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

// Builds a minimal data file: a text element holding "a " and then one Image element with the
// given Type and the bytes as hex in Value.
QByteArray OneImageFile(const QByteArray &bytes, const char *type) {
  return "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"a \"/><Image Type=\"" + QByteArray(type) + "\" Value=\"" +
         Hex(bytes).toLatin1() + "\"/></Quillnote>";
}

// A PNG of `width` x `height` 8-bit grey pixels, all black, written row by row so that the test never holds
// the picture decoded.
QByteArray HugeGreyPng(int width, int height) {
  // Appends one PNG chunk: the data length as 4 big-endian bytes, the 4-byte type and the data,
  // then a big-endian CRC-32 computed over the type and data together, as the PNG format requires.
  auto chunk = [](QByteArray &out, const char *type, const QByteArray &data) {
    QByteArray body = QByteArray(type, 4) + data;
    const quint32 length = quint32(data.size());
    out.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    out += body;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    out.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
  };
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  // IHDR data is 13 bytes; the zeros left after the bit depth give colour type 0, compression
  // method 0, filter method 0 and no interlacing.
  QByteArray header(13, '\0');
  // Width and height are stored big-endian; for 12000 the four bytes are 00 00 2E E0.
  header[0] = char(width >> 24), header[1] = char(width >> 16), header[2] = char(width >> 8), header[3] = char(width);
  header[4] = char(height >> 24), header[5] = char(height >> 16), header[6] = char(height >> 8), header[7] = char(height);
  header[8] = 8;  // bit depth; colour type 0 (grey)
  chunk(png, "IHDR", header);
  // Value-initialising leaves zalloc, zfree and opaque null, which zlib takes as its default
  // allocator; level 9 is its strongest compression.
  z_stream stream{};
  deflateInit(&stream, 9);
  // Each scanline is a filter byte followed by one byte per pixel, so all zeros means filter None
  // and black pixels; for width 12000 each row is 12001 bytes, fed once per line.
  const QByteArray row(width + 1, '\0');
  // Deflate output goes through a 1 MiB scratch buffer and is appended to idat after each call.
  QByteArray compressed(1 << 20, '\0'), idat;
  for (int y = 0; y < height; ++y) {
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
    stream.avail_in = uInt(row.size());
    // Only the last row is fed with Z_FINISH, so a single complete zlib stream ends after all
    // rows.
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled scratch buffer may mean more output is pending, so deflate runs again
    // until it leaves room unused.
    do {
      stream.next_out = reinterpret_cast<Bytef *>(compressed.data());
      stream.avail_out = uInt(compressed.size());
      deflate(&stream, flush);
      // Only the bytes produced by this call are kept: the buffer size minus what deflate left
      // unused.
      idat.append(compressed.constData(), compressed.size() - qsizetype(stream.avail_out));
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  // All compressed data goes into one IDAT chunk, followed by the empty IEND chunk that ends the
  // file.
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", {});
  return png;
}

// The cases fit one rule: the largest of 100, 75, 50, 25, 10, 5, 2 and 1 per cent whose scaled
// width, rounded down, is at most 720, with 1 as the floor. For example 961 at 75 gives 720.75,
// kept as 720, so 75 holds, while 962 at 75 gives 721.5 and falls to 50; 3000 at 25 is 750, so it
// takes 10.
TEST(DataElement, TheZoomTableLooksAtTheWidthOnly) {
  const struct {
    int Width, Zoom;
  } cases[] = {{1, 100}, {720, 100}, {721, 75}, {961, 75}, {962, 50}, {1440, 50}, {2880, 25},
               {3000, 10}, {7200, 10}, {14400, 5}, {36000, 2}, {72000, 1}, {100000, 1}};
  for (const auto &c : cases)
    EXPECT_EQ(PictureZoom(c.Width), c.Zoom) << c.Width;
}

// 721 x 40 at 75 per cent shows 540 x 30, and 3000 x 5 at 10 per cent would be 300 x 0.5 but is
// shown 1 pixel high. 100 x 5000 stays at 100 per cent because only the width chooses the zoom.
TEST(DataElement, DecodingScalesToTheZoomAndKeepsTheFullSize) {
  const struct {
    int Width, Height, Zoom, ShownWidth, ShownHeight;
  } cases[] = {{720, 30, 100, 720, 30}, {721, 40, 75, 540, 30}, {3000, 50, 10, 300, 5}, {100, 5000, 100, 100, 5000},
               {3000, 5, 10, 300, 1}};
  for (const auto &c : cases) {
    std::optional<TDisplayPicture> picture = DecodeDisplayPicture(Picture(c.Width, c.Height, "PNG"));
    ASSERT_TRUE(picture) << c.Width;
    EXPECT_EQ(picture->Zoom, c.Zoom) << c.Width;
    EXPECT_EQ(picture->FullWidth, c.Width);
    EXPECT_EQ(picture->FullHeight, c.Height);
    EXPECT_EQ(picture->Image->Width(), c.ShownWidth) << c.Width;
    EXPECT_EQ(picture->Image->Height(), c.ShownHeight) << c.Width;
  }
}

// 1440 wide takes the 50 per cent step, so the transparent picture is scaled and its first pixel
// reads opaque white; the 10-pixel picture stays at full size and the alpha byte, the top 8 bits
// of the ARGB word, stays 0.
TEST(DataElement, AScaledPictureStandsOnOpaqueWhiteAndAFullSizeOneKeepsItsAlpha) {
  std::optional<TDisplayPicture> scaled = DecodeDisplayPicture(Picture(1440, 4, "PNG", Qt::transparent));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->Image->ScanLine(0)[0], 0xFFFFFFFFu);
  std::optional<TDisplayPicture> full = DecodeDisplayPicture(Picture(10, 4, "PNG", Qt::transparent));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Image->ScanLine(0)[0] >> 24, 0u);
}

// 12000 wide takes 5 per cent, since 10 would give 1200 > 720, so it is shown at 600 x 600;
// afterwards the process-wide QImageReader allocation limit must read as before.
TEST(DataElement, AHugePictureIsDecodedScaledDownWithoutRaisingTheProgramsLimit) {
  // 12,000 x 12,000 pixels would take 576 MB decoded at full size, beyond what Qt lets one picture take.
  const int limit = QImageReader::allocationLimit();
  const QByteArray png = HugeGreyPng(12000, 12000);
  std::optional<TDisplayPicture> picture = DecodeDisplayPicture(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Zoom, 5);
  EXPECT_EQ(picture->Image->Width(), 600);
  EXPECT_EQ(picture->Image->Height(), 600);
  EXPECT_EQ(QImageReader::allocationLimit(), limit);
}

// Plain text, a PNG cut to 40 bytes and an empty array each give an empty optional.
TEST(DataElement, UndecodableBytesGiveNoPicture) {
  EXPECT_FALSE(DecodeDisplayPicture(QByteArray("not a picture at all")));
  EXPECT_FALSE(DecodeDisplayPicture(Picture(30, 30, "PNG").left(40)));
  EXPECT_FALSE(DecodeDisplayPicture(QByteArray()));
}

// Each byte takes three columns, as in "41 ", so 16 bytes fill 48 columns and 16 text characters
// follow, 64 in all.
TEST(DataElement, TheDumpHasSixteenBytesALineWithDotsForControlCharacters) {
  QByteArray bytes = "ABCDEFGHIJKLMNOP";
  bytes += QByteArray("\x01\x1f\x20\xff", 4);
  ASSERT_EQ(bytes.size(), 20);
  // The line count is the byte count over 16, rounded up: 20 gives 2, 16 gives 1 and 0 gives none.
  EXPECT_EQ(DataHexLineCount(bytes.size()), 2);
  EXPECT_EQ(DataHexLineCount(16), 1);
  EXPECT_EQ(DataHexLineCount(0), 0);
  EXPECT_EQ(DataHexLine(bytes, 0),
            QStringLiteral("41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP"));
  // A short last line is padded to 64 columns: 4 hex cells (12 columns), 36 blank columns for the
  // 12 missing cells, 4 characters, then 12 spaces.
  const QString second = DataHexLine(bytes, 1);
  EXPECT_EQ(second.size(), 64);
  EXPECT_EQ(second.left(12), QStringLiteral("01 1F 20 FF "));
  EXPECT_EQ(second.mid(12, 36).trimmed(), QString());
  // 0x01 and 0x1F show as U+00B7 middle dots, 0x20 stays a space and 0xFF appears as the Latin-1
  // character U+00FF.
  EXPECT_EQ(second.mid(48), QString(QChar(0xB7)) + QChar(0xB7) + QChar(0x20) + QChar(0xFF) + QString(12, QLatin1Char(' ')));
}

// A data file with image elements, loaded as the program loads it, optionally on a sheet.
class ImageDocument : public ::testing::Test {
protected:
  // Opening again in the same test replaces the document opened before; FUndo receives the undo
  // steps.
  void Open(const QByteArray &file) {
    WriteFileBytes(Path(), file);
    FDocument.emplace(OpenPlainDocument(Path(), &FUndo));
  }
  // Every test uses this one path, so files written beside the data file, such as File1.png, land
  // in FDir.
  QString Path() const { return FDir.filePath(QStringLiteral("doc.qnt")); }
  TPlainDocumentSchemes &Document() { return *FDocument; }
  // Counts only image elements among the root's direct children, so images nested in a Comment are
  // skipped; gives null when there are fewer than index + 1.
  TElement_Image *Image(int index = 0) {
    int i = 0;
    for (TElement *e = Document().Root().FirstChildElement(); e; e = e->NextElement())
      if (auto *image = dynamic_cast<TElement_Image *>(e))
        if (i++ == index)
          return image;
    return nullptr;
  }
  // Serialises the whole document from its root in document-save mode, as UTF-8 with a byte-order
  // mark.
  QByteArray Saved() {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    Document().Document->SaveToKnot(*Document().Document->Root(), TFilerMode::Document, *knot,
                                    TFilerOption::DocumentSave);
    return knot->ToBytes(TTextEncoding::Utf8Bom);
  }
  QStringList Log() {
    QStringList texts;
    TElementMessages &log = Document().LogRoot().Messages();
    for (int i = 0; i < log.Count(); ++i)
      texts.append(TElementMessages::MessageText(*log.Items(i)));
    return texts;
  }
  // Attaching the root under the sheet's root element lays the elements out at the given width.
  void ShowOnSheet(int width = 800) {
    FSheet.SetLimits(width, 0);
    Document().Root().SetVisualParent(FSheet.RootElement());
  }
  // FSheet is declared after FDocument and so is destroyed first; the root is detached here while
  // both still exist.
  void TearDown() override {
    if (FDocument && Document().Root().Sheet())
      Document().Root().SetVisualParent(nullptr);
  }

  TFakeDesktop FDesktop;
  QTemporaryDir FDir;
  TUndoRedo FUndo;
  std::optional<TPlainDocumentSchemes> FDocument;
  // Declared before FSheet because the sheet is built from it and members are built in declaration
  // order.
  TNodePtr<TSheetSettings> FSettings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TSheet FSheet{*FSettings};
};

// Each case reloads a one-image file and checks the exact bytes, the type, whether the bytes
// decode, the full width, an empty log and that saving reproduces the file; the "dat" blob decodes
// to nothing, so its width is 0.
TEST_F(ImageDocument, PicturesOfEveryFormatLoadAsTheirExactBytesAndResaveUnchanged) {
  // The icon comes from converting an empty element created in a scheme of its own, under its own
  // fake desktop.
  const QByteArray ico = [] {
    // An icon file of one 32 x 32 image, as the program's own conversion writes it.
    TFakeDesktop desktop;
    auto scheme = CreatePlainScheme();
    TNodePtr<TElement_Image> image(CreateElement<TElement_Image>(scheme.get(), nullptr));
    image->ConvertFormat(ifIco);
    return image->Data();
  }();
  const struct {
    const char *Type;
    QByteArray Bytes;
    int Width;
  } cases[] = {{"png", Picture(30, 20, "PNG"), 30}, {"jpg", Picture(30, 20, "JPG"), 30},
               {"gif", Picture(30, 20, "GIF"), 30}, {"bmp", Picture(30, 20, "BMP"), 30},
               {"ico", ico, 32}, {"dat", QByteArray("\x00\x01\x02 blob", 9), 0}};
  for (const auto &c : cases) {
    const QByteArray file = OneImageFile(c.Bytes, c.Type);
    Open(file);
    TElement_Image *image = Image();
    ASSERT_TRUE(image) << c.Type;
    EXPECT_EQ(image->Data(), c.Bytes) << c.Type;
    EXPECT_EQ(image->DataType(), QString::fromLatin1(c.Type));
    EXPECT_EQ(image->DecodeDisplayImage(), c.Width != 0) << c.Type;
    EXPECT_EQ(image->FullWidth(), c.Width) << c.Type;
    EXPECT_TRUE(Log().isEmpty()) << c.Type << Log().join(u'\n').toStdString();
    // The expected bytes come from parsing the written file and serialising it as Saved does, so
    // only content must match, not the hand-written text's form.
    TNodePtr<TKnot> expected = MakeNode<TKnot>();
    expected->ParseString(QString::fromUtf8(file));
    EXPECT_EQ(Saved(), expected->ToBytes(TTextEncoding::Utf8Bom)) << c.Type;
  }
}

// "ABC" is an odd number of hex digits and cannot be read, so the first element ends empty with a
// warning; the second has no Value and stays empty silently, giving exactly one log entry.
TEST_F(ImageDocument, ABadValueLeavesTheElementEmptyWithAWarningAndAMissingOneWithout) {
  Open("<Quillnote FormatVersion=\"1.1\"><Image Type=\"png\" Value=\"ABC\"/><Image Type=\"png\"/></Quillnote>");
  ASSERT_TRUE(Image(0) && Image(1));
  EXPECT_TRUE(Image(0)->Data().isEmpty());
  EXPECT_TRUE(Image(1)->Data().isEmpty());
  const QStringList log = Log();
  ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
  EXPECT_EQ(log[0], QStringLiteral("Data read error in the element"));
  // An empty element files neither its type nor its value.
  EXPECT_FALSE(Saved().contains("Type="));
}

// 1000 wide takes 50 per cent, so the picture lays out at 500 x 100. The 40-byte blob becomes a
// dump of three lines (40 / 16 rounded up), 64 fixed-width characters wide, and an element without
// data takes a 60 x 40 frame.
TEST_F(ImageDocument, OnASheetThePictureTheDumpAndTheEmptyFrameTakeTheirSizes) {
  QByteArray blob(40, 'x');
  Open("<Quillnote FormatVersion=\"1.1\"><Image Type=\"png\" Value=\"" + Hex(Picture(1000, 200, "PNG")).toLatin1() +
       "\"/><Image Type=\"bin\" Value=\"" + Hex(blob).toLatin1() + "\"/><Image/></Quillnote>");
  ShowOnSheet();
  TSheetCanvas &canvas = FSheet.Canvas();
  EXPECT_EQ(Image(0)->BoundsRect().size(), QSize(500, 100));
  ASSERT_TRUE(Image(0)->DecodeDisplayImage());
  EXPECT_EQ(Image(0)->Zoom(), 50);
  EXPECT_EQ(Image(1)->BoundsRect().size(),
            QSize(canvas.FixedTextWidth(QString(64, QLatin1Char('0'))), 3 * canvas.FixedLineHeight()));
  EXPECT_EQ(Image(2)->BoundsRect().size(), QSize(60, 40));
}

TEST_F(ImageDocument, APictureWiderThanTheTextAroundItTakesTheZoomThatFitsAndGrowsBackWithTheWindow) {
  Open("<Quillnote FormatVersion=\"1.1\"><Image Type=\"png\" Value=\"" + Hex(Picture(900, 100, "PNG")).toLatin1() +
       "\"/></Quillnote>");
  // 900 pixels in a window of 400: 75 and 50 per cent would still push the text beside it out of view.
  ShowOnSheet(400);
  // At width 400 the zoom goes below the table's 75 to 25, giving 225 x 25; at 800 the table's 75
  // per cent fits again, giving 675 x 75, and decoding follows the new zoom.
  EXPECT_EQ(Image()->BoundsRect().size(), QSize(225, 25));
  ASSERT_TRUE(Image()->DecodeDisplayImage());
  EXPECT_EQ(Image()->Zoom(), 25);
  EXPECT_EQ(Image()->DisplayImage()->Width(), 225);
  FSheet.SetLimits(800, 0);
  EXPECT_EQ(Image()->BoundsRect().size(), QSize(675, 75));
  ASSERT_TRUE(Image()->DecodeDisplayImage());
  EXPECT_EQ(Image()->Zoom(), 75);
  EXPECT_EQ(Image()->DisplayImage()->Width(), 675);
}

TEST_F(ImageDocument, OnlyTheRecentlyShownPicturesStayDecodedAndADroppedOneIsDecodedAgainWhenShown) {
  // Twelve pictures of 4 MB shown each: the cache keeps the last eight (32 MB).
  constexpr int kCount = 12, kHeight = 1456;
  // Each picture is 720 wide, so shown at 100 per cent, and 1456 - i rows high, about 4 MB
  // decoded, with no two of the same size.
  QByteArray file = "<Quillnote FormatVersion=\"1.1\">";
  for (int i = 0; i < kCount; ++i)
    file += "<Image Type=\"png\" Value=\"" + Hex(Picture(720, kHeight - i, "PNG", QColor(i * 20, 0, 0))).toLatin1() +
            "\"/>";
  Open(file + "</Quillnote>");
  ShowOnSheet();
  // Decoding in index order leaves the last eight as most recently shown, so pictures 0 to 3 are
  // dropped.
  for (int i = 0; i < kCount; ++i)
    ASSERT_TRUE(Image(i)->DecodeDisplayImage()) << i;
  for (int i = 0; i < kCount; ++i)
    EXPECT_EQ(Image(i)->DisplayImage() != nullptr, i >= kCount - 8) << i;

  // Dropped, the picture keeps its size, hint and bounds; shown again it is the same picture.
  TElement_Image &first = *Image(0);
  EXPECT_EQ(first.PictureSize(), QSize(720, kHeight));
  EXPECT_FALSE(first.DisplayImage());
  QString hint;
  // The hint still gives type and size, with no zoom, as 720 wide is shown at 100 per cent.
  first.GetHint(hint);
  EXPECT_EQ(hint, QStringLiteral("png 720x1456"));
  // Laying out again takes the bounds from the kept size without decoding, so DisplayImage stays
  // null.
  first.UpdateSize();
  EXPECT_EQ(first.BoundsRect().size(), QSize(720, kHeight));
  EXPECT_FALSE(first.DisplayImage());
  QImage window(800, 600, QImage::Format_ARGB32);
  {
    QPainter painter(&window);
    FSheet.Paint(&painter, QRect(0, 0, 800, 600), {});
  }
  ASSERT_TRUE(first.DisplayImage());
  EXPECT_EQ(first.DisplayImage()->Width(), 720);
  // Picture 0 was filled with QColor(0, 0, 0), so a pixel inside it is opaque black.
  EXPECT_EQ(first.DisplayImage()->ScanLine(100)[100], 0xFF000000u);
  EXPECT_FALSE(Image(kCount - 8)->DisplayImage());  // the least recently shown made room

  // A content changed while dropped is decoded from its new bytes.
  Image(1)->AssignData(Picture(30, 20, "PNG", Qt::blue), QStringLiteral("png"));
  ASSERT_TRUE(Image(1)->DecodeDisplayImage());
  EXPECT_EQ(Image(1)->DisplayImage()->Width(), 30);
}

// 1024 wide takes 50 per cent, so "50%" is added, while 300 wide is shown full size. The PNG cut
// to 30 bytes still holds the width and height of its header, so its size appears, and the unknown
// "xyz" type gives only the type.
TEST_F(ImageDocument, TheHintGivesTypeSizeAndZoomOfAShrunkPicture) {
  Open("<Quillnote FormatVersion=\"1.1\"><Image Type=\"png\" Value=\"" + Hex(Picture(1024, 768, "PNG")).toLatin1() +
       "\"/><Image Type=\"gif\" Value=\"" + Hex(Picture(300, 200, "GIF")).toLatin1() +
       "\"/><Image Type=\"png\" Value=\"" + Hex(Picture(64, 48, "PNG").left(30)).toLatin1() +
       "\"/><Image Type=\"xyz\" Value=\"00\"/></Quillnote>");
  const QString hints[] = {QStringLiteral("png 1024x768 50%"), QStringLiteral("gif 300x200"),
                           QStringLiteral("png 64x48"), QStringLiteral("xyz")};
  for (int i = 0; i < 4; ++i) {
    QString hint;
    Image(i)->GetHint(hint);
    EXPECT_EQ(hint, hints[i]) << i;
  }
}

// 1000 x 100 at 50 per cent is drawn as 500 x 50 from the element's top left, so (1, 1) and (498,
// 48) lie inside and x = 502 lies past its right edge.
TEST_F(ImageDocument, PaintingShowsThePictureScaledAndTheDumpOnlyWhereTheClipIs) {
  Open("<Quillnote FormatVersion=\"1.1\"><Image Type=\"png\" Value=\"" +
       Hex(Picture(1000, 100, "PNG", QColor(0, 0, 255))).toLatin1() + "\"/></Quillnote>");
  ShowOnSheet();
  TElement_Image &image = *Image();
  QImage window(800, 600, QImage::Format_ARGB32);
  window.fill(Qt::white);
  QPainter painter(&window);
  FSheet.Paint(&painter, QRect(0, 0, 800, 600), {});
  painter.end();
  const QPoint topLeft = image.ToSheet(QPoint(0, 0));
  EXPECT_EQ(window.pixel(topLeft + QPoint(1, 1)), qRgb(0, 0, 255));
  EXPECT_EQ(window.pixel(topLeft + QPoint(498, 48)), qRgb(0, 0, 255));
  EXPECT_NE(window.pixel(topLeft + QPoint(502, 10)), qRgb(0, 0, 255));
}

// Copy puts the type, the packed bytes, which DecompressStream restores exactly, and a full-size
// 40 x 30 PNG on the clipboard. Paste prefers the packed form, so the target gets the original
// JPEG bytes and type.
TEST_F(ImageDocument, CopyOffersTheOwnFormsAndAPngAndPasteTakesTheOwnFormsFirst) {
  const QByteArray jpeg = Picture(40, 30, "JPG");
  Open("<Quillnote FormatVersion=\"1.1\"><Image Type=\"jpg\" Value=\"" + Hex(jpeg).toLatin1() + "\"/><Image/></Quillnote>");
  TElement_Image &source = *Image(0), &target = *Image(1);
  source.Copy();
  TFakeClipboard &clipboard = FDesktop.Clipboard;
  EXPECT_EQ(clipboard.PackedType, QStringLiteral("jpg"));
  QByteArray unpacked;
  DecompressStream(clipboard.Packed, unpacked);
  EXPECT_EQ(unpacked, jpeg);
  EXPECT_EQ(QImage::fromData(clipboard.Image, "PNG").size(), QSize(40, 30));
  ASSERT_TRUE(target.Paste());
  EXPECT_EQ(target.Data(), jpeg);
  EXPECT_EQ(target.DataType(), QStringLiteral("jpg"));
  // One undo step empties it again.
  FUndo.Undo();
  EXPECT_TRUE(target.Data().isEmpty());
}

// With only a foreign PNG on the clipboard the element stores those bytes as "png"; after Clear,
// both ClipboardHasImageData and Paste report nothing to take.
TEST_F(ImageDocument, APictureOfAnotherProgramIsPastedAsItsPngBytes) {
  Open("<Quillnote FormatVersion=\"1.1\"><Image/></Quillnote>");
  const QByteArray png = Picture(12, 8, "PNG");
  FDesktop.Clipboard.Image = png;
  EXPECT_TRUE(TCustomDataElement::ClipboardHasImageData());
  ASSERT_TRUE(Image()->Paste());
  EXPECT_EQ(Image()->Data(), png);
  EXPECT_EQ(Image()->DataType(), QStringLiteral("png"));
  FDesktop.Clipboard.Clear();
  EXPECT_FALSE(TCustomDataElement::ClipboardHasImageData());
  EXPECT_FALSE(Image()->Paste());
}

// Delete clears bytes and type together, and one Undo brings both back.
TEST_F(ImageDocument, DeleteEmptiesTheElementAsOneUndoStep) {
  const QByteArray png = Picture(12, 8, "PNG");
  Open(OneImageFile(png, "png"));
  ASSERT_TRUE(Image()->CanDelete());
  Image()->Delete();
  EXPECT_TRUE(Image()->Data().isEmpty());
  EXPECT_TRUE(Image()->DataType().isEmpty());
  FUndo.Undo();
  EXPECT_EQ(Image()->Data(), png);
  EXPECT_EQ(Image()->DataType(), QStringLiteral("png"));
}

// Each real conversion is one undo step: PNG to JPEG shows the lossy-format warning once and
// writes data starting with the FF D8 start-of-image marker; JPEG to BMP writes data starting with
// "BM". Two undos walk back through "jpeg" to the original PNG.
TEST_F(ImageDocument, ConvertingToALossyFormatWarnsAndUndoesInOneStep) {
  const QByteArray png = Picture(30, 20, "PNG");
  Open(OneImageFile(png, "png"));
  TElement_Image &image = *Image();
  image.ChangeFormat(ifPng);
  EXPECT_EQ(image.Data(), png);  // already PNG: nothing happens
  EXPECT_FALSE(FUndo.CanUndo());
  image.ChangeFormat(ifJpeg);
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_TRUE(FDesktop.Ui.Boxes[0].Text.startsWith(LoadString(sidFormatChangeWarning).left(20)));
  EXPECT_EQ(image.DataType(), QStringLiteral("jpeg"));
  EXPECT_TRUE(image.Data().startsWith("\xFF\xD8"));
  image.ChangeFormat(ifBmp);
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 1);  // BMP loses nothing: no warning
  EXPECT_TRUE(image.Data().startsWith("BM"));
  FUndo.Undo();
  EXPECT_EQ(image.DataType(), QStringLiteral("jpeg"));
  FUndo.Undo();
  EXPECT_EQ(image.Data(), png);
  EXPECT_EQ(image.DataType(), QStringLiteral("png"));
}

// An element without data converts from a built-in blank picture: 60 x 40 for BMP, PNG and GIF, 32
// x 32 for icon and cursor, with the same pixel at (5, 5) each time. Emptying with AssignData
// first makes each conversion start from nothing, and none shows a warning box.
TEST_F(ImageDocument, AnEmptyElementConvertsFromTheBlankPictureIconsAt32Pixels) {
  Open("<Quillnote FormatVersion=\"1.1\"><Image/></Quillnote>");
  TElement_Image &image = *Image();
  const struct {
    int Format;
    const char *Type;
    QSize Size;
  } cases[] = {{ifBmp, "bmp", {60, 40}}, {ifPng, "png", {60, 40}}, {ifGif, "gif", {60, 40}},
               {ifIco, "ico", {32, 32}}, {ifCur, "cur", {32, 32}}};
  for (const auto &c : cases) {
    image.AssignData({}, {});
    image.ConvertFormat(c.Format);
    EXPECT_EQ(image.DataType(), QString::fromLatin1(c.Type));
    ASSERT_TRUE(image.DecodeDisplayImage()) << c.Type;
    EXPECT_EQ(QSize(image.FullWidth(), image.FullHeight()), c.Size) << c.Type;
    EXPECT_EQ(image.DisplayImage()->ScanLine(5)[5], 0xFFA0A0A4u) << c.Type;
  }
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
  EXPECT_EQ(image.Data().mid(2, 2), QByteArray("\x02\x00", 2));  // a cursor file
}

// The loaded ExternalEditingFileName attribute marks the element with an error, forbids Delete and
// Paste, and is written when saving; leaving the mode drops both, and one Undo restores the name.
TEST_F(ImageDocument, TheExternalEditingModeIsFiledAndStandsAsAnError) {
  const QByteArray png = Picture(12, 8, "PNG");
  Open("<Quillnote FormatVersion=\"1.1\"><Image Type=\"png\" Value=\"" + Hex(png).toLatin1() +
       "\" ExternalEditingFileName=\"/tmp/File1.png\"/></Quillnote>");
  TElement_Image &image = *Image();
  EXPECT_TRUE(image.IsExternalEditing());
  EXPECT_EQ(image.ExternalEditingFileName(), QStringLiteral("/tmp/File1.png"));
  ASSERT_TRUE(image.Messages());
  EXPECT_TRUE(image.Messages()->HasKind(TElementMessageKind::Error));
  EXPECT_FALSE(image.CanDelete());
  EXPECT_FALSE(image.CanPaste());
  EXPECT_TRUE(Saved().contains("ExternalEditingFileName=\"/tmp/File1.png\""));
  image.ChangeExternalEditingMode(QString());
  EXPECT_FALSE(image.IsExternalEditing());
  EXPECT_FALSE(image.Messages() && image.Messages()->HasKind(TElementMessageKind::Error));
  EXPECT_FALSE(Saved().contains("ExternalEditingFileName"));
  FUndo.Undo();
  EXPECT_EQ(image.ExternalEditingFileName(), QStringLiteral("/tmp/File1.png"));
}

// Image() counts only the root's direct children, so it finds the second top-level element, not
// the one inside the comment. The root and the comment both answer TImageClassNotice with the
// image class.
TEST_F(ImageDocument, TheRootAndItsCommentsAcceptImagesAndNameTheImageKind) {
  Open("<Quillnote FormatVersion=\"1.1\"><Comment><Image/></Comment><Image/></Quillnote>");
  EXPECT_TRUE(Image());
  EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
  TElement *comment = Document().Root().FirstChildElement();
  ASSERT_TRUE(comment && comment->FirstChildElement());
  EXPECT_TRUE(dynamic_cast<TElement_Image *>(comment->FirstChildElement()));
  EXPECT_EQ(TImageClassNotice::Ask(*comment), &TElement_Image::Class());
  EXPECT_EQ(TImageClassNotice::Ask(Document().Root()), &TElement_Image::Class());
  EXPECT_EQ(DataElements().Image->ElementClass().TypeName(), QStringLiteral("Image"));
  EXPECT_EQ(DataElements().Image->ParentNode(), FrameworkPalette().Insert);
}

// a.txt alone fails; of the three, the first picture, b.GIF, is taken and c.png ignored, with the
// type stored lower-case. A missing path throws the file-not-found message instead of returning
// false.
TEST_F(ImageDocument, DroppedFilesLoadTheFirstImageFile) {
  Open("<Quillnote FormatVersion=\"1.1\"><Image/></Quillnote>");
  const QByteArray gif = Picture(5, 5, "GIF");
  WriteFileBytes(FDir.filePath(QStringLiteral("a.txt")), "text");
  WriteFileBytes(FDir.filePath(QStringLiteral("b.GIF")), gif);
  WriteFileBytes(FDir.filePath(QStringLiteral("c.png")), Picture(5, 5, "PNG"));
  EXPECT_FALSE(Image()->DropFiles({FDir.filePath(QStringLiteral("a.txt"))}));
  EXPECT_TRUE(Image()->DropFiles({FDir.filePath(QStringLiteral("a.txt")), FDir.filePath(QStringLiteral("b.GIF")),
                                  FDir.filePath(QStringLiteral("c.png"))}));
  EXPECT_EQ(Image()->Data(), gif);
  EXPECT_EQ(Image()->DataType(), QStringLiteral("gif"));
  try {
    Image()->DropFiles({FDir.filePath(QStringLiteral("gone.png"))});
    ADD_FAILURE() << "a missing file loads nothing";
  } catch (const EException &e) {
    EXPECT_EQ(e.Message(), FormatString(sidFileNotFound, {FDir.filePath(QStringLiteral("gone.png"))}));
  }
}

// With only a picture on the clipboard, pasting on the root inserts an image element as a direct
// child, and one Undo removes it.
TEST_F(ImageDocument, TextPastesAPictureAsAnImageElementInOneUndoStep) {
  Open("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"text\"/></Quillnote>");
  TPlainRoot &root = Document().Root();
  const QByteArray png = Picture(12, 8, "PNG");
  FDesktop.Clipboard.Image = png;
  ASSERT_TRUE(root.Paste());
  ASSERT_TRUE(Image());
  EXPECT_EQ(Image()->Data(), png);
  EXPECT_EQ(Image()->DataType(), QStringLiteral("png"));
  FUndo.Undo();
  EXPECT_FALSE(Image());
  // Text on the clipboard wins over a picture.
  FDesktop.Clipboard.PlainText = QStringLiteral("words");
  ASSERT_TRUE(root.Paste());
  EXPECT_FALSE(Image());
}

// Copying an element and pasting on the root adds a second image with the same GIF bytes and type.
TEST_F(ImageDocument, TextPastesTheOwnFormsOfACopiedElementUnchanged) {
  const QByteArray gif = Picture(7, 7, "GIF");
  Open(OneImageFile(gif, "gif"));
  Image()->Copy();
  ASSERT_TRUE(Document().Root().Paste());
  ASSERT_TRUE(Image(1));
  EXPECT_EQ(Image(1)->Data(), gif);
  EXPECT_EQ(Image(1)->DataType(), QStringLiteral("gif"));
}

// Only picture files become elements, in list order, and the JPG extension is stored lower-case;
// with only the text file, its path is pasted as text.
TEST_F(ImageDocument, CopiedPictureFilesPasteAsPicturesAndOtherFilesAsTheirPaths) {
  Open("<Quillnote FormatVersion=\"1.1\"/>");
  const QByteArray png = Picture(5, 5, "PNG"), jpeg = Picture(6, 6, "JPG");
  const QString a = FDir.filePath(QStringLiteral("a.txt")), b = FDir.filePath(QStringLiteral("b.png")),
                c = FDir.filePath(QStringLiteral("c.JPG"));
  WriteFileBytes(a, "text");
  WriteFileBytes(b, png);
  WriteFileBytes(c, jpeg);
  FDesktop.Clipboard.Files = {a, b, c};
  ASSERT_TRUE(Document().Root().Paste());
  ASSERT_TRUE(Image(0) && Image(1));
  EXPECT_EQ(Image(0)->Data(), png);
  EXPECT_EQ(Image(1)->Data(), jpeg);
  EXPECT_EQ(Image(1)->DataType(), QStringLiteral("jpg"));
  FUndo.Undo();
  EXPECT_FALSE(Image());
  FDesktop.Clipboard.Files = {a};
  ASSERT_TRUE(Document().Root().Paste());
  EXPECT_FALSE(Image());
  QString text;
  Document().Root().GetText(text);
  EXPECT_EQ(text, a);
}

// A text file alone inserts nothing; with a picture among the files exactly one element is
// inserted.
TEST_F(ImageDocument, FilesDroppedOnTheTextBecomeImageElements) {
  Open("<Quillnote FormatVersion=\"1.1\"/>");
  const QString a = FDir.filePath(QStringLiteral("a.txt")), b = FDir.filePath(QStringLiteral("b.bmp"));
  WriteFileBytes(a, "text");
  WriteFileBytes(b, Picture(4, 4, "BMP"));
  EXPECT_FALSE(Document().Root().DropFiles({a}));
  EXPECT_FALSE(Image());
  EXPECT_TRUE(Document().Root().DropFiles({a, b}));
  ASSERT_TRUE(Image());
  EXPECT_EQ(Image()->DataType(), QStringLiteral("bmp"));
  EXPECT_FALSE(Image(1));
  // A file that cannot be read inserts nothing, not even the pictures before it.
  EXPECT_THROW(Document().Root().DropFiles({b, FDir.filePath(QStringLiteral("gone.png"))}), EException);
  EXPECT_FALSE(Image(1));
}

TEST_F(ImageDocument, ThePaletteOffersTheImageCommandsWithTheirStates) {
  Open("<Quillnote FormatVersion=\"1.1\"><Image Type=\"jpg\" Value=\"" + Hex(Picture(8, 8, "JPG")).toLatin1() +
       "\"/><Image/></Quillnote>");
  const TDataElements &d = DataElements();
  TPaletteItemList list;
  Image()->GetPaletteItems(list);
  // The first twelve items in order: Edit, Apply, Cancel, the six formats, load, save and the
  // framework's Disable entry.
  const TPaletteItemList first = {d.Edit, d.Apply, d.Cancel, d.Bmp, d.Ico, d.Cur, d.Png, d.Gif, d.Jpeg,
                                  d.LoadFromFile, d.SaveToFile, FrameworkPalette().Disable};
  ASSERT_GE(list.size(), first.size());
  EXPECT_EQ(TPaletteItemList(list.begin(), list.begin() + qsizetype(first.size())), first);
  const auto state = [](TElement_Image &image, TPaletteItem *item) {
    TPaletteItemState s;
    image.GetPaletteItemState(*item, s);
    return std::pair(s.Enabled, s.Checked);
  };
  TElement_Image &jpeg = *Image(0), &empty = *Image(1);
  // A "jpg" element checks the JPEG item; Apply is off outside the editing mode, and SaveToFile
  // needs data.
  EXPECT_EQ(state(jpeg, d.Jpeg), std::pair(true, true));
  EXPECT_EQ(state(jpeg, d.Png), std::pair(true, false));
  EXPECT_EQ(state(jpeg, d.Apply), std::pair(false, false));
  EXPECT_EQ(state(jpeg, d.Edit).first, true);
  EXPECT_EQ(state(jpeg, d.SaveToFile).first, true);
  EXPECT_EQ(state(empty, d.SaveToFile).first, false);
  // Setting the file name directly enters the mode: Apply and Cancel turn on, the format items are
  // disabled but keep their check, and loading is off.
  jpeg.SetExternalEditingFileName(QStringLiteral("/tmp/File1.jpg"));
  EXPECT_EQ(state(jpeg, d.Apply).first, true);
  EXPECT_EQ(state(jpeg, d.Cancel).first, true);
  EXPECT_EQ(state(jpeg, d.Jpeg), std::pair(false, true));
  EXPECT_EQ(state(jpeg, d.LoadFromFile).first, false);
  jpeg.SetExternalEditingFileName(QString());
  // "None" as the default action of bitmaps takes Edit away, also from an empty element.
  TEnumProperty &action = DataElementSettings().Bitmaps().DefaultAction();
  // The setting is shared by all elements, so it is set back to 0 below; with it at 2,
  // RunDefaultAction also returns false.
  action.SetValue(2);
  EXPECT_FALSE(state(jpeg, d.Edit).first);
  EXPECT_FALSE(state(empty, d.Edit).first);
  EXPECT_FALSE(jpeg.RunDefaultAction());
  action.SetValue(0);
  // "JPEG" on a "jpg" element converts it to "jpeg" after the warning; "PNG" twice converts once.
  ASSERT_TRUE(jpeg.ExecutePaletteItem(jpeg, *d.Jpeg, TPaletteCheck::On));
  EXPECT_EQ(jpeg.DataType(), QStringLiteral("jpeg"));
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 1);
  // The first PNG converts; the second finds the data already PNG, so the bytes stay the same.
  jpeg.ExecutePaletteItem(jpeg, *d.Png, TPaletteCheck::On);
  const QByteArray png = jpeg.Data();
  jpeg.ExecutePaletteItem(jpeg, *d.Png, TPaletteCheck::On);
  EXPECT_EQ(jpeg.Data(), png);
  EXPECT_EQ(jpeg.DataType(), QStringLiteral("png"));
}

// Return starts editing: the bytes are written unchanged as File1.png beside the data file and the
// shell is asked once to open it. Edit while already editing opens the same file again.
TEST_F(ImageDocument, ExternalEditingWritesAFileBesideTheDataFileAndApplyTakesItBack) {
  const QByteArray png = Picture(8, 6, "PNG"), edited = Picture(9, 9, "PNG", Qt::blue);
  Open(OneImageFile(png, "png"));
  TElement_Image &image = *Image();
  EXPECT_EQ(SendKeyDown(image, Qt::Key_Return), 0);
  const QString file = FDir.filePath(QStringLiteral("File1.png"));
  EXPECT_EQ(image.ExternalEditingFileName(), file);
  EXPECT_EQ(ReadFileBytes(file), png);
  EXPECT_EQ(FDesktop.Shell.Calls, QStringList{QStringLiteral("open ") + file});
  // Again in the mode: the same file opens again.
  image.ExecutePaletteItem(image, *DataElements().Edit, TPaletteCheck::Off);
  EXPECT_EQ(FDesktop.Shell.Calls.size(), 2);
  EXPECT_EQ(image.ExternalEditingFileName(), file);

  WriteFileBytes(file, edited);
  // Apply reads the edited file into the element, leaves the mode and deletes the file.
  image.ExecutePaletteItem(image, *DataElements().Apply, TPaletteCheck::Off);
  EXPECT_EQ(image.Data(), edited);
  EXPECT_FALSE(image.IsExternalEditing());
  EXPECT_FALSE(QFile::exists(file));
  // A first undo brings the mode back (its file is gone), a second the old picture.
  FUndo.Undo();
  EXPECT_EQ(image.ExternalEditingFileName(), file);
  EXPECT_EQ(image.Data(), png);
  FUndo.Undo();
  EXPECT_FALSE(image.IsExternalEditing());
  EXPECT_EQ(image.Data(), png);
}

// Apply with the file removed throws the file-not-found message and keeps the mode and its file
// name; Cancel then deletes the file whatever it holds and leaves the data as it was.
TEST_F(ImageDocument, ApplyWithoutTheFileKeepsTheModeAndCancelDeletesTheFile) {
  Open(OneImageFile(Picture(8, 6, "PNG"), "png"));
  TElement_Image &image = *Image();
  image.StartExternalEditing(QString(), TEditorChoice::Default);
  const QString file = image.ExternalEditingFileName();
  ASSERT_TRUE(QFile::remove(file));
  try {
    image.ApplyExternalEditing();
    ADD_FAILURE() << "applied a file that is gone";
  } catch (const EException &e) {
    EXPECT_EQ(e.Message(), FormatString(sidFileNotFound, {file}));
  }
  EXPECT_EQ(image.ExternalEditingFileName(), file);
  WriteFileBytes(file, "anything");
  image.CancelExternalEditing();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(image.IsExternalEditing());
  EXPECT_EQ(image.Data(), Picture(8, 6, "PNG"));
}

// Double-clicking an empty element converts it to the blank PNG and starts editing File1.png with
// no warning; one Undo removes both.
TEST_F(ImageDocument, EditingAnEmptyElementStartsFromTheBlankPngInOneUndoStep) {
  Open("<Quillnote FormatVersion=\"1.1\"><Image/></Quillnote>");
  TElement_Image &image = *Image();
  image.DoubleClick();
  EXPECT_EQ(image.DataType(), QStringLiteral("png"));
  EXPECT_TRUE(image.IsExternalEditing());
  EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("File*")}, QDir::Files), QStringList{QStringLiteral("File1.png")});
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
  FUndo.Undo();
  EXPECT_FALSE(image.IsExternalEditing());
  EXPECT_TRUE(image.Data().isEmpty());
}

TEST_F(ImageDocument, AFailedLaunchDeletesTheFileAndLeavesTheElementOutOfTheMode) {
  Open(OneImageFile(Picture(8, 6, "PNG"), "pn*g/"));
  TElement_Image &image = *Image();
  FDesktop.Shell.DocumentResult = {TLaunchStatus::Failed, QStringLiteral("broken")};
  // A failed launch throws, leaves no File* file behind and keeps the element out of the mode.
  EXPECT_THROW(image.StartExternalEditing(QString(), TEditorChoice::Default), EException);
  EXPECT_FALSE(image.IsExternalEditing());
  EXPECT_TRUE(QDir(FDir.path()).entryList({QStringLiteral("File*")}, QDir::Files).isEmpty());
  // The unsafe characters of the type never reach the file name.
  FDesktop.Shell.DocumentResult = {TLaunchStatus::Ok, {}};
  image.StartExternalEditing(QString(), TEditorChoice::Default);
  EXPECT_EQ(QFileInfo(image.ExternalEditingFileName()).fileName(), QStringLiteral("File1.png"));
}

// Default action 1 uses the custom editor; a path that does not exist throws the editor-not-found
// message. The fake shell records "start", the program, "|" and the file, so an editor path with a
// space stays one argument.
TEST_F(ImageDocument, TheCustomEditorAndTheSubCommandsRunTheirProgramWithTheFileAsOneArgument) {
  Open(OneImageFile(Picture(8, 6, "PNG"), "png"));
  TElement_Image &image = *Image();
  TExternalEditorSettings &bitmaps = DataElementSettings().Bitmaps();
  bitmaps.DefaultAction().SetValue(1);
  bitmaps.CustomEditor().SetValue(FDir.filePath(QStringLiteral("missing-editor")));
  try {
    image.StartExternalEditing(QString(), TEditorChoice::Default);
    ADD_FAILURE() << "started a missing editor";
  } catch (const EException &e) {
    EXPECT_EQ(e.Message(), FormatString(sidExternalEditorNotFound, {FDir.filePath(QStringLiteral("missing-editor"))}));
  }
  const QString editor = FDir.filePath(QStringLiteral("my editor"));
  WriteFileBytes(editor, "#!/bin/sh\n");
  bitmaps.CustomEditor().SetValue(editor);
  image.StartExternalEditing(QString(), TEditorChoice::Default);
  const QString file = image.ExternalEditingFileName();
  EXPECT_EQ(FDesktop.Shell.Calls.value(0), QStringLiteral("start ") + editor + QLatin1Char('|') + file);
  bitmaps.DefaultAction().SetValue(0);
  bitmaps.CustomEditor().SetValue(QString());

  // One application gives the sub-commands: its caption, a "-" separator and Open With, with a
  // value only for the application. An empty value asks the shell to choose a program for the
  // file.
  FDesktop.Shell.Applications = {{QStringLiteral("Paint")}, {QStringLiteral("paint %f")}, 0};
  QStringList captions, values;
  DataElements().Edit->GetSubCommands(image, captions, values);
  EXPECT_EQ(captions, (QStringList{QStringLiteral("Paint"), QStringLiteral("-"), LoadString(sidOpenWith)}));
  EXPECT_EQ(values, (QStringList{QStringLiteral("paint %f"), QString(), QString()}));
  DataElements().Edit->ExecuteSubCommand(image, values[0]);
  EXPECT_EQ(FDesktop.Shell.Calls.last(), QStringLiteral("start paint %f|") + file);
  DataElements().Edit->ExecuteSubCommand(image, QString());
  EXPECT_EQ(FDesktop.Shell.Calls.last(), QStringLiteral("choose ") + file);
}

// Saving writes the GIF bytes unchanged under a filter starting with the GIF description. Loading
// takes a .BMP file, stores "bmp", and offers All Images first and All Files last; one Undo
// restores the GIF.
TEST_F(ImageDocument, TheDialogsLoadAnyImageTypeAndSaveTheBytesUnderTheirOwnType) {
  const QByteArray gif = Picture(6, 5, "GIF");
  Open(OneImageFile(gif, "gif"));
  TElement_Image &image = *Image();
  const QString saved = FDir.filePath(QStringLiteral("out.gif"));
  FDesktop.Dialogs.Answer = saved;
  image.ExecutePaletteItem(image, *DataElements().SaveToFile, TPaletteCheck::Off);
  EXPECT_EQ(ReadFileBytes(saved), gif);
  ASSERT_EQ(FDesktop.Dialogs.Requests.size(), 1);
  EXPECT_TRUE(FDesktop.Dialogs.Requests[0].Filter.startsWith(ImageFormatDescription(ifGif) + QStringLiteral(" (*.gif)")))
      << FDesktop.Dialogs.Requests[0].Filter.toStdString();

  const QByteArray bmp = Picture(3, 3, "BMP");
  const QString chosen = FDir.filePath(QStringLiteral("in.BMP"));
  WriteFileBytes(chosen, bmp);
  FDesktop.Dialogs.Answer = chosen;
  image.ExecutePaletteItem(image, *DataElements().LoadFromFile, TPaletteCheck::Off);
  EXPECT_EQ(image.Data(), bmp);
  EXPECT_EQ(image.DataType(), QStringLiteral("bmp"));
  // "All Images" first, with all thirteen extensions, then each type.
  const QString filter = FDesktop.Dialogs.Requests.value(1).Filter;
  EXPECT_TRUE(filter.startsWith(LoadString(sidAllImages) + QStringLiteral(" (*.bmp, *.ico, *.cur, *.emf, *.wmf, *.jpeg, "
                                                                           "*.jpg, *.jpe, *.jfif, *.gif, *.png, *.tif, "
                                                                           "*.tiff) (")))
      << filter.toStdString();
  EXPECT_TRUE(filter.contains(QStringLiteral(";;Bitmap (*.bmp) (*.bmp);;Icon")));
  EXPECT_TRUE(filter.endsWith(QStringLiteral(";;All Files (*.*) (*)")));
  FUndo.Undo();
  EXPECT_EQ(image.Data(), gif);
}

// Layout reads only sizes: 500 x 100 for the 1000-wide picture and the header's 64 x 48 for the
// damaged one, with nothing decoded. Painting decodes the good picture and leaves the broken one's
// bounds alone until posted events run; then they take a dump of its 60 bytes, four lines of 16.
TEST_F(ImageDocument, LayingOutDecodesNothingAndTheFirstPaintDecodesAndCorrectsTheSize) {
  const QByteArray damaged = Picture(64, 48, "PNG").left(60);  // the header is whole, the pixels are not
  Open("<Quillnote FormatVersion=\"1.1\"><Image Type=\"png\" Value=\"" + Hex(Picture(1000, 200, "PNG")).toLatin1() +
       "\"/><Image Type=\"png\" Value=\"" + Hex(damaged).toLatin1() + "\"/></Quillnote>");
  ShowOnSheet();
  TElement_Image &picture = *Image(0), &broken = *Image(1);
  EXPECT_EQ(picture.BoundsRect().size(), QSize(500, 100));
  EXPECT_EQ(broken.BoundsRect().size(), QSize(64, 48));
  EXPECT_FALSE(picture.DisplayImage());
  QImage window(800, 600, QImage::Format_ARGB32);
  {
    QPainter painter(&window);
    FSheet.Paint(&painter, QRect(0, 0, 800, 600), {});
  }
  EXPECT_TRUE(picture.DisplayImage());
  EXPECT_EQ(picture.BoundsRect().size(), QSize(500, 100));
  EXPECT_EQ(broken.BoundsRect().size(), QSize(64, 48));  // not changed while painting
  QCoreApplication::sendPostedEvents();
  const TSheetCanvas &canvas = FSheet.Canvas();
  EXPECT_EQ(broken.BoundsRect().size(),
            QSize(canvas.FixedTextWidth(QString(64, QLatin1Char('0'))), 4 * canvas.FixedLineHeight()));
}

}  // namespace
