#include "dataproc/src/utils/compress_tool.h"

#include <zstd.h>

#include <exception>

#include "absl/log/log.h"

namespace dataproc {

bool isZstdFrame(const uint8_t* data, size_t size) {
  return ZSTD_getFrameContentSize(data, size) != ZSTD_CONTENTSIZE_ERROR;
}

namespace {

std::vector<uint8_t> decompressStreaming(const uint8_t* data, size_t size) {
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  if (!ctx) {
    LOG(ERROR) << "Failed to create ZSTD decompression context";
    return {};
  }
  std::vector<uint8_t> out(ZSTD_DStreamOutSize());
  ZSTD_outBuffer output{out.data(), out.size(), 0};
  ZSTD_inBuffer input{data, size, 0};
  while (input.pos < input.size) {
    size_t rc = ZSTD_decompressStream(ctx, &output, &input);
    if (ZSTD_isError(rc)) {
      LOG(ERROR) << "Decompression failed: " << ZSTD_getErrorName(rc);
      ZSTD_freeDCtx(ctx);
      return {};
    }
    if (rc == 0) break;
    if (output.pos == output.size) {
      out.resize(out.size() * 2);
      output.dst = out.data();
      output.size = out.size();
    }
  }
  out.resize(output.pos);
  ZSTD_freeDCtx(ctx);
  return out;
}

}  // namespace

std::vector<uint8_t> decompressZstd(const uint8_t* data, size_t size) {
  unsigned long long n = ZSTD_getFrameContentSize(data, size);
  if (n == ZSTD_CONTENTSIZE_ERROR) {
    LOG(ERROR) << "cannot get decompressed size, maybe not a valid ZSTD frame";
    return {};
  }
  if (n == ZSTD_CONTENTSIZE_UNKNOWN) return decompressStreaming(data, size);
  std::vector<uint8_t> out;
  try {
    out.resize(n);
  } catch (const std::exception&) {  // bad_alloc, or length_error past the vector's limit
    LOG(ERROR) << "failed to allocate " << n << " bytes for decompression";
    return {};
  }
  size_t rc = ZSTD_decompress(out.data(), out.size(), data, size);
  if (ZSTD_isError(rc)) {
    LOG(ERROR) << "decompression failed: " << ZSTD_getErrorName(rc);
    return {};
  }
  return out;
}

}  // namespace dataproc
