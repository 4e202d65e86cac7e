#pragma once

#include <cstdint>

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

}  // namespace vexa
