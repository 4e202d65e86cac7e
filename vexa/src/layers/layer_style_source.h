#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/point.h"
#include "vexa/src/layers/layer_contour.h"

namespace vexa {

class Image;
struct LayerContourRecord;

// One image a style draws from, with the position of its top-left corner in source pixels.
struct StyleSourceImage {
  enum Kind : int32_t { Content = 0, ContourContent = 1, Contour = 2 };

  StyleSourceImage() = default;
  StyleSourceImage(int32_t kind, std::shared_ptr<Image> image, const Point& offset)
      : kind(kind), image(std::move(image)), offset(offset) {}

  int32_t kind = Content;
  std::shared_ptr<Image> image;
  Point offset;
  // Contour content: the recording's single shape, when it was one.
  std::optional<ContourShape> shape;
  // Contour: the layer's own contour record, when copied in.
  std::shared_ptr<LayerContourRecord> contourExtra;
};

// What a style's draw receives: the image it is drawn from, the source pixels per layer unit and
// the further sources it asked for (kind 0 the background, kind 2 the contour).
struct StyleDrawSource {
  std::shared_ptr<StyleSourceImage> content;
  float contentScale = 1.0f;
  std::vector<std::shared_ptr<StyleSourceImage>> extraSources;
};

// The images of a layer that its styles draw from, made once per draw at the canvas scale. Entry 0
// draws the children with their own effects, entry 1 without (the style's excludeChildEffects).
struct LayerStyleSource {
  struct Entry {
    std::shared_ptr<StyleSourceImage> content;
    std::shared_ptr<StyleSourceImage> contourContent;
    std::shared_ptr<StyleSourceImage> contour;
  };

  float contentScale = 1.0f;
  std::optional<Entry> entries[2];
  std::shared_ptr<LayerContourRecord> contourExtra;
};

}  // namespace vexa
