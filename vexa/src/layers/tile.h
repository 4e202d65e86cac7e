#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/rect.h"

namespace vexa {

// One square of rendered content, held by shared pointer; the same object moves between the
// display list's free list and its grids. Covers grid square [tileX*T, +T) x [tileY*T, +T) of its
// zoom level (T the tile size) and is stored in atlas square (sourceX, sourceY) of atlas
// surface surfaceIndex.
struct Tile {
  uint64_t surfaceIndex = 0;
  int32_t sourceX = 0;
  int32_t sourceY = 0;
  int32_t tileX = 0;
  int32_t tileY = 0;
};

// One piece of a tiled frame: a tile, or a block of tiles laid out in one atlas as on their
// grid. sourceRect is the atlas region, destRect the frame region in content pixels of the current
// zoom, tileRect the atlas square of the first tile.
struct TileDraw {
  std::vector<std::shared_ptr<Tile>> tiles;
  Rect sourceRect = Rect::MakeEmpty();
  Rect destRect = Rect::MakeEmpty();
  Rect tileRect = Rect::MakeEmpty();
  bool exactScale = true;

  // `rect` is in content pixels of the tiles' own zoom level (an empty one means the first
  // tile's whole square); `scale` maps it to the current zoom.
  static TileDraw Make(std::vector<std::shared_ptr<Tile>> tiles, int tileSize, Rect rect, float scale) {
    TileDraw draw;
    const Tile& first = *tiles.front();
    const float t = static_cast<float>(tileSize);
    if (!(rect.right > rect.left && rect.bottom > rect.top)) {
      rect = Rect::MakeXYWH(t * first.tileX, t * first.tileY, t, t);
    }
    draw.sourceRect = rect;
    draw.sourceRect.offset(t * (first.sourceX - first.tileX), t * (first.sourceY - first.tileY));
    draw.destRect =
        Rect::MakeLTRB(rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale);
    draw.tileRect = Rect::MakeXYWH(t * first.sourceX, t * first.sourceY, t, t);
    draw.exactScale = scale == 1.0f;
    draw.tiles = std::move(tiles);
    return draw;
  }
};

}  // namespace vexa
