#pragma once

#include <cstdint>
#include <memory>

namespace lyrx {

// An immutable block of bytes (image, font and archive payloads), always held by shared pointer.
class Data {
 public:
  // Takes over a byte array allocated with new[]; no copy. Returns null, leaving the array with
  // the caller, when bytes is null or size is 0. If allocation fails, the array is freed before
  // the exception propagates.
  static std::shared_ptr<Data> MakeAdopted(uint8_t* bytes, uint64_t size);

  ~Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  const uint8_t* bytes() const { return bytes_; }
  uint64_t size() const { return size_; }

 private:
  Data(uint8_t* bytes, uint64_t size) : bytes_(bytes), size_(size) {}

  uint8_t* bytes_;  // owned, new[]
  uint64_t size_;
};

}  // namespace lyrx
