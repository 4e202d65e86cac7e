#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vexa {

// An immutable run of bytes shared by shared_ptr. When the last holder goes, the release
// procedure (if any) is called with the byte pointer and the release context. The bytes never
// change after construction, so blocks may be shared between threads freely.
class Data {
 public:
  using ReleaseProc = void (*)(const void* data, void* context);

  // The one process-wide empty block (null bytes, size 0), created once.
  static std::shared_ptr<Data> MakeEmpty();
  // Wraps caller-owned bytes without taking ownership; the caller keeps them alive.
  static std::shared_ptr<Data> MakeWithoutCopy(const void* data, size_t length);
  // Takes ownership: `releaseProc` is called with the bytes and `context` when the last holder
  // goes. Length 0 gives the empty block and the procedure is never called.
  static std::shared_ptr<Data> MakeAdopted(const void* data, size_t length, ReleaseProc releaseProc,
                                           void* context = nullptr);
  // A private heap copy of the bytes; null when the copy cannot be allocated.
  static std::shared_ptr<Data> MakeWithCopy(const void* data, size_t length);
  // The whole file; null for an empty path, a file that cannot be opened or is empty, or a
  // failed allocation.
  static std::shared_ptr<Data> MakeFromFile(const std::string& path);

  // Release procedures for arrays made with new[] and with malloc. Both ignore null.
  static void DeleteProc(const void* data, void* context);
  static void FreeProc(const void* data, void* context);

  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
  ~Data();

  const void* data() const { return data_; }
  const uint8_t* bytes() const { return static_cast<const uint8_t*>(data_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  Data(const void* data, size_t size, ReleaseProc releaseProc, void* releaseContext)
      : data_(data), size_(size), releaseProc_(releaseProc), releaseContext_(releaseContext) {}

  const void* data_ = nullptr;
  size_t size_ = 0;
  ReleaseProc releaseProc_ = nullptr;
  void* releaseContext_ = nullptr;
};

}  // namespace vexa
