#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/draw_op.h"

namespace vexa {

class ColorSpace;
class Context;
class Image;

// What an image-rectangle draw needs besides the image.
struct ImageRectArgs {
  // The part of the image drawn, in the image's pixels, and where it lands in local coordinates.
  Rect src;
  Rect dst;
  Matrix viewMatrix = Matrix::I();
  SamplingOptions sampling = {};
  // Strict keeps every sample inside src.
  SrcRectConstraint constraint = SrcRectConstraint::Fast;
  // Only its alpha applies to colour images; alpha-only images are tinted with it.
  Color color = Color::White();
  AAType aaType = AAType::None;
  uint32_t renderFlags = 0;
  // The render target's; null means sRGB.
  std::shared_ptr<ColorSpace> dstColorSpace;
};

// A rectangle op that draws the image's part src onto dst through the image's processor, its
// colours converted into the destination's colour space; the caller sets its blend mode and
// scissor and hands it to a render task. Null when the rectangles are empty or the image gives
// no processor.
PlacementPtr<DrawOp> MakeImageRectOp(Context* context, const Image& image, const ImageRectArgs& args);

}  // namespace vexa
