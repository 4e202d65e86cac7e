#include "vexa/src/core/data.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "vexa/src/core/stream.h"

namespace vexa {

std::shared_ptr<Data> Data::MakeEmpty() {
  static const std::shared_ptr<Data> empty(new Data(nullptr, 0, nullptr, nullptr));
  return empty;
}

std::shared_ptr<Data> Data::MakeWithoutCopy(const void* data, size_t length) {
  if (length == 0) {
    return MakeEmpty();
  }
  return std::shared_ptr<Data>(new (std::nothrow) Data(data, length, nullptr, nullptr));
}

std::shared_ptr<Data> Data::MakeAdopted(const void* data, size_t length, ReleaseProc releaseProc,
                                        void* context) {
  if (length == 0) {
    return MakeEmpty();
  }
  return std::shared_ptr<Data>(new (std::nothrow) Data(data, length, releaseProc, context));
}

std::shared_ptr<Data> Data::MakeWithCopy(const void* data, size_t length) {
  if (length == 0) {
    return MakeEmpty();
  }
  void* copy = std::malloc(length);
  if (copy == nullptr) {
    return nullptr;
  }
  if (data != nullptr) {
    std::memcpy(copy, data, length);
  }
  auto result = std::shared_ptr<Data>(new (std::nothrow) Data(copy, length, FreeProc, nullptr));
  if (!result) {
    std::free(copy);
  }
  return result;
}

std::shared_ptr<Data> Data::MakeFromFile(const std::string& path) {
  if (path.empty()) {
    return nullptr;
  }
  auto stream = Stream::MakeFromFile(path);
  if (stream == nullptr) {
    return nullptr;
  }
  size_t length = stream->size();
  auto* bytes = new (std::nothrow) uint8_t[length];
  if (bytes == nullptr) {
    return nullptr;
  }
  size_t read = stream->read(bytes, length);
  // A file that shrank between opening and reading gives only what was there.
  if (read == 0) {
    delete[] bytes;
    return nullptr;
  }
  auto result = MakeAdopted(bytes, read, DeleteProc, nullptr);
  if (!result) {
    delete[] bytes;
  }
  return result;
}

void Data::DeleteProc(const void* data, void*) {
  delete[] static_cast<const uint8_t*>(data);
}

void Data::FreeProc(const void* data, void*) {
  std::free(const_cast<void*>(data));
}

Data::~Data() {
  if (releaseProc_ != nullptr) {
    releaseProc_(data_, releaseContext_);
  }
}

}  // namespace vexa
