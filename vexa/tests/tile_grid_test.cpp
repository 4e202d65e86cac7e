#include "vexa/src/layers/tile_grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "hwy/targets.h"

namespace vexa {
namespace {

std::shared_ptr<Tile> makeTile(int32_t x, int32_t y, int32_t sx = 0, int32_t sy = 0) {
  auto tile = std::make_shared<Tile>();
  tile->tileX = x;
  tile->tileY = y;
  tile->sourceX = sx;
  tile->sourceY = sy;
  return tile;
}

std::set<std::pair<int, int>> cells(const std::vector<std::shared_ptr<Tile>>& tiles) {
  std::set<std::pair<int, int>> out;
  for (const auto& t : tiles) out.insert({t->tileX, t->tileY});
  return out;
}

TEST(TileGridTest, GetSetAndReplace) {
  TileGrid grid(256);
  EXPECT_EQ(grid.getTile(0, 0), nullptr);
  auto a = makeTile(-3, 7);
  grid.setTile(a);
  EXPECT_TRUE(grid.hasTile(-3, 7));
  EXPECT_FALSE(grid.hasTile(7, -3));
  EXPECT_EQ(grid.getTile(-3, 7), a);
  auto b = makeTile(-3, 7, 1, 1);
  grid.setTile(b);
  EXPECT_EQ(grid.getTile(-3, 7), b);
  EXPECT_EQ(grid.tileCount(), 1u);
  EXPECT_EQ(TileGrid::CellKey(-1, 2), 0xFFFFFFFF00000002ull);
}

// Each case runs against a sparse grid (which walks the stored tiles) and a dense one (which
// probes cell by cell), so both search strategies give the same answer.
TEST(TileGridTest, CellRangeOfARectangle) {
  struct Case {
    Rect rect;
    std::set<std::pair<int, int>> expected;
  };
  const Case cases[] = {
      {Rect::MakeLTRB(0, 0, 256, 256), {{0, 0}}},
      {Rect::MakeLTRB(-1, 0, 1, 1), {{-1, 0}, {0, 0}}},
      {Rect::MakeLTRB(255, 255, 257, 257), {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {Rect::MakeLTRB(10, 10, 10, 20), {}},  // empty
      {Rect::MakeLTRB(0, 0, std::numeric_limits<float>::infinity(), 1), {{0, 0}, {1, 0}}},
  };
  for (bool dense : {false, true}) {
    TileGrid grid(256);
    int span = dense ? 40 : 2;
    for (int y = -span; y < span; ++y) {
      for (int x = -span; x < span; ++x) {
        if (dense || (y == 0 || y == 1)) grid.setTile(makeTile(x, y));
      }
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "dense=" << dense << " rect=" << c.rect.left << "," << c.rect.top
                                      << "," << c.rect.right << "," << c.rect.bottom);
      auto found = grid.getTilesInRect(c.rect, 0);
      if (c.rect.right == std::numeric_limits<float>::infinity()) {
        // Every stored tile of row 0 from column 0 on.
        EXPECT_EQ(found.size(), static_cast<size_t>(span));
        continue;
      }
      EXPECT_EQ(cells(found), c.expected);
    }
  }
}

TEST(TileGridTest, ModesAndContiguity) {
  TileGrid grid(100);
  grid.setTile(makeTile(0, 0, 5, 7));
  grid.setTile(makeTile(1, 0, 6, 7));
  grid.setTile(makeTile(0, 1, 5, 8));
  const Rect square = Rect::MakeLTRB(0, 0, 200, 200);

  bool contiguous = true;
  EXPECT_EQ(grid.getTilesInRect(square, 0, &contiguous).size(), 3u);
  EXPECT_FALSE(contiguous);
  contiguous = true;
  EXPECT_TRUE(grid.getTilesInRect(square, 1, &contiguous).empty());
  EXPECT_FALSE(contiguous);

  grid.setTile(makeTile(1, 1, 6, 8));
  EXPECT_EQ(grid.getTilesInRect(square, 1, &contiguous).size(), 4u);
  EXPECT_TRUE(contiguous);

  // Swap the storage of two tiles: still complete, no longer one block.
  grid.getTile(0, 0)->sourceX = 6;
  grid.getTile(1, 0)->sourceX = 5;
  EXPECT_EQ(grid.getTilesInRect(square, 1, &contiguous).size(), 4u);
  EXPECT_FALSE(contiguous);

  EXPECT_TRUE(grid.getTilesInRect(Rect::MakeLTRB(500, 500, 600, 600), 1, &contiguous).empty());
  EXPECT_FALSE(contiguous);
  EXPECT_TRUE(grid.getTilesInRect(Rect::MakeEmpty(), 0, &contiguous).empty());
  EXPECT_FALSE(contiguous);
}

TEST(TileGridTest, CollectUnusedTilesSkipsHeldTilesFarthestFirst) {
  TileGrid grid(10);
  for (int x = 0; x < 6; ++x) grid.setTile(makeTile(x, 0));
  std::shared_ptr<Tile> held = grid.getTile(5, 0);  // a drawing command still holds it
  auto unused = grid.collectUnusedTiles(0, 0);
  std::vector<int> xs;
  for (const auto& t : unused) xs.push_back(t->tileX);
  EXPECT_EQ(xs, (std::vector<int>{4, 3, 2, 1, 0}));

  held.reset();
  unused.clear();
  unused = grid.collectUnusedTiles(60, 5);
  ASSERT_EQ(unused.size(), 6u);
  EXPECT_EQ(unused.front()->tileX, 0);
  EXPECT_EQ(unused.back()->tileX, 5);
}

// Every compiled CPU variant against the plain formula, away from ties.
TEST(TileGridTest, DistanceKernelVariantsAgreeWithScalar) {
  auto reference = [](float px, float py, float s, int ax, int ay, int bx, int by, bool far) {
    double cax = (ax + 0.5) * s - px, cay = (ay + 0.5) * s - py;
    double cbx = (bx + 0.5) * s - px, cby = (by + 0.5) * s - py;
    double da = cax * cax + cay * cay, db = cbx * cbx + cby * cby;
    return far ? db < da : db > da;
  };
  struct Case {
    float px, py, s;
    int ax, ay, bx, by;
  };
  const Case cases[] = {{0, 0, 256, 0, 0, 3, 4},
                        {1000, -50, 256, -2, 0, 7, 1},
                        {5.5f, 5.5f, 10, 0, 0, 1, 1},
                        {-300, 800, 128, -3, 6, -2, 6},
                        {0, 0, 1, 1000, 0, 0, 999}};
  std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    for (const Case& c : cases) {
      for (bool far : {true, false}) {
        EXPECT_EQ(compareTileDistance(c.px, c.py, c.s, c.ax, c.ay, c.bx, c.by, far),
                  reference(c.px, c.py, c.s, c.ax, c.ay, c.bx, c.by, far))
            << hwy::TargetName(target);
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
  // Equal distances compare false both ways.
  EXPECT_FALSE(compareTileDistance(0, 0, 10, 1, 0, 0, 1, true));
  EXPECT_FALSE(compareTileDistance(0, 0, 10, 1, 0, 0, 1, false));
}

}  // namespace
}  // namespace vexa
