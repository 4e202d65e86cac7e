#include "cef_view/osr/win/bytes_write_handler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace cefview {

BytesWriteHandler::BytesWriteHandler(size_t growth)
    : grow_(growth), capacity_(static_cast<int64_t>(growth)), data_(std::malloc(growth)) {
  // Without the first block the buffer starts empty; the first write allocates.
  if (!data_) capacity_ = 0;
}

BytesWriteHandler::~BytesWriteHandler() {
  std::free(data_);
}

size_t BytesWriteHandler::Write(const void* ptr, size_t size, size_t n) {
  std::lock_guard<std::mutex> guard(lock_);
  // A product that does not fit, or one beyond what an offset can hold, cannot be written.
  if (size != 0 && n > std::numeric_limits<size_t>::max() / size) return 0;
  const size_t bytes = size * n;
  if (bytes > static_cast<size_t>(std::numeric_limits<int64_t>::max() - offset_)) return 0;
  const int64_t end = offset_ + static_cast<int64_t>(bytes);
  if (end >= capacity_) {
    const size_t step = std::max(grow_, bytes);
    if (step == 0) return n;  // nothing to write and nothing to grow by
    if (step > static_cast<size_t>(std::numeric_limits<int64_t>::max() - capacity_)) return 0;
    void* grown = std::realloc(data_, static_cast<size_t>(capacity_) + step);
    if (!grown) return 0;
    data_ = grown;
    capacity_ += static_cast<int64_t>(step);
  }
  if (bytes > 0) std::memcpy(static_cast<char*>(data_) + offset_, ptr, bytes);
  offset_ = end;
  return n;
}

int BytesWriteHandler::Seek(int64_t offset, int whence) {
  std::lock_guard<std::mutex> guard(lock_);
  switch (whence) {
    case SEEK_SET:
      if (offset < 0 || offset > capacity_) return -1;
      offset_ = offset;
      return 0;
    case SEEK_CUR: {
      // offset_ and capacity_ are within [0, INT64_MAX], so the checks cannot overflow.
      if (offset < -offset_ || offset > capacity_ - offset_) return -1;
      offset_ += offset;
      return 0;
    }
    case SEEK_END: {
      if (offset == std::numeric_limits<int64_t>::min()) return -1;
      const int64_t distance = offset < 0 ? -offset : offset;
      if (distance > capacity_) return -1;
      offset_ = capacity_ - distance;
      return 0;
    }
    default:
      return -1;
  }
}

int64_t BytesWriteHandler::Tell() {
  std::lock_guard<std::mutex> guard(lock_);
  return offset_;
}

}  // namespace cefview
