#pragma once

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

class DrawContext;

// The paint recorders and playback start from: opaque white, source-over, anti-aliased.
Paint DefaultRecordingPaint();

// The drawing state while the records of a picture are replayed. A recorded matrix or clip is
// combined with the caller's (the initial) matrix and clip.
class PlaybackContext {
 public:
  PlaybackContext();
  PlaybackContext(const Matrix& matrix, const ClipStack& clip);

  const Matrix& matrix() const { return matrix_; }
  const ClipStack& clip() const { return clip_; }
  const Paint& paint() const { return paint_; }
  const Stroke& stroke() const { return stroke_; }
  bool hasStroke() const { return hasStroke_; }
  // The stroke when one is in force, else null.
  const Stroke* currentStroke() const { return hasStroke_ ? &stroke_ : nullptr; }

  // The recorded matrix, under the initial matrix.
  void setMatrix(const Matrix& recorded);
  // The recorded clip, mapped by the initial matrix and intersected with the initial clip.
  void setClip(const ClipStack& recorded);
  void setColor(const Color& color) { paint_.setColor(color); }
  void setPaint(const Paint& paint) { paint_ = paint; }
  void setStrokeWidth(float width) {
    stroke_.width = width;
    hasStroke_ = true;
  }
  void setStroke(const Stroke& stroke) {
    stroke_ = stroke;
    hasStroke_ = true;
  }
  void setHasStroke(bool hasStroke) { hasStroke_ = hasStroke; }
  // Covers the initial clip (or everything) with the current paint.
  void drawFill(DrawContext* context) const;

 private:
  Matrix initialMatrix_;
  ClipStack initialClip_;
  bool hasInitialMatrix_ = false;
  bool hasInitialClip_ = false;
  Matrix matrix_;
  ClipStack clip_;
  Paint paint_;
  Stroke stroke_;
  bool hasStroke_ = false;
};

}  // namespace vexa
