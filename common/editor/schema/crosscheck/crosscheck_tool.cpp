// Drives the generated codec for crosscheck.js, which checks it against the npm kiwi-schema codec.
// Reads commands from stdin, one per line, and answers each with one line:
//   peer <hex>|none          use this binary schema (or none) for the following cases
//   self <hex>               the binary schema of this program's own schema, for "random"
//   exclude <Def> <field>    never generate this field in "random" (deprecated or dropped)
//   case <Def> <hex>         decode, check copy and skip, re-encode: "ok <hex>" or "fail <why>"
//   fails <Def> <hex>        expect the decode to fail: "ok" or "fail <why>"
//   random <Def> <seed>      random valid bytes for Def, decoded and re-encoded here: "ok <hex>"
//   parse <Def> <hex>        (document schema) the streaming parser of Message, Version or Mutation
//                            against the full decoder: "ok <node changes> <blobs>" or "fail <why>"
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "schema/tests/support/memory_pools.h"
#ifdef SCHEMA_CROSSCHECK_PARSERS
#include "schema/src/message_parser.h"
#endif
#include "schema_gen/roundtrip.h"
#include "schema_gen/schema.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string toHex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Writes random, well-formed values of a definition of a binary schema: values that a JS peer can
// represent (bool 0/1, enum members only, finite floats, valid UTF-8 without NUL).
class RandomWriter {
 public:
  RandomWriter(const kiwi::BinarySchema& schema,
               const std::set<std::pair<std::string, std::string>>& excluded, uint32_t seed)
      : schema_(schema), excluded_(excluded), rng_(seed) {}

  void definition(kiwi::ByteBuffer& bb, uint32_t index, int depth) {
    const auto& def = schema_.definitions()[index];
    if (def.kind == 1) {
      for (const auto& f : def.fields) field(bb, f, depth);
      return;
    }
    for (const auto& f : def.fields) {
      if (excluded_.count({def.name, f.name})) continue;
      bool nested = f.type >= 0 && schema_.definitions()[f.type].kind == 2;
      if (nested && depth > 3) continue;
      if (rng_() % 2) continue;
      bb.writeVarUint(f.value);
      field(bb, f, depth);
    }
    bb.writeVarUint(0);
  }

 private:
  void field(kiwi::ByteBuffer& bb, const kiwi::BinarySchema::Field& f, int depth) {
    if (!f.isArray) {
      value(bb, f.type, depth);
      return;
    }
    uint32_t count = depth > 3 ? 0 : rng_() % 4;
    bb.writeVarUint(count);
    for (uint32_t i = 0; i < count; ++i) value(bb, f.type, depth);
  }

  void value(kiwi::ByteBuffer& bb, int32_t type, int depth) {
    switch (type) {
      case kiwi::BinarySchema::kTypeBool:
        bb.writeByte(rng_() % 2);
        return;
      case kiwi::BinarySchema::kTypeByte:
        bb.writeByte(uint8_t(rng_()));
        return;
      case kiwi::BinarySchema::kTypeInt:
        bb.writeVarInt(int32_t(uint32_t(rng_()) >> (rng_() % 32)));
        return;
      case kiwi::BinarySchema::kTypeUint:
        bb.writeVarUint(uint32_t(rng_()) >> (rng_() % 32));
        return;
      case kiwi::BinarySchema::kTypeFloat: {
        uint32_t bits = uint32_t(rng_());
        if (((bits >> 23) & 255) == 255) bits &= ~(1u << 30);  // no NaN or infinity
        float f;
        std::memcpy(&f, &bits, 4);
        bb.writeVarFloat(rng_() % 5 == 0 ? 0.0f : f);
        return;
      }
      case kiwi::BinarySchema::kTypeString:
        bb.writeString(text());
        return;
      case kiwi::BinarySchema::kTypeInt64:
        bb.writeVarInt64(int64_t(rng_() >> (rng_() % 64)));
        return;
      case kiwi::BinarySchema::kTypeUint64:
        bb.writeVarUint64(rng_() >> (rng_() % 64));
        return;
      default:
        break;
    }
    const auto& def = schema_.definitions()[type];
    if (def.kind == 0) {
      bb.writeVarUint(def.fields.empty() ? 0 : def.fields[rng_() % def.fields.size()].value);
      return;
    }
    definition(bb, uint32_t(type), depth + 1);
  }

  std::string text() {
    static const char* pieces[] = {"a", "Z", " ", "é", "ß", "€", "中", "😀", "\xF4\x8F\xBF\xBF", "~"};
    std::string out;
    uint32_t n = rng_() % 6;
    for (uint32_t i = 0; i < n; ++i) out += pieces[rng_() % 10];
    return out;
  }

  const kiwi::BinarySchema& schema_;
  const std::set<std::pair<std::string, std::string>>& excluded_;
  std::mt19937_64 rng_;
};

#ifdef SCHEMA_CROSSCHECK_PARSERS
// What the streaming parsers hand out for one message: the headers, and per payload the spans of
// the node changes and the bytes of the blobs.
struct Changes {
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  std::vector<Bytes> blobs;
};
struct Parsed {
  bool ok = false;
  uint64_t end = 0;
  Schema::MessageHeader header;
  Schema::MutationHeader mutationHeader;
  Changes version;
  Changes mutation;
};

// How the callbacks treat what they are offered: take everything (node changes are skipped where
// they lie, their spans recorded), offer no callbacks at all, or decline every payload.
enum class Visit { Take, Nothing, Decline };

Schema::ChangeVisitor recorder(Changes& into) {
  Schema::ChangeVisitor v;
  v.onNodeChange = [&into](kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema) {
    uint64_t start = bb.readIndex();
    if (!Schema::NodeChange::skip(bb, schema)) return false;
    into.spans.emplace_back(start, bb.readIndex());
    return true;
  };
  v.onBlob = [&into](std::shared_ptr<Schema::Blob> blob) {
    into.blobs.push_back(blob->bytes());
    return true;
  };
  return v;
}

Parsed parse(const std::string& name, const Bytes& bytes, size_t length, const Schema::BinarySchema* schema,
             Visit visit) {
  Parsed p;
  kiwi::ByteBuffer bb(bytes.data(), length);
  Schema::ChangeVisitor none;
  bool take = visit == Visit::Take;
  if (name == "Message") {
    Schema::MessageVisitor mv;
    if (visit != Visit::Nothing) {
      mv.onVersion = [&](kiwi::ByteBuffer& in, const Schema::BinarySchema* s) {
        if (!take) return Schema::VisitResult::Declined;
        return Schema::parseVersion(in, s, recorder(p.version)) ? Schema::VisitResult::Handled
                                                                : Schema::VisitResult::Failed;
      };
      mv.onMutation = [&](kiwi::ByteBuffer& in, const Schema::BinarySchema* s) {
        if (!take) return Schema::VisitResult::Declined;
        return Schema::parseMutation(in, s, p.mutationHeader, recorder(p.mutation))
                   ? Schema::VisitResult::Handled
                   : Schema::VisitResult::Failed;
      };
    }
    p.ok = Schema::parseMessage(bb, schema, p.header, mv);
  } else if (name == "Version") {
    p.ok = Schema::parseVersion(bb, schema, take ? recorder(p.version) : none);
  } else {
    p.ok = Schema::parseMutation(bb, schema, p.mutationHeader, take ? recorder(p.mutation) : none);
  }
  p.end = bb.readIndex();
  return p;
}

template <class T>
Bytes encodedBytes(const T& value) {
  kiwi::ByteBuffer out;
  if (!value.encode(out)) return {0xEE};
  return {out.data(), out.data() + out.size()};
}

// The node changes and blobs handed out against those of the fully decoded payload: each span
// decodes alone to the same node change and ends where it says.
template <class Payload>
std::string compareChanges(const char* what, const Changes& seen, const Payload* full, const Bytes& bytes,
                           const Schema::BinarySchema* schema) {
  static const std::vector<std::shared_ptr<Schema::NodeChange>> kNoNodes;
  static const std::vector<std::shared_ptr<Schema::Blob>> kNoBlobs;
  const auto& nodes = full && full->nodeChanges() ? *full->nodeChanges() : kNoNodes;
  const auto& blobs = full && full->blobs() ? *full->blobs() : kNoBlobs;
  if (seen.spans.size() != nodes.size())
    return std::string(what) + " node changes " + std::to_string(seen.spans.size()) + " against " +
           std::to_string(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    auto [start, end] = seen.spans[i];
    Schema::NodeChange alone;
    kiwi::ByteBuffer span(bytes.data() + start, end - start);
    if (!alone.decode(span, schema) || span.readIndex() != end - start)
      return std::string(what) + " node change " + std::to_string(i) + " does not fill its span";
    if (encodedBytes(alone) != encodedBytes(*nodes[i]))
      return std::string(what) + " node change " + std::to_string(i) + " differs";
  }
  if (seen.blobs.size() != blobs.size()) return std::string(what) + " blob count differs";
  for (size_t i = 0; i < blobs.size(); ++i)
    if (seen.blobs[i] != blobs[i]->bytes())
      return std::string(what) + " blob " + std::to_string(i) + " differs";
  return {};
}

std::string headerDifference(const Schema::MessageHeader& a, const Schema::MessageHeader& b) {
  if (a.sessionId != b.sessionId || a.ackId != b.ackId || a.messageType != b.messageType)
    return "ids or type differ";
  if (a.hasField15 != b.hasField15 || a.field15 != b.field15) return "field 15 differs";
  if (a.hasVersion != b.hasVersion || a.hasMutation != b.hasMutation) return "payload flags differ";
  return {};
}

template <class T>
T valueOr(const T* p) {
  return p ? *p : T{};
}

// The parser's findings against the full decoder's, for every way of visiting, and every strict
// prefix sampled must fail without reading past its end.
std::string checkParse(const std::string& name, const Bytes& bytes, const Schema::BinarySchema* schema,
                       size_t& nodes, size_t& blobCount) {
  if (name != "Message" && name != "Version" && name != "Mutation") return "not a parsed message";
  Schema::MessageHeader header;
  Schema::MutationHeader mutationHeader;
  std::shared_ptr<Schema::Version> version;
  std::shared_ptr<Schema::Mutation> mutation;
  bool decoded = false;
  uint64_t decodeEnd = 0;
  {
    kiwi::ByteBuffer bb(bytes.data(), bytes.size());
    if (name == "Message") {
      Schema::Message m;
      decoded = m.decode(bb, schema);
      header.sessionId = valueOr(m.sessionID());
      header.ackId = valueOr(m.ackID());
      header.messageType = valueOr(m.type());
      header.field15 = valueOr(m.field15());
      header.hasField15 = m.field15() != nullptr;
      version = m.version();
      mutation = m.mutation();
      header.hasVersion = version != nullptr;
      header.hasMutation = mutation != nullptr;
    } else if (name == "Version") {
      version = std::make_shared<Schema::Version>();
      decoded = version->decode(bb, schema);
    } else {
      mutation = std::make_shared<Schema::Mutation>();
      decoded = mutation->decode(bb, schema);
    }
    if (mutation) {
      mutationHeader.field2 = valueOr(mutation->field2());
      mutationHeader.pageGraft = valueOr(mutation->pageGraft());
    }
    decodeEnd = bb.readIndex();
  }
  if (!decoded) return "the full decoder fails";
  for (Visit visit : {Visit::Take, Visit::Nothing, Visit::Decline}) {
    Parsed p = parse(name, bytes, bytes.size(), schema, visit);
    std::string how = visit == Visit::Take      ? "taking"
                      : visit == Visit::Nothing ? "without callbacks"
                                                : "declining";
    if (!p.ok) return "the parser fails " + how + " at " + std::to_string(p.end);
    if (p.end != decodeEnd)
      return "the parser ends at " + std::to_string(p.end) + " " + how + ", the decoder at " +
             std::to_string(decodeEnd);
    std::string diff = headerDifference(p.header, header);
    if (!diff.empty()) return "message header " + how + ": " + diff;
    if (visit != Visit::Take) continue;
    if (p.mutationHeader.field2 != mutationHeader.field2 ||
        p.mutationHeader.pageGraft != mutationHeader.pageGraft)
      return "mutation header differs";
    diff = compareChanges("version", p.version, version.get(), bytes, schema);
    if (diff.empty()) diff = compareChanges("mutation", p.mutation, mutation.get(), bytes, schema);
    if (!diff.empty()) return diff;
    nodes += p.version.spans.size() + p.mutation.spans.size();
    blobCount += p.version.blobs.size() + p.mutation.blobs.size();
  }
  // Truncations: up to 32 cut points spread over the message, the last few bytes always among them.
  std::set<size_t> cuts;
  for (size_t i = 0; i < 32; ++i) cuts.insert(bytes.size() * i / 32);
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) cuts.insert(bytes.size() - back);
  for (size_t cut : cuts) {
    Parsed p = parse(name, bytes, cut, schema, Visit::Take);
    if (p.ok) return "a prefix of " + std::to_string(cut) + " bytes parses";
    if (p.end > cut) return "a prefix of " + std::to_string(cut) + " bytes is read past its end";
  }
  return {};
}
#endif

}  // namespace

int main() {
  Schema::MemoryPools pools;
  std::unique_ptr<Schema::BinarySchema> peer;
  kiwi::BinarySchema self;
  std::set<std::pair<std::string, std::string>> excluded;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command, name, hex;
    in >> command >> name >> hex;
    if (command == "peer") {
      peer.reset();
      if (name != "none") {
        Bytes bytes = fromHex(name);
        auto schema = std::make_unique<Schema::BinarySchema>();
        kiwi::ByteBuffer bb(bytes.data(), bytes.size());
        if (!schema->parse(bb)) {
          std::cout << "fail peer schema does not parse" << std::endl;
          continue;
        }
        peer = std::move(schema);
      }
      std::cout << "ok" << std::endl;
    } else if (command == "self") {
      Bytes bytes = fromHex(name);
      kiwi::ByteBuffer bb(bytes.data(), bytes.size());
      std::cout << (self.parse(bb) ? "ok" : "fail own schema does not parse") << std::endl;
    } else if (command == "exclude") {
      excluded.insert({name, hex});
      std::cout << "ok" << std::endl;
    } else if (command == "case" || command == "fails") {
      Bytes bytes = fromHex(hex);
      kiwi::ByteBuffer bb(bytes.data(), bytes.size());
      Schema::RoundTrip r;
      if (!Schema::roundTrip(name, bb, peer.get(), r)) {
        std::cout << "fail no definition " << name << std::endl;
      } else if (command == "fails") {
        std::cout << (r.decoded ? "fail decoded without the peer schema" : "ok") << std::endl;
      } else if (!r.decoded) {
        std::cout << "fail decode failed at byte " << r.decodeEnd << std::endl;
      } else if (r.decodeEnd != bytes.size()) {
        std::cout << "fail decode stopped at " << r.decodeEnd << " of " << bytes.size() << std::endl;
      } else if (!r.skipped || r.skipEnd != r.decodeEnd) {
        std::cout << "fail skip " << (r.skipped ? "consumed " + std::to_string(r.skipEnd) : "failed")
                  << std::endl;
      } else if (r.copyBytes != r.bytes) {
        std::cout << "fail the copy encodes differently: " << toHex(r.copyBytes) << std::endl;
      } else {
        std::cout << "ok " << toHex(r.bytes) << std::endl;
      }
    } else if (command == "random") {
      uint32_t index = 0;
      if (!self.findDefinition(name.c_str(), index)) {
        std::cout << "fail no definition " << name << std::endl;
        continue;
      }
      kiwi::ByteBuffer out;
      RandomWriter(self, excluded, uint32_t(std::stoul(hex))).definition(out, index, 0);
      Bytes bytes(out.data(), out.data() + out.size());
      kiwi::ByteBuffer bb(bytes.data(), bytes.size());
      Schema::RoundTrip r;
      Schema::roundTrip(name, bb, nullptr, r);
      if (!r.decoded || r.decodeEnd != bytes.size())
        std::cout << "fail own random bytes did not decode: " << toHex(bytes) << std::endl;
      else
        std::cout << "ok " << toHex(r.bytes) << std::endl;
#ifdef SCHEMA_CROSSCHECK_PARSERS
    } else if (command == "parse") {
      size_t nodes = 0, blobs = 0;
      std::string why = checkParse(name, fromHex(hex), peer.get(), nodes, blobs);
      if (why.empty())
        std::cout << "ok " << nodes << " " << blobs << std::endl;
      else
        std::cout << "fail " << why << std::endl;
#endif
    } else if (!command.empty()) {
      std::cout << "fail unknown command " << command << std::endl;
    }
  }
  return 0;
}
