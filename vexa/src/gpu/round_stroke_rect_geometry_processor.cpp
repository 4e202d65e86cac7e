#include "vexa/src/gpu/round_stroke_rect_geometry_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

RoundStrokeRectGeometryProcessor* RoundStrokeRectGeometryProcessor::Make(BlockAllocator* allocator,
                                                                         AAType aaType,
                                                                         std::optional<Color> commonColor,
                                                                         std::optional<Matrix> uvMatrix) {
  return MakeInAllocator<RoundStrokeRectGeometryProcessor>(allocator, aaType, commonColor, uvMatrix);
}

RoundStrokeRectGeometryProcessor::RoundStrokeRectGeometryProcessor(AAType aaType,
                                                                   std::optional<Color> commonColor,
                                                                   std::optional<Matrix> uvMatrix)
    : GeometryProcessor(ProcessorClassID<RoundStrokeRectGeometryProcessor>()),
      position_{"inPosition", VertexFormat::Float2},
      ellipseOffset_{"inEllipseOffset", VertexFormat::Float2},
      aaType_(aaType),
      commonColor_(commonColor),
      uvMatrix_(uvMatrix) {
  if (aaType == AAType::Coverage) {
    coverage_ = {"inCoverage", VertexFormat::Float};
    ellipseRadii_ = {"inEllipseRadii", VertexFormat::Float2};
  }
  if (!uvMatrix) uvCoord_ = {"inUVCoord", VertexFormat::Float2};
  if (!commonColor) color_ = {"inColor", VertexFormat::UByte4Normalized};
  const Attribute attributes[] = {position_, coverage_, ellipseOffset_, ellipseRadii_, uvCoord_, color_};
  setVertexAttributes(attributes, 6);
}

void RoundStrokeRectGeometryProcessor::onComputeProcessorKey(BytesKey* key) const {
  uint32_t flags = aaType_ == AAType::Coverage ? 1 : 0;
  flags |= commonColor_ ? 2 : 0;
  flags |= uvMatrix_ ? 4 : 0;
  key->write(flags);
}

void RoundStrokeRectGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  auto* varyingHandler = args.varyingHandler;
  varyingHandler->emitAttributes(*this);
  const auto& source = uvCoord_.name.empty() ? position_ : uvCoord_;
  emitTransforms(args, vertBuilder, varyingHandler, args.uniformHandler,
                 ShaderVar(source.name, SLType::Float2));
  const bool coverageAA = aaType_ == AAType::Coverage;
  emitCoverage(args, coverage_);
  Varying radii;
  if (coverageAA) {
    radii = varyingHandler->addVarying("EllipseRadii", SLType::Float2);
    vertBuilder->codeAppendf("%s = %s;", radii.name.c_str(), ellipseRadii_.name.c_str());
  }
  auto offsets = varyingHandler->addVarying("EllipseOffsets", SLType::Float2);
  vertBuilder->codeAppendf("%s = %s;", offsets.name.c_str(), ellipseOffset_.name.c_str());
  emitColor(args, commonColor_.has_value(), color_);
  fragBuilder->codeAppendf("highp vec2 offset = %s;", offsets.name.c_str());
  if (coverageAA) {
    fragBuilder->codeAppend("highp float test = dot(offset, offset) - 1.0;");
    fragBuilder->codeAppend("if (test > -0.5) {");
    fragBuilder->codeAppendf("highp vec2 grad = 2.0 * offset * %s;", radii.name.c_str());
    fragBuilder->codeAppend("highp float grad_dot = dot(grad, grad);");
    fragBuilder->codeAppend("grad_dot = max(grad_dot, 1.1755e-38);");
    fragBuilder->codeAppend("highp float invlen = inversesqrt(grad_dot);");
    fragBuilder->codeAppend("highp float edgeAlpha = clamp(0.5 - test * invlen, 0.0, 1.0);");
    fragBuilder->codeAppendf("%s *= edgeAlpha;", args.outputCoverage.c_str());
    fragBuilder->codeAppend("}");
  } else {
    fragBuilder->codeAppend("highp float test = dot(offset, offset);");
    fragBuilder->codeAppend("highp float edgeAlpha = step(test, 1.0);");
    fragBuilder->codeAppendf("%s *= edgeAlpha;", args.outputCoverage.c_str());
  }
  vertBuilder->emitNormalizedPosition(position_.name);
}

void RoundStrokeRectGeometryProcessor::setData(UniformData* vertexUniformData,
                                               UniformData* fragmentUniformData,
                                               FPCoordTransformIter* transformIter) const {
  setTransformDataHelper(uvMatrix_ ? *uvMatrix_ : Matrix::I(), vertexUniformData, transformIter);
  if (commonColor_) fragmentUniformData->setData("Color", *commonColor_);
}

}  // namespace vexa
