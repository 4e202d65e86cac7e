#include "vexa/src/gpu/mesh_geometry_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

MeshGeometryProcessor* MeshGeometryProcessor::Make(BlockAllocator* allocator, bool hasTexCoords,
                                                   bool hasColors, bool hasCoverage, const Color& color,
                                                   const Matrix& viewMatrix) {
  return MakeInAllocator<GLSLMeshGeometryProcessor>(allocator, hasTexCoords, hasColors, hasCoverage, color,
                                                    viewMatrix);
}

MeshGeometryProcessor::MeshGeometryProcessor(bool hasTexCoords, bool hasColors, bool hasCoverage,
                                             const Color& color, const Matrix& viewMatrix)
    : GeometryProcessor(ProcessorClassID<MeshGeometryProcessor>()),
      position_{"aPosition", VertexFormat::Float2},
      hasTexCoords_(hasTexCoords),
      hasColors_(hasColors),
      hasCoverage_(hasCoverage),
      commonColor_(color),
      viewMatrix_(viewMatrix) {
  if (hasTexCoords) texCoord_ = {"aTexCoord", VertexFormat::Float2};
  if (hasColors) color_ = {"aColor", VertexFormat::UByte4Normalized};
  if (hasCoverage) coverage_ = {"aCoverage", VertexFormat::Float};
  const Attribute attributes[] = {position_, texCoord_, color_, coverage_};
  setVertexAttributes(attributes, 4);
}

void MeshGeometryProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(static_cast<uint32_t>((hasTexCoords_ ? 1 : 0) | (hasColors_ ? 2 : 0) | (hasCoverage_ ? 4 : 0)));
}

void GLSLMeshGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  args.varyingHandler->emitAttributes(*this);
  EmitMatrixPosition(args, "position", position_);
  const auto& localCoords = hasTexCoords_ ? texCoord_ : position_;
  emitTransforms(args, vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar(localCoords.name, SLType::Float2));
  if (hasColors_) {
    auto color = PassThroughAttribute(args, "Color", SLType::Float4, color_);
    fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.name.c_str());
  } else {
    auto color = args.uniformHandler->addUniform("Color", UniformFormat::Float4, ShaderStage::Fragment);
    fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.c_str());
  }
  if (hasCoverage_) {
    auto coverage = PassThroughAttribute(args, "Coverage", SLType::Float, coverage_);
    fragBuilder->codeAppendf("%s = vec4(%s);", args.outputCoverage.c_str(), coverage.name.c_str());
  } else {
    fragBuilder->codeAppendf("%s = vec4(1.0);", args.outputCoverage.c_str());
  }
  vertBuilder->emitNormalizedPosition("position");
}

void GLSLMeshGeometryProcessor::setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
                                        FPCoordTransformIter* transformIter) const {
  vertexUniformData->setData("Matrix", ToFloat3x3Columns(viewMatrix_));
  setTransformDataHelper(Matrix::I(), vertexUniformData, transformIter);
  if (!hasColors_) fragmentUniformData->setData("Color", commonColor_);
}

}  // namespace vexa
