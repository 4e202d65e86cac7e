#include "vexa/src/gpu/hairline_geometry_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

HairlineGeometryProcessor::HairlineGeometryProcessor(uint32_t classID, const char* edgeName,
                                                     VertexFormat edgeFormat, const Color& color,
                                                     const Matrix& viewMatrix, std::optional<Matrix> uvMatrix,
                                                     float coverage, AAType aaType)
    : GeometryProcessor(classID),
      color_(color),
      viewMatrix_(viewMatrix),
      uvMatrix_(uvMatrix),
      coverage_(coverage),
      aaType_(aaType),
      position_{"aPosition", VertexFormat::Float2},
      edge_{edgeName, edgeFormat} {
  const Attribute attributes[] = {position_, edge_};
  setVertexAttributes(attributes, 2);
}

template <typename EmitEdge>
void HairlineGeometryProcessor::emitHairline(EmitArgs& args, EmitEdge emitEdge) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  args.varyingHandler->emitAttributes(*this);
  EmitMatrixPosition(args, "transformedPosition", position_);
  // The uv matrix already includes the view matrix, so it maps the local position.
  emitTransforms(args, vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar(position_.name, SLType::Float2));
  emitEdge();
  if (aaType_ != AAType::Coverage) fragBuilder->codeAppend("edgeAlpha = edgeAlpha >= 0.5 ? 1.0 : 0.0;");
  auto color = args.uniformHandler->addUniform("Color", UniformFormat::Float4, ShaderStage::Fragment);
  fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.c_str());
  auto coverage = args.uniformHandler->addUniform("Coverage", UniformFormat::Float, ShaderStage::Fragment);
  fragBuilder->codeAppendf("%s = vec4(%s * edgeAlpha);", args.outputCoverage.c_str(), coverage.c_str());
  vertBuilder->emitNormalizedPosition("transformedPosition");
}

void HairlineGeometryProcessor::setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
                                        FPCoordTransformIter* transformIter) const {
  if (uvMatrix_) setTransformDataHelper(*uvMatrix_, vertexUniformData, transformIter);
  fragmentUniformData->setData("Color", color_);
  vertexUniformData->setData("Matrix", ToFloat3x3Columns(viewMatrix_));
  fragmentUniformData->setData("Coverage", coverage_);
}

HairlineLineGeometryProcessor* HairlineLineGeometryProcessor::Make(BlockAllocator* allocator,
                                                                   const Color& color,
                                                                   const Matrix& viewMatrix,
                                                                   std::optional<Matrix> uvMatrix,
                                                                   float coverage, AAType aaType) {
  return MakeInAllocator<GLSLHairlineLineGeometryProcessor>(allocator, color, viewMatrix, uvMatrix, coverage,
                                                            aaType);
}

HairlineLineGeometryProcessor::HairlineLineGeometryProcessor(const Color& color, const Matrix& viewMatrix,
                                                             std::optional<Matrix> uvMatrix, float coverage,
                                                             AAType aaType)
    : HairlineGeometryProcessor(ProcessorClassID<HairlineLineGeometryProcessor>(), "aEdgeDistance",
                                VertexFormat::Float, color, viewMatrix, uvMatrix, coverage, aaType) {}

void GLSLHairlineLineGeometryProcessor::emitCode(EmitArgs& args) const {
  emitHairline(args, [&] {
    auto edge = PassThroughAttribute(args, "EdgeDistance", SLType::Float, edge_);
    args.fragBuilder->codeAppendf("highp float edgeAlpha = abs(%s);", edge.name.c_str());
    args.fragBuilder->codeAppend("edgeAlpha = clamp(edgeAlpha, 0.0, 1.0);");
  });
}

HairlineQuadGeometryProcessor* HairlineQuadGeometryProcessor::Make(BlockAllocator* allocator,
                                                                   const Color& color,
                                                                   const Matrix& viewMatrix,
                                                                   std::optional<Matrix> uvMatrix,
                                                                   float coverage, AAType aaType) {
  return MakeInAllocator<GLSLHairlineQuadGeometryProcessor>(allocator, color, viewMatrix, uvMatrix, coverage,
                                                            aaType);
}

HairlineQuadGeometryProcessor::HairlineQuadGeometryProcessor(const Color& color, const Matrix& viewMatrix,
                                                             std::optional<Matrix> uvMatrix, float coverage,
                                                             AAType aaType)
    : HairlineGeometryProcessor(ProcessorClassID<HairlineQuadGeometryProcessor>(), "hairQuadEdge",
                                VertexFormat::Float4, color, viewMatrix, uvMatrix, coverage, aaType) {}

void GLSLHairlineQuadGeometryProcessor::emitCode(EmitArgs& args) const {
  emitHairline(args, [&] {
    auto edge = PassThroughAttribute(args, "HairQuadEdge", SLType::Float4, edge_);
    const char* e = edge.name.c_str();
    auto* frag = args.fragBuilder;
    frag->codeAppend("highp float edgeAlpha;");
    frag->codeAppendf("highp vec2 duvdx = vec2(dFdx(%s.xy));", e);
    frag->codeAppendf("highp vec2 duvdy = vec2(dFdy(%s.xy));", e);
    frag->codeAppendf(
        "highp vec2 gF = vec2(2.0 * %s.x * duvdx.x - duvdx.y,               2.0 * %s.x * duvdy.x - duvdy.y);",
        e, e);
    frag->codeAppendf("edgeAlpha = float(%s.x * %s.x - %s.y);", e, e, e);
    frag->codeAppend("edgeAlpha = sqrt(edgeAlpha * edgeAlpha / dot(gF, gF));");
    frag->codeAppend("edgeAlpha = max(1.0 - edgeAlpha, 0.0);");
  });
}

}  // namespace vexa
