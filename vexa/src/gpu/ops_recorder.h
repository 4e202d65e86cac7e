#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/porter_duff_xfer_processor.h"
#include "vexa/src/gpu/rects_vertex_generator.h"
#include "vexa/src/gpu/rrects_vertex_provider.h"

namespace vexa {

class ColorSpace;
class Context;
class FragmentProcessor;
class Image;
class Mesh;
class RenderTargetProxy;
class Shape;
class TextureProxy;

// The kind of draws collected in the pending batch.
enum class PendingOpType : int32_t { None = 0, Image = 1, Rect = 2, RRect = 3, Shape = 4, Atlas = 5 };

// Records the draws of one render target. Consecutive draws of one kind under the same clip and
// paint state are collected into one pending batch, which becomes one draw op when a draw of
// another kind or state arrives, when the batch is full, or when the recorder closes. Closing
// hands the ops to the drawing buffer as one ops render task. Used on the context's thread.
class OpsRecorder {
 public:
  static constexpr size_t kMaxRects = 2048;
  static constexpr size_t kMaxRRects = 1024;
  static constexpr size_t kMaxShapeInstances = 65536;
  // The most clip elements tested analytically in the fragment shader; the rest go into a mask.
  static constexpr int kMaxAnalyticClips = 4;

  struct ClipInfo {
    // 0: draw nothing; 1: no clipping; 2: clipped by the scissor and/or the processor.
    int32_t state = 1;
    Rect scissor = {};
    bool hasScissor = false;
    FragmentProcessor* clipFP = nullptr;
  };

  // Made by the drawing manager only.
  OpsRecorder(std::shared_ptr<RenderTargetProxy> renderTarget, uint32_t renderFlags,
              std::optional<Color> clearColor, std::shared_ptr<ColorSpace> dstColorSpace);
  ~OpsRecorder();
  OpsRecorder(const OpsRecorder&) = delete;
  OpsRecorder& operator=(const OpsRecorder&) = delete;

  bool isClosed() const { return renderTarget_ == nullptr; }
  const std::shared_ptr<RenderTargetProxy>& renderTarget() const { return renderTarget_; }

  void fillRect(const Rect& rect, const Matrix& viewMatrix, const ClipStack& clip, Paint paint,
                const Stroke* stroke = nullptr);
  void fillRRect(const RRect& rRect, const Matrix& viewMatrix, const ClipStack& clip, Paint paint,
                 const Stroke* stroke = nullptr);
  void fillShape(std::shared_ptr<Shape> shape, const Matrix& viewMatrix, const ClipStack& clip, Paint paint);
  // The whole image at (0, 0) in local coordinates.
  void fillImage(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Matrix& viewMatrix,
                 const ClipStack& clip, Paint paint);
  // The image's part src (image pixels) onto dst (local coordinates). A strict constraint keeps
  // sampling inside subset, or src without one.
  void fillImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                     const SamplingOptions& sampling, const Matrix& viewMatrix, const ClipStack& clip,
                     Paint paint, SrcRectConstraint constraint, const Rect* subset = nullptr);
  // One glyph quad: the atlas's pixels atlasRect drawn at the same size under the view matrix
  // (whose translation places the quad).
  void fillGlyphQuad(std::shared_ptr<TextureProxy> atlas, const Rect& atlasRect,
                     const SamplingOptions& sampling, const Matrix& viewMatrix, const ClipStack& clip,
                     Paint paint);
  // Never batched: they flush the pending batch first.
  void drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& viewMatrix, const ClipStack& clip, Paint paint);
  void drawHairline(std::shared_ptr<Shape> shape, const Matrix& viewMatrix, const ClipStack& clip,
                    Paint paint, const Stroke& stroke);
  // Drops every op and the pending batch (the target's content is about to be replaced).
  void discardAll();
  // Flushes the pending batch and hands the ops over as an ops render task; the recorder is
  // closed afterwards. A second call does nothing.
  void makeClosed();

  PendingOpType pendingType() const { return pendingType_; }
  // Records (or shape instances) in the pending batch.
  size_t pendingCount() const;
  const std::vector<PlacementPtr<DrawOp>>& ops() const { return ops_; }
  bool hasClear() const { return hasClear_; }
  const Color& clearColor() const { return clearColor_; }
  // Unique id of the clip whose mask is cached; 0 before the first mask.
  uint32_t clipMaskID() const { return clipMaskID_; }

 private:
  friend class DrawingManager;

  struct BoundsNeeds {
    bool localBounds = false;
    bool deviceBounds = false;
  };

  bool canAppend(PendingOpType kind, const ClipStack& clip, const Paint& paint) const;
  void flushPendingOps(PendingOpType kind, const ClipStack& clip, const Paint& paint);
  void resetPendingState(PendingOpType kind, const ClipStack& clip, const Paint& paint);
  void flushShapeInstances();
  // Whether a lone filled shape goes through stencil-then-cover instead of triangles or a mask.
  bool shouldStencilCover(const Shape& deviceShape, AAType aaType) const;
  bool needsDstCopy(BlendMode mode, bool hasCoverage) const;
  BoundsNeeds boundsNeeds(const Paint& paint, bool hasCoverage, bool isImage) const;
  Rect clipBounds(const ClipStack& clip) const;
  Rect clippedLocalBounds(const Rect& localRect, const Matrix& viewMatrix, const Rect& clipBounds) const;
  // A full-target opaque rectangle becomes a clear of the pass; true when it did.
  bool tryClear(const RectRecord& record, const ClipStack& clip, const Paint& paint);
  // The op of a pending batch of image rectangles or glyph quads; null when none can be made.
  PlacementPtr<DrawOp> makeTexturedRectOp(AAType aaType, bool needsLocalBounds,
                                          const std::optional<Rect>& localBounds, float drawScale);
  AAType aaTypeOf(const Paint& paint) const;

  void addDrawOp(PlacementPtr<DrawOp> op, const ClipStack& clip, const Paint& paint,
                 const std::optional<Rect>& localBounds, const std::optional<Rect>& deviceBounds,
                 float drawScale);
  ClipInfo getClipInfo(const ClipStack& clip);
  FragmentProcessor* makeAnalyticClipFP(const ClipElement& element, FragmentProcessor* analytic);
  FragmentProcessor* getClipMaskFP(const std::vector<const ClipElement*>& elements, uint32_t clipID,
                                   const Rect& bounds, FragmentProcessor* analytic);
  std::shared_ptr<TextureProxy> makeClipMask(const std::vector<const ClipElement*>& elements,
                                             const Rect& bounds);
  Matrix originTransform() const;
  DstTextureInfo makeDstTextureInfo(const Rect& deviceBounds, AAType aaType);
  void submitOps();

  Context* context_ = nullptr;
  std::list<std::shared_ptr<OpsRecorder>>::iterator listEntry_;
  bool listed_ = false;
  std::shared_ptr<RenderTargetProxy> renderTarget_;
  uint32_t renderFlags_ = 0;
  uint32_t clipMaskID_ = 0;
  std::shared_ptr<TextureProxy> clipMaskProxy_;
  PendingOpType pendingType_ = PendingOpType::None;
  ClipStack pendingClip_;
  Paint pendingPaint_;
  bool uvDiffers_ = false;
  std::shared_ptr<Image> pendingImage_;
  SrcRectConstraint pendingConstraint_ = SrcRectConstraint::Fast;
  SamplingOptions pendingSampling_ = {};
  std::shared_ptr<TextureProxy> pendingAtlas_;
  std::vector<RectRecord*> rectRecords_;
  std::vector<Rect*> uvRects_;
  std::vector<Rect*> subsetRects_;
  std::vector<RRectRecord*> rRectRecords_;
  std::vector<Stroke*> strokes_;
  std::shared_ptr<Shape> pendingShape_;
  Matrix pendingShapeMatrix_ = Matrix::I();
  std::vector<Point> shapeOffsets_;
  std::vector<Color> shapeColors_;
  Color clearColor_ = Color::Transparent();
  bool hasClear_ = false;
  std::vector<PlacementPtr<DrawOp>> ops_;
  std::shared_ptr<ColorSpace> dstColorSpace_;
};

}  // namespace vexa
