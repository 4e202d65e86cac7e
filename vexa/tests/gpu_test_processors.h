#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/geometry_processor.h"
#include "vexa/src/gpu/pixel_format.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {

// Positions in pixels ("aPosition"), a colour uniform, full coverage; hands the positions to
// the fragment processors' coordinate transforms.
class SolidGeometryProcessor final : public GeometryProcessor {
 public:
  explicit SolidGeometryProcessor(Color premultipliedColor, bool instanced = false)
      : GeometryProcessor(ProcessorClassID<SolidGeometryProcessor>()), color_(premultipliedColor) {
    const Attribute vertex[] = {
        {"aPosition", VertexFormat::Float2}, {}, {"aUnused", VertexFormat::UByte4Normalized}};
    setVertexAttributes(vertex, 3);
    if (instanced) {
      const Attribute instance[] = {{"aOffset", VertexFormat::Float2}};
      setInstanceAttributes(instance, 1);
    }
  }

  std::string name() const override { return "SolidGeometryProcessor"; }

  void emitCode(EmitArgs& args) const override;

  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;

  mutable int setDataCalls = 0;

 private:
  Color color_;
};

// Samples its texture at the transformed local coordinates, times the input colour.
class TextureFragmentProcessor final : public FragmentProcessor {
 public:
  TextureFragmentProcessor(std::shared_ptr<GPUTexture> texture, const Matrix& localToTexture,
                           int samplerCount = 1)
      : FragmentProcessor(ProcessorClassID<TextureFragmentProcessor>()),
        texture_(std::move(texture)),
        transform_(localToTexture),
        samplerCount_(samplerCount) {
    addCoordTransform(&transform_);
  }

  std::string name() const override { return "TextureFragmentProcessor"; }
  size_t numTextureSamplers() const override { return static_cast<size_t>(samplerCount_); }
  std::shared_ptr<GPUTexture> textureAt(size_t) const override { return texture_; }
  SamplerState samplerStateAt(size_t) const override {
    return {AddressMode::ClampToEdge, AddressMode::ClampToEdge, FilterMode::Nearest, FilterMode::Nearest,
            MipmapMode::None};
  }

  void emitCode(EmitArgs& args) const override;

 private:
  std::shared_ptr<GPUTexture> texture_;
  CoordTransform transform_;
  int samplerCount_ = 1;
};

// Owns top-level processors placed in an allocator; children go with their parents.
class ProcessorArena {
 public:
  ~ProcessorArena() {
    for (auto* processor : owned_) processor->~Processor();
  }
  template <typename T, typename... Args>
  T* make(Args&&... args) {
    auto* processor = MakeInAllocator<T>(&allocator_, std::forward<Args>(args)...);
    owned_.push_back(processor);
    return processor;
  }
  // Owns a top-level processor made elsewhere in allocator().
  template <typename T>
  T* adopt(T* processor) {
    if (processor != nullptr) owned_.push_back(processor);
    return processor;
  }
  BlockAllocator* allocator() { return &allocator_; }
  // For children: the parent destroys them.
  template <typename T, typename... Args>
  T* makeChild(Args&&... args) {
    return MakeInAllocator<T>(&allocator_, std::forward<Args>(args)...);
  }

 private:
  BlockAllocator allocator_{4096};
  std::vector<Processor*> owned_;
};

// A constant colour combined with its input by a mode, as a colour filter; equal to another of
// the same colour.
class ConstantFilter final : public ColorFilter {
 public:
  ConstantFilter(Color color, ConstColorProcessor::InputMode mode, bool liftsBlack = false)
      : color_(color), mode_(mode), liftsBlack_(liftsBlack) {}
  bool isAlphaUnchanged() const override { return mode_ == ConstColorProcessor::InputMode::ModulateRGBA; }
  bool affectsTransparentBlack() const override { return liftsBlack_; }
  int32_t type() const override { return 100; }
  bool isEqual(const ColorFilter& other) const override {
    return other.type() == 100 && static_cast<const ConstantFilter&>(other).color_ == color_;
  }
  FragmentProcessor* asFragmentProcessor(Context* context,
                                         const std::shared_ptr<ColorSpace>&) const override {
    return ConstColorProcessor::Make(context->drawingAllocator(), color_, mode_);
  }

 private:
  Color color_;
  ConstColorProcessor::InputMode mode_;
  bool liftsBlack_;
};

// A sampled texture of the pixels (tightly packed rows).
std::shared_ptr<GPUTexture> MakeRGBATexture(Context* context, int width, int height,
                                            const std::vector<uint8_t>& pixels,
                                            PixelFormat format = PixelFormat::RGBA_8888);

// A proxy over a texture the test made.
class FixedTextureProxy final : public TextureProxy {
 public:
  // A YUV view's first plane is single-channel while the image is RGB: give RGBA_8888 for it.
  explicit FixedTextureProxy(std::shared_ptr<TextureView> view, PixelFormat format = PixelFormat::Unknown)
      : TextureProxy(view->width(), view->height(), format == PixelFormat::Unknown ? view->format() : format,
                     false, view->origin()),
        view_(std::move(view)) {}
  std::shared_ptr<TextureView> getTextureView() const override { return view_; }

 private:
  std::shared_ptr<TextureView> view_;
};

// Appends the matrix to cairo's current transformation.
void SetCairoMatrix(cairo_t* cr, const Matrix& matrix);

// A new cairo image of premultiplied RGBA rows (top row first).
cairo_surface_t* CairoImage(const std::vector<uint8_t>& rgba, int width, int height);
// Writes premultiplied RGBA rows over the top-left of the cairo target as they are.
void WriteCairoPixels(cairo_t* cr, const std::vector<uint8_t>& rgba, int width, int height);

// One draw of a case: its processors live as long as the scene.
struct ProgramScene {
  ProcessorArena arena;
  const GeometryProcessor* geometry = nullptr;
  std::vector<const FragmentProcessor*> processors;
  size_t numColor = 0;
  BlendMode mode = BlendMode::SrcOver;
  // A triangle strip in the geometry processor's vertex layout.
  std::vector<float> vertices;
};

// The corners of rect as a triangle strip, each followed by extraFloats zeros (or the values
// given, repeated per corner).
std::vector<float> QuadStrip(const Rect& rect, int extraFloats = 0, const std::vector<float>& extra = {});

// Records a task that clears the target to transparent and draws the scene through its program.
void RecordScene(Context* context, const std::shared_ptr<RenderTargetProxy>& target,
                 std::shared_ptr<ProgramScene> scene);

}  // namespace vexa
