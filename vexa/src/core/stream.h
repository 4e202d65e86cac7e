#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vexa {

class Data;

// A sequential reader with one owner. Failures are reported by results, never by exceptions.
class Stream {
 public:
  virtual ~Stream() = default;

  virtual size_t size() const = 0;
  // Absolute position; false when the position cannot be reached.
  virtual bool seek(size_t position) = 0;
  // Relative to the current position.
  virtual bool move(int32_t offset) = 0;
  // Copies up to `size` bytes into `buffer` and returns how many were delivered (short at the
  // end). A memory stream skips the bytes when `buffer` is null.
  virtual size_t read(void* buffer, size_t size) = 0;
  virtual bool rewind() = 0;
  // The whole content when it lies in memory, else null.
  virtual const void* getMemoryBase() const = 0;

  // The path is handed unchanged to fopen unless a factory is registered for its protocol.
  // Null for an empty path, a file that cannot be opened, an empty file or one of 2 GiB or more.
  static std::unique_ptr<Stream> MakeFromFile(const std::string& path);
  static std::unique_ptr<Stream> MakeFromData(std::shared_ptr<Data> data);
  // The text up to and including the first "://", or empty.
  static std::string GetProtocol(const std::string& path);
};

// Opens streams for paths of one protocol (such as "asset://").
class StreamFactory {
 public:
  virtual ~StreamFactory() = default;
  virtual std::unique_ptr<Stream> createStream(const std::string& path) = 0;
};

class FileStream : public Stream {
 public:
  // Takes ownership of the handle; `length` is the size measured at open.
  FileStream(FILE* file, size_t length) : file_(file), length_(length) {}
  ~FileStream() override;

  size_t size() const override { return length_; }
  bool seek(size_t position) override;
  bool move(int32_t offset) override;
  size_t read(void* buffer, size_t size) override;
  bool rewind() override;
  const void* getMemoryBase() const override { return nullptr; }

 private:
  FILE* file_ = nullptr;
  size_t length_ = 0;
};

class MemoryStream : public Stream {
 public:
  explicit MemoryStream(std::shared_ptr<Data> data);

  size_t size() const override;
  bool seek(size_t position) override;
  bool move(int32_t offset) override;
  size_t read(void* buffer, size_t size) override;
  bool rewind() override;
  const void* getMemoryBase() const override;
  size_t position() const { return offset_; }

 private:
  std::shared_ptr<Data> data_;
  size_t offset_ = 0;
};

}  // namespace vexa
