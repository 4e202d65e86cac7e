#include "vexa/src/gpu/default_geometry_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

DefaultGeometryProcessor* DefaultGeometryProcessor::Make(BlockAllocator* allocator, const Color& color,
                                                         AAType aaType, const Matrix& viewMatrix,
                                                         const Matrix& uvMatrix) {
  return MakeInAllocator<DefaultGeometryProcessor>(allocator, color, aaType, viewMatrix, uvMatrix);
}

DefaultGeometryProcessor::DefaultGeometryProcessor(const Color& color, AAType aaType,
                                                   const Matrix& viewMatrix, const Matrix& uvMatrix)
    : GeometryProcessor(ProcessorClassID<DefaultGeometryProcessor>()),
      position_{"aPosition", VertexFormat::Float2},
      color_(color),
      aaType_(aaType),
      viewMatrix_(viewMatrix),
      uvMatrix_(uvMatrix) {
  if (aaType == AAType::Coverage) coverage_ = {"inCoverage", VertexFormat::Float};
  const Attribute attributes[] = {position_, coverage_};
  setVertexAttributes(attributes, 2);
}

void DefaultGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  args.varyingHandler->emitAttributes(*this);
  auto matrix = args.uniformHandler->addUniform("Matrix", UniformFormat::Float3x3, ShaderStage::Vertex);
  vertBuilder->codeAppendf("highp vec2 %s = (%s * vec3(%s, 1.0)).xy;", "position", matrix.c_str(),
                           position_.name.c_str());
  emitTransforms(args, vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar(position_.name, SLType::Float2));
  if (aaType_ == AAType::Coverage) {
    auto coverage = args.varyingHandler->addVarying("Coverage", SLType::Float);
    vertBuilder->codeAppendf("%s = %s;", coverage.name.c_str(), coverage_.name.c_str());
    fragBuilder->codeAppendf("%s = vec4(%s);", args.outputCoverage.c_str(), coverage.name.c_str());
  } else {
    fragBuilder->codeAppendf("%s = vec4(1.0);", args.outputCoverage.c_str());
  }
  auto color = args.uniformHandler->addUniform("Color", UniformFormat::Float4, ShaderStage::Fragment);
  fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.c_str());
  vertBuilder->emitNormalizedPosition("position");
}

void DefaultGeometryProcessor::setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
                                       FPCoordTransformIter* transformIter) const {
  setTransformDataHelper(uvMatrix_, vertexUniformData, transformIter);
  fragmentUniformData->setData("Color", color_);
  vertexUniformData->setData("Matrix", ToFloat3x3Columns(viewMatrix_));
}

}  // namespace vexa
