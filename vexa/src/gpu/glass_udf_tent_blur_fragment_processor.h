#pragma once

#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// One separable pass of a tent (triangle) filter over its child, along x or y. Coarse mode reads
// and writes alpha; fine mode reads the child's alpha or a 24-bit value packed into its RGB and
// writes the filtered value packed into RGB. Two passes turn a shape mask into the blurred height
// fields the glass effect samples.
class GlassUDFTentBlurFragmentProcessor final : public FragmentProcessor {
 public:
  // Adopts the child of the active mode (coarseChild when coarse is 1, else fineChild) and
  // destroys the other; null, with both destroyed, without an allocator, without the active
  // child, for maxTaps below 1 or a radius of the active mode not above 0. direction 1 blurs
  // along y, anything else along x.
  static GlassUDFTentBlurFragmentProcessor* Make(BlockAllocator* allocator, FragmentProcessor* fineChild,
                                                 FragmentProcessor* coarseChild, float radiusFine,
                                                 float radiusCoarse, int32_t direction, int32_t maxTaps,
                                                 int32_t unpackInput, int32_t coarse);

  std::string name() const override { return "GlassUDFTentBlurFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override;

 private:
  GlassUDFTentBlurFragmentProcessor(FragmentProcessor* child, float radiusFine, float radiusCoarse,
                                    int32_t direction, int32_t maxTaps, bool unpackInput, int32_t coarse);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  void emitTentLoop(EmitArgs& args, const std::string& radius, const char* component, const char* result,
                    bool packedInput) const;

  float radiusFine_;
  float radiusCoarse_;
  int32_t direction_;
  int32_t maxTaps_;
  bool unpackInput_;
  int32_t coarse_;
};

}  // namespace vexa
