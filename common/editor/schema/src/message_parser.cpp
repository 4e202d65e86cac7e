#include "schema/src/message_parser.h"

#include <string>

#include "schema_gen/schema.h"

namespace Schema {

namespace {

// An id this schema does not know: one value of it is read past with the peer's definition of the
// message, which must list the id.
bool skipUnknown(kiwi::ByteBuffer& bb, const BinarySchema* schema, uint32_t message, uint32_t id) {
  return schema && schema->skipUnknownField(message, bb, id);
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
                  bool (*skip)(kiwi::ByteBuffer&, const BinarySchema*)) {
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

}  // namespace

bool parseMessage(kiwi::ByteBuffer& bb, const BinarySchema* schema, MessageHeader& header,
                  const MessageVisitor& visitor) {
  for (;;) {
    uint32_t id = 0;
    if (!bb.readVarUint(id)) return false;
    bool ok = true;
    switch (id) {
      case 0:
        return true;
      case 1:
        ok = bb.readVarUint(header.sessionId);
        break;
      case 2:
        ok = bb.readVarUint(header.ackId);
        break;
      case 3:
        ok = bb.readVarUint(header.messageType);
        break;
      case 4:
        header.hasVersion = true;
        ok = visitPayload(bb, schema, visitor.onVersion, Version::skip);
        break;
      case 5:
        header.hasMutation = true;
        ok = visitPayload(bb, schema, visitor.onMutation, Mutation::skip);
        break;
      case 6:
        ok = Participants::skip(bb, schema);
        break;
      case 7:
        ok = Selection::skip(bb, schema);
        break;
      case 8:
        ok = Dragging::skip(bb, schema);
        break;
      case 9:
        ok = Pointer::skip(bb, schema);
        break;
      case 10:
        ok = Result::skip(bb, schema);
        break;
      case 11:
        ok = TracingInfo::skip(bb, schema);
        break;
      case 12:
        ok = CollabEvent::skip(bb, schema);
        break;
      case 13:
        ok = skipArray(bb, schema, UserChange::skip);
        break;
      case 14:
        ok = dropString(bb);
        break;
      case 15:
        ok = bb.readVarInt64(header.field15);
        header.hasField15 = header.hasField15 || ok;
        break;
      case 16: {
        uint8_t value = 0;
        ok = bb.readByte(value);
        break;
      }
      case 17:
        ok = skipArray(bb, schema, SceneGraphQuery::skip);
        break;
      case 18:
        ok = skipArray(bb, schema, SceneGraphUnload::skip);
        break;
      default:
        ok = skipUnknown(bb, schema, Message::kMessageIndex, id);
    }
    if (!ok) return false;
  }
}

bool parseVersion(kiwi::ByteBuffer& bb, const BinarySchema* schema, const ChangeVisitor& visitor) {
  for (;;) {
    uint32_t id = 0;
    if (!bb.readVarUint(id)) return false;
    bool ok = true;
    switch (id) {
      case 0:
        return true;
      case 1:
        ok = dropString(bb);
        break;
      case 2:
        ok = visitNodeChanges(bb, schema, visitor);
        break;
      case 3:
      case 4:
        ok = dropInt64(bb);
        break;
      case 5:
        ok = visitBlobs(bb, schema, visitor);
        break;
      default:
        ok = skipUnknown(bb, schema, Version::kMessageIndex, id);
    }
    if (!ok) return false;
  }
}

bool parseMutation(kiwi::ByteBuffer& bb, const BinarySchema* schema, MutationHeader& header,
                   const ChangeVisitor& visitor) {
  for (;;) {
    uint32_t id = 0;
    if (!bb.readVarUint(id)) return false;
    bool ok = true;
    switch (id) {
      case 0:
        return true;
      case 1:
        ok = visitNodeChanges(bb, schema, visitor);
        break;
      case 2:
        ok = bb.readVarInt64(header.field2);
        break;
      case 3:
        ok = visitBlobs(bb, schema, visitor);
        break;
      case 4: {
        uint8_t mark = 0;
        ok = bb.readByte(mark);
        if (ok) header.pageGraft = mark != 0;
        break;
      }
      default:
        ok = skipUnknown(bb, schema, Mutation::kMessageIndex, id);
    }
    if (!ok) return false;
  }
}

}  // namespace Schema
