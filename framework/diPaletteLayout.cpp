#include "diPaletteLayout.h"

#include <algorithm>
#include <functional>

namespace {
constexpr int kFirstColumn = 3;
constexpr int kPanelEndSpace = 6;
}  // namespace

void PlacePanel(TPalettePanelBox &panel, const TPaletteMetrics &m) {
  int x = kFirstColumn;
  int columnWidth = 0;
  int row = 0;  // in thirds of the large height
  auto newColumn = [&] {
    x += columnWidth;
    columnWidth = 0;
    row = 0;
  };
  std::vector<TPaletteButtonBox> &buttons = panel.Buttons;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    TPaletteButtonBox &b = buttons[i];
    switch (b.Kind) {
    case TPaletteButtonKind::Large: {
      if (row >= 1)
        newColumn();
      row += 3;
      const int width = std::max(b.Width(), m.LargeHeight * 4 / 5);
      b.Bounds = QRect(x, m.Top, width, m.LargeHeight);
      break;
    }
    case TPaletteButtonKind::ImagePart: {
      if (row >= 1)
        newColumn();
      row += 3;
      const int partnerWidth =
          i + 1 < buttons.size() && buttons[i + 1].Kind == TPaletteButtonKind::CaptionPart ? buttons[i + 1].Width() : 0;
      b.Bounds = QRect(x, m.Top, std::max(b.Width(), partnerWidth), m.LargeHeight * 3 / 5 + 2);
      break;
    }
    case TPaletteButtonKind::CaptionPart: {
      // Right under its image part, which is as wide as the wider of the two.
      const QRect image = i > 0 ? buttons[i - 1].Bounds : QRect(x, m.Top, 0, 0);
      b.Bounds = QRect(image.left(), image.bottom() + 1, image.width(), m.LargeHeight - image.height());
      break;
    }
    case TPaletteButtonKind::Small:
      if (row >= 3 || b.NewColumn)
        newColumn();
      row += 1;
      b.Bounds = QRect(x, m.Top + m.SmallHeight * (row - 1), b.Width(), m.SmallHeight);
      break;
    }
    columnWidth = std::max(columnWidth, b.Bounds.width());
  }
  panel.Width = std::max(x + columnWidth + kPanelEndSpace, panel.CaptionCut ? 0 : panel.CaptionNeed);
}

void PlacePanels(std::vector<TPalettePanelBox> &panels, const TPaletteMetrics &metrics) {
  int left = 0;
  for (TPalettePanelBox &panel : panels) {
    PlacePanel(panel, metrics);
    panel.Left = left;
    left += panel.Width;
  }
}

namespace {

// One pass over one panel: `step` visits the panel's buttons from the last to the first and changes one
// look at a time (answering whether it changed something); after each change the panel is placed again,
// the panels after it follow, and the excess `over` shrinks by what the panel gave up.
bool RunPanelPass(std::vector<TPalettePanelBox> &panels, std::size_t p, const TPaletteMetrics &m, int &over,
                  const std::function<bool(TPalettePanelBox &, int index)> &step) {
  TPalettePanelBox &panel = panels[p];
  bool changed = false;
  for (int i = int(panel.Buttons.size()) - 1; i >= 0 && over > 0; --i) {
    const int before = panel.Width;
    if (!step(panel, i))
      continue;
    changed = true;
    PlacePanel(panel, m);
    const int shrink = before - panel.Width;
    for (std::size_t later = p + 1; later < panels.size(); ++later)
      panels[later].Left -= shrink;
    over -= shrink;
  }
  return changed;
}

bool IsColumnStart(const TPalettePanelBox &panel, int i) {
  const TPaletteButtonBox &b = panel.Buttons[std::size_t(i)];
  return i == 0 || panel.Buttons[std::size_t(i - 1)].Bounds.left() != b.Bounds.left();
}

}  // namespace

int CompressPalette(std::vector<TPalettePanelBox> &panels, const TPaletteMetrics &m, int windowWidth) {
  if (panels.empty())
    return 0;
  int over = panels.back().Left + panels.back().Width - windowWidth;
  // Pass 1: a caption wider than the panel's buttons gives its extra width up.
  auto cutCaption = [](TPalettePanelBox &panel, int i) {
    int buttonsRight = 0;
    for (const TPaletteButtonBox &b : panel.Buttons)
      buttonsRight = std::max(buttonsRight, b.Bounds.right() + 1);
    if (i != int(panel.Buttons.size()) - 1 || panel.CaptionCut || panel.Width <= buttonsRight + kPanelEndSpace)
      return false;
    panel.CaptionCut = true;
    return true;
  };
  // Pass 2: a column of small buttons (visited at its first button) loses its captions.
  auto smallColumn = [](TPalettePanelBox &panel, int i) {
    if (panel.Buttons[std::size_t(i)].Kind != TPaletteButtonKind::Small || !IsColumnStart(panel, i))
      return false;
    bool changed = false;
    const int left = panel.Buttons[std::size_t(i)].Bounds.left();
    for (std::size_t j = std::size_t(i); j < panel.Buttons.size(); ++j) {
      TPaletteButtonBox &b = panel.Buttons[j];
      if (b.Kind != TPaletteButtonKind::Small || b.Bounds.left() != left)
        break;
      changed = changed || b.CaptionShown;
      b.CaptionShown = false;
    }
    return changed;
  };
  // Pass 3: a large button loses its caption where that makes it narrower.
  const int largeMinimum = m.LargeHeight * 4 / 5;
  auto largeCaption = [largeMinimum](TPalettePanelBox &panel, int i) {
    TPaletteButtonBox &b = panel.Buttons[std::size_t(i)];
    if (b.Kind != TPaletteButtonKind::Large || !b.CaptionShown)
      return false;
    const int before = std::max(b.Width(), largeMinimum);
    b.CaptionShown = false;
    if (std::max(b.Width(), largeMinimum) < before)
      return true;
    b.CaptionShown = true;
    return false;
  };
  // Pass 4: an arrow after a caption goes.
  auto arrow = [](TPalettePanelBox &panel, int i) {
    TPaletteButtonBox &b = panel.Buttons[std::size_t(i)];
    if (!b.ArrowAfterCaption())
      return false;
    b.ArrowShown = false;
    return true;
  };
  const std::function<bool(TPalettePanelBox &, int)> passes[] = {cutCaption, smallColumn, largeCaption, arrow};
  int applied = 0;
  for (const auto &pass : passes) {
    if (over <= 0)
      break;
    bool changed = false;
    for (std::size_t p = panels.size(); p-- > 0 && over > 0;)
      changed = RunPanelPass(panels, p, m, over, pass) || changed;
    applied += changed ? 1 : 0;
  }
  return applied;
}
