#include "vexa/src/gpu/shape_instanced_geometry_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

ShapeInstancedGeometryProcessor* ShapeInstancedGeometryProcessor::Make(BlockAllocator* allocator,
                                                                       AAType aaType, bool hasColors,
                                                                       const Matrix& uvMatrix,
                                                                       const Matrix& viewMatrix) {
  return MakeInAllocator<GLSLShapeInstancedGeometryProcessor>(allocator, aaType, hasColors, uvMatrix,
                                                              viewMatrix);
}

ShapeInstancedGeometryProcessor::ShapeInstancedGeometryProcessor(AAType aaType, bool hasColors,
                                                                 const Matrix& uvMatrix,
                                                                 const Matrix& viewMatrix)
    : GeometryProcessor(ProcessorClassID<ShapeInstancedGeometryProcessor>()),
      position_{"aPosition", VertexFormat::Float2},
      offset_{"aOffset", VertexFormat::Float2},
      aaType_(aaType),
      hasColors_(hasColors),
      uvMatrix_(uvMatrix),
      viewMatrix_(viewMatrix) {
  if (aaType == AAType::Coverage) coverage_ = {"inCoverage", VertexFormat::Float};
  if (hasColors) color_ = {"aColor", VertexFormat::UByte4Normalized};
  const Attribute vertexAttributes[] = {position_, coverage_};
  setVertexAttributes(vertexAttributes, 2);
  const Attribute instanceAttributes[] = {offset_, color_};
  setInstanceAttributes(instanceAttributes, 2);
}

void ShapeInstancedGeometryProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(static_cast<uint32_t>((hasColors_ ? 1 : 0) | (aaType_ == AAType::Coverage ? 2 : 0)));
}

void GLSLShapeInstancedGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  args.varyingHandler->emitAttributes(*this);
  auto uvMatrix = args.uniformHandler->addUniform("UVMatrix", UniformFormat::Float3x3, ShaderStage::Vertex);
  vertBuilder->codeAppendf("highp vec2 local = (%s * vec3(%s, 1.0)).xy;", uvMatrix.c_str(),
                           position_.name.c_str());
  auto viewMatrix =
      args.uniformHandler->addUniform("ViewMatrix", UniformFormat::Float3x3, ShaderStage::Vertex);
  vertBuilder->codeAppendf("highp vec2 %s = (%s * vec3(%s, 1.0)).xy + %s;", "position", viewMatrix.c_str(),
                           position_.name.c_str(), offset_.name.c_str());
  emitTransforms(args, vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar("local", SLType::Float2));
  if (aaType_ == AAType::Coverage) {
    auto coverage = args.varyingHandler->addVarying("Coverage", SLType::Float);
    vertBuilder->codeAppendf("%s = %s;", coverage.name.c_str(), coverage_.name.c_str());
    fragBuilder->codeAppendf("%s = vec4(%s);", args.outputCoverage.c_str(), coverage.name.c_str());
  } else {
    fragBuilder->codeAppendf("%s = vec4(1.0);", args.outputCoverage.c_str());
  }
  if (hasColors_) {
    auto color = args.varyingHandler->addVarying("InstanceColor", SLType::Float4);
    vertBuilder->codeAppendf("%s = %s;", color.name.c_str(), color_.name.c_str());
    fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.name.c_str());
  } else {
    fragBuilder->codeAppendf("%s = vec4(1.0);", args.outputColor.c_str());
  }
  vertBuilder->emitNormalizedPosition("position");
}

void GLSLShapeInstancedGeometryProcessor::setData(UniformData* vertexUniformData, UniformData*,
                                                  FPCoordTransformIter* transformIter) const {
  vertexUniformData->setData("UVMatrix", ToFloat3x3Columns(uvMatrix_));
  vertexUniformData->setData("ViewMatrix", ToFloat3x3Columns(viewMatrix_));
  setTransformDataHelper(Matrix::I(), vertexUniformData, transformIter);
}

}  // namespace vexa
