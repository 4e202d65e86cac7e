#pragma once

#include <memory>

#include "vexa/src/core/data.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/data_source.h"

namespace vexa {

// The bands of a hairline: straight segments of six 12-byte vertices (x, y, coverage) and
// quadratic pieces of five 24-byte vertices (x, y, u, v and two unused floats). Either is null
// when there is none.
struct HairlineBuffer {
  std::shared_ptr<Data> lineVertices;
  std::shared_ptr<Data> quadVertices;
};

// Expands a shape's path into anti-aliased one-pixel bands: lines, and quadratic pieces drawn
// through their implicit curve form. hasCap (a round or square cap) turns zero-length contours
// into two-pixel dots.
class HairlineGenerator final : public DataSource<HairlineBuffer> {
 public:
  static constexpr size_t kLineSegmentSize = 72;
  static constexpr size_t kQuadSegmentSize = 120;

  HairlineGenerator(std::shared_ptr<Shape> shape, bool hasCap) : shape_(std::move(shape)), hasCap_(hasCap) {}

  // False for small plain paths, which are cheaper to expand on the recording thread.
  bool shouldRunAsync() const;

  std::shared_ptr<HairlineBuffer> getData() const override;

 private:
  std::shared_ptr<Shape> shape_;
  bool hasCap_ = false;
};

}  // namespace vexa
