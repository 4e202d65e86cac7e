#include "dataproc/src/utils/decode_util.h"

#include <vector>

#include "absl/log/log.h"
#include "dataproc/src/utils/byte_buffer_factory.h"
#include "dataproc/src/utils/compress_tool.h"
#include "dataproc/src/utils/zstd_stream_byte_buffer.h"
#include "schema_gen/schema.h"

namespace dataproc {

namespace {

std::unique_ptr<Schema::BinarySchema>& currentSchemaSlot() {
  static auto* slot = new std::unique_ptr<Schema::BinarySchema>();
  return *slot;
}

}  // namespace

bool setBinarySchema(const uint8_t* data, size_t size) {
  if (!data || size == 0) {
    LOG(WARNING) << "received empty schema buffer";
    return false;
  }
  auto schema = std::make_unique<Schema::BinarySchema>();
  kiwi::ByteBuffer bb(data, size);
  if (!schema->parse(bb)) {
    LOG(ERROR) << "failed to parse binary schema, size: " << size;
    return false;
  }
  currentSchemaSlot() = std::move(schema);
  LOG(INFO) << "binary schema set successfully, size: " << size;
  return true;
}

const Schema::BinarySchema* currentBinarySchema() {
  return currentSchemaSlot().get();
}

std::shared_ptr<Schema::Message> decodeMessageBytes(const uint8_t* data, size_t size) {
  kiwi::ByteBuffer bb(data, size);
  auto message = std::make_shared<Schema::Message>();
  if (!message->decode(bb, currentBinarySchema())) return nullptr;
  return message;
}

std::shared_ptr<Schema::Message> decodeMessage(const uint8_t* data, size_t size) {
  if (!isZstdFrame(data, size)) return decodeMessageBytes(data, size);
  // Inflates the whole frame once and decodes that; `failure` is logged when nothing comes out.
  auto inflateAndDecode = [&](const char* failure) -> std::shared_ptr<Schema::Message> {
    std::vector<uint8_t> bytes = decompressZstd(data, size);
    if (bytes.empty()) {
      LOG(ERROR) << failure;
      return nullptr;
    }
    return decodeMessageBytes(bytes.data(), bytes.size());
  };
  {
    ZstdStreamByteBuffer stream(data, size, kStreamChunkSize);
    if (!stream.valid()) {
      LOG(ERROR) << "failed to create ZstdStreamByteBuffer, falling back to regular decode";
      return inflateAndDecode("fallback decompress also failed");
    }
    auto message = std::make_shared<Schema::Message>();
    if (message->decode(stream, currentBinarySchema())) return message;
    LOG(ERROR) << "streaming decode failed at index " << stream.readIndex() << ", decompressed "
               << stream.totalDecompressed() << " bytes";
    LOG(WARNING) << "streaming decode failed, falling back to regular decompress";
  }
  // The stream buffer is gone before the frame is inflated whole.
  return inflateAndDecode("fallback decompress failed, insufficient memory");
}

std::shared_ptr<Schema::NodeChange> decodeNodeChange(const uint8_t* data, size_t size) {
  kiwi::ByteBuffer bb(data, size);
  auto change = std::make_shared<Schema::NodeChange>();
  if (!change->decode(bb, currentBinarySchema())) {
    LOG(ERROR) << "decode node change failed, size: " << size;
    return nullptr;
  }
  return change;
}

}  // namespace dataproc
