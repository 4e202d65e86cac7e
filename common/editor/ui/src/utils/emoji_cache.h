#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/data.h"

namespace ui {

// The images of emoji drawn in text, by emoji text. Used from the engine's main thread only.
class EmojiCache {
 public:
  static const std::shared_ptr<EmojiCache>& instance();

  // Stores the image of `text` made by `codec` from `data`; a null data or codec is logged and
  // stores nothing. An emoji already held keeps its first image.
  void addEmojiImage(const std::string& text, std::shared_ptr<vexa::Data> data,
                     std::shared_ptr<vexa::ImageCodec> codec);
  // The image stored for the text, or null.
  std::shared_ptr<vexa::ImageCodec> find(const std::string& text) const;

 private:
  std::unordered_map<std::string, std::shared_ptr<vexa::ImageCodec>> images_;
  std::unordered_map<std::string, std::shared_ptr<vexa::Data>> encoded_;  // the bytes each image came from
};

}  // namespace ui
