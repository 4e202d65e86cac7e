#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/gpu/coord_transform.h"
#include "vexa/src/gpu/processor.h"
#include "vexa/src/gpu/sampler_state.h"
#include "vexa/src/gpu/shader_var.h"
#include "vexa/src/gpu/uniform_handler.h"

namespace vexa {

class Context;
class FragmentShaderBuilder;
class GPUTexture;
class ProgramInfo;
class UniformData;

// A colour or coverage stage of the fragment shader. Owns its children, which it destroys in
// place; lives in the draw's block allocator.
class FragmentProcessor : public Processor {
 public:
  using CoordFunc = std::function<std::string(const std::string&)>;

  // The coordinate variables of one processor of a tree: its own first, then each child's. A
  // parent may hand its children a function that rewrites their coordinate expressions.
  class TransformedCoordVars {
   public:
    TransformedCoordVars() = default;
    TransformedCoordVars(const FragmentProcessor* processor, const ShaderVar* vars, CoordFunc coordFunc = {})
        : processor_(processor), vars_(vars), coordFunc_(std::move(coordFunc)) {}
    ShaderVar operator[](size_t index) const;
    bool empty() const { return vars_ == nullptr; }
    // The child's view; coordFunc (when set) applies after this view's own function.
    TransformedCoordVars childInputs(size_t childIndex, const CoordFunc& coordFunc = {}) const;

   private:
    const FragmentProcessor* processor_ = nullptr;
    const ShaderVar* vars_ = nullptr;
    CoordFunc coordFunc_;
  };

  // The sampler handles of one processor of a tree, in the same order as the coordinates.
  class TextureSamplers {
   public:
    TextureSamplers() = default;
    TextureSamplers(const FragmentProcessor* processor, const SamplerHandle* samplers)
        : processor_(processor), samplers_(samplers) {}
    SamplerHandle operator[](size_t index) const { return samplers_[index]; }
    bool empty() const { return samplers_ == nullptr; }
    TextureSamplers childInputs(size_t childIndex) const;

   private:
    const FragmentProcessor* processor_ = nullptr;
    const SamplerHandle* samplers_ = nullptr;
  };

  struct EmitArgs {
    EmitArgs(FragmentShaderBuilder* fragBuilder, UniformHandler* uniformHandler, std::string outputColor,
             std::string inputColor, const TransformedCoordVars& transformedCoords,
             const TextureSamplers& textureSamplers, CoordFunc coordFunc = {},
             std::string subsetVaryingName = {})
        : fragBuilder(fragBuilder),
          uniformHandler(uniformHandler),
          outputColor(std::move(outputColor)),
          inputColor(std::move(inputColor)),
          transformedCoords(transformedCoords),
          textureSamplers(textureSamplers),
          coordFunc(std::move(coordFunc)),
          subsetVaryingName(std::move(subsetVaryingName)) {}

    FragmentShaderBuilder* fragBuilder;
    UniformHandler* uniformHandler;
    std::string outputColor;
    std::string inputColor;
    TransformedCoordVars transformedCoords;
    TextureSamplers textureSamplers;
    CoordFunc coordFunc;
    std::string subsetVaryingName;
  };

  // Pre-order walk over one processor's tree or over all fragment processors of a draw.
  class Iter {
   public:
    explicit Iter(const FragmentProcessor* processor);
    explicit Iter(const ProgramInfo* programInfo);
    // Null at the end.
    const FragmentProcessor* next();

   private:
    std::vector<const FragmentProcessor*> stack_;
  };

  // The input colour times the child's alpha (one minus it when inverted); null without a child.
  static FragmentProcessor* MulInputByChildAlpha(BlockAllocator* allocator, FragmentProcessor* child,
                                                 bool inverted = false);
  // The first processor's output fed to the second; either alone when the other is null.
  static FragmentProcessor* Compose(BlockAllocator* allocator, FragmentProcessor* first,
                                    FragmentProcessor* second);

  ~FragmentProcessor() override;

  virtual void computeProcessorKey(Context* context, BytesKey* key) const;
  virtual void emitCode(EmitArgs& args) const = 0;
  virtual void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const {}
  virtual void onComputeProcessorKey(BytesKey* key) const {}
  virtual size_t numTextureSamplers() const { return 0; }
  // False while a texture the processor samples has not been made (an upload that failed): the
  // draw is then skipped, since the processor's code needs its samplers.
  virtual bool hasTextures() const { return true; }
  virtual std::shared_ptr<GPUTexture> textureAt(size_t index) const { return nullptr; }
  virtual SamplerState samplerStateAt(size_t index) const { return {}; }

  size_t numChildProcessors() const { return children_.size(); }
  const FragmentProcessor* childProcessor(size_t index) const { return children_[index]; }
  size_t numCoordTransforms() const { return coordTransforms_.size(); }
  const CoordTransform* coordTransform(size_t index) const { return coordTransforms_[index]; }
  // Counts over the processor and all its descendants.
  size_t totalCoordTransforms() const;
  size_t totalTextureSamplers() const;

  // Emits a child into a variable of its own: outputColor is a base name on entry and, with
  // this processor's suffix, the declared name on return.
  void emitChild(size_t childIndex, const std::string& inputColor, std::string* outputColor,
                 EmitArgs& parentArgs, const CoordFunc& coordFunc = {}) const;
  // Emits a child straight into the parent's output.
  void emitChild(size_t childIndex, const std::string& inputColor, EmitArgs& parentArgs) const;

 protected:
  explicit FragmentProcessor(uint32_t classID) : Processor(classID) {}

  // Takes ownership; returns the child's index.
  size_t registerChildProcessor(FragmentProcessor* child);
  // Hands the children over to the caller, leaving none.
  std::vector<FragmentProcessor*> releaseChildProcessors() { return std::move(children_); }
  void addCoordTransform(const CoordTransform* transform) { coordTransforms_.push_back(transform); }

 private:
  void internalEmitChild(size_t childIndex, const std::string& inputColor, const std::string& outputColor,
                         EmitArgs& parentArgs, const CoordFunc& coordFunc) const;

  std::vector<FragmentProcessor*> children_;
  std::vector<const CoordTransform*> coordTransforms_;
};

// The texture key word of a processor key: its type low, its pixel format above.
uint32_t TextureKeyWord(const GPUTexture* texture);

}  // namespace vexa
