#include "kiwi/src/byte_buffer.h"

#include <cstring>

namespace kiwi {

thread_local int NestingGuard::depth_ = 0;

ByteBuffer::ByteBuffer() : data_(new uint8_t[256]), capacity_(256), ownsData_(true) {}

ByteBuffer::ByteBuffer(uint8_t* data, size_t length)
    : data_(data), size_(length), capacity_(length), inlineLength_(length) {}

ByteBuffer::ByteBuffer(const uint8_t* data, size_t length)
    : data_(const_cast<uint8_t*>(data)),
      size_(length),
      capacity_(length),
      inlineLength_(length),
      readOnly_(true) {}

ByteBuffer::~ByteBuffer() {
  if (ownsData_ && data_) delete[] data_;
}

bool ByteBuffer::skip(uint64_t count) {
  if (count == 0) return true;
  if (readIndex_ + count > size_ || readIndex_ + count < readIndex_) return false;
  readIndex_ += count;
  return true;
}

bool ByteBuffer::readByteSlow(uint8_t& out) {
  if (readIndex_ < size_) {
    out = data_[readIndex_++];
    return true;
  }
  out = 0;
  return false;
}

bool ByteBuffer::fill(uint64_t count) {
  return readIndex_ <= size_ && size_ - readIndex_ >= count;
}

bool ByteBuffer::readBool(bool& out) {
  uint8_t b = 0;
  bool ok = readByte(b);
  out = ok && b != 0;
  return ok;
}

bool ByteBuffer::readVarFloatSlow(float& out) {
  uint8_t first = 0;
  if (!readByte(first)) return false;
  if (first == 0) {
    out = 0.0f;
    return true;
  }
  if (!fill(3)) {
    out = 0.0f;
    return false;
  }
  const uint8_t* p = data_ + (readIndex_ - windowOffset_);
  uint32_t w = uint32_t(first) | (uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24);
  readIndex_ += 3;
  w = (w >> 9) | (w << 23);
  std::memcpy(&out, &w, 4);
  return true;
}

bool ByteBuffer::readVarUintMore(uint32_t& out) {
  uint64_t at = readIndex_ - windowOffset_;
  if (at < inlineLength_ && inlineLength_ - at >= 5) {
    // Five bytes in the window: no bounds checks per byte.
    const uint8_t* p = data_ + at;
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
      uint32_t b = p[i];
      value |= (b & 127) << (7 * i);
      if (!(b & 128)) {
        readIndex_ += i + 1;
        out = value;
        return true;
      }
    }
    readIndex_ += 5;
    out = value;
    return true;
  }
  out = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    uint8_t b = 0;
    if (!readByte(b)) return false;
    out |= uint32_t(b & 127) << shift;
    if (!(b & 128)) return true;
  }
  return true;
}

bool ByteBuffer::readVarUint64(uint64_t& out) {
  out = 0;
  uint8_t b = 0;
  if (!readByte(b)) return false;
  int shift = 0;
  while ((b & 128) && shift < 56) {
    out |= uint64_t(b & 127) << shift;
    shift += 7;
    if (!readByte(b)) return false;
  }
  out |= uint64_t(b) << shift;
  return true;
}

bool ByteBuffer::readVarInt64(int64_t& out) {
  uint64_t u = 0;
  if (!readVarUint64(u)) {
    out = 0;
    return false;
  }
  out = int64_t((u >> 1) ^ (0ull - (u & 1)));
  return true;
}

bool ByteBuffer::readString(std::string& out) {
  if (readIndex_ >= size_) return false;
  const uint8_t* start = data_ + readIndex_;
  const void* nul = std::memchr(start, 0, size_ - readIndex_);
  if (!nul) return false;
  size_t len = static_cast<const uint8_t*>(nul) - start;
  out.assign(reinterpret_cast<const char*>(start), len);
  readIndex_ += len + 1;
  return true;
}

bool ByteBuffer::skipString() {
  if (readIndex_ >= size_) return false;
  const uint8_t* start = data_ + readIndex_;
  const void* nul = std::memchr(start, 0, size_ - readIndex_);
  if (!nul) return false;
  readIndex_ += static_cast<const uint8_t*>(nul) - start + 1;
  return true;
}

uint8_t* ByteBuffer::grow(uint64_t n) {
  uint64_t needed = size_ + n;
  if (needed > capacity_) {
    uint8_t* bigger = new uint8_t[2 * needed];
    if (size_) std::memcpy(bigger, data_, size_);
    if (ownsData_ && data_) delete[] data_;
    data_ = bigger;
    capacity_ = 2 * needed;
    ownsData_ = true;
  }
  uint8_t* at = data_ + size_;
  size_ = needed;
  inlineLength_ = needed;
  return at;
}

void ByteBuffer::truncate(uint64_t length) {
  if (length >= size_) return;
  size_ = length;
  inlineLength_ = length;
  if (readIndex_ > size_) readIndex_ = size_;
}

void ByteBuffer::writeByte(uint8_t value) {
  *grow(1) = value;
}

void ByteBuffer::writeVarFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  bits = (bits << 9) | (bits >> 23);
  if ((bits & 255) == 0) {
    writeByte(0);
    return;
  }
  uint8_t* at = grow(4);
  at[0] = uint8_t(bits);
  at[1] = uint8_t(bits >> 8);
  at[2] = uint8_t(bits >> 16);
  at[3] = uint8_t(bits >> 24);
}

void ByteBuffer::writeVarUint(uint32_t value) {
  do {
    uint8_t b = value & 127;
    value >>= 7;
    writeByte(value ? (b | 128) : b);
  } while (value);
}

void ByteBuffer::writeVarInt(int32_t value) {
  writeVarUint((uint32_t(value) << 1) ^ uint32_t(value >> 31));
}

void ByteBuffer::writeVarUint64(uint64_t value) {
  for (int i = 0; i < 8 && value >= 128; ++i) {
    writeByte(uint8_t(value & 127) | 128);
    value >>= 7;
  }
  // Either the rest is below 128, or eight groups were written and bits 56..63 go whole.
  writeByte(uint8_t(value));
}

void ByteBuffer::writeVarInt64(int64_t value) {
  writeVarUint64((uint64_t(value) << 1) ^ uint64_t(value >> 63));
}

void ByteBuffer::writeString(const char* text) {
  size_t len = std::strlen(text);
  uint8_t* at = grow(len + 1);
  std::memcpy(at, text, len);
  at[len] = 0;
}

}  // namespace kiwi
