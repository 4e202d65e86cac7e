#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/playback_context.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

enum class RecordType : int32_t {
  SetMatrix = 0,
  SetClip = 1,
  SetColor = 2,
  SetFill = 3,
  SetStrokeWidth = 4,
  SetStroke = 5,
  SetHasStroke = 6,
  DrawFill = 7,
  DrawRect = 8,
  DrawRRect = 9,
  DrawPath = 10,
  DrawShape = 11,
  DrawImage = 12,
  DrawImageWithSampling = 13,
  DrawImageRect = 14,
  DrawImageRectToRect = 15,
  DrawGlyphRunList = 16,
  DrawPicture = 17,
  DrawLayer = 18,
};

// Records of state changes and draw records with a code above SetHasStroke draw.
inline bool IsDrawRecord(RecordType type) {
  return type > RecordType::SetHasStroke;
}

// One entry of a picture, constructed inside the recorder's block memory and destroyed in place.
class PictureRecord {
 public:
  virtual ~PictureRecord() = default;
  virtual RecordType type() const = 0;
  // Whether this record may paint without bound; `clipUnbounded` is the running state of the
  // walk, which clip records update.
  virtual bool hasUnboundedFill(bool& clipUnbounded) const { return false; }
  // Applies a state record to `state`, or draws into `context` with the state in force. State
  // records accept a null context.
  virtual void playback(DrawContext* context, PlaybackContext* state) const = 0;
};

class SetMatrixRecord final : public PictureRecord {
 public:
  explicit SetMatrixRecord(const Matrix& matrix) : matrix(matrix) {}
  RecordType type() const override { return RecordType::SetMatrix; }
  void playback(DrawContext*, PlaybackContext* state) const override { state->setMatrix(matrix); }
  const Matrix matrix;
};

class SetClipRecord final : public PictureRecord {
 public:
  explicit SetClipRecord(const ClipStack& clip) : clip(clip) {}
  RecordType type() const override { return RecordType::SetClip; }
  bool hasUnboundedFill(bool& clipUnbounded) const override;
  void playback(DrawContext*, PlaybackContext* state) const override { state->setClip(clip); }
  const ClipStack clip;
};

class SetColorRecord final : public PictureRecord {
 public:
  explicit SetColorRecord(const Color& color) : color(color) {}
  RecordType type() const override { return RecordType::SetColor; }
  void playback(DrawContext*, PlaybackContext* state) const override { state->setColor(color); }
  const Color color;
};

class SetFillRecord final : public PictureRecord {
 public:
  explicit SetFillRecord(const Paint& paint) : paint(paint) {}
  RecordType type() const override { return RecordType::SetFill; }
  void playback(DrawContext*, PlaybackContext* state) const override { state->setPaint(paint); }
  const Paint paint;
};

class SetStrokeWidthRecord final : public PictureRecord {
 public:
  explicit SetStrokeWidthRecord(float width) : width(width) {}
  RecordType type() const override { return RecordType::SetStrokeWidth; }
  void playback(DrawContext*, PlaybackContext* state) const override { state->setStrokeWidth(width); }
  const float width;
};

class SetStrokeRecord final : public PictureRecord {
 public:
  explicit SetStrokeRecord(const Stroke& stroke) : stroke(stroke) {}
  RecordType type() const override { return RecordType::SetStroke; }
  void playback(DrawContext*, PlaybackContext* state) const override { state->setStroke(stroke); }
  const Stroke stroke;
};

class SetHasStrokeRecord final : public PictureRecord {
 public:
  explicit SetHasStrokeRecord(bool hasStroke) : hasStroke(hasStroke) {}
  RecordType type() const override { return RecordType::SetHasStroke; }
  void playback(DrawContext*, PlaybackContext* state) const override { state->setHasStroke(hasStroke); }
  const bool hasStroke;
};

class DrawFillRecord final : public PictureRecord {
 public:
  RecordType type() const override { return RecordType::DrawFill; }
  bool hasUnboundedFill(bool& clipUnbounded) const override { return clipUnbounded; }
  void playback(DrawContext* context, PlaybackContext* state) const override { state->drawFill(context); }
};

class DrawRectRecord final : public PictureRecord {
 public:
  explicit DrawRectRecord(const Rect& rect) : rect(rect) {}
  RecordType type() const override { return RecordType::DrawRect; }
  void playback(DrawContext* context, PlaybackContext* state) const override {
    context->drawRect(rect, state->matrix(), state->clip(), state->paint(), state->currentStroke());
  }
  const Rect rect;
};

class DrawRRectRecord final : public PictureRecord {
 public:
  explicit DrawRRectRecord(const RRect& rRect) : rRect(rRect) {}
  RecordType type() const override { return RecordType::DrawRRect; }
  void playback(DrawContext* context, PlaybackContext* state) const override {
    context->drawRRect(rRect, state->matrix(), state->clip(), state->paint(), state->currentStroke());
  }
  const RRect rRect;
};

class DrawPathRecord final : public PictureRecord {
 public:
  explicit DrawPathRecord(Path path) : path(std::move(path)) {}
  RecordType type() const override { return RecordType::DrawPath; }
  bool hasUnboundedFill(bool& clipUnbounded) const override {
    return clipUnbounded && path.isInverseFillType();
  }
  void playback(DrawContext* context, PlaybackContext* state) const override {
    context->drawPath(path, state->matrix(), state->clip(), state->paint());
  }
  const Path path;
};

class DrawShapeRecord final : public PictureRecord {
 public:
  explicit DrawShapeRecord(std::shared_ptr<Shape> shape) : shape(std::move(shape)) {}
  RecordType type() const override { return RecordType::DrawShape; }
  bool hasUnboundedFill(bool& clipUnbounded) const override;
  void playback(DrawContext* context, PlaybackContext* state) const override {
    context->drawShape(shape, state->matrix(), state->clip(), state->paint(), state->currentStroke());
  }
  const std::shared_ptr<Shape> shape;
};

class DrawImageRecord : public PictureRecord {
 public:
  DrawImageRecord(std::shared_ptr<Image> image, const SamplingOptions& sampling)
      : image(std::move(image)), sampling(sampling) {}
  RecordType type() const override { return RecordType::DrawImageWithSampling; }
  void playback(DrawContext* context, PlaybackContext* state) const override {
    context->drawImage(image, sampling, state->matrix(), state->clip(), state->paint());
  }
  const std::shared_ptr<Image> image;
  const SamplingOptions sampling;
};

// An image drawn at its source rectangle (the destination equals the source).
class DrawImageRectRecord : public PictureRecord {
 public:
  DrawImageRectRecord(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Rect& src,
                      SrcRectConstraint constraint, const Rect& extra)
      : image(std::move(image)), sampling(sampling), src(src), constraint(constraint), extra(extra) {}
  RecordType type() const override { return RecordType::DrawImageRect; }
  void playback(DrawContext* context, PlaybackContext* state) const override { draw(context, state, src); }
  const std::shared_ptr<Image> image;
  const SamplingOptions sampling;
  const Rect src;
  const SrcRectConstraint constraint;
  const Rect extra;  // zeros when none was given

 protected:
  void draw(DrawContext* context, PlaybackContext* state, const Rect& dst) const {
    bool hasExtra = !(extra == Rect::MakeEmpty());
    context->drawImageRect(image, src, dst, sampling, state->matrix(), state->clip(), state->paint(),
                           constraint, hasExtra ? &extra : nullptr);
  }
};

class DrawImageRectToRectRecord final : public DrawImageRectRecord {
 public:
  DrawImageRectToRectRecord(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Rect& src,
                            SrcRectConstraint constraint, const Rect& extra, const Rect& dst)
      : DrawImageRectRecord(std::move(image), sampling, src, constraint, extra), dst(dst) {}
  RecordType type() const override { return RecordType::DrawImageRectToRect; }
  void playback(DrawContext* context, PlaybackContext* state) const override { draw(context, state, dst); }
  const Rect dst;
};

class DrawGlyphRunListRecord final : public PictureRecord {
 public:
  explicit DrawGlyphRunListRecord(std::shared_ptr<GlyphRunList> glyphs) : glyphs(std::move(glyphs)) {}
  RecordType type() const override { return RecordType::DrawGlyphRunList; }
  void playback(DrawContext* context, PlaybackContext* state) const override {
    context->drawGlyphRunList(glyphs, state->matrix(), state->clip(), state->paint(), state->currentStroke());
  }
  const std::shared_ptr<GlyphRunList> glyphs;
};

class DrawPictureRecord final : public PictureRecord {
 public:
  explicit DrawPictureRecord(std::shared_ptr<Picture> picture) : picture(std::move(picture)) {}
  RecordType type() const override { return RecordType::DrawPicture; }
  bool hasUnboundedFill(bool& clipUnbounded) const override;
  void playback(DrawContext* context, PlaybackContext* state) const override {
    context->drawPicture(picture, state->matrix(), state->clip());
  }
  const std::shared_ptr<Picture> picture;
};

class DrawLayerRecord final : public PictureRecord {
 public:
  DrawLayerRecord(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter)
      : picture(std::move(picture)), filter(std::move(filter)) {}
  RecordType type() const override { return RecordType::DrawLayer; }
  bool hasUnboundedFill(bool& clipUnbounded) const override;
  void playback(DrawContext* context, PlaybackContext* state) const override {
    context->drawLayer(picture, filter, state->matrix(), state->clip(), state->paint());
  }
  const std::shared_ptr<Picture> picture;
  const std::shared_ptr<ImageFilter> filter;
};

}  // namespace vexa
