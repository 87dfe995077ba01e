/*
 * Cuts PNG strips into fixed-size cells, each kept with an optional cell of twice the size from a
 * matching dense strip, and draws them onto bitmaps or turns them into widget images. FCells and
 * FDenseCells grow in lockstep, so one index names a cell and its dense cell. CreateGreyed derives
 * a dimmed list cell by cell, and four function-local lists serve the whole process.
 */
#include "diSchemeImages.h"

#include "cuClasses.h"
#include "diResources.h"
#include "umUniversalImage.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>

TSchemeImages::TSchemeImages(int cellWidth, int cellHeight) : FCellWidth(cellWidth), FCellHeight(cellHeight) {}

namespace {

// Weights 61 + 174 + 21 sum to 256, so a grey pixel keeps its value: opaque white gives grey 255
// and alpha lround(0.22 x 255) = 56.
std::unique_ptr<TBitmap32> GreyedCopy(const TBitmap32 &cell) {
  auto copy = std::make_unique<TBitmap32>();
  copy->Assign(cell);
  for (int y = 0; y < copy->Height(); ++y)
    for (TColor32 *p = copy->ScanLine(y), *end = p + copy->Width(); p != end; ++p) {
      const int grey = (61 * RedOf(*p) + 174 * GreenOf(*p) + 21 * BlueOf(*p)) / 256;
      const int alpha = std::clamp(int(std::lround(0.22 * AlphaOf(*p))), 0, 255);
      *p = MakeColor32(grey, grey, grey, alpha);
    }
  return copy;
}

// Copies `width` pixels from each of `height` rows starting at (column, row) of the strip; the
// cell is set to blend when drawn.
std::unique_ptr<TBitmap32> CellOf(const TBitmap32 &strip, int column, int row, int width, int height) {
  auto cell = std::make_unique<TBitmap32>();
  cell->SetSize(width, height);
  for (int y = 0; y < height; ++y)
    std::copy_n(strip.PixelPtr(column, row + y), width, cell->ScanLine(y));
  cell->SetDrawMode(TDrawMode::Blend);
  return cell;
}

}  // namespace

std::unique_ptr<TSchemeImages> TSchemeImages::CreateGreyed(const TSchemeImages &source) {
  auto greyed = std::make_unique<TSchemeImages>(source.FCellWidth, source.FCellHeight);
  // A null dense cell stays null, so the greyed list keeps the source's index pairing.
  for (std::size_t i = 0; i < source.FCells.size(); ++i) {
    greyed->FCells.push_back(GreyedCopy(*source.FCells[i]));
    greyed->FDenseCells.push_back(source.FDenseCells[i] ? GreyedCopy(*source.FDenseCells[i]) : nullptr);
  }
  return greyed;
}

int TSchemeImages::AddStrip(const QString &resourceName) {
  QFile file(RenderResourcePath(resourceName));
  // A missing main strip raises; a main strip that fails to decode is not caught here either.
  if (!file.open(QIODevice::ReadOnly))
    throw EException(QStringLiteral("The image strip \"%1\" is missing from the resources").arg(resourceName));
  TUniversalImage image;
  image.LoadFromStream(file);
  // The dense strip is optional: without it (or when it does not decode) dense screens resample the cells.
  TUniversalImage dense;
  QFile denseFile(RenderResourcePath(resourceName + QStringLiteral("@2x")));
  if (denseFile.open(QIODevice::ReadOnly)) {
    try {
      dense.LoadFromStream(denseFile);
    } catch (const EException &) {
      dense.Clear();
    }
  }
  return AddStrip(image.Images(0), dense.IsEmpty() ? nullptr : &dense.Images(0));
}

int TSchemeImages::AddStrip(const TBitmap32 &strip, const TBitmap32 *dense) {
  // A dense strip of any other size is ignored, so no cell gets a misaligned dense copy.
  if (dense && (dense->Width() != 2 * strip.Width() || dense->Height() != 2 * strip.Height()))
    dense = nullptr;
  const int first = Count();
  // A 40 x 16 strip of 16-pixel cells gives two cells, at columns 0 and 16; column 32 would end
  // past 40 and is dropped.
  for (int row = 0; row + FCellHeight <= strip.Height(); row += FCellHeight)
    for (int column = 0; column + FCellWidth <= strip.Width(); column += FCellWidth) {
      FCells.push_back(CellOf(strip, column, row, FCellWidth, FCellHeight));
      // A null entry is pushed even without a dense strip, keeping FDenseCells one per cell.
      FDenseCells.push_back(dense ? CellOf(*dense, 2 * column, 2 * row, 2 * FCellWidth, 2 * FCellHeight) : nullptr);
    }
  return first;
}

void TSchemeImages::Draw(TBitmap32 &target, int x, int y, int index) const { Cell(index).DrawTo(target, x, y); }

void TSchemeImages::DrawDense(TBitmap32 &target, const QRect &rect, int index) const {
  const TBitmap32 *dense = DenseCell(index);
  const TBitmap32 &source = dense ? *dense : Cell(index);
  if (rect.size() == source.BoundsRect().size())
    source.DrawTo(target, rect.left(), rect.top());
  else
    source.DrawTo(target, rect, source.BoundsRect());
}

QImage TSchemeImages::CellImage(int index, qreal ratio) const {
  if (ratio <= 1)
    return Cell(index).ToImage();
  TBitmap32 bitmap;
  // A 16-pixel cell at ratio 1.5 makes a 24-pixel bitmap, so its 32-pixel dense cell is resampled;
  // at ratio 2 the sizes agree and it is copied.
  bitmap.SetSize(int(std::ceil(FCellWidth * ratio)), int(std::ceil(FCellHeight * ratio)));
  // Cleared to transparent first because DrawDense blends onto what the bitmap holds.
  bitmap.Clear(0);
  DrawDense(bitmap, bitmap.BoundsRect(), index);
  QImage image = bitmap.ToImage();
  image.setDevicePixelRatio(ratio);
  return image;
}

TSchemeImages &SchemeCharImages() {
  // Each list is created on the first call of its function.
  static TSchemeImages list(12, 12);
  return list;
}
TSchemeImages &SchemeSmallImages() {
  static TSchemeImages list(16, 16);
  return list;
}
TSchemeImages &SchemeLargeImages() {
  static TSchemeImages list(32, 32);
  return list;
}
TSchemeImages &SchemeLogImages() {
  static TSchemeImages list(9, 9);
  return list;
}
