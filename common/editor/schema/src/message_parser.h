#pragma once

// Single-pass readers of the collaboration envelope (Message) and of its Version and Mutation
// payloads. They build no message tree: a few header fields land in a record the caller provides,
// the parts the caller asks for go to callbacks that read them where they lie in the stream, and
// everything else is read past with the skip decoders (and, for ids this schema does not know,
// through the peer's binary schema). The buffer is only read forwards through its virtual readers,
// so a decompressing stream serves as well as bytes in memory.
//
// Every parser returns true once it has read its message's terminating field id 0, and false on
// any failure (the data ends, an id unknown to both schemas, a failed skip, a callback that fails).
// Nothing is undone on failure: header fields already stored and values already handed to the
// callbacks stay with the caller. Nothing is logged. Reentrant: a callback may run a parser on the
// same buffer.

#include <cstdint>
#include <functional>
#include <memory>

#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema_fwd.h"

namespace Schema {

// What parseMessage keeps of the envelope. The parser only writes: a field read twice overwrites,
// a flag once set stays set, and a field that is absent leaves the member as the caller set it.
struct MessageHeader {
  uint32_t sessionId = 0;    // field 1
  uint32_t ackId = 0;        // field 2
  uint32_t messageType = 0;  // field 3
  int64_t field15 = 0;       // echoed back by the client in its version request
  bool hasField15 = false;
  bool hasVersion = false;   // set when field 4 is met, before its callback runs
  bool hasMutation = false;  // set when field 5 is met, before its callback runs
};

// What parseMutation keeps of a change set.
struct MutationHeader {
  int64_t field2 = 0;
  bool pageGraft = false;  // field 4: any non-zero byte is true
};

// What a payload callback did. Declined means it read nothing and the parser skips the payload
// itself; any value other than Declined and Failed counts as Handled.
enum class VisitResult : uint32_t { Handled = 0, Declined = 1, Failed = 2 };

// Payload callbacks of parseMessage; either may be empty (the payload is then skipped). Each is
// called with the buffer positioned at the start of the nested message and, when it handles it,
// must read the whole of it.
struct MessageVisitor {
  std::function<VisitResult(kiwi::ByteBuffer& bb, const BinarySchema* schema)> onVersion;
  std::function<VisitResult(kiwi::ByteBuffer& bb, const BinarySchema* schema)> onMutation;
};

// Element callbacks of parseVersion and parseMutation; either may be empty (the elements are then
// skipped). onNodeChange is called once per node change with the buffer positioned at it and must
// read exactly that node change; onBlob gets each blob already read and may keep it. A false
// result fails the parse.
struct ChangeVisitor {
  std::function<bool(kiwi::ByteBuffer& bb, const BinarySchema* schema)> onNodeChange;
  std::function<bool(std::shared_ptr<Blob> blob)> onBlob;
};

// `schema` (the peer's, may be null) is passed unchanged to the skip decoders and the callbacks.
bool parseMessage(kiwi::ByteBuffer& bb, const BinarySchema* schema, MessageHeader& header,
                  const MessageVisitor& visitor);
bool parseVersion(kiwi::ByteBuffer& bb, const BinarySchema* schema, const ChangeVisitor& visitor);
bool parseMutation(kiwi::ByteBuffer& bb, const BinarySchema* schema, MutationHeader& header,
                   const ChangeVisitor& visitor);

}  // namespace Schema
