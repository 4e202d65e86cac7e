#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiwi/src/byte_buffer.h"

namespace kiwi {

// A peer's schema in the Kiwi binary schema format. Decoders use it only to learn how a field that
// the compiled schema does not know is encoded, so its bytes can be skipped. Immutable after
// parse(); any number of threads may read it.
class BinarySchema {
 public:
  static constexpr int32_t kTypeBool = -1;
  static constexpr int32_t kTypeByte = -2;
  static constexpr int32_t kTypeInt = -3;
  static constexpr int32_t kTypeUint = -4;
  static constexpr int32_t kTypeFloat = -5;
  static constexpr int32_t kTypeString = -6;
  static constexpr int32_t kTypeInt64 = -7;
  static constexpr int32_t kTypeUint64 = -8;
  static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

  enum class Kind : uint8_t { Enum = 0, Struct = 1, Message = 2 };

  struct Field {
    std::string name;
    int32_t type = 0;  // negative: a built-in type above; else a definition index
    bool isArray = false;
    uint32_t value = 0;  // message field id or enum member number
  };

  struct Definition {
    std::string name;
    std::vector<Field> fields;
    uint8_t kind = 0;
  };

  virtual ~BinarySchema() = default;

  // Replaces the definitions with those read from the buffer. On failure the partly filled list
  // stays; callers discard the object.
  bool parse(ByteBuffer& bb);
  bool findDefinition(const char* name, uint32_t& index) const;
  // Consumes exactly one value of the field (every element of an array).
  bool skipField(ByteBuffer& bb, const Field& field) const;
  // The unknown-id step of every decoder: finds the first field of the definition whose id equals
  // `id` and skips one value of it.
  bool skipFieldById(ByteBuffer& bb, uint32_t definition, uint32_t id) const;

  const std::vector<Definition>& definitions() const { return definitions_; }

 private:
  bool skipValue(ByteBuffer& bb, int32_t type) const;

  std::vector<Definition> definitions_;
  // Per definition: a struct whose values take no bytes (only such structs inside). Arrays of them
  // are not walked element by element, so a huge count costs nothing.
  std::vector<bool> zeroWidth_;
};

}  // namespace kiwi
