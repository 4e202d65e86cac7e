#include "ui/src/cache/image_cache.h"

namespace ui {

std::shared_ptr<ImageCache> ImageCache::instance() {
  static const std::shared_ptr<ImageCache> cache = std::make_shared<ImageCache>();
  return cache;
}

void ImageCache::add(const std::vector<uint8_t>& key, uint8_t kind, std::shared_ptr<vexa::Image> image,
                     int32_t width, int32_t height, std::optional<int32_t> headerFirst,
                     std::optional<int32_t> headerSecond) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[{key, kind}] = Entry{std::move(image), width, height, headerFirst, headerSecond};
}

bool ImageCache::contains(const std::vector<uint8_t>& key, uint8_t kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.count({key, kind}) != 0;
}

const ImageCache::Entry* ImageCache::find(const std::vector<uint8_t>& key, uint8_t kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find({key, kind});
  return found == entries_.end() ? nullptr : &found->second;
}

size_t ImageCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void ImageCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace ui
