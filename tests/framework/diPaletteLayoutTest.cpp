// The palette strip's geometry with plain numbers: columns of small buttons, large buttons and split
// parts, and the four compression passes for a strip that grows too wide for its window.
#include "diPaletteLayout.h"

#include <gtest/gtest.h>

namespace {

const TPaletteMetrics kMetrics{.SmallHeight = 20, .LargeHeight = 60, .Top = 2};

// A button with widths [caption][arrow]; a caption and an arrow shown where it has them.
TPaletteButtonBox Button(TPaletteButtonKind kind, int captionArrow, int captionOnly, int arrowOnly, int bare,
                         TPaletteArrow arrow = TPaletteArrow::None) {
  TPaletteButtonBox b;
  b.Kind = kind;
  b.Arrow = arrow;
  b.CaptionShown = captionOnly != bare;
  b.ArrowShown = arrow != TPaletteArrow::None;
  b.Widths = {{{bare, arrowOnly}, {captionOnly, captionArrow}}};
  return b;
}
TPaletteButtonBox Small(int caption, int bare) {
  return Button(TPaletteButtonKind::Small, caption, caption, bare, bare);
}

// Format: three small buttons with captions, a fourth with a caption and an arrow after it (second
// column); Signs: six small buttons without captions under a caption wider than they are; Additional:
// a large button with a caption and an arrow after it, and one whose caption costs nothing (it is as wide
// as the minimum of a large button either way).
std::vector<TPalettePanelBox> Strip() {
  std::vector<TPalettePanelBox> panels(3);
  panels[0].CaptionNeed = 50;
  for (int i = 0; i < 3; ++i)
    panels[0].Buttons.push_back(Small(70, 25));
  panels[0].Buttons.push_back(Button(TPaletteButtonKind::Small, 95, 78, 36, 25, TPaletteArrow::AfterCaption));
  panels[1].CaptionNeed = 100;
  for (int i = 0; i < 6; ++i)
    panels[1].Buttons.push_back(Small(25, 25));
  panels[2].CaptionNeed = 60;
  panels[2].Buttons.push_back(Button(TPaletteButtonKind::Large, 90, 70, 40, 40, TPaletteArrow::AfterCaption));
  panels[2].Buttons.push_back(Button(TPaletteButtonKind::Large, 44, 44, 40, 40));
  PlacePanels(panels, kMetrics);
  return panels;
}

}  // namespace

TEST(PaletteLayout, ButtonsFillColumnsOfThreeAndLargeButtonsTakeAColumnEach) {
  std::vector<TPalettePanelBox> panels = Strip();
  const TPalettePanelBox &format = panels[0];
  EXPECT_EQ(format.Buttons[0].Bounds, QRect(3, 2, 70, 20));
  EXPECT_EQ(format.Buttons[2].Bounds, QRect(3, 42, 70, 20));
  EXPECT_EQ(format.Buttons[3].Bounds, QRect(73, 2, 95, 20));
  EXPECT_EQ(format.Width, 73 + 95 + 6);
  // The caption is wider than the buttons: the panel keeps its width.
  EXPECT_EQ(panels[1].Left, 174);
  EXPECT_EQ(panels[1].Buttons[3].Bounds, QRect(28, 2, 25, 20));
  EXPECT_EQ(panels[1].Width, 100);
  // A large button is at least 4/5 of the large height wide.
  EXPECT_EQ(panels[2].Left, 274);
  EXPECT_EQ(panels[2].Buttons[0].Bounds, QRect(3, 2, 90, 60));
  EXPECT_EQ(panels[2].Buttons[1].Bounds, QRect(93, 2, 48, 60));
  EXPECT_EQ(panels[2].Width, 147);
}

TEST(PaletteLayout, NewColumnAndSplitParts) {
  TPalettePanelBox panel;
  panel.Buttons.push_back(Small(40, 20));
  TPaletteButtonBox second = Small(30, 20);
  second.NewColumn = true;
  panel.Buttons.push_back(second);
  panel.Buttons.push_back(Button(TPaletteButtonKind::ImagePart, 52, 52, 52, 52));
  panel.Buttons.push_back(Button(TPaletteButtonKind::CaptionPart, 75, 64, 19, 8, TPaletteArrow::AfterCaption));
  panel.Buttons.push_back(Small(35, 20));
  PlacePanel(panel, kMetrics);
  EXPECT_EQ(panel.Buttons[1].Bounds, QRect(43, 2, 30, 20));
  // The split button takes one full column; both parts are as wide as the wider, the caption part under
  // the image part down to the large height.
  EXPECT_EQ(panel.Buttons[2].Bounds, QRect(73, 2, 75, 38));
  EXPECT_EQ(panel.Buttons[3].Bounds, QRect(73, 40, 75, 22));
  // The next small button starts a column of its own.
  EXPECT_EQ(panel.Buttons[4].Bounds, QRect(148, 2, 35, 20));
  EXPECT_EQ(panel.Width, 148 + 35 + 6);
}

// What each button shows after compression: captions and arrows, panel by panel, "c" for a caption,
// "a" for an arrow, "-" for neither; a "|" closes each panel, "~" marks a cut group caption.
namespace {
std::string Looks(const std::vector<TPalettePanelBox> &panels) {
  std::string looks;
  for (const TPalettePanelBox &panel : panels) {
    for (const TPaletteButtonBox &b : panel.Buttons) {
      const bool arrow = b.Arrow != TPaletteArrow::None && b.ArrowShown;
      looks += b.CaptionShown ? (arrow ? "ca " : "c ") : (arrow ? "a " : "- ");
    }
    looks += panel.CaptionCut ? "~| " : "| ";
  }
  return looks;
}
}  // namespace

TEST(PaletteLayout, ANarrowWindowCompressesPassByPass) {
  struct TCase {
    int Width;
    const char *Looks;
    int Passes;
    int Right;  // the strip's right edge afterwards
  } cases[] = {
      // Wide enough: nothing changes.
      {421, "c c c ca | - - - - - - | ca c | ", 0, 421},
      // Pass 1: the Signs caption gives its 41 spare pixels up first.
      {400, "c c c ca | - - - - - - ~| ca c | ", 1, 380},
      // Pass 2, from the last panel: the column with the arrow button loses its caption, the arrow stays.
      {350, "c c c a | - - - - - - ~| ca c | ", 2, 321},
      {300, "- - - a | - - - - - - ~| ca c | ", 2, 276},
      // Pass 3: a large caption goes only where the button gets narrower (not the second one).
      {250, "- - - a | - - - - - - ~| a c | ", 3, 234},
      // Pass 4: the arrow after a caption goes; the large button's arrow, now under its image, stays.
      // All passes done, the strip is still too wide.
      {200, "- - - - | - - - - - - ~| a c | ", 4, 223},
  };
  for (const TCase &c : cases) {
    std::vector<TPalettePanelBox> panels = Strip();
    EXPECT_EQ(CompressPalette(panels, kMetrics, c.Width), c.Passes) << c.Width;
    EXPECT_EQ(Looks(panels), c.Looks) << c.Width;
    EXPECT_EQ(panels.back().Left + panels.back().Width, c.Right) << c.Width;
    // The panels stay side by side.
    for (std::size_t p = 1; p < panels.size(); ++p)
      EXPECT_EQ(panels[p].Left, panels[p - 1].Left + panels[p - 1].Width) << c.Width;
  }
}
