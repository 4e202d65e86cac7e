#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/gpu/coord_transform.h"
#include "vexa/src/gpu/processor.h"
#include "vexa/src/gpu/render_pipeline_descriptor.h"
#include "vexa/src/gpu/sampler_state.h"
#include "vexa/src/gpu/shader_var.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

class Context;
class FragmentShaderBuilder;
class GPUTexture;
class ProgramInfo;
class UniformData;
class UniformHandler;
class VaryingHandler;
class VertexShaderBuilder;
struct ShaderLanguageCaps;

// Walks the coordinate transforms of every fragment processor of a draw: processors in list
// order, each tree in pre-order, each processor's transforms in order.
class FPCoordTransformIter {
 public:
  explicit FPCoordTransformIter(const ProgramInfo* programInfo);
  // Null at the end.
  const CoordTransform* next();

 private:
  std::vector<const CoordTransform*> transforms_;
  size_t index_ = 0;
};

// The vertex stage of a program: attributes, position, coverage and the local coordinates of
// the fragment processors.
class GeometryProcessor : public Processor {
 public:
  // Hands out the coordinate transforms while the geometry processor writes them and records
  // the varying that carries each one.
  class FPCoordTransformHandler {
   public:
    FPCoordTransformHandler(const ProgramInfo* programInfo, std::vector<ShaderVar>* transformedCoordVars)
        : iter_(programInfo), transformedCoordVars_(transformedCoordVars) {}
    const CoordTransform* nextCoordTransform() { return iter_.next(); }
    void specifyCoordsForCurrCoordTransform(const std::string& name, SLType type) {
      transformedCoordVars_->emplace_back(name, type);
    }

   private:
    FPCoordTransformIter iter_;
    std::vector<ShaderVar>* transformedCoordVars_;
  };

  struct EmitArgs {
    VertexShaderBuilder* vertBuilder;
    FragmentShaderBuilder* fragBuilder;
    VaryingHandler* varyingHandler;
    UniformHandler* uniformHandler;
    const ShaderLanguageCaps* shaderCaps;
    std::string outputColor;
    std::string outputCoverage;
    FPCoordTransformHandler* fpCoordTransformHandler;
    std::string* subsetVaryingName;
  };

  virtual void computeProcessorKey(Context* context, BytesKey* key) const;
  virtual void emitCode(EmitArgs& args) const = 0;
  virtual void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
                       FPCoordTransformIter* transformIter) const = 0;
  // True when the local coordinates handed to emitTransforms are a vec3 already.
  virtual bool hasPerspectiveLocalCoords() const { return false; }
  virtual void onComputeProcessorKey(BytesKey* key) const {}
  virtual std::shared_ptr<GPUTexture> textureAt(size_t index) const { return nullptr; }
  virtual SamplerState samplerStateAt(size_t index) const { return {}; }
  virtual void onEmitTransform(EmitArgs& args, VertexShaderBuilder* vertBuilder,
                               VaryingHandler* varyingHandler, UniformHandler* uniformHandler,
                               const std::string& matrixName, bool isPerspective, int index) const {}
  virtual void onSetTransformData(UniformData* vertexUniformData, const CoordTransform* transform,
                                  int index) const {}

  const std::vector<Attribute>& vertexAttributes() const { return vertexAttributes_; }
  const std::vector<Attribute>& instanceAttributes() const { return instanceAttributes_; }
  size_t textureSamplerCount() const { return textureSamplerCount_; }

 protected:
  explicit GeometryProcessor(uint32_t classID) : Processor(classID) {}

  // Copies the set (named) attributes of the array, in order.
  void setVertexAttributes(const Attribute* attributes, int count);
  void setInstanceAttributes(const Attribute* attributes, int count);
  void emitTransforms(EmitArgs& args, VertexShaderBuilder* vertBuilder, VaryingHandler* varyingHandler,
                      UniformHandler* uniformHandler, const ShaderVar& localCoords) const;
  void setTransformDataHelper(const Matrix& uvMatrix, UniformData* vertexUniformData,
                              FPCoordTransformIter* transformIter) const;
  // The output coverage from a per-vertex coverage attribute, or full coverage when the
  // attribute is unset.
  void emitCoverage(EmitArgs& args, const Attribute& coverage) const;
  // The output colour from the "Color" uniform when the draw has one colour, or from a
  // per-vertex colour attribute.
  void emitColor(EmitArgs& args, bool hasCommonColor, const Attribute& color) const;

  size_t textureSamplerCount_ = 0;

 private:
  std::vector<Attribute> vertexAttributes_;
  std::vector<Attribute> instanceAttributes_;
};

// A varying carrying the vertex attribute unchanged to the fragment stage.
Varying PassThroughAttribute(GeometryProcessor::EmitArgs& args, const char* name, SLType type,
                             const Attribute& attribute);

// Declares the vertex uniform "Matrix" and writes the vec2 `name`, the position attribute mapped
// by it.
void EmitMatrixPosition(GeometryProcessor::EmitArgs& args, const char* name, const Attribute& position);

// A matrix as a std140 mat3: three columns, each padded to four floats.
struct Float3x3Columns {
  float values[12];
};
Float3x3Columns ToFloat3x3Columns(const Matrix& matrix);

}  // namespace vexa
