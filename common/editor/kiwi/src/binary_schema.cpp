#include "kiwi/src/binary_schema.h"

#include <cstring>

namespace kiwi {

namespace {

// Rejects structs that contain themselves, directly or through other structs: skipping one of
// their values would recurse without end. Messages may nest (each level costs input bytes).
bool structsAreAcyclic(const std::vector<BinarySchema::Definition>& defs) {
  // 0 unvisited, 1 on the current path, 2 done.
  std::vector<uint8_t> state(defs.size(), 0);
  std::vector<std::pair<uint32_t, size_t>> stack;
  for (uint32_t root = 0; root < defs.size(); ++root) {
    if (defs[root].kind != uint8_t(BinarySchema::Kind::Struct) || state[root]) continue;
    stack.push_back({root, 0});
    state[root] = 1;
    while (!stack.empty()) {
      auto& [def, next] = stack.back();
      if (next == defs[def].fields.size()) {
        state[def] = 2;
        stack.pop_back();
        continue;
      }
      int32_t type = defs[def].fields[next++].type;
      if (type < 0 || defs[type].kind != uint8_t(BinarySchema::Kind::Struct)) continue;
      if (state[type] == 1) return false;
      if (state[type] == 0) {
        state[type] = 1;
        stack.push_back({uint32_t(type), 0});
      }
    }
  }
  return true;
}

}  // namespace

bool BinarySchema::parse(ByteBuffer& bb) {
  definitions_.clear();
  zeroWidth_.clear();
  uint32_t count = 0;
  if (!bb.readVarUint(count)) return false;
  // Each definition takes at least three bytes; a count beyond what remains cannot be honest and
  // would only allocate.
  if (count > bb.size() - bb.readIndex()) return false;
  definitions_.resize(count);
  for (auto& def : definitions_) {
    if (!bb.readString(def.name) || !bb.readByte(def.kind)) return false;
    uint32_t fieldCount = 0;
    if (!bb.readVarUint(fieldCount)) return false;
    if (def.kind > 2) return false;
    if (fieldCount > bb.size() - bb.readIndex()) return false;
    def.fields.resize(fieldCount);
    for (auto& field : def.fields) {
      uint8_t isArray = 0;
      if (!bb.readString(field.name) || !bb.readVarInt(field.type) || !bb.readByte(isArray) ||
          !bb.readVarUint(field.value))
        return false;
      field.isArray = isArray != 0;
      if (field.type < kTypeUint64 || (field.type >= 0 && uint32_t(field.type) >= count)) return false;
    }
  }
  if (!structsAreAcyclic(definitions_)) return false;
  // Structs are acyclic now, so a fixed point over the list settles.
  zeroWidth_.assign(definitions_.size(), false);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < definitions_.size(); ++i) {
      const Definition& def = definitions_[i];
      if (zeroWidth_[i] || def.kind != uint8_t(Kind::Struct)) continue;
      bool zero = true;
      for (const Field& f : def.fields) zero = zero && !f.isArray && f.type >= 0 && zeroWidth_[f.type];
      if (zero) zeroWidth_[i] = changed = true;
    }
  }
  return true;
}

bool BinarySchema::findDefinition(const char* name, uint32_t& index) const {
  for (uint32_t i = 0; i < definitions_.size(); ++i) {
    if (std::strcmp(definitions_[i].name.c_str(), name) == 0 &&
        definitions_[i].name.size() == std::strlen(name)) {
      index = i;
      return true;
    }
  }
  index = kNoIndex;
  return false;
}

bool BinarySchema::skipValue(ByteBuffer& bb, int32_t type) const {
  switch (type) {
    case kTypeBool:
    case kTypeByte: {
      uint8_t b;
      return bb.readByte(b);
    }
    case kTypeInt:
    case kTypeUint: {
      uint32_t v;
      return bb.readVarUint(v);
    }
    case kTypeFloat: {
      float f;
      return bb.readVarFloat(f);
    }
    case kTypeString: {
      uint8_t b = 1;
      while (b != 0)
        if (!bb.readByte(b)) return false;
      return true;
    }
    case kTypeInt64:
    case kTypeUint64: {
      uint64_t v;
      return bb.readVarUint64(v);
    }
    default:
      break;
  }
  if (type < 0 || uint32_t(type) >= definitions_.size()) return false;
  const Definition& def = definitions_[type];
  switch (Kind(def.kind)) {
    case Kind::Enum: {
      uint32_t v;
      return bb.readVarUint(v);
    }
    case Kind::Struct: {
      // Acyclic structs can still chain through as many definitions as the schema holds.
      NestingGuard guard;
      if (!guard.ok()) return false;
      for (const Field& f : def.fields)
        if (!skipField(bb, f)) return false;
      return true;
    }
    case Kind::Message: {
      NestingGuard guard;
      if (!guard.ok()) return false;
      for (;;) {
        uint32_t id = 0;
        if (!bb.readVarUint(id)) return false;
        if (id == 0) return true;
        if (!skipFieldById(bb, uint32_t(type), id)) return false;
      }
    }
  }
  return false;
}

bool BinarySchema::skipField(ByteBuffer& bb, const Field& field) const {
  if (!field.isArray) return skipValue(bb, field.type);
  uint32_t count = 0;
  if (!bb.readVarUint(count)) return false;
  // Elements that take no bytes leave nothing to walk.
  if (field.type >= 0 && uint32_t(field.type) < zeroWidth_.size() && zeroWidth_[field.type]) return true;
  for (uint32_t i = 0; i < count; ++i)
    if (!skipValue(bb, field.type)) return false;
  return true;
}

bool BinarySchema::skipFieldById(ByteBuffer& bb, uint32_t definition, uint32_t id) const {
  if (definition >= definitions_.size()) return false;
  for (const Field& f : definitions_[definition].fields)
    if (f.value == id) return skipField(bb, f);
  return false;
}

}  // namespace kiwi
