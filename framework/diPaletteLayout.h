// The palette window's geometry without widgets: where the buttons of a group panel stand, how wide the
// panel is, and how a strip too wide for its window is compressed (captions and arrows given up in four
// passes). The window measures each button in its four looks (with and without caption and arrow) and
// lets these functions place them; the tests drive them with plain numbers.
#pragma once

#include <QRect>

#include <array>
#include <vector>

// How a button is painted and placed: a small button in a column of up to three, a large button of the
// full height, or one of the two parts of a split button (the executing image above its caption with the
// menu).
enum class TPaletteButtonKind { Small, Large, ImagePart, CaptionPart };

// Where a button with a menu shows its drop-down arrow.
enum class TPaletteArrow { None, Alone, UnderImage, AfterCaption };

struct TPaletteButtonBox {
  TPaletteButtonKind Kind = TPaletteButtonKind::Small;
  bool NewColumn = false;  // the item's NewColumn option: a small button starts a column
  // What the button shows now; compression clears them.
  bool CaptionShown = false;
  bool ArrowShown = false;
  TPaletteArrow Arrow = TPaletteArrow::None;
  // The measured widths: Widths[caption shown][arrow shown].
  std::array<std::array<int, 2>, 2> Widths{};
  // Placed by PlacePanel, relative to the panel.
  QRect Bounds;

  int Width() const { return Widths[CaptionShown][ArrowShown]; }
  // The arrow stands after the caption: a large button without caption shows it under its image instead.
  bool ArrowAfterCaption() const {
    return Arrow == TPaletteArrow::AfterCaption && ArrowShown && (CaptionShown || Kind != TPaletteButtonKind::Large);
  }
};

struct TPalettePanelBox {
  std::vector<TPaletteButtonBox> Buttons;
  // The width the group caption asks for (its text width + 10), 0 without caption.
  int CaptionNeed = 0;
  // The caption gave its extra width up (compression pass 1) and is cut with an ellipsis.
  bool CaptionCut = false;
  int Left = 0;
  int Width = 0;
};

struct TPaletteMetrics {
  int SmallHeight = 0;
  int LargeHeight = 0;
  int Top = 2;  // of the first row: 2, plus the caption height + 3 under a caption
};

// Places the panel's buttons in columns from x = 3 and sets the panel's width (its Left is left alone):
// a large button or an image part fills a column of its own; a caption part goes right under its image
// part (the button before it), both as wide as the wider; small buttons fill columns of three rows, and
// one with NewColumn starts a new column. Large buttons are at least LargeHeight * 4 / 5 wide.
void PlacePanel(TPalettePanelBox &panel, const TPaletteMetrics &metrics);

// Places the panels side by side from x = 0 (each by PlacePanel).
void PlacePanels(std::vector<TPalettePanelBox> &panels, const TPaletteMetrics &metrics);

// Makes placed panels fit `windowWidth` as far as four passes can; each pass visits the panels from the
// last to the first and within a panel its buttons from the last to the first, and stops as soon as the
// strip fits:
// 1. a panel kept wider than its buttons by its caption shrinks to its buttons (the caption gets cut);
// 2. a column of small buttons loses its captions;
// 3. a large button loses its caption where that makes it narrower;
// 4. a button with an arrow after its caption loses the arrow.
// Answers the number of passes that changed something.
int CompressPalette(std::vector<TPalettePanelBox> &panels, const TPaletteMetrics &metrics, int windowWidth);
