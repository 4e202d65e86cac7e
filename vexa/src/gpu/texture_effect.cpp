#include "vexa/src/gpu/texture_effect.h"

#include <cmath>

#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {
namespace {

constexpr int kI420 = 1;
constexpr int kNV12 = 2;

bool IsLimitedYUVColorRange(int colorSpace) {
  return colorSpace < 5 && colorSpace % 2 == 0;
}

// Columns Y, U, V of the conversion to RGB, each R, G, B.
constexpr float kYUVToRGB[7][9] = {
    {1.164384f, 1.164384f, 1.164384f, 0, -0.391762f, 2.017232f, 1.596027f, -0.812968f, 0},
    {1, 1, 1, 0, -0.344136f, 1.772f, 1.402f, -0.714136f, 0},
    {1.164384f, 1.164384f, 1.164384f, 0, -0.213249f, 2.112402f, 1.792741f, -0.532909f, 0},
    {1, 1, 1, 0, -0.187324f, 1.8556f, 1.5748f, -0.468124f, 0},
    {1.164384f, 1.164384f, 1.164384f, 0, -0.187326f, 2.141772f, 1.678674f, -0.650424f, 0},
    {1, 1, 1, 0, -0.164553f, 1.8814f, 1.4746f, -0.571353f, 0},
    {1, 1, 1, 0, -0.344136f, 1.772f, 1.402f, -0.714136f, 0},
};

void AppendClamp(FragmentShaderBuilder* fsb, const std::string& vertexCoord, const std::string& finalCoord,
                 const std::string& subsetName, const std::string& clampName) {
  fsb->codeAppendf("%s = %s;", finalCoord.c_str(), vertexCoord.c_str());
  if (!clampName.empty()) {
    fsb->codeAppend("{");
    fsb->codeAppendf("%s = clamp(%s, %s.xy, %s.zw);", finalCoord.c_str(), vertexCoord.c_str(),
                     clampName.c_str(), clampName.c_str());
    fsb->codeAppend("}");
  }
  if (!subsetName.empty()) {
    fsb->codeAppendf("%s = clamp(%s, %s.xy, %s.zw);", finalCoord.c_str(), finalCoord.c_str(),
                     subsetName.c_str(), subsetName.c_str());
  }
}

}  // namespace

FragmentProcessor* TextureEffect::Make(BlockAllocator* allocator, std::shared_ptr<TextureProxy> proxy,
                                       const TextureSamplingArgs& args, const Matrix& uvMatrix,
                                       bool forceAsMask) {
  if (proxy == nullptr) return nullptr;
  const bool alphaOnly = proxy->isAlphaOnly();
  FragmentProcessor* effect = MakeWithAlphaStart(allocator, std::move(proxy), args, {0, 0}, uvMatrix);
  if (forceAsMask && !alphaOnly) return MulInputByChildAlpha(allocator, effect);
  return effect;
}

TextureEffect* TextureEffect::MakeWithAlphaStart(BlockAllocator* allocator,
                                                 std::shared_ptr<TextureProxy> proxy,
                                                 const TextureSamplingArgs& args, const Point& alphaStart,
                                                 const Matrix& uvMatrix) {
  if (proxy == nullptr) return nullptr;
  return MakeInAllocator<TextureEffect>(allocator, std::move(proxy), args, alphaStart, uvMatrix);
}

TextureEffect::TextureEffect(std::shared_ptr<TextureProxy> proxy, const TextureSamplingArgs& args,
                             const Point& alphaStart, const Matrix& uvMatrix)
    : FragmentProcessor(ProcessorClassID<TextureEffect>()),
      textureProxy_(std::move(proxy)),
      samplerState_{AddressMode::ClampToEdge, AddressMode::ClampToEdge, args.minFilterMode,
                    args.magFilterMode, args.mipmapMode},
      constraint_(args.constraint),
      alphaStart_(alphaStart),
      coordTransform_(uvMatrix, textureProxy_.get()),
      subset_(args.subset) {
  addCoordTransform(&coordTransform_);
}

std::shared_ptr<TextureView> TextureEffect::view() const {
  return textureProxy_->getTextureView();
}

bool TextureEffect::needSubset(const TextureView* view) const {
  const auto texture = view->getTexture();
  const int width = textureProxy_->width();
  const int height = textureProxy_->height();
  if (subset_.has_value() &&
      (subset_->left > 0 || subset_->top > 0 || subset_->right < static_cast<float>(width) ||
       subset_->bottom < static_cast<float>(height))) {
    return true;
  }
  return width != texture->width() || height != texture->height() || texture->type() == TextureType::External;
}

size_t TextureEffect::numTextureSamplers() const {
  auto textureView = view();
  if (textureView == nullptr) return 0;
  if (textureView->isYUV()) return static_cast<const YUVTextureView*>(textureView.get())->planeCount();
  return 1;
}

std::shared_ptr<GPUTexture> TextureEffect::textureAt(size_t index) const {
  auto textureView = view();
  if (textureView == nullptr) return nullptr;
  if (textureView->isYUV()) return static_cast<const YUVTextureView*>(textureView.get())->plane(index);
  return textureView->getTexture();
}

void TextureEffect::onComputeProcessorKey(BytesKey* key) const {
  auto textureView = view();
  if (textureView == nullptr) return;
  uint32_t flags = 0;
  if (alphaStart_.x == 0 && alphaStart_.y == 0) flags |= 1;
  if (textureProxy_->isAlphaOnly()) flags |= 2;
  if (textureView->isYUV()) {
    const auto* yuv = static_cast<const YUVTextureView*>(textureView.get());
    if (yuv->yuvFormat() != kI420) flags |= 4;
    if (!IsLimitedYUVColorRange(yuv->yuvColorSpace())) flags |= 8;
  }
  if (needSubset(textureView.get())) flags |= 16;
  if (constraint_ == 0) flags |= 32;
  if (coordTransform_.matrix.hasPerspective()) flags |= 64;
  key->write(flags);
}

std::string TextureEffect::subsetUniform(EmitArgs& args, const TextureView* view) const {
  if (!needSubset(view)) return "";
  return args.uniformHandler->addUniform("Subset", UniformFormat::Float4, ShaderStage::Fragment);
}

void TextureEffect::emitCode(EmitArgs& args) const {
  auto textureView = view();
  const char* out = args.outputColor.c_str();
  if (textureView == nullptr) {
    args.fragBuilder->codeAppendf("%s = vec4(0.0);", out);
    return;
  }
  if (textureView->isYUV()) {
    emitYUV(args, textureView.get());
  } else {
    emitRGBA(args, textureView.get());
  }
  if (textureProxy_->isAlphaOnly()) {
    args.fragBuilder->codeAppendf("%s = %s.a * %s;", out, out, args.inputColor.c_str());
  } else {
    args.fragBuilder->codeAppendf("%s = %s * %s.a;", out, out, args.inputColor.c_str());
  }
}

void TextureEffect::emitRGBA(EmitArgs& args, const TextureView* view) const {
  auto* fsb = args.fragBuilder;
  auto vertexCoord = fsb->emitPerspTextCoord(args.transformedCoords[0]);
  const auto subset = subsetUniform(args, view);
  fsb->codeAppendf("highp vec2 %s;", "finalCoord");
  AppendClamp(fsb, vertexCoord, "finalCoord", subset, constraint_ == 0 ? args.subsetVaryingName : "");
  fsb->codeAppend("vec4 color = ");
  fsb->appendTextureLookup(args.textureSamplers[0], "finalCoord");
  fsb->codeAppend(";");
  if (alphaStart_.x != 0 || alphaStart_.y != 0) {
    fsb->codeAppend("color = clamp(color, 0.0, 1.0);");
    auto alphaStart =
        args.uniformHandler->addUniform("AlphaStart", UniformFormat::Float2, ShaderStage::Fragment);
    fsb->codeAppendf("highp vec2 %s = %s + %s;", "alphaVertexColor", "finalCoord", alphaStart.c_str());
    fsb->codeAppend("vec4 alpha = ");
    fsb->appendTextureLookup(args.textureSamplers[0], "alphaVertexColor");
    fsb->codeAppend(";");
    fsb->codeAppend("alpha = clamp(alpha, 0.0, 1.0);");
    fsb->codeAppend("color = vec4(color.rgb * alpha.r, alpha.r);");
  }
  fsb->codeAppendf("%s = color;", args.outputColor.c_str());
}

void TextureEffect::emitYUV(EmitArgs& args, const TextureView* view) const {
  auto* fsb = args.fragBuilder;
  const auto* yuvView = static_cast<const YUVTextureView*>(view);
  const auto vertexCoord = fsb->emitPerspTextCoord(args.transformedCoords[0]);
  const auto subset = subsetUniform(args, view);
  const std::string clamp = constraint_ == 0 ? args.subsetVaryingName : "";
  fsb->codeAppendf("highp vec2 %s;", "finalCoord");
  AppendClamp(fsb, vertexCoord, "finalCoord", subset, clamp);
  fsb->codeAppend("vec3 yuv;");
  fsb->codeAppend("yuv.x = ");
  fsb->appendTextureLookup(args.textureSamplers[0], "finalCoord");
  fsb->codeAppend(".r;");
  if (yuvView->yuvFormat() == kNV12) {
    AppendClamp(fsb, vertexCoord, "finalCoord", subset, clamp);
    fsb->codeAppend("yuv.yz = ");
    fsb->appendTextureLookup(args.textureSamplers[1], "finalCoord");
    fsb->codeAppend(".ra;");
  } else if (yuvView->yuvFormat() == kI420) {
    AppendClamp(fsb, vertexCoord, "finalCoord", subset, clamp);
    fsb->codeAppend("yuv.y = ");
    fsb->appendTextureLookup(args.textureSamplers[1], "finalCoord");
    fsb->codeAppend(".r;");
    AppendClamp(fsb, vertexCoord, "finalCoord", subset, clamp);
    fsb->codeAppend("yuv.z = ");
    fsb->appendTextureLookup(args.textureSamplers[2], "finalCoord");
    fsb->codeAppend(".r;");
  }
  if (IsLimitedYUVColorRange(yuvView->yuvColorSpace())) fsb->codeAppend("yuv.x -= (16.0 / 255.0);");
  fsb->codeAppend("yuv.yz -= vec2(0.5, 0.5);");
  auto matrix =
      args.uniformHandler->addUniform("Mat3ColorConversion", UniformFormat::Float3x3, ShaderStage::Fragment);
  fsb->codeAppendf("vec3 rgb = clamp(%s * yuv, 0.0, 1.0);", matrix.c_str());
  if (alphaStart_.x != 0 || alphaStart_.y != 0) {
    auto alphaStart =
        args.uniformHandler->addUniform("AlphaStart", UniformFormat::Float2, ShaderStage::Fragment);
    fsb->codeAppendf("highp vec2 %s = %s + %s;", "alphaVertexColor", "finalCoord", alphaStart.c_str());
    fsb->codeAppend("float yuv_a = ");
    fsb->appendTextureLookup(args.textureSamplers[0], "alphaVertexColor");
    fsb->codeAppend(".r;");
    fsb->codeAppend("yuv_a = (yuv_a - 16.0/255.0) / (219.0/255.0 - 1.0/255.0);");
    fsb->codeAppend("yuv_a = clamp(yuv_a, 0.0, 1.0);");
    fsb->codeAppendf("%s = vec4(rgb * yuv_a, yuv_a);", args.outputColor.c_str());
  } else {
    fsb->codeAppendf("%s = vec4(rgb, 1.0);", args.outputColor.c_str());
  }
}

void TextureEffect::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  auto textureView = view();
  if (textureView == nullptr) return;
  if (alphaStart_.x != 0 || alphaStart_.y != 0) {
    fragmentUniformData->setData("AlphaStart", textureView->getTextureCoord(alphaStart_.x, alphaStart_.y));
  }
  if (textureView->isYUV()) {
    const int colorSpace = static_cast<const YUVTextureView*>(textureView.get())->yuvColorSpace();
    if (colorSpace >= 0 && colorSpace <= 6) {
      const float* m = kYUVToRGB[colorSpace];
      const float columns[12] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0};
      fragmentUniformData->setData("Mat3ColorConversion", columns);
    }
  }
  if (!needSubset(textureView.get())) return;
  const auto texture = textureView->getTexture();
  auto rect = subset_.value_or(
      Rect::MakeWH(static_cast<float>(textureProxy_->width()), static_cast<float>(textureProxy_->height())));
  if (samplerState_.minFilterMode == FilterMode::Nearest &&
      samplerState_.magFilterMode == FilterMode::Nearest) {
    rect = Rect::MakeLTRB(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right),
                          std::ceil(rect.bottom));
  }
  const float inset = texture->type() == TextureType::External ? 1.0f : 0.5f;
  rect = Rect::MakeLTRB(rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset);
  if (textureView->origin() == ImageOrigin::BottomLeft) {
    const auto height = static_cast<float>(texture->height());
    rect = Rect::MakeLTRB(rect.left, height - rect.bottom, rect.right, height - rect.top);
  }
  if (texture->type() != TextureType::Rectangle) {
    const auto leftTop = textureView->getTextureCoord(rect.left, rect.top);
    const auto rightBottom = textureView->getTextureCoord(rect.right, rect.bottom);
    rect = Rect::MakeLTRB(leftTop.x, leftTop.y, rightBottom.x, rightBottom.y);
  }
  fragmentUniformData->setData("Subset", rect);
}

}  // namespace vexa
