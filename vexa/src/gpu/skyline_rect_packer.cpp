#include "vexa/src/gpu/skyline_rect_packer.h"

#include <algorithm>
#include <optional>

namespace vexa {

void SkylineRectPacker::reset() {
  skyline_.assign(1, SkylineSegment{0, 0, width_});
  usedArea_ = 0;
}

bool SkylineRectPacker::addRect(int32_t w, int32_t h, Point* location) {
  if (width_ < w || height_ < h) {
    return false;
  }
  if (skyline_.empty()) {
    *location = {0, 0};
    return false;
  }
  int32_t bestY = height_ + 1;
  int32_t bestWidth = width_ + 1;
  int32_t bestX = 0;
  std::optional<size_t> bestIndex;
  for (size_t i = 0; i < skyline_.size(); ++i) {
    if (skyline_[i].x + w > width_) {
      continue;
    }
    int32_t y = skyline_[i].y;
    int32_t remaining = w;
    size_t j = i;
    bool fits = true;
    while (remaining > 0) {
      if (j >= skyline_.size()) {
        fits = false;
        break;
      }
      y = std::max(y, skyline_[j].y);
      if (y + h > height_) {
        fits = false;
        break;
      }
      remaining -= skyline_[j].width;
      ++j;
    }
    if (!fits) {
      continue;
    }
    if (y < bestY || (y == bestY && skyline_[i].width < bestWidth)) {
      bestY = y;
      bestWidth = skyline_[i].width;
      bestX = skyline_[i].x;
      bestIndex = i;
    }
  }
  if (!bestIndex) {
    *location = {0, 0};
    return false;
  }
  insertLevel(*bestIndex, bestX, bestY, w, h);
  *location = {static_cast<float>(bestX), static_cast<float>(bestY)};
  usedArea_ += w * h;
  return true;
}

void SkylineRectPacker::insertLevel(size_t index, int32_t x, int32_t y, int32_t w, int32_t h) {
  skyline_.insert(skyline_.begin() + static_cast<std::ptrdiff_t>(index), SkylineSegment{x, y + h, w});
  for (size_t i = index + 1; i < skyline_.size();) {
    const SkylineSegment& previous = skyline_[i - 1];
    int32_t end = previous.x + previous.width;
    if (skyline_[i].x >= end) {
      break;
    }
    int32_t shrink = end - skyline_[i].x;
    skyline_[i].x = end;
    skyline_[i].width -= shrink;
    if (skyline_[i].width > 0) {
      break;
    }
    skyline_.erase(skyline_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (size_t i = 0; i + 1 < skyline_.size();) {
    if (skyline_[i].y == skyline_[i + 1].y) {
      skyline_[i].width += skyline_[i + 1].width;
      skyline_.erase(skyline_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
}

}  // namespace vexa
