#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/render_pipeline_descriptor.h"
#include "vexa/src/gpu/xfer_processor.h"

namespace vexa {

class BlockAllocator;
class GeometryProcessor;
class GPUBufferProxy;
struct VertexBufferView;
class ProgramInfo;
class RenderPass;
class RenderTarget;

// Runs the destructor of an object placed in a block allocator; its memory goes with the blocks.
template <typename T>
struct PlacementDeleter {
  void operator()(T* object) const {
    if (object != nullptr) object->~T();
  }
};
template <typename T>
using PlacementPtr = std::unique_ptr<T, PlacementDeleter<T>>;

// One recorded drawing command for a render target: geometry, the processors that colour it,
// its blend and its scissor. Placed in the drawing buffer's allocator and destroyed in place.
class DrawOp {
 public:
  explicit DrawOp(BlockAllocator* allocator, AAType aaType = AAType::None)
      : allocator_(allocator), aaType_(aaType) {}
  virtual ~DrawOp();

  virtual bool hasCoverage() const { return !coverages_.empty(); }
  virtual bool needsStencil() const { return false; }
  virtual std::optional<Rect> stencilBounds() const { return std::nullopt; }
  // False when nothing was drawn.
  virtual bool execute(RenderPass* renderPass, RenderTarget* renderTarget) = 0;
  virtual uint32_t type() const = 0;

  void addColorFP(FragmentProcessor* processor);
  void addCoverageFP(FragmentProcessor* processor);
  void setXferProcessor(XferProcessor* processor) { xferProcessor_.reset(processor); }
  void setScissorRect(const Rect& rect) { scissorRect_ = rect; }
  void setBlendMode(BlendMode mode) { blendMode_ = mode; }
  void setCullMode(CullMode mode) { cullMode_ = mode; }
  AAType aaType() const { return aaType_; }

 protected:
  // Every colour processor, then every coverage processor, as a program lists them.
  std::vector<const FragmentProcessor*> fragmentProcessors() const;
  // False when a processor's texture is missing: nothing can be drawn with them.
  bool hasAllTextures() const;

  BlockAllocator* allocator_ = nullptr;
  AAType aaType_ = AAType::None;
  Rect scissorRect_ = {};
  std::vector<PlacementPtr<FragmentProcessor>> colors_;
  std::vector<PlacementPtr<FragmentProcessor>> coverages_;
  PlacementPtr<XferProcessor> xferProcessor_;
  BlendMode blendMode_ = BlendMode::SrcOver;
  CullMode cullMode_ = CullMode::None;
};

// A draw op shaded by one program per execution: readiness, pipeline binding, then the op's draw
// calls.
class StandardDrawOp : public DrawOp {
 public:
  using DrawOp::DrawOp;

  bool execute(RenderPass* renderPass, RenderTarget* renderTarget) final;

  // Builds the geometry processor, finds or builds the program, binds it with its uniforms,
  // textures and the scissor. False when there is no geometry processor or program.
  bool bindStandardPipeline(RenderPass* renderPass, RenderTarget* renderTarget);
  void bindScissor(RenderPass* renderPass, RenderTarget* renderTarget) const;

 protected:
  virtual bool readyToDraw(RenderPass*, RenderTarget*) { return true; }
  // Placed in allocator_; null when it cannot be made.
  virtual GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) = 0;
  virtual void onAdjustProgramInfo(ProgramInfo*) {}
  virtual bool onDraw(RenderPass* renderPass, RenderTarget* renderTarget) = 0;
};

// Binds the vertices of a batch of quads and draws them: indexCount indices over the shared index
// pattern when an index buffer is given, else the one quad as a triangle strip of 4 vertices.
// False, with nothing drawn, when a buffer has not been made.
bool DrawQuads(RenderPass* renderPass, const std::shared_ptr<GPUBufferProxy>& indexBuffer,
               const std::shared_ptr<VertexBufferView>& vertexBuffer, uint32_t indexCount);

// Sets the scissor to the device rectangle rounded out and clamped to the target (flipped for a
// bottom-left origin); a rectangle outside the target gives an empty scissor.
void SetDeviceScissor(RenderPass* renderPass, RenderTarget* renderTarget, Rect rect);
// The whole target for an empty scissor rectangle, else the device scissor of the rectangle.
void BindDrawScissor(RenderPass* renderPass, RenderTarget* renderTarget, const Rect& scissorRect);

}  // namespace vexa
