#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/point.h"

namespace vexa {

class CommandEncoder;
class GPUTexture;
class Image;

// A GPU effect supplied by its user: it reads one or more input textures and writes one output
// texture with its own draw code, run by a render task of the flush that records it.
class RuntimeEffect {
 public:
  explicit RuntimeEffect(std::vector<std::shared_ptr<Image>> extraInputs = {})
      : extraInputs_(std::move(extraInputs)) {}
  virtual ~RuntimeEffect() = default;

  // Images the effect reads besides the filtered one, in the order it expects them.
  const std::vector<std::shared_ptr<Image>>& extraInputs() const { return extraInputs_; }

  // Records the effect's commands. `inputs` are plain top-left 2D textures in input order, `output`
  // the texture to write and `offset` where the output's origin lies in the effect's space. False
  // when the effect failed.
  virtual bool onDraw(CommandEncoder* encoder, const std::vector<std::shared_ptr<GPUTexture>>& inputs,
                      std::shared_ptr<GPUTexture> output, const Point* offset) const = 0;

 protected:
  std::vector<std::shared_ptr<Image>> extraInputs_;
};

}  // namespace vexa
