#pragma once

#include <memory>

#include "vexa/src/core/shader.h"

namespace vexa {

// Two colour filters in sequence: inner first, then outer on its result.
class ComposeColorFilter final : public ColorFilter {
 public:
  static constexpr int32_t kType = 3;

  ComposeColorFilter(std::shared_ptr<ColorFilter> inner, std::shared_ptr<ColorFilter> outer)
      : inner_(std::move(inner)), outer_(std::move(outer)) {}

  bool isAlphaUnchanged() const override { return outer_->isAlphaUnchanged() && inner_->isAlphaUnchanged(); }
  Color filterColor(const Color& color) const override {
    return outer_->filterColor(inner_->filterColor(color));
  }
  bool affectsTransparentBlack() const override {
    return inner_->affectsTransparentBlack() || outer_->affectsTransparentBlack();
  }
  int32_t type() const override { return kType; }
  bool isEqual(const ColorFilter& other) const override;
  FragmentProcessor* asFragmentProcessor(Context* context,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;

 private:
  std::shared_ptr<ColorFilter> inner_;
  std::shared_ptr<ColorFilter> outer_;
};

}  // namespace vexa
