// Runs the streaming parsers of Message, Version and Mutation, with and without a peer schema,
// and holds them to the full decoder: whenever Message::decode and Message::skip succeed, the
// parse with node changes decoded in place succeeds too, ends at the same byte and finds the same
// header. Input: two bytes n (little endian), then n bytes of binary schema, then the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "schema/fuzz/schema_prefixed_input.h"
#include "schema/src/message_parser.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace {

Schema::ChangeVisitor decodingVisitor() {
  Schema::ChangeVisitor v;
  v.onNodeChange = [](kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema) {
    Schema::NodeChange change;
    return change.decode(bb, schema);
  };
  v.onBlob = [](std::shared_ptr<Schema::Blob> blob) { return blob != nullptr; };
  return v;
}

void check(const uint8_t* data, size_t size, const Schema::BinarySchema* schema) {
  Schema::Message full;
  kiwi::ByteBuffer fb(data, size);
  const bool decoded = full.decode(fb, schema);
  // The parser reads past the parts no callback takes as Message::skip does, which knows one node
  // change field less than the decoder; where both succeed the parser must too.
  kiwi::ByteBuffer kb(data, size);
  const bool skippable = Schema::Message::skip(kb, schema);

  Schema::MessageHeader header;
  Schema::MutationHeader mutationHeader;
  Schema::MessageVisitor visitor;
  visitor.onVersion = [](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
    return Schema::parseVersion(bb, s, decodingVisitor()) ? Schema::VisitResult::Handled
                                                          : Schema::VisitResult::Failed;
  };
  visitor.onMutation = [&](kiwi::ByteBuffer& bb, const Schema::BinarySchema* s) {
    return Schema::parseMutation(bb, s, mutationHeader, decodingVisitor()) ? Schema::VisitResult::Handled
                                                                           : Schema::VisitResult::Failed;
  };
  kiwi::ByteBuffer pb(data, size);
  const bool parsed = Schema::parseMessage(pb, schema, header, visitor);
  if (pb.readIndex() > size) abort();
  if (decoded && skippable) {
    // The parser nests two levels less deep than the decoder, so only this direction must hold.
    if (!parsed || pb.readIndex() != fb.readIndex()) abort();
    auto value = [](const auto* p) { return p ? *p : 0; };
    if (header.sessionId != value(full.sessionID()) || header.ackId != value(full.ackID()) ||
        header.messageType != value(full.type()) || header.hasField15 != (full.field15() != nullptr) ||
        header.field15 != value(full.field15()) || header.hasVersion != (full.version() != nullptr) ||
        header.hasMutation != (full.mutation() != nullptr))
      abort();
  }

  // Without callbacks, and the same bytes read as a bare Version and Mutation.
  Schema::MessageHeader skipped;
  kiwi::ByteBuffer sb(data, size);
  Schema::parseMessage(sb, schema, skipped, {});
  kiwi::ByteBuffer vb(data, size);
  Schema::parseVersion(vb, schema, decodingVisitor());
  Schema::MutationHeader bare;
  kiwi::ByteBuffer mb(data, size);
  Schema::parseMutation(mb, schema, bare, {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Schema::MemoryPools* pools = new Schema::MemoryPools;
  (void)pools;
  SchemaPrefixedInput input;
  if (!splitSchemaPrefixed(data, size, input)) return 0;
  checkWithAndWithoutPeer(input, check);
  return 0;
}
