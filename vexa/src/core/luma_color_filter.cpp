#include "vexa/src/core/luma_color_filter.h"

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/luma_fragment_processor.h"

namespace vexa {

std::shared_ptr<ColorFilter> ColorFilter::Luma() {
  return std::make_shared<LumaColorFilter>();
}

FragmentProcessor* LumaColorFilter::asFragmentProcessor(
    Context* context, const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  if (context == nullptr) return nullptr;
  return LumaFragmentProcessor::Make(context->drawingAllocator(), dstColorSpace);
}

}  // namespace vexa
