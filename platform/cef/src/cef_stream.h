#pragma once
// Streams that CEF writes into: a program supplies a CefWriteHandler and CEF drives it through a
// CefStreamWriter (for example the contents of a file dragged out of a page).

#include <cstddef>
#include <cstdint>

#include "platform/cef/src/cef_ref_ptr.h"

class CefWriteHandler : public virtual CefBaseRefCounted {
 public:
  // The number of elements written.
  virtual size_t Write(const void* ptr, size_t size, size_t n) = 0;
  // `whence` is SEEK_SET, SEEK_CUR or SEEK_END; 0 on success.
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Flush() = 0;
  // True when the handler may block on I/O (CEF then avoids calling it on its I/O thread).
  virtual bool MayBlock() = 0;
};

class CefStreamWriter : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefStreamWriter> CreateForHandler(CefRefPtr<CefWriteHandler> handler);

  virtual size_t Write(const void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Flush() = 0;
  virtual bool MayBlock() = 0;
};
