#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dataproc {

// True when the bytes begin a zstd frame whose header zstd can read; a frame that does not declare
// its content size counts as a frame.
bool isZstdFrame(const uint8_t* data, size_t size);

// The decompressed bytes of the zstd frame at `data`, or an empty vector on any failure (each
// failure is logged). A frame that declares its size is decompressed in one call into exactly that
// many bytes, and then every byte of the input must belong to frames that fit in them. A frame of
// undeclared size is streamed: only the first frame is decompressed, what follows it is ignored and
// a frame cut short yields the bytes produced so far. Callers treat an empty result as failure.
std::vector<uint8_t> decompressZstd(const uint8_t* data, size_t size);

}  // namespace dataproc
