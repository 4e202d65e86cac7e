#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

class PictureRecord;

// A drawing target that records: each draw stores only the state that changed since the previous
// draw, then one draw record. Finishing turns the records into a picture. Used by one thread.
class RecordingContext : public DrawContext {
 public:
  static std::unique_ptr<RecordingContext> Make() { return std::make_unique<RecordingContext>(); }

  RecordingContext();
  ~RecordingContext() override;
  RecordingContext(const RecordingContext&) = delete;
  RecordingContext& operator=(const RecordingContext&) = delete;

  // The records so far as a picture, the recorder returning to its initial state; null (and
  // nothing changed) when nothing was recorded.
  std::shared_ptr<Picture> finishRecordingAsPicture();
  // Drops every record and returns to the initial state.
  void reset();

  uint64_t drawCount() const { return drawCount_; }
  size_t recordCount() const { return records_.size(); }

  void drawFill(const Paint& paint) override;
  void drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                const Stroke* stroke) override;
  void drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                 const Stroke* stroke) override;
  void drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip, const Paint& paint) override;
  void drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                 const Paint& paint, const Stroke* stroke) override;
  // Meshes are not recorded.
  void drawMesh(std::shared_ptr<Mesh>, const Matrix&, const ClipStack&, const Paint&) override {}
  void drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override;
  void drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                     const SamplingOptions& sampling, const Matrix& matrix, const ClipStack& clip,
                     const Paint& paint, SrcRectConstraint constraint, const Rect* extra) override;
  void drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                        const ClipStack& clip, const Paint& paint, const Stroke* stroke) override;
  // A picture of fewer than two draws is replayed into this recorder; a larger one is kept whole.
  void drawPicture(std::shared_ptr<Picture> picture, const Matrix& matrix, const ClipStack& clip) override;
  void drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override;

 private:
  template <typename T, typename... Args>
  void append(Args&&... args);
  void recordMatrix(const Matrix& matrix);
  void recordClip(const ClipStack& clip);
  void recordState(const Matrix& matrix, const ClipStack& clip, const Paint& paint, const Stroke* stroke);
  void resetState();
  void destroyRecords();

  BlockAllocator allocator_;
  std::vector<PictureRecord*> records_;
  uint64_t drawCount_ = 0;
  Matrix lastMatrix_;
  ClipStack lastClip_;
  Paint lastPaint_;
  Stroke lastStroke_;
  bool hasStroke_ = false;
};

}  // namespace vexa
