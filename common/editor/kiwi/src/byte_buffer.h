#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kiwi {

// The Kiwi byte container. Writers append to an array the buffer owns; readers consume a view
// from the front. The integer and float readers are inline and read straight from a readable
// window: the bytes from `windowOffset_` (an absolute position) on, `inlineLength_` of them, at
// `data_`. Only when the window runs short do they call the virtual slow paths, readByteSlow() and
// fill(), so a decompressing stream can feed the same decoders by supplying windows there; it
// overrides readString(), skipString() and skip() together with data(), size(), dataAt(), pin()
// and unpin(). A plain buffer's window is the whole array.
// One thread at a time; no locks.
class ByteBuffer {
 public:
  // Empty and writable, 256 bytes reserved.
  ByteBuffer();
  // A view over caller bytes that the caller keeps alive. The first append copies them into an
  // owned array, so the caller's memory is never written.
  ByteBuffer(uint8_t* data, size_t length);
  ByteBuffer(const uint8_t* data, size_t length);
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  virtual ~ByteBuffer();
  virtual uint8_t* data() const { return data_; }
  virtual uint64_t size() const { return size_; }
  virtual uint8_t* dataAt(uint64_t offset) const { return data_ + offset; }
  // A streaming subclass keeps the bytes from the lowest pinned position on until released and
  // answers the number of pins held; here they do nothing and answer 0.
  virtual uint64_t pin(uint64_t position) { return 0; }
  virtual uint64_t unpin() { return 0; }
  // Sets the read position; not checked against the size (a position at or past it reads as
  // no bytes left).
  virtual void setIndex(uint64_t index) { readIndex_ = index; }
  virtual bool skip(uint64_t count);
  virtual bool readString(std::string& out);
  virtual bool skipString();

  bool readByte(uint8_t& out) {
    uint64_t at = readIndex_ - windowOffset_;
    if (at < inlineLength_) {
      out = data_[at];
      ++readIndex_;
      return true;
    }
    return readByteSlow(out);
  }
  bool readVarFloat(float& out) {
    uint64_t at = readIndex_ - windowOffset_;
    if (at < inlineLength_ && inlineLength_ - at >= 4) {
      const uint8_t* p = data_ + at;
      if (p[0] == 0) {
        ++readIndex_;
        out = 0.0f;
        return true;
      }
      uint32_t w = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
      readIndex_ += 4;
      w = (w >> 9) | (w << 23);
      std::memcpy(&out, &w, 4);
      return true;
    }
    return readVarFloatSlow(out);
  }
  bool readVarUint(uint32_t& out) {
    uint64_t at = readIndex_ - windowOffset_;
    if (at < inlineLength_ && data_[at] < 128) {
      out = data_[at];
      ++readIndex_;
      return true;
    }
    return readVarUintMore(out);
  }
  bool readVarInt(int32_t& out) {
    uint32_t u = 0;
    if (!readVarUint(u)) {
      out = 0;
      return false;
    }
    out = int32_t((u >> 1) ^ (0u - (u & 1)));
    return true;
  }
  bool readVarUint64(uint64_t& out);
  bool readVarInt64(int64_t& out);

  bool readBool(bool& out);

  void writeByte(uint8_t value);
  void writeVarFloat(float value);
  void writeVarUint(uint32_t value);
  void writeVarInt(int32_t value);
  void writeVarUint64(uint64_t value);
  void writeVarInt64(int64_t value);
  // Writes up to the first NUL of the text, then a NUL.
  void writeString(const char* text);
  void writeString(const std::string& text) { writeString(text.c_str()); }

  // Drops the bytes from `length` on (nothing when the buffer is not longer); a read index past
  // the new end moves back to it.
  void truncate(uint64_t length);

  uint64_t readIndex() const { return readIndex_; }
  uint64_t capacity() const { return capacity_; }
  bool ownsData() const { return ownsData_; }
  bool readOnly() const { return readOnly_; }

 protected:
  friend class WriteRollback;

  // Called when the window has no byte at the read index: reads one byte as readByte() does
  // (out = 0 and false when there is none).
  virtual bool readByteSlow(uint8_t& out);
  // Makes `count` bytes at the read index addressable at data_ + (readIndex_ - windowOffset_),
  // or answers false when there are not that many.
  virtual bool fill(uint64_t count);

  // Makes room for n more bytes and returns where they go; size already counts them.
  uint8_t* grow(uint64_t n);

  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t capacity_ = 0;
  uint64_t readIndex_ = 0;
  // The readable window: data_[0] is the byte at absolute position windowOffset_, and the inline
  // readers take bytes while readIndex_ - windowOffset_ < inlineLength_ (an index before the
  // window wraps around and falls to the slow path).
  uint64_t windowOffset_ = 0;
  uint64_t inlineLength_ = 0;
  bool ownsData_ = false;
  bool readOnly_ = false;

 private:
  bool readVarFloatSlow(float& out);
  bool readVarUintMore(uint32_t& out);
};

// Takes back what an encoder appended when it fails: remembers the length at construction and
// restores it on destruction unless keep() was called, so a failed encode leaves the caller's
// buffer as it found it. Encoders end with `return rollback.keep();`.
class WriteRollback {
 public:
  explicit WriteRollback(ByteBuffer& bb) : bb_(bb), length_(bb.size_) {}
  ~WriteRollback() {
    if (!kept_) bb_.truncate(length_);
  }
  WriteRollback(const WriteRollback&) = delete;
  WriteRollback& operator=(const WriteRollback&) = delete;
  bool keep() {
    kept_ = true;
    return true;
  }

 private:
  ByteBuffer& bb_;
  uint64_t length_;
  bool kept_ = false;
};

// Bounds the nesting of messages while decoding or skipping, so hostile input that nests messages
// without end fails instead of exhausting the stack. Counted per thread.
class NestingGuard {
 public:
  static constexpr int kMaxDepth = 400;
  NestingGuard() : ok_(++depth_ <= kMaxDepth) {}
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  static thread_local int depth_;
  bool ok_;
};

}  // namespace kiwi
