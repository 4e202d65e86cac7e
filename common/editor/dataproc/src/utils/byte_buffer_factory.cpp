#include "dataproc/src/utils/byte_buffer_factory.h"

#include "dataproc/src/utils/compress_tool.h"
#include "dataproc/src/utils/zstd_stream_byte_buffer.h"

namespace dataproc {

std::unique_ptr<kiwi::ByteBuffer> createByteBuffer(const uint8_t* data, size_t size) {
  if (isZstdFrame(data, size)) {
    auto stream = std::make_unique<ZstdStreamByteBuffer>(data, size, kStreamChunkSize);
    if (!stream->valid()) return nullptr;
    return stream;
  }
  return std::make_unique<kiwi::ByteBuffer>(data, size);
}

}  // namespace dataproc
