#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "schema_gen/schema.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rect.h"

namespace vector {

struct VectorVertex {
  uint32_t styleID = 0;
  float x = 0;
  float y = 0;
};

// Tangents are offsets from their vertex to the neighbouring control point; (0, 0) for a straight
// end.
struct VectorSegment {
  uint32_t styleID = 0;
  uint32_t startVertex = 0;
  vexa::Point tangentStart{0, 0};
  uint32_t endVertex = 0;
  vexa::Point tangentEnd{0, 0};
};

struct VectorRegion {
  uint32_t styleID = 0;
  uint32_t windingRule = 0;  // 0 non-zero, 1 even-odd
  std::vector<std::vector<uint32_t>> loops;
};

// The plain element lists of a vector network, as its stored blob holds them.
struct VectorNetworkData {
  std::vector<VectorVertex> vertices;
  std::vector<VectorSegment> segments;
  std::vector<VectorRegion> regions;

  // Adds (dx, dy) to every vertex.
  void translate(float dx, float dy);
  // The bounds of the vertices and the segments' control points; empty without vertices.
  vexa::Rect bounds() const;
};

// The vertices, segments and region of a network built from the path's contours: quadratic and
// conic pieces become cubic segments; a contour whose last point equals its first within 2^-23 is
// joined to its start; the region holds one loop per closed contour and takes the path's even-odd
// fill type. With `closeOpenContours` every open contour is closed back to its first point.
VectorNetworkData network_from_path(const vexa::Path& path, bool closeOpenContours);

// The version-1 network blob: counts, then vertex, segment and region records, little-endian.
std::vector<uint8_t> encode_vector_blob(const VectorNetworkData& data);

// The vector data message (version 1) of a network whose elements all use the node's own style:
// the blob, an empty style table and the stored size (the given one, or the network's bounds).
std::shared_ptr<Schema::VectorData> encode_vector_data(const VectorNetworkData& data,
                                                       const std::shared_ptr<Schema::Vector>& size = nullptr);

}  // namespace vector
