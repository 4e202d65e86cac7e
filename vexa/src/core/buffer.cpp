#include "vexa/src/core/buffer.h"

#include <cstdlib>

#include "vexa/src/core/data.h"

namespace vexa {

Buffer::Buffer(size_t length) {
  alloc(length);
}

Buffer::~Buffer() {
  reset();
}

void Buffer::reset() {
  std::free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
}

bool Buffer::alloc(size_t length) {
  reset();
  if (length == 0) return false;
  bytes_ = static_cast<uint8_t*>(std::malloc(length));
  if (bytes_ == nullptr) return false;
  size_ = length;
  return true;
}

std::shared_ptr<Data> Buffer::release() {
  if (size_ == 0) return nullptr;
  auto data = Data::MakeAdopted(bytes_, size_, Data::FreeProc, nullptr);
  // Without a block the bytes stay with the buffer, which still frees them.
  if (data == nullptr) return nullptr;
  bytes_ = nullptr;
  size_ = 0;
  return data;
}

}  // namespace vexa
