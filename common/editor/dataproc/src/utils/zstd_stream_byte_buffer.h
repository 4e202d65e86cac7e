#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kiwi/src/byte_buffer.h"

struct ZSTD_DCtx_s;

namespace dataproc {

// A Kiwi byte buffer over one zstd frame that decompresses while a decoder reads from it, so a
// large document is never held decompressed in full. It keeps a window of decompressed bytes,
// grows it by a chunk whenever a reader runs out, and drops the bytes the reader has passed once
// 4 MiB of them have gathered, except those from the lowest pinned offset on.
//
// Every position a reader sees (the read index, offsets given to dataAt() and pin()) is an absolute
// offset in the decompressed stream; data() is the window start and size() the bytes decompressed
// so far. dataAt() and setIndex() are meaningful only from the window base up to size(): a decoder
// that means to come back to an offset pins it before reading on.
//
// The caller keeps the compressed bytes alive for the buffer's life and checks valid() before use.
// Only the first frame is read; bytes after it are ignored. One thread at a time.
class ZstdStreamByteBuffer : public kiwi::ByteBuffer {
 public:
  // Bytes a reader may leave behind before they are dropped.
  static constexpr uint64_t kCompactionThreshold = 4194304;

  // Creates the decompression context, reserves the first chunk and decompresses it.
  ZstdStreamByteBuffer(const uint8_t* data, size_t size, size_t chunkSize);
  ~ZstdStreamByteBuffer() override;

  bool valid() const { return valid_; }
  // One fill of up to a chunk (smaller after an allocation failure). False when nothing could be
  // produced: the frame is finished, the input is used up after a partial frame, zstd reported an
  // error (the window keeps what it held) or no memory could be had.
  bool decompressMore();

  uint8_t* data() const override { return const_cast<uint8_t*>(window_.data()); }
  uint64_t size() const override { return total_; }
  uint8_t* dataAt(uint64_t offset) const override {
    return const_cast<uint8_t*>(window_.data()) + (offset - windowBase_);
  }
  // Pins nest; the window keeps every byte from the lowest pinned offset on until the last unpin.
  uint64_t pin(uint64_t offset) override;
  uint64_t unpin() override;
  bool skip(uint64_t count) override;
  // On failure the text is emptied.
  bool readString(std::string& out) override;
  bool skipString() override;

  // Test hook: drops passed bytes once `bytes` (at least 1) of them have gathered, so that a read of
  // bytes left behind an unpinned position fails at once.
  void setCompactionThresholdForTest(uint64_t bytes);

  uint64_t windowBase() const { return windowBase_; }
  uint64_t windowLength() const { return window_.size(); }
  uint64_t totalDecompressed() const { return total_; }
  bool finished() const { return finished_; }

 protected:
  // The readable window handed to the inline readers ends one byte short of the compaction
  // threshold, so the byte whose read reaches the threshold comes here and compacts after it.
  bool readByteSlow(uint8_t& out) override;
  bool fill(uint64_t count) override;

 private:
  // Makes the `count` bytes at the read index available, filling as needed.
  bool ensure(uint64_t count);
  // Finds the next NUL from the read index, filling as needed; its absolute offset, or false.
  bool findNul(uint64_t& at);
  // Drops the window bytes before the read index (or the lowest pin, when lower).
  void compact();
  void compactIfFarBehind();
  void syncBase();

  const uint8_t* input_;
  uint64_t inputSize_;
  uint64_t inputPosition_ = 0;
  uint64_t chunkSize_;
  std::vector<uint8_t> window_;
  uint64_t windowBase_ = 0;
  uint64_t total_ = 0;
  ZSTD_DCtx_s* context_ = nullptr;
  bool valid_ = false;
  bool finished_ = false;
  uint64_t compactionThreshold_ = kCompactionThreshold;
  uint64_t pinCount_ = 0;
  uint64_t lowestPin_ = 0;
};

}  // namespace dataproc
