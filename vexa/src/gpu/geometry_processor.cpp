#include "vexa/src/gpu/geometry_processor.h"

#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

FPCoordTransformIter::FPCoordTransformIter(const ProgramInfo* programInfo) {
  FragmentProcessor::Iter iter(programInfo);
  while (const auto* processor = iter.next()) {
    for (size_t i = 0; i < processor->numCoordTransforms(); ++i) {
      transforms_.push_back(processor->coordTransform(i));
    }
  }
}

const CoordTransform* FPCoordTransformIter::next() {
  return index_ < transforms_.size() ? transforms_[index_++] : nullptr;
}

Float3x3Columns ToFloat3x3Columns(const Matrix& m) {
  return {{m.getScaleX(), m.getSkewY(), m.getPersp0(), 0, m.getSkewX(), m.getScaleY(), m.getPersp1(), 0,
           m.getTranslateX(), m.getTranslateY(), m.getPersp2(), 0}};
}

void GeometryProcessor::computeProcessorKey(Context* context, BytesKey* key) const {
  key->write(classID());
  key->write(static_cast<uint32_t>(hasPerspectiveLocalCoords() ? 1 : 0));
  onComputeProcessorKey(key);
  for (const auto& attribute : vertexAttributes_) key->write(static_cast<uint32_t>(attribute.format));
  for (const auto& attribute : instanceAttributes_) key->write(static_cast<uint32_t>(attribute.format));
}

void GeometryProcessor::setVertexAttributes(const Attribute* attributes, int count) {
  for (int i = 0; i < count; ++i) {
    if (!attributes[i].name.empty()) vertexAttributes_.push_back(attributes[i]);
  }
}

void GeometryProcessor::setInstanceAttributes(const Attribute* attributes, int count) {
  for (int i = 0; i < count; ++i) {
    if (!attributes[i].name.empty()) instanceAttributes_.push_back(attributes[i]);
  }
}

void GeometryProcessor::emitTransforms(EmitArgs& args, VertexShaderBuilder* vertBuilder,
                                       VaryingHandler* varyingHandler, UniformHandler* uniformHandler,
                                       const ShaderVar& localCoords) const {
  const std::string uv = "vec3(" + localCoords.name + ", 1)";
  int index = 0;
  while (const auto* transform = args.fpCoordTransformHandler->nextCoordTransform()) {
    const auto suffix = std::to_string(index);
    auto matrixName = uniformHandler->addUniform("CoordTransformMatrix_" + suffix, UniformFormat::Float3x3,
                                                 ShaderStage::Vertex);
    auto type = SLType::Float2;
    if (hasPerspectiveLocalCoords() || transform->matrix.hasPerspective()) type = SLType::Float3;
    auto varying = varyingHandler->addVarying("TransformedCoords_" + suffix, type);
    args.fpCoordTransformHandler->specifyCoordsForCurrCoordTransform(varying.name, type);
    if (type == SLType::Float3) {
      vertBuilder->codeAppendf("%s = %s * %s;", varying.name.c_str(), matrixName.c_str(), uv.c_str());
    } else {
      vertBuilder->codeAppendf("%s = (%s * %s).xy;", varying.name.c_str(), matrixName.c_str(), uv.c_str());
    }
    onEmitTransform(args, vertBuilder, varyingHandler, uniformHandler, matrixName, type == SLType::Float3,
                    index);
    ++index;
  }
}

void GeometryProcessor::emitCoverage(EmitArgs& args, const Attribute& coverage) const {
  if (coverage.name.empty()) {
    args.fragBuilder->codeAppendf("%s = vec4(1.0);", args.outputCoverage.c_str());
    return;
  }
  auto varying = args.varyingHandler->addVarying("Coverage", SLType::Float);
  args.vertBuilder->codeAppendf("%s = %s;", varying.name.c_str(), coverage.name.c_str());
  args.fragBuilder->codeAppendf("%s = vec4(%s);", args.outputCoverage.c_str(), varying.name.c_str());
}

void GeometryProcessor::emitColor(EmitArgs& args, bool hasCommonColor, const Attribute& color) const {
  if (hasCommonColor) {
    auto uniform = args.uniformHandler->addUniform("Color", UniformFormat::Float4, ShaderStage::Fragment);
    args.fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), uniform.c_str());
    return;
  }
  auto varying = args.varyingHandler->addVarying("Color", SLType::Float4);
  args.vertBuilder->codeAppendf("%s = %s;", varying.name.c_str(), color.name.c_str());
  args.fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), varying.name.c_str());
}

void GeometryProcessor::setTransformDataHelper(const Matrix& uvMatrix, UniformData* vertexUniformData,
                                               FPCoordTransformIter* transformIter) const {
  int index = 0;
  while (const auto* transform = transformIter->next()) {
    const auto combined = Matrix::Concat(transform->getTotalMatrix(), uvMatrix);
    vertexUniformData->setData("CoordTransformMatrix_" + std::to_string(index), ToFloat3x3Columns(combined));
    onSetTransformData(vertexUniformData, transform, index);
    ++index;
  }
}

Varying PassThroughAttribute(GeometryProcessor::EmitArgs& args, const char* name, SLType type,
                             const Attribute& attribute) {
  auto varying = args.varyingHandler->addVarying(name, type);
  args.vertBuilder->codeAppendf("%s = %s;", varying.name.c_str(), attribute.name.c_str());
  return varying;
}

void EmitMatrixPosition(GeometryProcessor::EmitArgs& args, const char* name, const Attribute& position) {
  auto matrix = args.uniformHandler->addUniform("Matrix", UniformFormat::Float3x3, ShaderStage::Vertex);
  args.vertBuilder->codeAppendf("highp vec2 %s = (%s * vec3(%s, 1.0)).xy;", name, matrix.c_str(),
                                position.name.c_str());
}

}  // namespace vexa
