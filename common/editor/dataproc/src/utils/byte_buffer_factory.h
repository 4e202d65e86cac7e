#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kiwi/src/byte_buffer.h"

namespace dataproc {

// Chunk size of the decompressing buffers the engine creates.
inline constexpr size_t kStreamChunkSize = 524288;

// One Kiwi byte buffer over a payload whichever form it has: a decompressing stream buffer when the
// bytes are a zstd frame (null when its first chunk cannot be had; it logged why), otherwise a
// read-only buffer over the bytes. The bytes are not copied and must outlive the buffer.
std::unique_ptr<kiwi::ByteBuffer> createByteBuffer(const uint8_t* data, size_t size);

}  // namespace dataproc
