#pragma once

#include <cstddef>
#include <vector>

#include "vexa/src/core/path.h"
#include "vexa/src/core/rect.h"

namespace vexa {

// How a filled path reaches the GPU: as triangles (plain x, y vertices of 8 bytes, or x, y,
// coverage vertices of 12 bytes with anti-aliasing), or as a mask rasterized on the CPU.
class PathTriangulation {
 public:
  // True to triangulate, false to rasterize a mask: small paths become masks, large simple ones
  // triangles, and complex medium ones triangles only when they cover enough area per point.
  static bool ShouldTriangulate(const Path& path);
  // Plain triangles clipped to clipBounds, curves flattened to within 0.25; returns the number of
  // vertices appended. isLinear receives whether the path had only straight segments.
  static int ToTriangles(const Path& path, const Rect& clipBounds, std::vector<float>* vertices,
                         bool* isLinear = nullptr);
  // Triangles whose vertices carry a coverage value for anti-aliased edges.
  static int ToAATriangles(const Path& path, const Rect& clipBounds, std::vector<float>* vertices);
  static size_t VertexCount(size_t bufferBytes) { return bufferBytes / 8; }
  static size_t AAVertexCount(size_t bufferBytes) { return bufferBytes / 12; }
};

}  // namespace vexa
