#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vexa {

class Image;

// Shares images decoded from the same file path. Entries hold weak references, so the cache
// never keeps an image alive; dead entries are swept whenever the map grows past a threshold.
// Safe for concurrent use.
class ImageCache {
 public:
  static constexpr size_t kPurgeThreshold = 50;

  // The process-wide cache.
  static ImageCache& Get();

  // The live image decoded from `path`, or null (a dead entry met here is erased).
  std::shared_ptr<Image> find(const std::string& path);
  // Remembers `image` for `path`, replacing what was there.
  void insert(const std::string& path, const std::shared_ptr<Image>& image);
  size_t entryCount();

 private:
  void purgeDeadEntriesLocked();

  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<Image>> entries_;
};

}  // namespace vexa
