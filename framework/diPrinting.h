// Printing a document onto the pages of a printer or a PDF file.
//
// The document is laid out again on a temporary sheet with the print settings' theme and font size, for
// the page's width at the print scale, and painted page by page onto the device's painter as drawing: text
// reaches the paper and the PDF as text in its fonts, skins and pictures as images at their own resolution.
// A page ends after the last whole row of text or element that fits on it (TVisualElement::
// CollectUnbreakable); only a row or element taller than a page is cut. Each page paints only its own
// part of the sheet, so the memory a job takes does not grow with the number of pages.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QPagedPaintDevice;
class TPrintSettings;
class TVisualElement;

// The screen's logical resolution, which layout uses on every device.
constexpr int kSheetPixelsPerInch = 96;

// Sheet pixels to device pixels: (device dots per inch / 96) x scalePercent / 100, in single precision (the
// ratio is rounded to single precision before it is multiplied, and again after the division).
float PrintScale(int deviceDotsPerInch, int scalePercent);

// One page: the sheet rows [Top, Bottom) it shows.
struct TPrintPage {
  std::int32_t Top = 0;
  std::int32_t Bottom = 0;
  bool operator==(const TPrintPage &) const = default;
};

// Splits content `contentHeight` tall into pages at most `pageHeight` tall. A page ends at the lowest place
// within its height that no stretch of `unbreakable` ([first, second), in any order, overlapping or not)
// runs across; when every place is inside one (a stretch taller than a page), at its full height. At least
// one page; one page for an empty content or a page height below 1.
std::vector<TPrintPage> PlanPages(std::vector<std::pair<std::int32_t, std::int32_t>> unbreakable,
                                  std::int32_t contentHeight, std::int32_t pageHeight);

// What a print job did.
struct TPrintReport {
  float Scale = 0;                // sheet pixels to device pixels
  std::int32_t LayoutWidth = 0;   // the width the document was laid out for, in sheet pixels
  std::int32_t PageHeight = 0;    // a page's height in sheet pixels
  std::int32_t ContentHeight = 0; // the laid-out document's height
  std::vector<TPrintPage> Pages;
};

// How the document is printed: the print settings ("Theme", "FontSize", "Scale").
struct TPrintRequest {
  const TPrintSettings &Settings;
};

// Prints `documentRoot` onto the device's pages (its page layout gives the paper and the margins; the
// painter's origin is the top-left of the area inside the margins). The root is lent to a temporary sheet
// for the job and given back to its visual parent at its place afterwards, and the focus of the sheet it
// came from goes back to the element that had it, with its focus data (also when printing fails). Paper and
// PDF never show carets, selections, marks, the focus overlay or non-printing characters. Raises
// EException when the device cannot be painted on. Shows the wait cursor for the job.
TPrintReport PrintDocument(QPagedPaintDevice &device, TVisualElement &documentRoot, const TPrintRequest &request);
