#pragma once

#include <memory>

#include "vexa/src/core/rect.h"
#include "vexa/src/core/text_blob.h"

namespace vexa {

// The glyph runs of one text draw: a shared text blob, walked run by run.
class GlyphRunList {
 public:
  static std::shared_ptr<GlyphRunList> Make(std::shared_ptr<TextBlob> blob) {
    if (blob == nullptr) {
      return nullptr;
    }
    return std::make_shared<GlyphRunList>(std::move(blob));
  }

  explicit GlyphRunList(std::shared_ptr<TextBlob> blob) : blob_(std::move(blob)) {}

  const std::shared_ptr<TextBlob>& textBlob() const { return blob_; }
  // The blob's bounds, computed once by the blob.
  Rect getBounds() const { return blob_->getBounds(); }

 private:
  std::shared_ptr<TextBlob> blob_;
};

}  // namespace vexa
