#pragma once

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// Blends two colours with a blend mode in the shader: a source child's and a destination
// child's outputs, with the input colour standing in for a missing child.
class XfermodeFragmentProcessor final : public FragmentProcessor {
 public:
  enum class ChildMode : uint32_t { DstChild = 0, SrcChild = 1, TwoChild = 2 };

  // Null when both are null; a child itself for Dst or Src; transparent black for Clear.
  // Takes ownership of both.
  static FragmentProcessor* Make(BlockAllocator* allocator, FragmentProcessor* src, FragmentProcessor* dst,
                                 BlendMode mode);
  static FragmentProcessor* MakeFromSrcProcessor(BlockAllocator* allocator, FragmentProcessor* src,
                                                 BlendMode mode) {
    return Make(allocator, src, nullptr, mode);
  }
  static FragmentProcessor* MakeFromDstProcessor(BlockAllocator* allocator, FragmentProcessor* dst,
                                                 BlendMode mode) {
    return Make(allocator, nullptr, dst, mode);
  }

  std::string name() const override;
  void emitCode(EmitArgs& args) const override;
  void onComputeProcessorKey(BytesKey* key) const override {
    key->write(static_cast<uint32_t>(childMode_) << 16 | static_cast<uint32_t>(blendMode_));
  }

 private:
  XfermodeFragmentProcessor(FragmentProcessor* src, FragmentProcessor* dst, BlendMode mode);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  ChildMode childMode_ = ChildMode::DstChild;
  BlendMode blendMode_ = BlendMode::SrcOver;
};

}  // namespace vexa
