// The print scale and the splitting of a laid-out document into pages.
#include "diPrinting.h"

#include <gtest/gtest.h>

namespace {

using TSpans = std::vector<std::pair<std::int32_t, std::int32_t>>;

// PrintScale(dpi, percent) is checked as dpi / 96 * percent / 100: 600 dpi at 100% gives 6.25, at
// 50% gives 3.125, and 96 dpi at 100% gives exactly 1.
TEST(PrintScale, IsTheDeviceResolutionOverTheScreensTimesThePercentageInSinglePrecision) {
  EXPECT_EQ(PrintScale(600, 100), 6.25f);
  EXPECT_EQ(PrintScale(600, 50), 3.125f);
  EXPECT_EQ(PrintScale(96, 100), 1.0f);
  // Rounded to single precision twice, as a double computation would not be.
  const float ratio = 1200.0f / 96.0f;
  EXPECT_EQ(PrintScale(1200, 33), float(ratio * 33.0f) / 100.0f);
  EXPECT_EQ(PrintScale(300, 7), float(float(300.0f / 96.0f) * 7.0f) / 100.0f);
}

// With no rows the content is cut at every page height, so 250 at 100 gives 0-100, 100-200 and
// 200-250. Empty content still yields the single page {0, 0}, and a page height of 0 yields
// exactly one page.
TEST(PlanPages, AShortContentIsOnePageAndTwoAndAHalfPagesAreThree) {
  EXPECT_EQ(PlanPages({}, 40, 100), (std::vector<TPrintPage>{{0, 40}}));
  EXPECT_EQ(PlanPages({}, 0, 100), (std::vector<TPrintPage>{{0, 0}}));
  EXPECT_EQ(PlanPages({}, 250, 100), (std::vector<TPrintPage>{{0, 100}, {100, 200}, {200, 250}}));
  EXPECT_EQ(PlanPages({}, 250, 0).size(), 1u);
}

TEST(PlanPages, APageEndsBeforeTheRowItWouldCut) {
  struct TCase {
    const char *What;
    TSpans Rows;
    std::int32_t Height;
    std::vector<TPrintPage> Pages;
  };
  // At page height 100 in the first case, the row 90-120 would be cut at 100, so the page ends at
  // 90 and 90-150 fits on a second page. In the overlap case 80-120, 90-110 and 110-130 merge into
  // 80-130, so the break falls at 80.
  const std::vector<TCase> cases = {
      {"rows of 30: the fourth does not fit", {{0, 30}, {30, 60}, {60, 90}, {90, 120}, {120, 150}}, 150,
       {{0, 90}, {90, 150}}},
      {"a row ending exactly at the page's bottom stays", {{0, 50}, {50, 100}, {100, 150}}, 150, {{0, 100}, {100, 150}}},
      {"overlapping stretches count as one", {{0, 20}, {80, 120}, {90, 110}, {110, 130}}, 140, {{0, 80}, {80, 140}}},
      {"in any order", {{110, 130}, {90, 110}, {0, 20}, {80, 120}}, 140, {{0, 80}, {80, 140}}},
      {"a row taller than a page is cut at the page's height", {{0, 10}, {10, 260}, {260, 270}}, 270,
       {{0, 10}, {10, 110}, {110, 210}, {210, 270}}},
      {"gaps between rows are places to break", {{0, 40}, {95, 105}}, 180, {{0, 95}, {95, 180}}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(PlanPages(c.Rows, c.Height, 100), c.Pages) << c.What;
}

// Rows of 17 tile 0 to 10013, past the content height of 10000. Each break but the last must fall
// on a row edge, where 17 rows make 289 per page, and the last page ends at the content height.
TEST(PlanPages, PagesFollowEachOtherWithoutGapsAndNoneIsEmpty) {
  TSpans rows;
  for (std::int32_t y = 0; y < 10000; y += 17)
    rows.emplace_back(y, y + 17);
  const std::vector<TPrintPage> pages = PlanPages(rows, 10000, 300);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front().Top, 0);
  EXPECT_EQ(pages.back().Bottom, 10000);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_GT(pages[i].Bottom, pages[i].Top);
    EXPECT_LE(pages[i].Bottom - pages[i].Top, 300);
    if (i > 0)
      EXPECT_EQ(pages[i].Top, pages[i - 1].Bottom);
    if (i + 1 < pages.size())
      EXPECT_EQ(pages[i].Bottom % 17, 0) << "page " << i;
  }
}

}  // namespace
