#include "vexa/src/gpu/tiled_texture_effect.h"

#include <cmath>

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {
namespace {

using Mode = TiledTextureEffect::ShaderMode;

bool NeedsSubset(Mode m) {
  return m == Mode::RepeatNearestNone || m == Mode::RepeatLinearNone || m == Mode::RepeatLinearMipmap ||
         m == Mode::RepeatNearestMipmap || m == Mode::MirrorRepeat || m == Mode::ClampToBorderNearest;
}
bool Clamps(Mode m) {
  return m != Mode::None && m != Mode::ClampToBorderNearest;
}
bool UsesTexelSpace(Mode m) {
  return m == Mode::RepeatLinearNone || m == Mode::RepeatLinearMipmap || m == Mode::RepeatNearestMipmap ||
         m == Mode::ClampToBorderNearest || m == Mode::ClampToBorderFilter;
}
bool ExtraRead(Mode m) {
  return m == Mode::RepeatLinearMipmap || m == Mode::RepeatNearestMipmap;
}
bool SeamBlend(Mode m) {
  return m == Mode::RepeatLinearNone || m == Mode::RepeatLinearMipmap;
}

struct Axis {
  AddressMode hwWrap = AddressMode::ClampToEdge;
  Mode mode = Mode::None;
  float subsetLo = 0, subsetHi = 0, clampLo = 0, clampHi = 0;
};

Axis DecideAxis(int size, AddressMode wrap, float lo, float hi, const SamplerState& state, bool is2D,
                bool hasMipmaps, bool clampToBorderSupport) {
  Axis axis;
  const bool hardware = (wrap != AddressMode::ClampToBorder || clampToBorderSupport) &&
                        (is2D || wrap == AddressMode::ClampToEdge || wrap == AddressMode::ClampToBorder);
  if (hardware && lo <= 0 && hi >= static_cast<float>(size)) {
    axis.hwWrap = wrap;
    return axis;
  }
  const bool bothNearest =
      state.minFilterMode == FilterMode::Nearest && state.magFilterMode == FilterMode::Nearest;
  if (bothNearest) {
    lo = std::floor(lo);
    hi = std::ceil(hi);
  }
  axis.subsetLo = lo;
  axis.subsetHi = hi;
  axis.clampLo = lo + 0.5f;
  axis.clampHi = hi - 0.5f;
  if (axis.clampLo > axis.clampHi) axis.clampLo = axis.clampHi = (axis.clampLo + axis.clampHi) / 2;
  const bool nearest =
      state.minFilterMode == FilterMode::Nearest || state.magFilterMode == FilterMode::Nearest;
  const auto mipmap = hasMipmaps ? state.mipmapMode : MipmapMode::None;
  switch (wrap) {
    case AddressMode::ClampToEdge:
      axis.mode = Mode::Clamp;
      break;
    case AddressMode::Repeat:
      if (mipmap != MipmapMode::None) {
        axis.mode = nearest ? Mode::RepeatNearestMipmap : Mode::RepeatLinearMipmap;
      } else {
        axis.mode = nearest ? Mode::RepeatNearestNone : Mode::RepeatLinearNone;
      }
      break;
    case AddressMode::MirrorRepeat:
      axis.mode = Mode::MirrorRepeat;
      break;
    case AddressMode::ClampToBorder:
      axis.mode = nearest ? Mode::ClampToBorderNearest : Mode::ClampToBorderFilter;
      break;
  }
  return axis;
}

bool ClampToBorderSupport(const TextureView* view) {
  auto* context = view->getContext();
  return context != nullptr && context->gpu()->features()->clampToBorder;
}

}  // namespace

TiledTextureEffect::Sampling::Sampling(const TextureView* view, const SamplerState& state, const Rect& subset,
                                       bool clampToBorderSupport)
    : minFilterMode(state.minFilterMode), magFilterMode(state.magFilterMode), mipmapMode(state.mipmapMode) {
  const auto texture = view->getTexture();
  const bool is2D = texture->type() == TextureType::TwoD;
  const auto x = DecideAxis(texture->width(), state.wrapModeX, subset.left, subset.right, state, is2D,
                            view->hasMipmaps(), clampToBorderSupport);
  const auto y = DecideAxis(texture->height(), state.wrapModeY, subset.top, subset.bottom, state, is2D,
                            view->hasMipmaps(), clampToBorderSupport);
  hwWrapModeX = x.hwWrap;
  hwWrapModeY = y.hwWrap;
  shaderModeX = x.mode;
  shaderModeY = y.mode;
  shaderSubset = Rect::MakeLTRB(x.subsetLo, y.subsetLo, x.subsetHi, y.subsetHi);
  shaderClamp = Rect::MakeLTRB(x.clampLo, y.clampLo, x.clampHi, y.clampHi);
}

FragmentProcessor* TiledTextureEffect::Make(BlockAllocator* allocator, std::shared_ptr<TextureProxy> proxy,
                                            AddressMode tileModeX, AddressMode tileModeY,
                                            const TextureSamplingArgs& args, const Matrix& uvMatrix,
                                            bool forceAsMask) {
  if (proxy == nullptr) return nullptr;
  if (tileModeX == AddressMode::ClampToEdge && tileModeY == AddressMode::ClampToEdge) {
    return TextureEffect::Make(allocator, std::move(proxy), args, uvMatrix, forceAsMask);
  }
  const bool alphaOnly = proxy->isAlphaOnly();
  const SamplerState state = {tileModeX, tileModeY, args.minFilterMode, args.magFilterMode, args.mipmapMode};
  FragmentProcessor* effect = MakeInAllocator<TiledTextureEffect>(allocator, std::move(proxy), state,
                                                                  args.constraint, uvMatrix, args.subset);
  if (effect != nullptr && forceAsMask && !alphaOnly) return MulInputByChildAlpha(allocator, effect);
  return effect;
}

TiledTextureEffect::TiledTextureEffect(std::shared_ptr<TextureProxy> proxy, const SamplerState& samplerState,
                                       int32_t constraint, const Matrix& uvMatrix,
                                       const std::optional<Rect>& subset)
    : FragmentProcessor(ProcessorClassID<TiledTextureEffect>()),
      textureProxy_(std::move(proxy)),
      samplerState_(samplerState),
      coordTransform_(uvMatrix, textureProxy_.get()),
      subset_(subset.value_or(Rect::MakeWH(static_cast<float>(textureProxy_->width()),
                                           static_cast<float>(textureProxy_->height())))),
      constraint_(constraint) {
  addCoordTransform(&coordTransform_);
}

std::shared_ptr<TextureView> TiledTextureEffect::view() const {
  auto textureView = textureProxy_->getTextureView();
  return textureView != nullptr && !textureView->isYUV() ? textureView : nullptr;
}

TiledTextureEffect::Sampling TiledTextureEffect::sampling(const TextureView* view) const {
  return Sampling(view, samplerState_, subset_, ClampToBorderSupport(view));
}

std::shared_ptr<GPUTexture> TiledTextureEffect::textureAt(size_t) const {
  auto textureView = view();
  return textureView != nullptr ? textureView->getTexture() : nullptr;
}

SamplerState TiledTextureEffect::samplerStateAt(size_t) const {
  auto textureView = view();
  if (textureView == nullptr) return {};
  const auto decision = sampling(textureView.get());
  return {decision.hwWrapModeX, decision.hwWrapModeY, decision.minFilterMode, decision.magFilterMode,
          decision.mipmapMode};
}

void TiledTextureEffect::onComputeProcessorKey(BytesKey* key) const {
  auto textureView = view();
  if (textureView == nullptr) return;
  key->write(static_cast<uint32_t>(textureProxy_->isAlphaOnly() ? 1 : 0));
  const auto decision = sampling(textureView.get());
  uint32_t word = static_cast<uint32_t>(decision.shaderModeX) | static_cast<uint32_t>(decision.shaderModeY)
                                                                    << 4;
  if (constraint_ == 0) word |= 1 << 8;
  if (coordTransform_.matrix.hasPerspective()) word |= 1 << 9;
  key->write(word);
}

void TiledTextureEffect::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  const char* out = args.outputColor.c_str();
  auto textureView = view();
  if (textureView == nullptr) {
    fsb->codeAppendf("%s = vec4(0.0);", out);
    return;
  }
  const auto decision = sampling(textureView.get());
  const Mode modes[2] = {decision.shaderModeX, decision.shaderModeY};
  const bool isRectangle = textureView->getTexture()->type() == TextureType::Rectangle;
  auto coord = fsb->emitPerspTextCoord(args.transformedCoords[0]);
  if (modes[0] == Mode::None && modes[1] == Mode::None) {
    fsb->codeAppendf("%s = ", out);
    fsb->appendTextureLookup(args.textureSamplers[0], coord);
    fsb->codeAppend(";");
  } else {
    auto* u = args.uniformHandler;
    std::string subset, clamp, dimension;
    if (NeedsSubset(modes[0]) || NeedsSubset(modes[1])) {
      subset = u->addUniform("Subset", UniformFormat::Float4, ShaderStage::Fragment);
    }
    if (Clamps(modes[0]) || Clamps(modes[1])) {
      clamp = u->addUniform("Clamp", UniformFormat::Float4, ShaderStage::Fragment);
    }
    if ((UsesTexelSpace(modes[0]) || UsesTexelSpace(modes[1])) && !isRectangle) {
      dimension = u->addUniform("Dimension", UniformFormat::Float2, ShaderStage::Fragment);
    }
    const char* S = subset.c_str();
    const char* L = clamp.c_str();
    fsb->codeAppendf("highp vec2 inCoord = %s;", coord.c_str());
    if (!dimension.empty()) fsb->codeAppendf("inCoord /= %s;", dimension.c_str());
    const bool extraX = ExtraRead(modes[0]);
    const bool extraY = ExtraRead(modes[1]);
    if (extraX || extraY) fsb->codeAppend("highp vec2 extraRepeatCoord;");
    if (extraX) fsb->codeAppend("float repeatCoordWeightX;");
    if (extraY) fsb->codeAppend("float repeatCoordWeightY;");
    fsb->codeAppend("highp vec2 subsetCoord;");
    struct AxisNames {
      const char *c, *lo, *hi, *extra, *weight;
    };
    const AxisNames names[2] = {{"x", "x", "z", "extraRepeatCoord.x", "repeatCoordWeightX"},
                                {"y", "y", "w", "extraRepeatCoord.y", "repeatCoordWeightY"}};
    for (int i = 0; i < 2; ++i) {
      const auto& n = names[i];
      switch (modes[i]) {
        case Mode::None:
        case Mode::Clamp:
        case Mode::ClampToBorderNearest:
        case Mode::ClampToBorderFilter:
          fsb->codeAppendf("subsetCoord.%s = inCoord.%s;", n.c, n.c);
          break;
        case Mode::RepeatNearestNone:
        case Mode::RepeatLinearNone:
          fsb->codeAppendf("subsetCoord.%s = mod(inCoord.%s - %s.%s, %s.%s - %s.%s) + %s.%s;", n.c, n.c, S,
                           n.lo, S, n.hi, S, n.lo, S, n.lo);
          break;
        case Mode::RepeatLinearMipmap:
        case Mode::RepeatNearestMipmap:
          fsb->codeAppend("{");
          fsb->codeAppendf("highp float w = %s.%s - %s.%s;", S, n.hi, S, n.lo);
          fsb->codeAppend("highp float w2 = 2.0 * w;");
          fsb->codeAppendf("highp float d = inCoord.%s - %s.%s;", n.c, S, n.lo);
          fsb->codeAppend("highp float m = mod(d, w2);");
          fsb->codeAppend("highp float o = mix(m, w2 - m, step(w, m));");
          fsb->codeAppendf("subsetCoord.%s = o + %s.%s;", n.c, S, n.lo);
          fsb->codeAppendf("%s = w - o + %s.%s;", n.extra, S, n.lo);
          fsb->codeAppend("highp float hw = w / 2.0;");
          fsb->codeAppend("highp float n = mod(d - hw, w2);");
          fsb->codeAppendf("%s = clamp(mix(n, w2 - n, step(w, n)) - hw + 0.5, 0.0, 1.0);", n.weight);
          fsb->codeAppend("}");
          break;
        case Mode::MirrorRepeat:
          fsb->codeAppend("{");
          fsb->codeAppendf("highp float w = %s.%s - %s.%s;", S, n.hi, S, n.lo);
          fsb->codeAppend("highp float w2 = 2.0 * w;");
          fsb->codeAppendf("highp float m = mod(inCoord.%s - %s.%s, w2);", n.c, S, n.lo);
          fsb->codeAppendf("subsetCoord.%s = mix(m, w2 - m, step(w, m)) + %s.%s;", n.c, S, n.lo);
          fsb->codeAppend("}");
          break;
      }
    }
    fsb->codeAppend("highp vec2 clampedCoord;");
    const bool clampX = Clamps(modes[0]);
    const bool clampY = Clamps(modes[1]);
    if (clampX && clampY) {
      fsb->codeAppendf("clampedCoord = clamp(subsetCoord, %s.xy, %s.zw);", L, L);
    } else if (!clampX && !clampY) {
      fsb->codeAppend("clampedCoord = subsetCoord;");
    } else {
      if (clampX) {
        fsb->codeAppendf("clampedCoord.x = clamp(subsetCoord.x, %s.x, %s.z);", L, L);
      } else {
        fsb->codeAppend("clampedCoord.x = subsetCoord.x;");
      }
      if (clampY) {
        fsb->codeAppendf("clampedCoord.y = clamp(subsetCoord.y, %s.y, %s.w);", L, L);
      } else {
        fsb->codeAppend("clampedCoord.y = subsetCoord.y;");
      }
    }
    // Strict sampling keeps to the geometry's subset; without one there is nothing to clamp to.
    if (constraint_ == 0 && !args.subsetVaryingName.empty()) {
      std::string rect = args.subsetVaryingName;
      if (!dimension.empty()) {
        fsb->codeAppendf("highp vec4 extraSubset = %s;", rect.c_str());
        fsb->codeAppendf("extraSubset.xy /= %s;", dimension.c_str());
        fsb->codeAppendf("extraSubset.zw /= %s;", dimension.c_str());
        rect = "extraSubset";
      }
      fsb->codeAppendf("clampedCoord = clamp(clampedCoord, %s.xy, %s.zw);", rect.c_str(), rect.c_str());
    }
    auto read = [&](const char* name, const std::string& at) {
      fsb->codeAppendf("vec4 %s = ", name);
      fsb->appendTextureLookup(args.textureSamplers[0],
                               dimension.empty() ? at : "(" + at + ") * " + dimension);
      fsb->codeAppend(";");
    };
    if (extraX && extraY) {
      fsb->codeAppendf("extraRepeatCoord = clamp(extraRepeatCoord, %s.xy, %s.zw);", L, L);
      read("textureColor1", "clampedCoord");
      read("textureColor2", "vec2(extraRepeatCoord.x, clampedCoord.y)");
      read("textureColor3", "vec2(clampedCoord.x, extraRepeatCoord.y)");
      read("textureColor4", "vec2(extraRepeatCoord.x, extraRepeatCoord.y)");
      fsb->codeAppend(
          "vec4 textureColor = mix(mix(textureColor1, textureColor2, repeatCoordWeightX), mix(textureColor3, "
          "textureColor4, repeatCoordWeightX), repeatCoordWeightY);");
    } else if (extraX) {
      fsb->codeAppendf("extraRepeatCoord.x = clamp(extraRepeatCoord.x, %s.x, %s.z);", L, L);
      read("textureColor1", "clampedCoord");
      read("textureColor2", "vec2(extraRepeatCoord.x, clampedCoord.y)");
      fsb->codeAppend("vec4 textureColor = mix(textureColor1, textureColor2, repeatCoordWeightX);");
    } else if (extraY) {
      fsb->codeAppendf("extraRepeatCoord.y = clamp(extraRepeatCoord.y, %s.y, %s.w);", L, L);
      read("textureColor1", "clampedCoord");
      read("textureColor2", "vec2(clampedCoord.x, extraRepeatCoord.y)");
      fsb->codeAppend("vec4 textureColor = mix(textureColor1, textureColor2, repeatCoordWeightY);");
    } else {
      read("textureColor", "clampedCoord");
    }
    auto hasError = [](Mode m) { return SeamBlend(m) || m == Mode::ClampToBorderFilter; };
    if (hasError(modes[0])) {
      fsb->codeAppend("highp float errX = subsetCoord.x - clampedCoord.x;");
      if (SeamBlend(modes[0])) fsb->codeAppendf("highp float repeatCoordX = errX > 0.0 ? %s.x : %s.z;", L, L);
    }
    if (hasError(modes[1])) {
      fsb->codeAppend("highp float errY = subsetCoord.y - clampedCoord.y;");
      if (SeamBlend(modes[1])) fsb->codeAppendf("highp float repeatCoordY = errY > 0.0 ? %s.y : %s.w;", L, L);
    }
    const bool blendX = SeamBlend(modes[0]);
    const bool blendY = SeamBlend(modes[1]);
    std::string q = "if";
    if (blendX && blendY) {
      read("repeatReadX", "vec2(repeatCoordX, clampedCoord.y)");
      read("repeatReadY", "vec2(clampedCoord.x, repeatCoordY)");
      read("repeatReadXY", "vec2(repeatCoordX, repeatCoordY)");
      fsb->codeAppend("if (errX != 0.0 && errY != 0.0) {");
      fsb->codeAppend("errX = abs(errX);");
      fsb->codeAppend(
          "textureColor = mix(mix(textureColor, repeatReadX, errX), mix(repeatReadY, repeatReadXY, errX), "
          "abs(errY));");
      fsb->codeAppend("}");
      q = "else if";
    }
    if (blendX) {
      fsb->codeAppendf("%s (errX != 0.0) {", q.c_str());
      if (!blendY) read("repeatReadX", "vec2(repeatCoordX, clampedCoord.y)");
      // The weight is the distance past the clamp edge on either side of the seam.
      fsb->codeAppend("textureColor = mix(textureColor, repeatReadX, abs(errX));");
      fsb->codeAppend("}");
    }
    if (blendY) {
      fsb->codeAppendf("%s (errY != 0.0) {", q.c_str());
      if (!blendX) read("repeatReadY", "vec2(clampedCoord.x, repeatCoordY)");
      fsb->codeAppend("textureColor = mix(textureColor, repeatReadY, abs(errY));");
      fsb->codeAppend("}");
    }
    if (modes[0] == Mode::ClampToBorderFilter) {
      fsb->codeAppend("textureColor = mix(textureColor, vec4(0.0), min(abs(errX), 1.0));");
    }
    if (modes[1] == Mode::ClampToBorderFilter) {
      fsb->codeAppend("textureColor = mix(textureColor, vec4(0.0), min(abs(errY), 1.0));");
    }
    if (modes[0] == Mode::ClampToBorderNearest) {
      fsb->codeAppend("highp float snappedX = floor(inCoord.x + 0.001) + 0.5;");
      fsb->codeAppendf("if (snappedX < %s.x || snappedX > %s.z) {", S, S);
      fsb->codeAppend("textureColor = vec4(0.0);");
      fsb->codeAppend("}");
    }
    if (modes[1] == Mode::ClampToBorderNearest) {
      fsb->codeAppend("highp float snappedY = floor(inCoord.y + 0.001) + 0.5;");
      fsb->codeAppendf("if (snappedY < %s.y || snappedY > %s.w) {", S, S);
      fsb->codeAppend("textureColor = vec4(0.0);");
      fsb->codeAppend("}");
    }
    fsb->codeAppendf("%s = textureColor;", out);
  }
  if (textureProxy_->isAlphaOnly()) {
    fsb->codeAppendf("%s = %s.a * %s;", out, out, args.inputColor.c_str());
  } else {
    fsb->codeAppendf("%s = %s * %s.a;", out, out, args.inputColor.c_str());
  }
}

void TiledTextureEffect::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  auto textureView = view();
  if (textureView == nullptr) return;
  const auto decision = sampling(textureView.get());
  const Mode modes[2] = {decision.shaderModeX, decision.shaderModeY};
  const auto texture = textureView->getTexture();
  const bool isRectangle = texture->type() == TextureType::Rectangle;
  const bool useDimension = (UsesTexelSpace(modes[0]) || UsesTexelSpace(modes[1])) && !isRectangle;
  if (useDimension) fragmentUniformData->setData("Dimension", textureView->getTextureCoord(1.0f, 1.0f));
  auto setRect = [&](const char* name, Rect rect) {
    if (textureView->origin() == ImageOrigin::BottomLeft) {
      const auto height = static_cast<float>(texture->height());
      rect = Rect::MakeLTRB(rect.left, height - rect.bottom, rect.right, height - rect.top);
    }
    if (!isRectangle && !useDimension) {
      const auto leftTop = textureView->getTextureCoord(rect.left, rect.top);
      const auto rightBottom = textureView->getTextureCoord(rect.right, rect.bottom);
      rect = Rect::MakeLTRB(leftTop.x, leftTop.y, rightBottom.x, rightBottom.y);
    }
    fragmentUniformData->setData(name, rect);
  };
  if (NeedsSubset(modes[0]) || NeedsSubset(modes[1])) setRect("Subset", decision.shaderSubset);
  if (Clamps(modes[0]) || Clamps(modes[1])) setRect("Clamp", decision.shaderClamp);
}

}  // namespace vexa
