#include "schema/src/message_parser.h"

#include <string>

#include "schema_gen/schema.h"

namespace Schema {

namespace {

using SkipFn = bool (*)(kiwi::ByteBuffer&, const BinarySchema*);

// What reading one field did: its value was read, the read failed, or this schema does not know
// the id.
enum class FieldRead { Read, Failed, Unknown };

FieldRead readResult(bool ok) {
  return ok ? FieldRead::Read : FieldRead::Failed;
}

// The loop of every parser: field ids up to the terminating 0, each known one read by `readField`,
// each unknown one skipped with the peer's definition of the message, which must list the id.
template <class ReadField>
bool readFields(kiwi::ByteBuffer& bb, const BinarySchema* schema, uint32_t message, ReadField readField) {
  for (;;) {
    uint32_t id = 0;
    if (!bb.readVarUint(id)) return false;
    if (id == 0) return true;
    switch (readField(id)) {
      case FieldRead::Read:
        break;
      case FieldRead::Failed:
        return false;
      case FieldRead::Unknown:
        if (!schema || !schema->skipUnknownField(message, bb, id)) return false;
        break;
    }
  }
}

template <class Skip>
bool skipArray(kiwi::ByteBuffer& bb, const BinarySchema* schema, Skip skip) {
  uint32_t count = 0;
  if (!bb.readVarUint(count)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!skip(bb, schema)) return false;
  return true;
}

bool dropString(kiwi::ByteBuffer& bb) {
  std::string text;
  return bb.readString(text);
}

bool dropInt64(kiwi::ByteBuffer& bb) {
  int64_t value = 0;
  return bb.readVarInt64(value);
}

// A payload field of the envelope: handed to the callback when there is one, else skipped.
bool visitPayload(kiwi::ByteBuffer& bb, const BinarySchema* schema,
                  const std::function<VisitResult(kiwi::ByteBuffer&, const BinarySchema*)>& visit,
                  SkipFn skip) {
  if (visit) {
    switch (visit(bb, schema)) {
      case VisitResult::Declined:
        break;
      case VisitResult::Failed:
        return false;
      default:
        return true;
    }
  }
  return skip(bb, schema);
}

// The node-change array of a Version or Mutation, element by element.
bool visitNodeChanges(kiwi::ByteBuffer& bb, const BinarySchema* schema, const ChangeVisitor& visitor) {
  if (!visitor.onNodeChange) return skipArray(bb, schema, NodeChange::skip);
  return skipArray(bb, schema,
                   [&](kiwi::ByteBuffer& in, const BinarySchema* s) { return visitor.onNodeChange(in, s); });
}

// The blob array of a Version or Mutation, element by element. A blob's bytes are collected as they
// are read, so a count larger than the data fails when the data ends instead of reserving it.
bool visitBlobs(kiwi::ByteBuffer& bb, const BinarySchema* schema, const ChangeVisitor& visitor) {
  if (!visitor.onBlob) return skipArray(bb, schema, Blob::skip);
  return skipArray(bb, schema, [&](kiwi::ByteBuffer& in, const BinarySchema* s) {
    auto blob = std::make_shared<Blob>();
    if (!blob->decode(in, s)) return false;
    return visitor.onBlob(std::move(blob));
  });
}

// The envelope's parts that the parser only reads past: fields 6 to 12 hold one message each,
// fields 13, 17 and 18 an array.
constexpr SkipFn kSkippedMessages[] = {Participants::skip, Selection::skip,   Dragging::skip,   Pointer::skip,
                                       Result::skip,       TracingInfo::skip, CollabEvent::skip};

SkipFn skippedArray(uint32_t id) {
  switch (id) {
    case 13:
      return UserChange::skip;
    case 17:
      return SceneGraphQuery::skip;
    case 18:
      return SceneGraphUnload::skip;
    default:
      return nullptr;
  }
}

}  // namespace

bool parseMessage(kiwi::ByteBuffer& bb, const BinarySchema* schema, MessageHeader& header,
                  const MessageVisitor& visitor) {
  return readFields(bb, schema, Message::kMessageIndex, [&](uint32_t id) {
    switch (id) {
      case 1:
        return readResult(bb.readVarUint(header.sessionId));
      case 2:
        return readResult(bb.readVarUint(header.ackId));
      case 3:
        return readResult(bb.readVarUint(header.messageType));
      case 4:
        header.hasVersion = true;
        return readResult(visitPayload(bb, schema, visitor.onVersion, Version::skip));
      case 5:
        header.hasMutation = true;
        return readResult(visitPayload(bb, schema, visitor.onMutation, Mutation::skip));
      case 14:
        return readResult(dropString(bb));
      case 15:
        if (!bb.readVarInt64(header.field15)) return FieldRead::Failed;
        header.hasField15 = true;
        return FieldRead::Read;
      case 16: {
        uint8_t value = 0;
        return readResult(bb.readByte(value));
      }
      default:
        if (id >= 6 && id <= 12) return readResult(kSkippedMessages[id - 6](bb, schema));
        if (SkipFn skip = skippedArray(id)) return readResult(skipArray(bb, schema, skip));
        return FieldRead::Unknown;
    }
  });
}

bool parseVersion(kiwi::ByteBuffer& bb, const BinarySchema* schema, const ChangeVisitor& visitor) {
  return readFields(bb, schema, Version::kMessageIndex, [&](uint32_t id) {
    switch (id) {
      case 1:
        return readResult(dropString(bb));
      case 2:
        return readResult(visitNodeChanges(bb, schema, visitor));
      case 3:
      case 4:
        return readResult(dropInt64(bb));
      case 5:
        return readResult(visitBlobs(bb, schema, visitor));
      default:
        return FieldRead::Unknown;
    }
  });
}

bool parseMutation(kiwi::ByteBuffer& bb, const BinarySchema* schema, MutationHeader& header,
                   const ChangeVisitor& visitor) {
  return readFields(bb, schema, Mutation::kMessageIndex, [&](uint32_t id) {
    switch (id) {
      case 1:
        return readResult(visitNodeChanges(bb, schema, visitor));
      case 2:
        return readResult(bb.readVarInt64(header.field2));
      case 3:
        return readResult(visitBlobs(bb, schema, visitor));
      case 4: {
        uint8_t mark = 0;
        if (!bb.readByte(mark)) return FieldRead::Failed;
        header.pageGraft = mark != 0;
        return FieldRead::Read;
      }
      default:
        return FieldRead::Unknown;
    }
  });
}

}  // namespace Schema
