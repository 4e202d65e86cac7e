#pragma once

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// A constant premultiplied colour, alone or modulated by the input.
class ConstColorProcessor final : public FragmentProcessor {
 public:
  enum class InputMode : uint32_t { Ignore = 0, ModulateRGBA = 1, ModulateA = 2 };

  static ConstColorProcessor* Make(BlockAllocator* allocator, const Color& color, InputMode mode);

  std::string name() const override { return "ConstColorProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override { key->write(static_cast<uint32_t>(inputMode_)); }

 private:
  ConstColorProcessor(const Color& color, InputMode mode)
      : FragmentProcessor(ProcessorClassID<ConstColorProcessor>()), color_(color), inputMode_(mode) {}

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Color color_;
  InputMode inputMode_;
};

}  // namespace vexa
