#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

// The geometry of one contour draw group. Paths and shapes compare by identity.
struct ContourGeometry {
  enum class Kind : int32_t { None = 0, Fill = 1, Rect = 2, RRect = 3, Path = 4, Shape = 5 };

  Rect rect = {};
  RRect rRect = {};
  Path path;
  std::shared_ptr<Shape> shape;
  Kind kind = Kind::None;
  Stroke stroke;
  bool hasStroke = false;

  friend bool operator==(const ContourGeometry& a, const ContourGeometry& b);
};

// Records where content covers pixels rather than its colours: geometric draws get coverage
// paints, consecutive draws of one geometry under one matrix and clip merge into one group, and
// up to three device rectangles known to be fully covered hide later draws inside them.
class ContourRecordingContext final : public DrawContext {
 public:
  static constexpr size_t kMaxCoveredRects = 3;

  ContourRecordingContext();
  ~ContourRecordingContext() override;

  // The canvas to draw the contour with; every call starts a new recording.
  Canvas* beginRecording();
  // Issues the pending group and returns the picture; null when nothing was recorded.
  std::shared_ptr<Picture> finishRecordingAsPicture();
  // True for an empty rectangle or one inside a covered rectangle.
  bool isCovered(const Rect& rect) const;
  const std::vector<Rect>& coveredRects() const { return coveredRects_; }

  void drawFill(const Paint& paint) override;
  void drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                const Stroke* stroke) override;
  void drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                 const Stroke* stroke) override;
  void drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip, const Paint& paint) override;
  void drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                 const Paint& paint, const Stroke* stroke) override;
  void drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& matrix, const ClipStack& clip,
                const Paint& paint) override;
  void drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override;
  void drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                     const SamplingOptions& sampling, const Matrix& matrix, const ClipStack& clip,
                     const Paint& paint, SrcRectConstraint constraint, const Rect* extra) override;
  void drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                        const ClipStack& clip, const Paint& paint, const Stroke* stroke) override;
  void drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override;

 private:
  void addDrawing(ContourGeometry geometry, const Matrix& matrix, const ClipStack& clip, const Paint& paint);
  void flushPending();
  void addCoveredRect(const Rect& rect);
  // Device bounds of local bounds under the matrix, limited by the clip; empty when disjoint.
  static Rect DeviceBounds(const Rect& localBounds, const Matrix& matrix, const ClipStack& clip);
  // Drops a draw of these device bounds when they are empty or covered; otherwise issues the
  // pending group first. True when the draw goes on to the recorder.
  bool passThrough(const Rect& deviceBounds);

  ContourGeometry pendingGeometry_;
  Matrix pendingMatrix_;
  ClipStack pendingClip_;
  std::vector<Paint> pendingPaints_;
  std::vector<Rect> coveredRects_;
  RecordingContext recorder_;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace vexa
