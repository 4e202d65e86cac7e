// Drives the generated codec for crosscheck.js, which checks it against the npm kiwi-schema codec.
// Reads commands from stdin, one per line, and answers each with one line:
//   peer <hex>|none          use this binary schema (or none) for the following cases
//   self <hex>               the binary schema of this program's own schema, for "random"
//   exclude <Def> <field>    never generate this field in "random" (deprecated or dropped)
//   case <Def> <hex>         decode, check copy and skip, re-encode: "ok <hex>" or "fail <why>"
//   fails <Def> <hex>        expect the decode to fail: "ok" or "fail <why>"
//   random <Def> <seed>      random valid bytes for Def, decoded and re-encoded here: "ok <hex>"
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
    } else if (!command.empty()) {
      std::cout << "fail unknown command " << command << std::endl;
    }
  }
  return 0;
}
