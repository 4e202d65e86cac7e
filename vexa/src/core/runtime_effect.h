#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class CommandEncoder;
class GPUTexture;
class Image;

// A GPU effect with its own drawing code, run by a runtime image filter over the filter's source
// and the effect's extra input images.
class RuntimeEffect {
 public:
  explicit RuntimeEffect(std::vector<std::shared_ptr<Image>> extraInputs = {})
      : extraInputs_(std::move(extraInputs)) {}
  virtual ~RuntimeEffect() = default;

  // Same meaning as an image filter's bounds; the rectangle unchanged by default.
  virtual Rect filterBounds(const Rect& rect, MapDirection direction) const {
    (void)direction;
    return rect;
  }
  // Draws into output from the inputs (the source first, then the extra inputs, each a plain 2D
  // texture with a top-left origin in the first input's colour space). offset places the
  // filter's bounds at the output's origin. False when the effect failed.
  virtual bool onDraw(CommandEncoder* encoder, const std::vector<std::shared_ptr<GPUTexture>>& inputs,
                      const std::shared_ptr<GPUTexture>& output, const Point* offset) const = 0;

  // May hold null entries, which make the filter fail.
  const std::vector<std::shared_ptr<Image>>& extraInputs() const { return extraInputs_; }

 protected:
  std::vector<std::shared_ptr<Image>> extraInputs_;
};

}  // namespace vexa
