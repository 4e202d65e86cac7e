#include "vexa/src/core/stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "vexa/src/core/data.h"

namespace vexa {
namespace {

// Protocol prefix to factory. No factory is registered by the system itself, so lookups only
// ever add empty entries; the factory is called after the mutex is released.
struct ProtocolRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<StreamFactory>> factories;
};

ProtocolRegistry& registry() {
  static ProtocolRegistry* instance = new ProtocolRegistry();
  return *instance;
}

}  // namespace

std::string Stream::GetProtocol(const std::string& path) {
  if (path.size() < 3) return {};
  const size_t at = path.find("://");
  if (at == std::string::npos) return {};
  return path.substr(0, at + 3);
}

std::unique_ptr<Stream> Stream::MakeFromFile(const std::string& path) {
  if (path.empty()) return nullptr;
  const std::string protocol = GetProtocol(path);
  if (!protocol.empty()) {
    std::shared_ptr<StreamFactory> factory;
    {
      ProtocolRegistry& r = registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      factory = r.factories[protocol];
    }
    if (factory) {
      if (auto stream = factory->createStream(path)) return stream;
    }
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  // A 32-bit ftell cannot report files of 2 GiB or more; those are refused like empty ones.
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return nullptr;
  }
  const long end = std::ftell(file);
  if (end <= 0 || end > INT32_MAX) {
    std::fclose(file);
    return nullptr;
  }
  std::fseek(file, 0, SEEK_SET);
  return std::make_unique<FileStream>(file, static_cast<size_t>(end));
}

std::unique_ptr<Stream> Stream::MakeFromData(std::shared_ptr<Data> data) {
  if (data == nullptr) return nullptr;
  return std::make_unique<MemoryStream>(std::move(data));
}

FileStream::~FileStream() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FileStream::seek(size_t position) {
  if (position > INT32_MAX) return false;
  return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
}

bool FileStream::move(int32_t offset) {
  return std::fseek(file_, offset, SEEK_CUR) == 0;
}

size_t FileStream::read(void* buffer, size_t size) {
  if (buffer == nullptr) {
    // Skipping: advance without copying, never past the end.
    const long here = std::ftell(file_);
    if (here < 0) return 0;
    const size_t left = length_ > static_cast<size_t>(here) ? length_ - static_cast<size_t>(here) : 0;
    const size_t n = std::min(size, left);
    return std::fseek(file_, static_cast<long>(n), SEEK_CUR) == 0 ? n : 0;
  }
  return std::fread(buffer, 1, size, file_);
}

bool FileStream::rewind() {
  return std::fseek(file_, 0, SEEK_SET) == 0;
}

MemoryStream::MemoryStream(std::shared_ptr<Data> data) : data_(std::move(data)) {}

size_t MemoryStream::size() const {
  return data_->size();
}

bool MemoryStream::seek(size_t position) {
  offset_ = std::min(position, data_->size());
  return true;
}

bool MemoryStream::move(int32_t offset) {
  const int64_t target = static_cast<int64_t>(offset_) + static_cast<int64_t>(offset);
  return seek(target < 0 ? 0 : static_cast<size_t>(target));
}

size_t MemoryStream::read(void* buffer, size_t size) {
  const size_t n = std::min(size, data_->size() - offset_);
  if (buffer != nullptr && n > 0) std::memcpy(buffer, data_->bytes() + offset_, n);
  offset_ += n;
  return n;
}

bool MemoryStream::rewind() {
  offset_ = 0;
  return true;
}

const void* MemoryStream::getMemoryBase() const {
  return data_->data();
}

}  // namespace vexa
