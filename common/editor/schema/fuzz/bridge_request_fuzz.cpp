// Decodes the API request envelope as the dispatcher does (no peer schema), and again with a peer
// schema when the input carries one. Input: two bytes n (little endian), n bytes of binary schema,
// then the request bytes.
//
// Checked beyond "no crash": a request that decodes re-encodes to bytes that decode again and
// re-encode identically, and a request that can be skipped decodes and ends at the same byte.
// (Skipping may fail where decoding succeeds: the node change reads and drops a field that its
// skip treats as unknown.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "schema/fuzz/schema_prefixed_input.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void decodeWith(const uint8_t* bytes, size_t size, const Schema::BinarySchema* schema) {
  Schema::BridgeRequest request;
  kiwi::ByteBuffer in(bytes, size);
  bool decoded = request.decode(in, schema);
  uint64_t end = in.readIndex();

  kiwi::ByteBuffer skipped(bytes, size);
  if (Schema::BridgeRequest::skip(skipped, schema)) check(decoded && skipped.readIndex() == end);
  if (!decoded) return;

  kiwi::ByteBuffer first;
  check(request.encode(first));
  Schema::BridgeRequest again;
  kiwi::ByteBuffer reread(first.data(), first.size());
  check(again.decode(reread, nullptr));
  check(reread.readIndex() == first.size());
  kiwi::ByteBuffer second;
  check(again.encode(second));
  check(second.size() == first.size() && std::memcmp(second.data(), first.data(), first.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Node changes inside requests keep their values in the pools.
  static Schema::MemoryPools* pools = new Schema::MemoryPools;
  (void)pools;
  SchemaPrefixedInput input;
  if (!splitSchemaPrefixed(data, size, input)) return 0;

  checkWithAndWithoutPeer(input, decodeWith);
  return 0;
}
