#include "vexa/src/core/color.h"

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/core/image_info.h"

namespace vexa {

Color Color::FromRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a, const std::shared_ptr<ColorSpace>& space) {
  float rgba[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  const std::shared_ptr<ColorSpace> srgb = ColorSpace::MakeSRGB();
  if (space && NeedConvertColorSpace(space, srgb)) {
    ColorSpaceXformSteps steps(space.get(), AlphaType::Unpremultiplied, srgb.get(),
                               AlphaType::Unpremultiplied);
    steps.apply(rgba);
  }
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

}  // namespace vexa
