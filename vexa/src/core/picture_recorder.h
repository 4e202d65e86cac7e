#pragma once

#include <memory>

namespace vexa {

class Canvas;
class Picture;
class RecordingContext;

// Records the draws made on its canvas into a picture. The canvas stays owned by the recorder and
// is handed out again, reset, by every beginRecording. Used by one thread at a time.
class PictureRecorder {
 public:
  PictureRecorder();
  ~PictureRecorder();
  PictureRecorder(const PictureRecorder&) = delete;
  PictureRecorder& operator=(const PictureRecorder&) = delete;

  // The canvas to draw on; earlier unfinished records are dropped and its matrix and clip reset.
  Canvas* beginRecording();
  // The picture of what was drawn since beginRecording; null when not recording or when nothing
  // was drawn.
  std::shared_ptr<Picture> finishRecordingAsPicture();

 private:
  bool activelyRecording_ = false;
  std::unique_ptr<RecordingContext> recordingContext_;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace vexa
