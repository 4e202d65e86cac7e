#include "vexa/src/core/playback_context.h"

#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/path.h"

namespace vexa {

Paint DefaultRecordingPaint() {
  Paint paint;
  paint.setColor(Color::White());
  return paint;
}

PlaybackContext::PlaybackContext() : paint_(DefaultRecordingPaint()) {}

PlaybackContext::PlaybackContext(const Matrix& matrix, const ClipStack& clip)
    : initialMatrix_(matrix),
      initialClip_(clip),
      hasInitialMatrix_(!matrix.isIdentity()),
      hasInitialClip_(clip.state() != ClipState::WideOpen),
      matrix_(matrix),
      clip_(clip),
      paint_(DefaultRecordingPaint()) {}

void PlaybackContext::setMatrix(const Matrix& recorded) {
  matrix_ = hasInitialMatrix_ ? Matrix::Concat(initialMatrix_, recorded) : recorded;
}

void PlaybackContext::setClip(const ClipStack& recorded) {
  if (!hasInitialClip_) {
    clip_ = recorded;
    if (hasInitialMatrix_) {
      clip_.transform(initialMatrix_);
    }
    return;
  }
  clip_ = initialClip_;
  if (recorded.state() == ClipState::Empty) {
    clip_.clipRect(Rect::MakeEmpty(), Matrix::I(), false);
    return;
  }
  if (recorded.state() == ClipState::WideOpen) {
    return;
  }
  const auto& elements = recorded.elements();
  for (size_t i = recorded.currentRecord().oldestValidIndex; i < elements.size(); ++i) {
    const ClipElement& element = elements[i];
    if (!element.isValid()) {
      continue;
    }
    Matrix matrix =
        hasInitialMatrix_ ? Matrix::Concat(initialMatrix_, element.localToDevice) : element.localToDevice;
    switch (element.geometry.kind()) {
      case ClipGeometry::Kind::Rect:
        clip_.clipRect(element.geometry.rect(), matrix, element.antiAlias);
        break;
      case ClipGeometry::Kind::RRect:
        clip_.clipRRect(element.geometry.rrect(), matrix, element.antiAlias);
        break;
      case ClipGeometry::Kind::Path:
        clip_.clipPath(element.geometry.path(), matrix, element.antiAlias);
        break;
      case ClipGeometry::Kind::Empty:
        clip_.clipRect(Rect::MakeEmpty(), Matrix::I(), false);
        break;
    }
  }
}

void PlaybackContext::drawFill(DrawContext* context) const {
  if (hasInitialClip_) {
    Path everything;
    everything.setFillType(PathFillType::InverseWinding);
    context->drawPath(everything, Matrix::I(), clip_, paint_.makeWithMatrix(initialMatrix_));
  } else if (hasInitialMatrix_) {
    context->drawFill(paint_.makeWithMatrix(initialMatrix_));
  } else {
    context->drawFill(paint_);
  }
}

}  // namespace vexa
