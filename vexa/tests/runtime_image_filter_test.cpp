#include "vexa/src/core/runtime_image_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vexa/src/core/image.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/image_draw_util.h"

namespace vexa {
namespace {

// Remembers what each run was handed.
class RecordingEffect final : public RuntimeEffect {
 public:
  using RuntimeEffect::RuntimeEffect;

  bool onDraw(CommandEncoder*, const std::vector<std::shared_ptr<GPUTexture>>& inputs,
              std::shared_ptr<GPUTexture> output, const Point* offset) const override {
    ++runs;
    inputSizes.clear();
    for (const auto& input : inputs) inputSizes.push_back({input->width(), input->height()});
    outputSize = {output->width(), output->height()};
    lastOffset = *offset;
    return true;
  }

  mutable int runs = 0;
  mutable std::vector<std::pair<int, int>> inputSizes;
  mutable std::pair<int, int> outputSize;
  mutable Point lastOffset = {};
};

std::shared_ptr<Image> Opaque(int width, int height) {
  return MakePixelImage(width, height, [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; });
}

TEST(RuntimeImageFilterTest, RunsTheEffectOverTheSourceAndItsExtraInputs) {
  EXPECT_EQ(RuntimeImageFilter::Make(nullptr), nullptr);
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  Context* context = scope.context();
  TPArgs args;
  args.context = context;
  args.backingFit = BackingFit::Exact;
  struct Row {
    const char* name;
    std::vector<std::shared_ptr<Image>> extraInputs;
    std::vector<std::pair<int, int>> inputSizes;  // empty: no texture and no run
  };
  const Row rows[] = {
      {"source alone", {}, {{40, 30}}},
      {"two extra inputs in order", {Opaque(8, 6), Opaque(5, 7)}, {{40, 30}, {8, 6}, {5, 7}}},
      {"a null second extra input", {Opaque(8, 6), nullptr}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto effect = std::make_shared<RecordingEffect>(row.extraInputs);
    auto filter = RuntimeImageFilter::Make(effect);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->type(), ImageFilter::Type::Runtime);
    // The render bounds' size, truncated, and their corner moved to the origin.
    auto proxy = filter->lockTextureProxy(Opaque(40, 30), Rect::MakeLTRB(10.5f, 20, 110.5f, 70), args);
    context->flushAndSubmit(true);
    if (row.inputSizes.empty()) {
      EXPECT_EQ(proxy, nullptr);
      EXPECT_EQ(effect->runs, 0);
      continue;
    }
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->width(), 100);
    EXPECT_EQ(proxy->height(), 50);
    EXPECT_EQ(effect->runs, 1);
    EXPECT_EQ(effect->inputSizes, row.inputSizes);
    EXPECT_EQ(effect->outputSize, std::make_pair(100, 50));
    EXPECT_FLOAT_EQ(effect->lastOffset.x, -10.5f);
    EXPECT_FLOAT_EQ(effect->lastOffset.y, -20.0f);
  }
  // The filter keeps the bounds it is given.
  auto filter = RuntimeImageFilter::Make(std::make_shared<RecordingEffect>());
  EXPECT_EQ(filter->filterBounds(Rect::MakeLTRB(1, 2, 3, 4)), Rect::MakeLTRB(1, 2, 3, 4));
}

}  // namespace
}  // namespace vexa
