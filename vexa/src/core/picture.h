#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/isize.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class DrawContext;
class Image;
class Paint;
class PictureRecord;

// An immutable list of drawing records made by a RecordingContext. May be played back and
// measured from several threads at once.
class Picture {
 public:
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  uint64_t drawCount() const { return drawCount_; }
  // Some record may paint beyond any bounds (a fill or an inverse fill under an open clip).
  bool hasUnboundedFill() const { return hasUnboundedFill_; }
  const std::vector<PictureRecord*>& records() const { return records_; }

  // Replays every record into `context` under the caller's matrix and clip. `abort`, when given,
  // is asked before each record and stops the playback by answering true.
  void playback(DrawContext* context, const Matrix& matrix = Matrix::I(), const ClipStack& clip = ClipStack(),
                const std::function<bool()>& abort = nullptr) const;
  // The bounds of everything drawn, in the picture's own coordinates; computed once.
  Rect getBounds() const;
  // The first draw record (null when none) and the state in force at it.
  const PictureRecord* getFirstDrawRecord(Matrix* matrixOut = nullptr, ClipStack* clipOut = nullptr,
                                          Paint* paintOut = nullptr, bool* hasStrokeOut = nullptr) const;
  // The image this picture draws when it draws exactly one image unchanged (only moved by whole or
  // fractional offsets), cropped to the area drawn into; `offsetOut` receives where the image's
  // top-left corner lands. `matrix` is applied on top of the recorded one; `clipSize` is the size
  // of the area drawn into.
  std::shared_ptr<Image> asImage(Point* offsetOut = nullptr, const Matrix* matrix = nullptr,
                                 const ISize* clipSize = nullptr) const;

 private:
  friend class RecordingContext;
  Picture(std::unique_ptr<BlockBuffer> blocks, std::vector<PictureRecord*> records, uint64_t drawCount);

  std::unique_ptr<BlockBuffer> blocks_;
  std::vector<PictureRecord*> records_;
  mutable std::atomic<Rect*> bounds_{nullptr};
  uint64_t drawCount_ = 0;
  bool hasUnboundedFill_ = false;
};

}  // namespace vexa
