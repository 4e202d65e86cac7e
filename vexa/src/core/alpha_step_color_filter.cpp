#include <cmath>

#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/alpha_step_fragment_processor.h"
#include "vexa/src/gpu/context.h"

namespace vexa {
namespace {

class AlphaStepColorFilter final : public ColorFilter {
 public:
  static constexpr int32_t kType = 2;

  explicit AlphaStepColorFilter(float threshold) : threshold_(threshold) {}

  // Transparent black stays transparent unless every alpha passes.
  bool affectsTransparentBlack() const override { return threshold_ <= 0; }
  int32_t type() const override { return kType; }
  bool isEqual(const ColorFilter& other) const override {
    return other.type() == kType && static_cast<const AlphaStepColorFilter&>(other).threshold_ == threshold_;
  }
  FragmentProcessor* asFragmentProcessor(Context* context,
                                         const std::shared_ptr<ColorSpace>&) const override {
    return AlphaStepFragmentProcessor::Make(context->drawingAllocator(), threshold_);
  }

 private:
  float threshold_;
};

}  // namespace

std::shared_ptr<ColorFilter> ColorFilter::MakeAlphaStep(float threshold) {
  // A NaN threshold stays NaN.
  return std::make_shared<AlphaStepColorFilter>(threshold < 0 ? 0.0f : threshold);
}

}  // namespace vexa
