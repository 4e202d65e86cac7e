#include "dataproc/src/utils/zstd_stream_byte_buffer.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "absl/log/log.h"

namespace dataproc {

namespace {

// Requests are halved after an allocation failure down to this size.
constexpr uint64_t kSmallestRequest = 4096;

}  // namespace

ZstdStreamByteBuffer::ZstdStreamByteBuffer(const uint8_t* data, size_t size, size_t chunkSize)
    : kiwi::ByteBuffer(static_cast<const uint8_t*>(nullptr), 0),
      input_(data),
      inputSize_(size),
      chunkSize_(chunkSize) {
  context_ = ZSTD_createDCtx();
  if (!context_) {
    LOG(ERROR) << "failed to create zstd decompression context";
    return;
  }
  try {
    window_.reserve(chunkSize_);
  } catch (const std::exception&) {
  }
  if (window_.capacity() < chunkSize_) {
    LOG(ERROR) << "failed to allocate initial buffer of " << chunkSize_ << " bytes";
    ZSTD_freeDCtx(context_);
    context_ = nullptr;
    return;
  }
  valid_ = true;
  if (!decompressMore()) {
    LOG(ERROR) << "failed to decompress initial chunk";
    valid_ = false;
  }
}

ZstdStreamByteBuffer::~ZstdStreamByteBuffer() {
  if (context_) ZSTD_freeDCtx(context_);
}

void ZstdStreamByteBuffer::syncBase() {
  data_ = window_.data();
  size_ = windowBase_ + window_.size();
  windowOffset_ = windowBase_;
  inlineLength_ = std::min<uint64_t>(window_.size(), compactionThreshold_ - 1);
}

bool ZstdStreamByteBuffer::decompressMore() {
  if (finished_ || !context_) return false;
  if (inputPosition_ >= inputSize_) {
    finished_ = true;
    return true;
  }
  if (chunkSize_ >= kSmallestRequest) {
    uint64_t request = chunkSize_;
    uint64_t held = window_.size();
    for (;;) {
      bool grown = true;
      try {
        window_.resize(held + request);
      } catch (const std::exception&) {
        grown = false;
      }
      if (grown) {
        ZSTD_outBuffer out{window_.data() + held, request, 0};
        ZSTD_inBuffer in{input_, inputSize_, inputPosition_};
        size_t rc = ZSTD_decompressStream(context_, &out, &in);
        if (ZSTD_isError(rc)) {
          LOG(ERROR) << "zstd stream decompression failed: " << ZSTD_getErrorName(rc);
          window_.resize(held);
          syncBase();
          return false;
        }
        inputPosition_ = in.pos;
        total_ += out.pos;
        held += out.pos;
        window_.resize(held);
        if (rc == 0) finished_ = true;
        syncBase();
        return out.pos > 0 || finished_;
      }
      LOG(WARNING) << "allocation failed for " << request << " bytes, trying smaller";
      if (request == chunkSize_ && readIndex_ > windowBase_) {
        compact();
        held = window_.size();
      }
      if (request <= 8191) break;
      request /= 2;
    }
  }
  LOG(ERROR) << "failed to extend buffer, tried sizes from " << chunkSize_ << " to " << kSmallestRequest
             << ", current buffer=" << window_.size() << ", decompressed=" << total_;
  return false;
}

void ZstdStreamByteBuffer::compact() {
  uint64_t keep = readIndex_;
  if (pinCount_ > 0 && lowestPin_ < keep) keep = lowestPin_;
  keep = std::min(keep, total_);
  if (keep <= windowBase_) return;
  window_.erase(window_.begin(), window_.begin() + (keep - windowBase_));
  window_.shrink_to_fit();
  windowBase_ = keep;
  syncBase();
}

void ZstdStreamByteBuffer::setCompactionThresholdForTest(uint64_t bytes) {
  compactionThreshold_ = std::max<uint64_t>(bytes, 1);
  syncBase();
}

void ZstdStreamByteBuffer::compactIfFarBehind() {
  if (readIndex_ >= windowBase_ && readIndex_ - windowBase_ >= compactionThreshold_) compact();
}

bool ZstdStreamByteBuffer::ensure(uint64_t count) {
  // An index before the window cannot be served any more.
  if (readIndex_ < windowBase_) return false;
  for (;;) {
    uint64_t offset = readIndex_ - windowBase_;
    if (offset <= window_.size() && window_.size() - offset >= count) return true;
    if (!decompressMore()) return false;
    if (readIndex_ < windowBase_) return false;
  }
}

bool ZstdStreamByteBuffer::findNul(uint64_t& at) {
  if (readIndex_ < windowBase_) return false;
  uint64_t from = readIndex_;  // absolute offset where the search goes on
  for (;;) {
    uint64_t end = windowBase_ + window_.size();
    if (from < end && from >= windowBase_) {
      const uint8_t* start = window_.data() + (from - windowBase_);
      if (const void* nul = std::memchr(start, 0, end - from)) {
        at = from + (static_cast<const uint8_t*>(nul) - start);
        return true;
      }
      from = end;
    }
    if (!decompressMore()) return false;
    if (readIndex_ < windowBase_) return false;
  }
}

uint64_t ZstdStreamByteBuffer::pin(uint64_t offset) {
  if (pinCount_ == 0 || offset < lowestPin_) lowestPin_ = offset;
  return ++pinCount_;
}

uint64_t ZstdStreamByteBuffer::unpin() {
  if (pinCount_ == 0) return 0;
  if (--pinCount_ == 0) lowestPin_ = 0;
  return pinCount_;
}

bool ZstdStreamByteBuffer::skip(uint64_t count) {
  if (count == 0) return true;
  if (!ensure(count)) return false;
  readIndex_ += count;
  compactIfFarBehind();
  return true;
}

bool ZstdStreamByteBuffer::readByteSlow(uint8_t& out) {
  if (!ensure(1)) {
    out = 0;
    return false;
  }
  out = window_[readIndex_ - windowBase_];
  ++readIndex_;
  compactIfFarBehind();
  return true;
}

bool ZstdStreamByteBuffer::fill(uint64_t count) {
  return ensure(count);
}

bool ZstdStreamByteBuffer::readString(std::string& out) {
  uint64_t nul = 0;
  if (!findNul(nul)) {
    out.clear();
    return false;
  }
  out.assign(reinterpret_cast<const char*>(window_.data() + (readIndex_ - windowBase_)), nul - readIndex_);
  readIndex_ = nul + 1;
  compactIfFarBehind();
  return true;
}

bool ZstdStreamByteBuffer::skipString() {
  uint64_t nul = 0;
  if (!findNul(nul)) return false;
  readIndex_ = nul + 1;
  compactIfFarBehind();
  return true;
}

}  // namespace dataproc
