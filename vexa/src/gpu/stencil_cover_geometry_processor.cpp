#include "vexa/src/gpu/stencil_cover_geometry_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {
StencilCoverStencilPassGeometryProcessor* StencilCoverStencilPassGeometryProcessor::Make(
    BlockAllocator* allocator, const Matrix& viewMatrix) {
  return MakeInAllocator<GLSLStencilCoverStencilPassGeometryProcessor>(allocator, viewMatrix);
}

StencilCoverStencilPassGeometryProcessor::StencilCoverStencilPassGeometryProcessor(const Matrix& viewMatrix)
    : GeometryProcessor(ProcessorClassID<StencilCoverStencilPassGeometryProcessor>()),
      position_{"aPosition", VertexFormat::Float2},
      klm_{"aKLM", VertexFormat::Float3},
      viewMatrix_(viewMatrix) {
  const Attribute attributes[] = {position_, klm_};
  setVertexAttributes(attributes, 2);
}

void GLSLStencilCoverStencilPassGeometryProcessor::emitCode(EmitArgs& args) const {
  args.varyingHandler->emitAttributes(*this);
  EmitMatrixPosition(args, "position", position_);
  auto klm = PassThroughAttribute(args, "KLM", SLType::Float3, klm_);
  const char* k = klm.name.c_str();
  args.fragBuilder->codeAppendf("if (%s.x * %s.x - %s.y > 0.0) { discard; }", k, k, k);
  args.fragBuilder->codeAppendf("%s = vec4(0.0);", args.outputColor.c_str());
  args.fragBuilder->codeAppendf("%s = vec4(1.0);", args.outputCoverage.c_str());
  args.vertBuilder->emitNormalizedPosition("position");
}

void GLSLStencilCoverStencilPassGeometryProcessor::setData(UniformData* vertexUniformData, UniformData*,
                                                           FPCoordTransformIter*) const {
  vertexUniformData->setData("Matrix", ToFloat3x3Columns(viewMatrix_));
}

StencilCoverCoverPassGeometryProcessor* StencilCoverCoverPassGeometryProcessor::Make(
    BlockAllocator* allocator, const Color& color, const Matrix& viewMatrix) {
  return MakeInAllocator<GLSLStencilCoverCoverPassGeometryProcessor>(allocator, color, viewMatrix);
}

StencilCoverCoverPassGeometryProcessor::StencilCoverCoverPassGeometryProcessor(const Color& color,
                                                                               const Matrix& viewMatrix)
    : GeometryProcessor(ProcessorClassID<StencilCoverCoverPassGeometryProcessor>()),
      position_{"aPosition", VertexFormat::Float2},
      color_(color),
      viewMatrix_(viewMatrix) {
  setVertexAttributes(&position_, 1);
}

void GLSLStencilCoverCoverPassGeometryProcessor::emitCode(EmitArgs& args) const {
  args.varyingHandler->emitAttributes(*this);
  EmitMatrixPosition(args, "position", position_);
  emitTransforms(args, args.vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar(position_.name, SLType::Float2));
  args.fragBuilder->codeAppendf("%s = vec4(1.0);", args.outputCoverage.c_str());
  auto color = args.uniformHandler->addUniform("Color", UniformFormat::Float4, ShaderStage::Fragment);
  args.fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.c_str());
  args.vertBuilder->emitNormalizedPosition("position");
}

void GLSLStencilCoverCoverPassGeometryProcessor::setData(UniformData* vertexUniformData,
                                                         UniformData* fragmentUniformData,
                                                         FPCoordTransformIter* transformIter) const {
  setTransformDataHelper(Matrix::I(), vertexUniformData, transformIter);
  vertexUniformData->setData("Matrix", ToFloat3x3Columns(viewMatrix_));
  fragmentUniformData->setData("Color", color_);
}

}  // namespace vexa
