#include "vexa/src/layers/tile_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexa {
namespace {

// Cell index of a coordinate, clamped into the 32-bit cell range so that huge or infinite
// rectangles cannot overflow the conversion.
int64_t clampedCell(double value) {
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0;
  return static_cast<int64_t>(std::clamp(value, kLow, kHigh));
}

}  // namespace

std::shared_ptr<Tile> TileGrid::getTile(int32_t x, int32_t y) const {
  auto it = tiles_.find(CellKey(x, y));
  return it == tiles_.end() ? nullptr : it->second;
}

bool TileGrid::hasTile(int32_t x, int32_t y) const {
  return tiles_.count(CellKey(x, y)) != 0;
}

void TileGrid::setTile(std::shared_ptr<Tile> tile) {
  if (!tile) return;
  uint64_t key = CellKey(tile->tileX, tile->tileY);
  tiles_[key] = std::move(tile);
}

std::vector<std::shared_ptr<Tile>> TileGrid::getTilesInRect(const Rect& rect, int mode,
                                                            bool* contiguous) const {
  std::vector<std::shared_ptr<Tile>> found;
  if (rect.isEmpty()) {
    if (contiguous) *contiguous = false;
    return found;
  }
  const float s = static_cast<float>(tileSize_);
  const int64_t x0 = clampedCell(std::floor(rect.left / s));
  const int64_t x1 = clampedCell(std::ceil(rect.right / s));
  const int64_t y0 = clampedCell(std::floor(rect.top / s));
  const int64_t y1 = clampedCell(std::ceil(rect.bottom / s));
  // Both spans are at most 2^32, so the product needs unsigned 64 bits at worst.
  const uint64_t cells = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);

  if (cells < tiles_.size()) {
    found.reserve(cells);
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        auto it = tiles_.find(CellKey(static_cast<int32_t>(x), static_cast<int32_t>(y)));
        if (it != tiles_.end()) found.push_back(it->second);
      }
    }
  } else {
    found.reserve(tiles_.size());
    for (const auto& [key, tile] : tiles_) {
      if (tile->tileX >= x0 && tile->tileX < x1 && tile->tileY >= y0 && tile->tileY < y1) {
        found.push_back(tile);
      }
    }
  }

  const bool complete = found.size() == cells;
  if (mode == 1 && !complete && !found.empty()) found.clear();
  if (contiguous) {
    if (!complete || found.empty()) {
      *contiguous = false;
    } else {
      const Tile& first = *found.front();
      *contiguous = std::all_of(found.begin(), found.end(), [&](const auto& tile) {
        return int64_t{tile->sourceX} - first.sourceX == int64_t{tile->tileX} - first.tileX &&
               int64_t{tile->sourceY} - first.sourceY == int64_t{tile->tileY} - first.tileY;
      });
    }
  }
  return found;
}

std::vector<std::shared_ptr<Tile>> TileGrid::collectUnusedTiles(float x, float y) const {
  std::vector<std::shared_ptr<Tile>> unused;
  for (const auto& [key, tile] : tiles_) {
    if (tile.use_count() == 1) unused.push_back(tile);
  }
  const float s = static_cast<float>(tileSize_);
  std::sort(unused.begin(), unused.end(), [&](const auto& a, const auto& b) {
    return compareTileDistance(x, y, s, a->tileX, a->tileY, b->tileX, b->tileY, true);
  });
  return unused;
}

}  // namespace vexa
