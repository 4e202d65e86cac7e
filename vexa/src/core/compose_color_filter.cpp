#include "vexa/src/core/compose_color_filter.h"

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

std::shared_ptr<ColorFilter> ColorFilter::Compose(std::shared_ptr<ColorFilter> inner,
                                                  std::shared_ptr<ColorFilter> outer) {
  if (inner == nullptr) return outer;
  if (outer == nullptr) return inner;
  return std::make_shared<ComposeColorFilter>(std::move(inner), std::move(outer));
}

bool ComposeColorFilter::isEqual(const ColorFilter& other) const {
  if (other.type() != kType) return false;
  const auto& compose = static_cast<const ComposeColorFilter&>(other);
  return inner_->isEqual(*compose.inner_) && outer_->isEqual(*compose.outer_);
}

FragmentProcessor* ComposeColorFilter::asFragmentProcessor(
    Context* context, const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  auto* inner = inner_->asFragmentProcessor(context, dstColorSpace);
  auto* outer = outer_->asFragmentProcessor(context, dstColorSpace);
  return FragmentProcessor::Compose(context->drawingAllocator(), inner, outer);
}

}  // namespace vexa
