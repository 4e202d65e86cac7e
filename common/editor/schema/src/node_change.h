#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiwi/src/byte_buffer.h"
#include "schema/src/node_value_pools.h"
#include "schema_gen/schema_fwd.h"

namespace Schema {

// How the 32-bit value of a node field is to be read: the scalar kinds hold the value itself,
// Pooled holds an id in the node value pools.
enum class NodeFieldKind : uint8_t { None, Bool, Byte, Uint, Int, Float, Enum, Pooled };

// One entry per node field number, generated from the schema. The codecs serve pooled fields only:
// encodeValue writes the id and the value and returns 1, returns 0 (writing nothing) when the value
// is not of the field's type, and -1 when a nested encoder failed; decodeValue builds the value as
// the setters hand it to the pools.
struct NodeFieldInfo {
  NodeFieldKind kind;
  const char* type;
  const char* name;
  bool isArray;
  bool dropped;  // read and dropped by decode, never encoded, unknown to skip
  int (*encodeValue)(kiwi::ByteBuffer& bb, uint32_t id, const std::any& value);
  bool (*decodeValue)(kiwi::ByteBuffer& bb, const BinarySchema* schema, std::any& out);
  bool (*skipValue)(kiwi::ByteBuffer& bb, const BinarySchema* schema);
  // For strings and array-free structs: decodes into one per-thread value, reused by the next
  // call on the thread, and returns its address (null on failure). Null for other types.
  const void* (*decodeScratch)(kiwi::ByteBuffer& bb, const BinarySchema* schema) = nullptr;
};

// A typed intern of one node field: the id of the value a decodeScratch call produced, equal to
// what convert() gives for the same value held in a std::any.
struct DecodedIntern {
  uint32_t (*fn)(const void* registry, const void* pool, const void* value) = nullptr;
  const void* registry = nullptr;
  const void* pool = nullptr;
};
// Implemented by node value pools that intern decoded values without a std::any.
class DecodedInterns {
 public:
  virtual ~DecodedInterns() = default;
  // kNodeFieldCount + 1 entries by field number (fn null where the field has none), or null
  // while every value must go through convert().
  virtual const DecodedIntern* decodedInterns() const = 0;
};

extern const NodeFieldInfo kNodeFields[kNodeFieldCount + 1];

// The changed fields of one document node: a sorted list of (field number, 32-bit value) pairs.
// Scalars sit in the pair; every other value is interned in the node value pools and the pair
// holds its id. Getters of scalar fields hand out pointers to write-back cells, which stay valid
// while the list moves and are copied into the list ("flushed") before anything reads it.
// No lock: one thread at a time, reads included (reads flush cells and fill caches).
class NodeChange {
 public:
  struct Pair {
    uint32_t field;
    uint32_t value;
  };

  // One write-back cell of a scalar field. A bool cell writes 1 or 0, the others their 32 bits.
  struct FieldCell {
    uint32_t field;  // 0 once the cell was dropped
    bool isBool;
    union {
      uint32_t u;
      int32_t i;
      float f;
      bool b;
    } value;
    uint32_t word() const { return isBool ? (value.b ? 1u : 0u) : value.u; }
  };
  // The cells of one node change, in blocks that never move: a cell keeps its address until the
  // node change is cleared or destroyed. A decode reserves one block for all its scalar fields.
  class FieldCells {
   public:
    FieldCells() = default;
    FieldCells(const FieldCells&) = delete;
    FieldCells& operator=(const FieldCells&) = delete;
    ~FieldCells() { clear(); }
    size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    FieldCell* find(uint32_t field) const;
    // Appends a cell for `field` (no live cell may exist for it).
    FieldCell* add(uint32_t field, bool isBool, uint32_t bits);
    void erase(uint32_t field);
    void clear();
    // Makes room for `count` more cells in the last block.
    void reserve(size_t count);
    template <class F>
    void forEach(F&& f) const {
      for (Block* b = head_; b; b = b->next)
        for (uint32_t i = 0; i < b->used; ++i)
          if (b->cells()[i].field) f(b->cells()[i]);
    }

   private:
    struct Block {
      Block* next;
      uint32_t used;
      uint32_t capacity;
      FieldCell* cells() { return reinterpret_cast<FieldCell*>(this + 1); }
    };
    Block* head_ = nullptr;
    Block* tail_ = nullptr;
    size_t live_ = 0;
  };
  // A pooled value materialised for a getter, valid while the id and the pools generation hold.
  struct CachedFieldValue {
    uint32_t id = 0;
    uint32_t generation = 0;
    std::any value;
  };
  struct FieldCellTable {
    FieldCells cells;
    std::unordered_map<uint32_t, std::unique_ptr<CachedFieldValue>> cached;
  };

  NodeChange();
  NodeChange(const NodeChange& other);
  NodeChange& operator=(const NodeChange& other);

  // Insert or overwrite, then drop the field's cell and cached value.
  virtual void set(uint32_t field, uint32_t value);
  virtual ~NodeChange();
  // Drop the field's cell and cached value, then the pair; an absent field is not an error.
  virtual void erase(uint32_t field);
  // Drop every cell, cached value and pair (the pair array keeps its capacity).
  virtual void clear();
  // Earlier spellings of the three, still used by generated code; they call the virtual ones.
  void setField(uint32_t field, uint32_t value) { set(field, value); }
  void removeField(uint32_t field) { erase(field); }
  void clearFields() { clear(); }

  // Insert or overwrite the pair only; cells and cached values stay.
  void storeFieldValue(uint32_t field, uint32_t value);
  void putRaw(uint32_t field, uint32_t value) { storeFieldValue(field, value); }
  void setRaw(uint32_t field, uint32_t value) { storeFieldValue(field, value); }
  void flushCells();
  FieldCellTable& cellCache();

  // Read operations are const: they reach the cells and caches of the node change through the
  // back link, as read-only holders (std::shared_ptr<const NodeChange>) read fields too.
  uint32_t* uint32Cell(uint32_t field) const;
  int32_t* int32Cell(uint32_t field) const { return reinterpret_cast<int32_t*>(uint32Cell(field)); }
  float* floatCell(uint32_t field) const;
  bool* boolCell(uint32_t field) const;

  // Scalar setters: store the pair and keep the field's cell in step (created when missing).
  void setUint32(uint32_t field, uint32_t value);
  void setFloat(uint32_t field, float value);
  void setBool(uint32_t field, bool value);

  std::any getAny(uint32_t field) const;
  // Empty `value` erases the field. Otherwise the pools turn it into the field's word: a scalar
  // field stores its word as it is (0xFFFFFFFF included), a pooled field whose value cannot be
  // interned (id 0xFFFFFFFF) is erased, and a value not of the field's type erases it too.
  // Without pools nothing changes.
  void setAny(uint32_t field, const std::any& value);
  void applyFields(NodeChange& other);
  // Copies the fields of `other` that this node change lacks.
  void mergeMissing(NodeChange& other);
  void mergeMissingFields(NodeChange& other) { mergeMissing(other); }

  // The pairs in ascending field order, cells flushed.
  const std::vector<Pair>& fields() const;
  bool hasField(uint32_t field) const;
  // The raw 32-bit value of a present field.
  std::optional<uint32_t> fieldValue(uint32_t field) const;

  bool encode(kiwi::ByteBuffer& bb) const;
  // Adds the fields read to this node change (nothing is cleared first). Needs the node value
  // pools: without them it reads nothing and returns false.
  bool decode(kiwi::ByteBuffer& bb, const BinarySchema* schema);
  static bool skip(kiwi::ByteBuffer& bb, const BinarySchema* schema);

  // Typed getters and setters, one pair per field number.
#include "schema_gen/node_change_accessors.inc"

 protected:
  template <class T>
  const T* cachedValue(uint32_t field) const;
  template <class T>
  std::shared_ptr<const T> pooledObject(uint32_t field) const {
    std::any value = getAny(field);
    if (auto* c = std::any_cast<std::shared_ptr<const T>>(&value)) return *c;
    if (auto* m = std::any_cast<std::shared_ptr<T>>(&value)) return *m;
    return nullptr;
  }
  template <class T>
  std::optional<T> pooledScalar(uint32_t field) const {
    std::any value = getAny(field);
    if (auto* v = std::any_cast<T>(&value)) return *v;
    return std::nullopt;
  }

 private:
  // Reads one node change into `into`, or only past it when `into` is null.
  static bool readFields(kiwi::ByteBuffer& bb, const BinarySchema* schema, NodeChange* into);
  std::vector<Pair>::iterator find(uint32_t field);
  void dropCellAndCache(uint32_t field);
  const std::any* cachedAny(uint32_t field, bool (*accept)(std::any&)) const;
  // The field's cell of the given form, created from the pair when missing; null without a pair.
  FieldCell* cellOf(uint32_t field, bool isBool);
  // Stores a scalar pair and keeps its cell in step, creating the cell when missing.
  void setScalar(uint32_t field, uint32_t bits, bool isBool);
  // Applies the fields one decode read, in order (a later field wins).
  void applyRead(const void* readFields, size_t count);

  std::vector<Pair> fields_;
  NodeChange* self_;  // the node change that holds this list; read operations reach cells through it
  // Made on the first cell or cached value; held by pointer so the node change moves as a whole.
  std::unique_ptr<FieldCellTable> cells_;
};

template <class T>
const T* NodeChange::cachedValue(uint32_t field) const {
  // Accepts exactly T; strings also arrive as the shared string the decoder interned.
  const std::any* value = cachedAny(field, [](std::any& v) -> bool {
    if (std::any_cast<T>(&v)) return true;
    if constexpr (std::is_same_v<T, std::string>) {
      if (auto* s = std::any_cast<std::shared_ptr<const std::string>>(&v)) {
        if (!*s) return false;
        std::string copy = **s;
        v = std::move(copy);
        return true;
      }
    }
    return false;
  });
  return value ? std::any_cast<T>(value) : nullptr;
}

}  // namespace Schema
