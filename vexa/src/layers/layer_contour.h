#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "vexa/src/core/point.h"

namespace vexa {

class Image;
class Shape;

// A contour that is one geometric shape. Style 0 fills it; styles 1 and 2 carry a stroke width
// and join.
struct ContourShape {
  std::shared_ptr<Shape> shape;
  int32_t style = 0;
  float width = 0;
  int32_t join = 0;
};

// Where a layer's content covers pixels: an image of the coverage placed at `offset`, and the
// exact shape when the whole contour is one.
struct LayerContour {
  int32_t kind = 1;
  std::shared_ptr<Image> image;
  Point offset;
  std::optional<ContourShape> shape;
};

// What makes the image of a cached layer content on demand.
class LayerContentSource {
 public:
  virtual ~LayerContentSource() = default;
  virtual std::shared_ptr<Image> makeImage() const = 0;
};

// A layer's cached content: its source, the offset of its image and its shape when known.
struct LayerContentCacheRecord {
  std::shared_ptr<LayerContentSource> source;
  Point offset;
  std::optional<ContourShape> shape;

  // The contour of this record; null without a source.
  std::shared_ptr<LayerContour> makeContourFromRecord() const;
};

}  // namespace vexa
