#pragma once
// A CEF write handler that collects everything written into one growing memory buffer, for
// example the contents of a file dragged out of a page.

#include <cstdint>
#include <mutex>

#include "platform/cef/src/cef_stream.h"

namespace cefview {

class BytesWriteHandler : public CefWriteHandler {
 public:
  // The buffer starts with `growth` bytes and grows by at least that much.
  explicit BytesWriteHandler(size_t growth);
  ~BytesWriteHandler() override;
  BytesWriteHandler(const BytesWriteHandler&) = delete;
  BytesWriteHandler& operator=(const BytesWriteHandler&) = delete;

  // The count on success; 0 when the buffer cannot grow, leaving the data written so far intact.
  size_t Write(const void* ptr, size_t size, size_t n) override;
  // Positions are bounded by the capacity, not by the bytes written. From the end, the
  // distance's sign is ignored. 0 on success, -1 otherwise.
  int Seek(int64_t offset, int whence) override;
  int64_t Tell() override;
  int Flush() override { return 0; }
  bool MayBlock() override { return false; }

  // Read only after the writing has finished: no lock.
  void* GetData() { return data_; }
  int64_t GetDataSize() const { return offset_; }

 private:
  size_t grow_;
  int64_t capacity_;
  int64_t offset_ = 0;
  std::mutex lock_;
  void* data_;

  IMPLEMENT_REFCOUNTING(BytesWriteHandler);
};

}  // namespace cefview
