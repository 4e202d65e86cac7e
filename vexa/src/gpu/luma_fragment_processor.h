#pragma once

#include <memory>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// Replaces its input colour by the colour's luma in all four channels, with the weights of the
// colour space's gamut (BT.709 ones for others and for none).
class LumaFragmentProcessor final : public FragmentProcessor {
 public:
  static LumaFragmentProcessor* Make(BlockAllocator* allocator, std::shared_ptr<ColorSpace> colorSpace);

  std::string name() const override { return "LumaFragmentProcessor"; }
  // The class id alone: every luma processor shares one program.
  void computeProcessorKey(Context* context, BytesKey* key) const override { key->write(classID()); }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  Point3 weights() const { return {kr_, kg_, kb_}; }

 private:
  explicit LumaFragmentProcessor(std::shared_ptr<ColorSpace> colorSpace);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  std::shared_ptr<ColorSpace> colorSpace_;
  float kr_ = 0.2126f;
  float kg_ = 0.7152f;
  float kb_ = 0.0722f;
};

}  // namespace vexa
