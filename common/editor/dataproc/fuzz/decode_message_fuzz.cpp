// Collaboration messages from arbitrary bytes, plain or as a zstd frame: decoding fails or succeeds
// cleanly, and a decoded message encodes to bytes that decode and encode to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dataproc/src/utils/decode_util.h"
#include "entity/src/pools/entity_pools.h"
#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema.h"

namespace {

std::vector<uint8_t> encoded(const Schema::Message& message) {
  kiwi::ByteBuffer bb;
  if (!message.encode(bb)) std::abort();
  return std::vector<uint8_t>(bb.data(), bb.data() + bb.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Node changes decode into the process-wide pools, as in the engine.
  static const auto pools = entity::obtainGlobalEntityPools();
  auto message = dataproc::decodeMessage(data, size);
  if (!message) return 0;
  std::vector<uint8_t> first = encoded(*message);
  auto again = dataproc::decodeMessageBytes(first.data(), first.size());
  if (!again) std::abort();
  if (encoded(*again) != first) std::abort();
  return 0;
}
