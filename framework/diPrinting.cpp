#include "diPrinting.h"

#include "cuClasses.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "diVisualElements.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

float PrintScale(int deviceDotsPerInch, int scalePercent) {
  const float ratio = float(deviceDotsPerInch) / float(kSheetPixelsPerInch);
  return float(ratio * float(scalePercent)) / 100.0f;
}

std::vector<TPrintPage> PlanPages(std::vector<std::pair<std::int32_t, std::int32_t>> unbreakable,
                                  std::int32_t contentHeight, std::int32_t pageHeight) {
  if (contentHeight <= 0 || pageHeight < 1)
    return {TPrintPage{0, std::max<std::int32_t>(contentHeight, 0)}};
  // The stretches merged where they overlap: a page may end exactly where one ends and the next begins.
  std::sort(unbreakable.begin(), unbreakable.end());
  std::vector<std::pair<std::int32_t, std::int32_t>> merged;
  for (const auto &[top, bottom] : unbreakable) {
    if (bottom <= top)
      continue;
    if (!merged.empty() && top < merged.back().second)
      merged.back().second = std::max(merged.back().second, bottom);
    else
      merged.emplace_back(top, bottom);
  }
  std::vector<TPrintPage> pages;
  std::size_t next = 0;  // the first merged stretch that ends below the current page's top
  for (std::int32_t top = 0; top < contentHeight;) {
    const std::int32_t limit = top + pageHeight;
    if (limit >= contentHeight) {
      pages.push_back({top, contentHeight});
      break;
    }
    while (next < merged.size() && merged[next].second <= top)
      ++next;
    std::int32_t bottom = limit;
    // The stretch running across the limit, if one does: the page ends where it begins, unless it began at
    // the page's top already (taller than a page), and then is cut.
    for (std::size_t i = next; i < merged.size() && merged[i].first < limit; ++i)
      if (merged[i].second > limit) {
        if (merged[i].first > top)
          bottom = merged[i].first;
        break;
      }
    pages.push_back({top, bottom});
    top = bottom;
  }
  return pages;
}

namespace {

// Where the document root stood and which element of that sheet had the focus; Restore puts both back.
class TLentRoot {
public:
  TLentRoot(TVisualElement &root) : FRoot(root), FParent(root.VisualParent()), FBefore(root.NextVisualSibling()) {
    if (TSheet *sheet = root.Sheet(); sheet && sheet->Focused()) {
      FFocused = sheet->Focused();
      FFocused->GetFocusData(FFocusData);
    }
  }
  TLentRoot(const TLentRoot &) = delete;
  TLentRoot &operator=(const TLentRoot &) = delete;

  // Gives the root back; never raises, as it runs while a failure is on its way. The sibling it stood
  // before may be gone meanwhile (a transient element of the sheet, such as a messages sign, is freed when
  // the root leaves it): it is looked for among the parent's children by address alone, and without it
  // the root goes to the end.
  ~TLentRoot() {
    try {
      TVisualElement *before = nullptr;
      for (TVisualElement *child = FParent ? FParent->FirstVisualChild() : nullptr; child && FBefore;
           child = child->NextVisualSibling())
        if (child == FBefore) {
          before = child;
          break;
        }
      FRoot.SetVisualParentAt(FParent, before);
      if (FFocused && FFocused->Sheet() && FFocused->IsVisible())
        FFocused->SetFocus({.Horizontal = true}, FFocusData, nullptr, nullptr);
    } catch (...) {
    }
  }

private:
  TVisualElement &FRoot;
  TVisualElement *FParent;
  TVisualElement *FBefore;  // compared only: it may have been freed by the time the root goes back
  TVisualElement *FFocused = nullptr;
  QString FFocusData;
};

// Ends the painter's job when the scope is left, also by a failure.
struct TPainterJob {
  QPainter &Painter;
  ~TPainterJob() {
    if (Painter.isActive())
      Painter.end();
  }
};

}  // namespace

TPrintReport PrintDocument(QPagedPaintDevice &device, TVisualElement &documentRoot, const TPrintRequest &request) {
  TPrintReport report;
  report.Scale = PrintScale(device.logicalDpiX(), request.Settings.Scale().Value());
  const float scale = report.Scale;
  // The painter's origin is the top-left of the area inside the margins; the device's size is that area.
  const QRect printRect(0, 0, device.width(), device.height());
  report.LayoutWidth = std::max<std::int32_t>(1, std::int32_t(std::lround(float(printRect.width()) / scale)));
  report.PageHeight = std::int32_t(std::lround(float(printRect.height()) / scale));

  // Unattached settings for the temporary sheet: the print theme and font size; no extra room below the
  // content and never the non-printing characters, which are the screen's editing aid.
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QString()));
  settings->Theme().SetValue(request.Settings.Theme().Value());
  settings->FontSize().SetValue(request.Settings.FontSize().Value());
  settings->NonPrintingCharacters().SetValue(false);
  settings->IncreaseWorkspaceHeight().SetValue(false);
  TSheet sheet(*settings);
  sheet.SetLimits(report.LayoutWidth, 10);
  {
    // Declared after the sheet: the root goes back before the sheet is freed.
    TLentRoot lent(documentRoot);
    documentRoot.SetVisualParent(sheet.RootElement());
    report.ContentHeight = std::max<std::int32_t>(0, documentRoot.Top() + documentRoot.Height());
    const std::int32_t contentWidth = std::max<std::int32_t>(1, documentRoot.Left() + documentRoot.Width());
    std::vector<std::pair<std::int32_t, std::int32_t>> unbreakable;
    documentRoot.CollectUnbreakable(unbreakable);
    report.Pages = PlanPages(std::move(unbreakable), report.ContentHeight, report.PageHeight);

    QPainter painter;
    if (!painter.begin(&device))
      throw EException(LoadString(sidPrintNotStarted));
    TPainterJob job{painter};
    const TPaintFlags flags = TPaintFlag::Printing | TPaintFlag::NoSelections | TPaintFlag::NoCaret |
                              TPaintFlag::Printer | TPaintFlag::NoOverlay;
    for (std::size_t i = 0; i < report.Pages.size(); ++i) {
      const TPrintPage &page = report.Pages[i];
      if (i > 0 && !device.newPage())
        throw EException(LoadString(sidPrintNotStarted));
      if (page.Bottom <= page.Top)
        continue;
      painter.resetTransform();
      painter.scale(scale, scale);
      painter.translate(0, -page.Top);
      sheet.PaintVector(painter, QRect(0, page.Top, contentWidth, page.Bottom - page.Top), flags);
    }
    if (!painter.end())
      throw EException(LoadString(sidPrintNotStarted));
  }
  return report;
}
