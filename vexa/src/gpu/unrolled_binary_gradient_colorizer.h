#pragma once

#include <array>

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// Up to eight linear intervals found by a binary search written out as nested branches (no
// loops, at most three comparisons). Pairs of stops closer than 1/4096 form no interval, which
// turns hard stops into jumps. Programs differ by the interval count only.
class UnrolledBinaryGradientColorizer final : public FragmentProcessor {
 public:
  static constexpr int kMaxColorCount = 16;
  static constexpr int kMaxIntervals = 8;

  // Null for more than 16 stops, more than eight intervals, or stops that form no interval.
  static UnrolledBinaryGradientColorizer* Make(BlockAllocator* allocator, const Color* colors,
                                               const float* positions, int count);

  std::string name() const override { return "UnrolledBinaryGradientColorizer"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override {
    key->write(static_cast<uint32_t>(intervalCount_));
  }
  int intervalCount() const { return intervalCount_; }
  // The colour the shader computes at t, on the CPU.
  Color colorAt(float t) const;

 private:
  UnrolledBinaryGradientColorizer(int intervalCount, const std::array<Color, kMaxIntervals>& scales,
                                  const std::array<Color, kMaxIntervals>& biases,
                                  const std::array<float, 4>& thresholds1_7,
                                  const std::array<float, 4>& thresholds9_13);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  int intervalCount_ = 0;
  std::array<Color, kMaxIntervals> scales_;
  std::array<Color, kMaxIntervals> biases_;
  std::array<float, 4> thresholds1_7_;
  std::array<float, 4> thresholds9_13_;
};

}  // namespace vexa
