#pragma once

#include <memory>

namespace vexa {

class ColorSpace;
class Context;
class RenderTargetProxy;

// Something that owns the render target a surface draws into (a window's drawable, an offscreen
// buffer). A context asks it for the render target once and keeps it registered under the source.
class RenderTargetSource {
 public:
  virtual ~RenderTargetSource() = default;

  // The render target of the source in the context; null when it cannot be made.
  virtual std::shared_ptr<RenderTargetProxy> onMakeRenderTarget(Context* context) = 0;
  // Null means sRGB.
  virtual std::shared_ptr<ColorSpace> colorSpace() const { return nullptr; }
  // Whether pixels may be read back from the source's render target.
  virtual bool acceptsReadback() const { return true; }
};

}  // namespace vexa
