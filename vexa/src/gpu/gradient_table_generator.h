#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/image_generator.h"

namespace vexa {

// The 256 x 1 colour table of a multi-stop gradient: stops are spread over the row by their
// positions and colours are stepped linearly between neighbouring stops.
class GradientTableGenerator : public ImageGenerator {
 public:
  static constexpr int kTableWidth = 256;

  GradientTableGenerator(const Color colors[], const float positions[], size_t count);

  bool isAlphaOnly() const override { return false; }
  std::shared_ptr<ImageBuffer> onMakeBuffer(bool tryHardware) const override;

 private:
  std::vector<Color> colors_;
  std::vector<float> positions_;
};

}  // namespace vexa
