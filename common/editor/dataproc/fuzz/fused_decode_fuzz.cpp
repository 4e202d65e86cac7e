// The fused node decoder over arbitrary bytes, with and without a peer schema, on a buffer in
// memory and on the zstd stream buffer (which drops every byte left behind an unpinned position):
// it fails or succeeds cleanly, reads no byte twice across a dropped window, and on success both
// buffers end at the same position with the same words.
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dataproc/include/dataproc/decode/fused_decode_support.h"
#include "dataproc/src/utils/zstd_stream_byte_buffer.h"
#include "entity/src/pools/entity_pools.h"
#include "kiwi/src/byte_buffer.h"
#include "schema/fuzz/schema_prefixed_input.h"
#include "schema/src/node_change.h"
#include "schema_gen/schema.h"

namespace {

struct Result {
  bool ok = false;
  uint64_t end = 0;
  std::vector<Schema::NodeChange::Pair> pairs;
};

Result decode(kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema, entity::EntityPools& pools) {
  dataproc::FusedDecodeState state;
  Schema::NodeChange fields;
  std::shared_ptr<Schema::GUID> guid;
  Result r;
  r.ok = dataproc::decodeNodeChangeFused(bb, schema, pools, {}, state.paintMemo, *state.fieldMemos,
                                         state.elementMemo, state.spans, nullptr, guid, fields, false);
  r.end = bb.readIndex();
  r.pairs = fields.fields();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::shared_ptr<entity::EntityPools> pools = [] {
    auto p = std::make_shared<entity::EntityPools>();
    entity::publishEntityPools(p);
    return p;
  }();
  SchemaPrefixedInput input;
  if (!splitSchemaPrefixed(data, size, input)) return 0;
  std::vector<uint8_t> compressed(ZSTD_compressBound(input.bodySize));
  size_t packed = ZSTD_compress(compressed.data(), compressed.size(), input.body, input.bodySize, 1);
  if (ZSTD_isError(packed)) std::abort();
  checkWithAndWithoutPeer(
      input, [&](const uint8_t* body, size_t bodySize, const Schema::BinarySchema* schema) {
        kiwi::ByteBuffer plain(body, bodySize);
        Result a = decode(plain, schema, *pools);
        dataproc::ZstdStreamByteBuffer stream(compressed.data(), packed, 4096);
        if (!stream.valid()) return;
        stream.setCompactionThresholdForTest(1);
        Result b = decode(stream, schema, *pools);
        if (a.ok != b.ok) std::abort();
        if (!a.ok) return;
        if (a.end != b.end || a.pairs.size() != b.pairs.size()) std::abort();
        for (size_t i = 0; i < a.pairs.size(); ++i)
          if (a.pairs[i].field != b.pairs[i].field || a.pairs[i].value != b.pairs[i].value) std::abort();
      });
  return 0;
}
