#include "vexa/src/core/image_cache.h"

#include "vexa/src/core/image.h"

namespace vexa {

ImageCache& ImageCache::Get() {
  static ImageCache cache;
  return cache;
}

void ImageCache::purgeDeadEntriesLocked() {
  if (entries_.size() <= kPurgeThreshold) {
    return;
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.expired()) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<Image> ImageCache::find(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end()) {
    return nullptr;
  }
  if (auto image = it->second.lock()) {
    return image;
  }
  entries_.erase(it);
  purgeDeadEntriesLocked();
  return nullptr;
}

void ImageCache::insert(const std::string& path, const std::shared_ptr<Image>& image) {
  if (image == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[path] = image;
  // New paths alone would otherwise grow the map without bound.
  purgeDeadEntriesLocked();
}

size_t ImageCache::entryCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace vexa
