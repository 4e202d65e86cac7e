#include "vexa/src/core/picture_recorder.h"

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/recording_context.h"

namespace vexa {

PictureRecorder::PictureRecorder() = default;

PictureRecorder::~PictureRecorder() {
  // The canvas draws into the recording context: it goes first.
  canvas_ = nullptr;
  recordingContext_ = nullptr;
}

Canvas* PictureRecorder::beginRecording() {
  if (recordingContext_ == nullptr) {
    recordingContext_ = RecordingContext::Make();
    canvas_ = std::make_unique<Canvas>(recordingContext_.get());
  } else {
    recordingContext_->reset();
    canvas_->resetStateStack();
  }
  activelyRecording_ = true;
  return canvas_.get();
}

std::shared_ptr<Picture> PictureRecorder::finishRecordingAsPicture() {
  if (!activelyRecording_) {
    return nullptr;
  }
  activelyRecording_ = false;
  return recordingContext_->finishRecordingAsPicture();
}

}  // namespace vexa
