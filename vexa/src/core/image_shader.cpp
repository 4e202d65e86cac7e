#include "vexa/src/core/image_shader.h"

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/gpu/color_space_xform_effect.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

std::shared_ptr<Shader> ImageShader::Make(std::shared_ptr<Image> image, TileMode tileModeX,
                                          TileMode tileModeY, const SamplingOptions& sampling) {
  if (image == nullptr) {
    return nullptr;
  }
  return std::make_shared<ImageShader>(std::move(image), tileModeX, tileModeY, sampling);
}

bool ImageShader::isEqual(const Shader& other) const {
  if (other.type() != kType) {
    return false;
  }
  const auto& shader = static_cast<const ImageShader&>(other);
  return image_ == shader.image_ && tileModeX_ == shader.tileModeX_ && tileModeY_ == shader.tileModeY_ &&
         sampling_ == shader.sampling_;
}

FragmentProcessor* ImageShader::asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                                    const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  auto* processor = image_->makeFragmentProcessor(args, tileModeX_, tileModeY_, sampling_,
                                                  SrcRectConstraint::Fast, uvMatrix);
  return ConvertImageProcessor(args.context, *image_, processor, dstColorSpace);
}

FragmentProcessor* ConvertImageProcessor(Context* context, const Image& image, FragmentProcessor* processor,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) {
  if (processor == nullptr || image.isAlphaOnly()) return processor;
  if (!NeedConvertColorSpace(image.colorSpace(), dstColorSpace)) return processor;
  auto* allocator = context->drawingAllocator();
  auto* xform = ColorSpaceXformEffect::Make(allocator, image.colorSpace().get(), AlphaType::Premultiplied,
                                            dstColorSpace.get(), AlphaType::Premultiplied);
  return FragmentProcessor::Compose(allocator, processor, xform);
}

}  // namespace vexa
