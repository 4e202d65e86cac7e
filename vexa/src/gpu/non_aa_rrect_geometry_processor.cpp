#include "vexa/src/gpu/non_aa_rrect_geometry_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {
namespace {

uint32_t KeyWord(bool stroke, bool hasCommonColor) {
  return (hasCommonColor ? 1 : 0) + (stroke ? 2 : 0);
}

}  // namespace

NonAARRectGeometryProcessor* NonAARRectGeometryProcessor::Make(BlockAllocator* allocator, bool stroke,
                                                               std::optional<Color> commonColor) {
  return MakeInAllocator<NonAARRectGeometryProcessor>(allocator, stroke, commonColor);
}

NonAARRectGeometryProcessor::NonAARRectGeometryProcessor(bool stroke, std::optional<Color> commonColor)
    : GeometryProcessor(ProcessorClassID<NonAARRectGeometryProcessor>()),
      position_{"inPosition", VertexFormat::Float2},
      localCoord_{"inLocalCoord", VertexFormat::Float2},
      radii_{"inRadii", VertexFormat::Float2},
      rectBounds_{"inRectBounds", VertexFormat::Float4},
      stroke_(stroke),
      commonColor_(commonColor) {
  if (!commonColor) color_ = {"inColor", VertexFormat::UByte4Normalized};
  if (stroke) strokeWidth_ = {"inStrokeWidth", VertexFormat::Float2};
  const Attribute attributes[] = {position_, localCoord_, radii_, rectBounds_, color_, strokeWidth_};
  setVertexAttributes(attributes, 6);
}

void NonAARRectGeometryProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(KeyWord(stroke_, commonColor_.has_value()));
}

void NonAARRectGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  args.varyingHandler->emitAttributes(*this);
  emitColor(args, commonColor_.has_value(), color_);
  vertBuilder->emitNormalizedPosition(position_.name);
  auto localCoord = PassThroughAttribute(args, "localCoord", SLType::Float2, localCoord_);
  auto radii = PassThroughAttribute(args, "radii", SLType::Float2, radii_);
  auto bounds = PassThroughAttribute(args, "rectBounds", SLType::Float4, rectBounds_);
  Varying strokeWidth;
  if (stroke_) strokeWidth = PassThroughAttribute(args, "strokeWidth", SLType::Float2, strokeWidth_);
  emitTransforms(args, vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar(position_.name, SLType::Float2));
  fragBuilder->codeAppendf("highp vec2 localCoord = %s;", localCoord.name.c_str());
  fragBuilder->codeAppendf("highp vec2 radii = %s;", radii.name.c_str());
  fragBuilder->codeAppendf("highp vec4 bounds = %s;", bounds.name.c_str());
  fragBuilder->codeAppend("highp vec2 center = (bounds.xy + bounds.zw) * 0.5;");
  fragBuilder->codeAppend("highp vec2 halfSize = (bounds.zw - bounds.xy) * 0.5;");
  fragBuilder->codeAppend("highp vec2 q = abs(localCoord - center) - halfSize + radii;");
  fragBuilder->codeAppend(
      "highp float d = min(max(q.x / radii.x, q.y / radii.y), 0.0) + length(max(q / radii, 0.0)) - 1.0;");
  fragBuilder->codeAppend("highp float outerCoverage = step(d, 0.0);");
  if (stroke_) {
    fragBuilder->codeAppendf("highp vec2 sw = %s;", strokeWidth.name.c_str());
    fragBuilder->codeAppend("highp vec2 innerHalfSize = halfSize - 2.0 * sw;");
    fragBuilder->codeAppend("highp vec2 innerRadii = max(radii - 2.0 * sw, vec2(0.0));");
    fragBuilder->codeAppend("highp float innerCoverage = 0.0;");
    fragBuilder->codeAppend("if (innerHalfSize.x > 0.0 && innerHalfSize.y > 0.0) {");
    fragBuilder->codeAppend("  highp vec2 qi = abs(localCoord - center) - innerHalfSize + innerRadii;");
    fragBuilder->codeAppend("  highp vec2 safeInnerRadii = max(innerRadii, vec2(0.001));");
    fragBuilder->codeAppend(
        "  highp float di = min(max(qi.x / safeInnerRadii.x, qi.y / safeInnerRadii.y), 0.0) + "
        "length(max(qi / safeInnerRadii, vec2(0.0))) - 1.0;");
    fragBuilder->codeAppend("  innerCoverage = step(di, 0.0);");
    fragBuilder->codeAppend("}");
    fragBuilder->codeAppend("highp float coverage = outerCoverage * (1.0 - innerCoverage);");
  } else {
    fragBuilder->codeAppend("highp float coverage = outerCoverage;");
  }
  fragBuilder->codeAppendf("%s = vec4(coverage);", args.outputCoverage.c_str());
}

void NonAARRectGeometryProcessor::setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
                                          FPCoordTransformIter* transformIter) const {
  setTransformDataHelper(Matrix::I(), vertexUniformData, transformIter);
  if (commonColor_) fragmentUniformData->setData("Color", *commonColor_);
}

ComplexNonAARRectGeometryProcessor* ComplexNonAARRectGeometryProcessor::Make(
    BlockAllocator* allocator, bool stroke, std::optional<Color> commonColor) {
  return MakeInAllocator<ComplexNonAARRectGeometryProcessor>(allocator, stroke, commonColor);
}

ComplexNonAARRectGeometryProcessor::ComplexNonAARRectGeometryProcessor(bool stroke,
                                                                       std::optional<Color> commonColor)
    : GeometryProcessor(ProcessorClassID<ComplexNonAARRectGeometryProcessor>()),
      position_{"inPosition", VertexFormat::Float2},
      localCoord_{"inLocalCoord", VertexFormat::Float2},
      xRadii_{"inXRadii", VertexFormat::Float4},
      yRadii_{"inYRadii", VertexFormat::Float4},
      rectBounds_{"inRectBounds", VertexFormat::Float4},
      stroke_(stroke),
      commonColor_(commonColor) {
  if (!commonColor) color_ = {"inColor", VertexFormat::UByte4Normalized};
  if (stroke) strokeWidth_ = {"inStrokeWidth", VertexFormat::Float2};
  const Attribute attributes[] = {position_,   localCoord_, xRadii_,     yRadii_,
                                  rectBounds_, color_,      strokeWidth_};
  setVertexAttributes(attributes, 7);
}

void ComplexNonAARRectGeometryProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(KeyWord(stroke_, commonColor_.has_value()));
}

void ComplexNonAARRectGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  args.varyingHandler->emitAttributes(*this);
  emitColor(args, commonColor_.has_value(), color_);
  vertBuilder->emitNormalizedPosition(position_.name);
  auto localCoord = PassThroughAttribute(args, "localCoord", SLType::Float2, localCoord_);
  auto xRadii = PassThroughAttribute(args, "xRadii", SLType::Float4, xRadii_);
  auto yRadii = PassThroughAttribute(args, "yRadii", SLType::Float4, yRadii_);
  auto bounds = PassThroughAttribute(args, "rectBounds", SLType::Float4, rectBounds_);
  Varying strokeWidth;
  if (stroke_) strokeWidth = PassThroughAttribute(args, "strokeWidth", SLType::Float2, strokeWidth_);
  emitTransforms(args, vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar(position_.name, SLType::Float2));
  fragBuilder->codeAppendf("highp vec2 localCoord = %s;", localCoord.name.c_str());
  fragBuilder->codeAppendf("highp vec4 xR = %s;", xRadii.name.c_str());
  fragBuilder->codeAppendf("highp vec4 yR = %s;", yRadii.name.c_str());
  fragBuilder->codeAppendf("highp vec4 bounds = %s;", bounds.name.c_str());
  fragBuilder->codeAppend("highp vec4 cornersX = vec4(bounds.x, bounds.z, bounds.z, bounds.x);");
  fragBuilder->codeAppend("highp vec4 cornersY = vec4(bounds.y, bounds.y, bounds.w, bounds.w);");
  fragBuilder->codeAppend("highp vec4 signsX = vec4(1.0, -1.0, -1.0, 1.0);");
  fragBuilder->codeAppend("highp vec4 signsY = vec4(1.0, 1.0, -1.0, -1.0);");
  fragBuilder->codeAppend("highp vec4 dx = (vec4(localCoord.x) - cornersX) * signsX;");
  fragBuilder->codeAppend("highp vec4 dy = (vec4(localCoord.y) - cornersY) * signsY;");
  fragBuilder->codeAppend("highp vec4 inBox = step(dx, xR) * step(dy, yR);");
  fragBuilder->codeAppend(
      "highp vec4 prefixSum = vec4(0.0, inBox.x, inBox.x + inBox.y, inBox.x + inBox.y + inBox.z);");
  fragBuilder->codeAppend("inBox *= step(prefixSum, vec4(0.5));");
  fragBuilder->codeAppend("highp float inAnyCorner = dot(inBox, vec4(1.0));");
  fragBuilder->codeAppend("highp vec4 arcCentersX = cornersX + signsX * xR;");
  fragBuilder->codeAppend("highp vec4 arcCentersY = cornersY + signsY * yR;");
  fragBuilder->codeAppend("highp vec2 arcCenter = vec2(dot(inBox, arcCentersX), dot(inBox, arcCentersY));");
  fragBuilder->codeAppend("highp vec2 radii = max(vec2(dot(inBox, xR), dot(inBox, yR)), vec2(1e-6));");
  fragBuilder->codeAppend("highp vec2 ellipseOffset = (localCoord - arcCenter) / radii;");
  fragBuilder->codeAppend("highp float insideEllipse = step(dot(ellipseOffset, ellipseOffset), 1.0);");
  fragBuilder->codeAppend("highp float outerCoverage = mix(1.0, insideEllipse, inAnyCorner);");
  if (stroke_) {
    fragBuilder->codeAppendf("highp vec2 sw = %s;", strokeWidth.name.c_str());
    fragBuilder->codeAppend("highp vec2 innerRadii = max(radii - 2.0 * sw, vec2(1e-6));");
    fragBuilder->codeAppend("highp vec2 innerEllipseOffset = (localCoord - arcCenter) / innerRadii;");
    fragBuilder->codeAppend(
        "highp float insideInnerEllipse = step(dot(innerEllipseOffset, innerEllipseOffset), 1.0);");
    fragBuilder->codeAppend("highp vec2 center = (bounds.xy + bounds.zw) * 0.5;");
    fragBuilder->codeAppend("highp vec2 halfSize = (bounds.zw - bounds.xy) * 0.5;");
    fragBuilder->codeAppend("highp vec2 innerHalfSize = halfSize - 2.0 * sw;");
    fragBuilder->codeAppend("highp vec2 p = abs(localCoord - center);");
    fragBuilder->codeAppend(
        "highp float insideInnerRect = step(0.0, innerHalfSize.x) * step(0.0, innerHalfSize.y) * "
        "step(p.x, innerHalfSize.x) * step(p.y, innerHalfSize.y);");
    fragBuilder->codeAppend(
        "highp float innerCoverage = mix(insideInnerRect, insideInnerEllipse, inAnyCorner);");
    fragBuilder->codeAppend("highp float coverage = outerCoverage * (1.0 - innerCoverage);");
  } else {
    fragBuilder->codeAppend("highp float coverage = outerCoverage;");
  }
  fragBuilder->codeAppendf("%s = vec4(coverage);", args.outputCoverage.c_str());
}

void ComplexNonAARRectGeometryProcessor::setData(UniformData* vertexUniformData,
                                                 UniformData* fragmentUniformData,
                                                 FPCoordTransformIter* transformIter) const {
  setTransformDataHelper(Matrix::I(), vertexUniformData, transformIter);
  if (commonColor_) fragmentUniformData->setData("Color", *commonColor_);
}

}  // namespace vexa
