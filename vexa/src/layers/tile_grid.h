#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/rect.h"
#include "vexa/src/layers/tile.h"

namespace vexa {

// The tiles of one zoom level, indexed by their grid cell. Used on the display list's render
// thread only.
class TileGrid {
 public:
  explicit TileGrid(int tileSize) : tileSize_(tileSize) {}

  int tileSize() const { return tileSize_; }
  size_t tileCount() const { return tiles_.size(); }

  std::shared_ptr<Tile> getTile(int32_t x, int32_t y) const;
  bool hasTile(int32_t x, int32_t y) const;
  bool empty() const { return tiles_.empty(); }
  // True when a tile was stored at the cell.
  bool removeTile(int32_t x, int32_t y) { return tiles_.erase(CellKey(x, y)) != 0; }
  // Stores the tile under its grid cell (tileX, tileY), replacing a previous one there.
  void setTile(std::shared_ptr<Tile> tile);

  // The stored tiles whose cells meet the rectangle. Mode 1 is all-or-nothing: an incomplete
  // cover gives an empty list. When `contiguous` is given it is set to whether the cover is
  // complete, non-empty and laid out in the atlas exactly as on the grid (one block).
  std::vector<std::shared_ptr<Tile>> getTilesInRect(const Rect& rect, int mode,
                                                    bool* contiguous = nullptr) const;

  // The tiles nothing but this grid holds, farthest (tile centre from the point) first.
  std::vector<std::shared_ptr<Tile>> collectUnusedTiles(float x, float y) const;

  static uint64_t CellKey(int32_t x, int32_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
  }

 private:
  int tileSize_;
  std::unordered_map<uint64_t, std::shared_ptr<Tile>> tiles_;
};

// Compares the squared distances from (px, py) to the centres of grid cells a and b (cell
// (x, y) has its centre at ((x + 0.5) * tileSize, (y + 0.5) * tileSize)), in single precision:
// returns db < da when farthestFirst, db > da otherwise. Dispatched to the best CPU target on the
// first call; targets that fuse multiply and add may differ in the last place, which can only
// swap cells at practically equal distances.
bool compareTileDistance(float px, float py, float tileSize, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         bool farthestFirst);

}  // namespace vexa
