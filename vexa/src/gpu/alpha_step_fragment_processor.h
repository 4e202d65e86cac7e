#pragma once

#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// Un-premultiplies its input and sets alpha to 1 where it reaches the threshold, else 0.
class AlphaStepFragmentProcessor final : public FragmentProcessor {
 public:
  static AlphaStepFragmentProcessor* Make(BlockAllocator* allocator, float threshold);

  std::string name() const override { return "AlphaStepFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;

 private:
  explicit AlphaStepFragmentProcessor(float threshold)
      : FragmentProcessor(ProcessorClassID<AlphaStepFragmentProcessor>()), threshold_(threshold) {}

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  float threshold_;
};

}  // namespace vexa
