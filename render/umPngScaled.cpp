#include "umPngScaled.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

namespace {

struct TPngSource {
  const QByteArray *Data;
  qsizetype Position;
};

void ReadFromSource(png_structp png, png_bytep into, png_size_t count) {
  auto *source = static_cast<TPngSource *>(png_get_io_ptr(png));
  if (qsizetype(count) > source->Data->size() - source->Position)
    png_error(png, "truncated");
  std::memcpy(into, source->Data->constData() + source->Position, count);
  source->Position += qsizetype(count);
}

// libpng's warnings go nowhere: a picture that still decodes is shown, one that does not gives a null image.
void IgnoreWarning(png_structp, png_const_charp) {}

// Owns libpng's reader and its info for one decode.
class TPngReader {
public:
  TPngReader() {
    FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &IgnoreWarning);
    if (FPng)
      FInfo = png_create_info_struct(FPng);
  }
  ~TPngReader() { png_destroy_read_struct(&FPng, FInfo ? &FInfo : nullptr, nullptr); }
  TPngReader(const TPngReader &) = delete;
  TPngReader &operator=(const TPngReader &) = delete;

  png_structp Png() const { return FPng; }
  png_infop Info() const { return FInfo; }

private:
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
};

}  // namespace

QImage DecodePngScaled(const QByteArray &data, const QSize &size) {
  if (size.isEmpty() || data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.constData()), 0, 8))
    return {};
  TPngReader reader;
  if (!reader.Info())
    return {};
  png_structp png = reader.Png();
  png_infop info = reader.Info();
  TPngSource source{&data, 0};
  // Every object with a destructor lives outside the frames libpng's error jump leaves, and none is made
  // after setjmp: the jump back skips no destructor.
  std::vector<png_byte> row;
  std::vector<quint64> sums;     // per result column: premultiplied red, green, blue, and alpha
  std::vector<quint32> counts;   // per result column: the picture's pixels summed into it
  std::vector<int> columnOf;     // per picture column: its result column
  QImage result;
  if (setjmp(png_jmpbuf(png)))
    return {};
  png_set_read_fn(png, &source, &ReadFromSource);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || qint64(size.width()) > qint64(width) ||
      qint64(size.height()) > qint64(height))
    return {};
  // Every colour type becomes 8-bit RGBA.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != png_size_t(width) * 4)
    return {};
  const int outWidth = size.width(), outHeight = size.height();
  result = QImage(outWidth, outHeight, QImage::Format_RGBA8888_Premultiplied);
  if (result.isNull())
    return {};
  row.resize(png_size_t(width) * 4);
  sums.assign(std::size_t(outWidth) * 4, 0);
  counts.assign(std::size_t(outWidth), 0);
  columnOf.resize(width);
  for (png_uint_32 x = 0; x < width; ++x)
    columnOf[x] = int(quint64(x) * quint64(outWidth) / width);
  int outRow = 0;
  const auto flush = [&] {
    uchar *line = result.scanLine(outRow);
    for (int c = 0; c < outWidth; ++c) {
      const quint64 n = std::max<quint64>(counts[std::size_t(c)], 1);
      for (int k = 0; k < 4; ++k)
        line[4 * c + k] = uchar((sums[std::size_t(c) * 4 + std::size_t(k)] + n / 2) / n);
    }
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
  };
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    const int target = int(quint64(y) * quint64(outHeight) / height);
    if (target != outRow) {
      flush();
      outRow = target;
    }
    for (png_uint_32 x = 0; x < width; ++x) {
      const png_byte *p = &row[std::size_t(x) * 4];
      const quint32 alpha = p[3];
      quint64 *s = &sums[std::size_t(columnOf[x]) * 4];
      s[0] += (p[0] * alpha + 127) / 255;
      s[1] += (p[1] * alpha + 127) / 255;
      s[2] += (p[2] * alpha + 127) / 255;
      s[3] += alpha;
      ++counts[std::size_t(columnOf[x])];
    }
  }
  flush();
  png_read_end(png, nullptr);
  return result;
}
