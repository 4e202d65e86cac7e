#include "ui/src/utils/emoji_cache.h"

#include "absl/log/log.h"

namespace ui {

const std::shared_ptr<EmojiCache>& EmojiCache::instance() {
  static const std::shared_ptr<EmojiCache> cache = std::make_shared<EmojiCache>();
  return cache;
}

void EmojiCache::addEmojiImage(const std::string& text, std::shared_ptr<vexa::Data> data,
                               std::shared_ptr<vexa::ImageCodec> codec) {
  if (!data) {
    LOG(ERROR) << "addEmojiImage failed, emoji data is null";
    return;
  }
  if (!codec) {
    LOG(ERROR) << "addEmojiImage failed, emoji codec is null";
    return;
  }
  if (images_.emplace(text, std::move(codec)).second) encoded_.emplace(text, std::move(data));
}

std::shared_ptr<vexa::ImageCodec> EmojiCache::find(const std::string& text) const {
  auto it = images_.find(text);
  return it != images_.end() ? it->second : nullptr;
}

}  // namespace ui
