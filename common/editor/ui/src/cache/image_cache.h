#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "vexa/src/core/image.h"

namespace ui {

// The editor's decoded images by their content hash (20 bytes) and kind.
class ImageCache {
 public:
  struct Entry {
    std::shared_ptr<vexa::Image> image;
    int32_t width = 0;
    int32_t height = 0;
    // Two values the file header gave, when it gave them.
    std::optional<int32_t> headerFirst;
    std::optional<int32_t> headerSecond;
  };

  static std::shared_ptr<ImageCache> instance();

  void add(const std::vector<uint8_t>& key, uint8_t kind, std::shared_ptr<vexa::Image> image, int32_t width,
           int32_t height, std::optional<int32_t> headerFirst = std::nullopt,
           std::optional<int32_t> headerSecond = std::nullopt);
  bool contains(const std::vector<uint8_t>& key, uint8_t kind) const;
  const Entry* find(const std::vector<uint8_t>& key, uint8_t kind) const;
  size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::vector<uint8_t>, uint8_t>, Entry> entries_;
};

}  // namespace ui
