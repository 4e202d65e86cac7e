#include <algorithm>
#include <any>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "dataproc/include/dataproc/decode/fused_decode_support.h"
#include "dataproc/src/channels/blob_helper.h"
#include "dataproc/src/decode/fused_interning.h"
#include "dataproc_gen/blob_walk_types.inc"
#include "entity/src/pools/entity_pools.h"
#include "schema/src/node_change.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

using entity::FieldKind;

// Room reserved ahead for a list whose count comes from the data; longer lists grow as read.
constexpr uint32_t kReserveBound = 64;

// Fields whose values reach blobs: their blob indexes are resolved before interning.
constexpr uint32_t kBlobFields[] = {21,  22,  23,  24,  31,  42,  86,  90,  100, 124, 129,
                                    134, 135, 165, 189, 216, 217, 222, 265, 266, 300};
// Fields whose values the scan measured (one span per value).
constexpr uint32_t kSpanFields[] = {31, 42, 86, 90, 134, 165};
constexpr uint32_t kPaintListFields[] = {21, 22, 23, 135};
constexpr uint32_t kPhaseField = 2;
constexpr uint32_t kGuidField = 1;
constexpr uint32_t kParentIndexField = 3;
constexpr uint32_t kAncestorPathField = 87;

template <size_t N>
constexpr bool listed(const uint32_t (&list)[N], uint32_t field) {
  for (uint32_t f : list)
    if (f == field) return true;
  return false;
}

template <class T>
constexpr bool kIsStruct = !requires {
  T::kMessageIndex;
};

template <FieldKind K, class T>
constexpr FusedFamily familyOf(uint32_t field) {
  if (field == kPhaseField) return FusedFamily::Phase;
  switch (K) {
    case FieldKind::Bool:
    case FieldKind::Float:
    case FieldKind::Int:
    case FieldKind::UInt:
    case FieldKind::Enum:
      return FusedFamily::Scalar;
    case FieldKind::String:
      return FusedFamily::String;
    case FieldKind::LargeScalar:
      return FusedFamily::LargeScalar;
    case FieldKind::BasicArray:
      return FusedFamily::ScalarList;
    case FieldKind::NodeChangeArray:
      return FusedFamily::NestedNodes;
    case FieldKind::Object:
      if (listed(kSpanFields, field)) return FusedFamily::Span;
      if constexpr (std::is_class_v<T>) {
        if (kIsStruct<T>) return FusedFamily::Value;
      }
      return FusedFamily::Message;
    case FieldKind::ObjectArray:
      if (listed(kPaintListFields, field)) return FusedFamily::PaintList;
      if (listed(kSpanFields, field)) return FusedFamily::Span;
      return FusedFamily::Array;
  }
  return FusedFamily::Skip;
}

template <FieldKind K, class T>
constexpr FusedScalar scalarOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return FusedScalar::Bool;
  } else if constexpr (std::is_same_v<T, float>) {
    return FusedScalar::Float;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return FusedScalar::Int;
  } else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, uint8_t>) {
    return FusedScalar::Uint;
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return FusedScalar::Uint64;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return FusedScalar::Int64;
  } else if constexpr (std::is_enum_v<T>) {
    return FusedScalar::Enum;
  } else {
    return FusedScalar::None;
  }
}

// Everything one node change's decode uses.
struct Ctx {
  kiwi::ByteBuffer& r;
  const Schema::BinarySchema* schema;
  entity::EntityPools& pools;
  const BlobList& blobs;
  PaintMemo& paintMemo;
  FieldMemoTable& memos;
  EncodedValueMemo& elementMemo;
  SpanCursor& spans;
  std::shared_ptr<Schema::GUID>& guidOut;
  entity::FieldWriter& sink;
  bool nested;
};

// Blob indexes outside the list met on this thread; a node change that meets one is dropped.
thread_local uint64_t tBlobFaults = 0;

// Holds the reader's bytes from `start` on while a handler may come back to them.
struct Pin {
  explicit Pin(kiwi::ByteBuffer& reader) : r(reader), start(reader.readIndex()) { r.pin(start); }
  ~Pin() { r.unpin(); }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
  kiwi::ByteBuffer& r;
  uint64_t start;
};

EncodedValueMemo& stamp(Ctx& c, uint32_t field) {
  EncodedValueMemo& memo = c.memos[field];
  if (memo.fieldNumber != int32_t(field)) {
    memo.fieldNumber = int32_t(field);
    memo.enabled = field != kGuidField && field != kParentIndexField;
  }
  return memo;
}

void write(Ctx& c, uint32_t field, uint32_t id) {
  if (id != kNoPoolId) c.sink.set(field, id);
}

// --- Blob resolution of one decoded value, by type -------------------------------------------

// The value types that hold blob records, as the schema's blob walk lists them.
template <class T>
constexpr bool kHoldsBlobs = false;
#define TOVRA_HOLDS_BLOBS(T) \
  template <>                \
  constexpr bool kHoldsBlobs<Schema::T> = true;
TOVRA_BLOB_WALK_TYPES(TOVRA_HOLDS_BLOBS)
#undef TOVRA_HOLDS_BLOBS

// Resolves the value's blob indexes when the field is marked; false (the node change is then
// dropped) when an index lies outside the list. Without blobs nothing is resolved. A value whose
// records changed is replaced by a resolved copy.
template <class Value>
bool resolveBlobs(Ctx& c, bool marked, Value& value) {
  using T = typename std::remove_reference_t<decltype(value)>::element_type;
  if constexpr (!kHoldsBlobs<T>) {
    return true;
  } else {
    // Every value of a type that holds blob records is resolved, marked field or not: a peer may
    // put a blob index anywhere the schema lets it (the loader's walk resolves them all too).
    (void)marked;
    if (c.blobs.empty()) return true;
    if (resolve_value_blobs(c.blobs, value)) return true;
    ++tBlobFaults;
    return false;
  }
}

template <class T>
bool resolveBlobs(Ctx& c, bool marked, std::vector<std::shared_ptr<T>>& values) {
  if constexpr (!kHoldsBlobs<T>) {
    return true;
  } else {
    // Every value of a type that holds blob records is resolved, marked field or not: a peer may
    // put a blob index anywhere the schema lets it (the loader's walk resolves them all too).
    (void)marked;
    if (c.blobs.empty()) return true;
    if (resolve_value_blobs(c.blobs, values)) return true;
    ++tBlobFaults;
    return false;
  }
}

// --- Readers ---------------------------------------------------------------------------------

bool readWord(kiwi::ByteBuffer& r, FusedScalar kind, uint32_t& word) {
  switch (kind) {
    case FusedScalar::Bool: {
      bool b = false;
      if (!r.readBool(b)) return false;
      word = b ? 1u : 0u;
      return true;
    }
    case FusedScalar::Uint:
    case FusedScalar::Enum:
      return r.readVarUint(word);
    case FusedScalar::Int: {
      int32_t i = 0;
      if (!r.readVarInt(i)) return false;
      word = uint32_t(i);
      return true;
    }
    case FusedScalar::Float: {
      float f = 0;
      if (!r.readVarFloat(f)) return false;
      std::memcpy(&word, &f, sizeof word);
      return true;
    }
    default:
      return false;
  }
}

// Decodes a count and that many elements; room is reserved for a bounded few only.
template <class E>
bool decodeList(Ctx& c, std::vector<std::shared_ptr<E>>& out) {
  uint32_t count = 0;
  if (!c.r.readVarUint(count)) return false;
  out.reserve(std::min(count, kReserveBound));
  for (uint32_t i = 0; i < count; ++i) {
    auto e = std::make_shared<E>();
    if (!e->decode(c.r, c.schema)) return false;
    out.push_back(std::move(e));
  }
  return true;
}

template <class E>
bool skipList(Ctx& c) {
  uint32_t count = 0;
  if (!c.r.readVarUint(count)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!E::skip(c.r, c.schema)) return false;
  return true;
}

// --- The families ----------------------------------------------------------------------------

using Handler = bool (*)(Ctx&, uint32_t, const FusedFieldRow&);

bool handleScalar(Ctx& c, uint32_t field, const FusedFieldRow& row) {
  uint32_t word = 0;
  if (!readWord(c.r, row.scalar, word)) return false;
  c.sink.set(field, word);
  return true;
}

bool handlePhase(Ctx& c, uint32_t field, const FusedFieldRow&) {
  uint32_t value = 0;
  if (!c.r.readVarUint(value)) return false;
  if (c.nested) c.sink.set(field, value);
  return true;
}

bool handleString(Ctx& c, uint32_t field, const FusedFieldRow&) {
  uint32_t id = kNoPoolId;
  {
    Pin pin(c.r);
    EncodedValueMemo& memo = stamp(c, field);
    if (!(c.r.skipString() && lookupEncodedValue(c.r, pin.start, memo, id))) {
      c.r.setIndex(pin.start);
      auto text = std::make_shared<std::string>();
      if (!c.r.readString(*text)) return false;
      id = internObject(c.pools, field, text);
      storeEncodedValue(c.r, pin.start, memo, id);
    }
  }
  write(c, field, id);
  return true;
}

// A struct decodes every member, so one value per thread serves every decode; a copy is made only
// when the value is interned or handed out. The reused value itself is never interned.
template <class T>
bool handleValue(Ctx& c, uint32_t field, const FusedFieldRow&) {
  thread_local T scratch;
  uint32_t id = kNoPoolId;
  std::shared_ptr<T> value;
  {
    Pin pin(c.r);
    EncodedValueMemo& memo = stamp(c, field);
    if (!scratch.decode(c.r, c.schema)) return false;
    if (!lookupEncodedValue(c.r, pin.start, memo, id)) {
      value = std::make_shared<T>(scratch);
      id = internObject(c.pools, field, value);
      storeEncodedValue(c.r, pin.start, memo, id);
    }
  }
  write(c, field, id);
  if constexpr (std::is_same_v<T, Schema::GUID>) {
    if (field == kGuidField) c.guidOut = value ? std::move(value) : std::make_shared<T>(scratch);
  }
  return true;
}

template <class T>
bool handleMessage(Ctx& c, uint32_t field, const FusedFieldRow& row) {
  uint32_t id = kNoPoolId;
  {
    Pin pin(c.r);
    EncodedValueMemo& memo = stamp(c, field);
    if (!(T::skip(c.r, c.schema) && lookupEncodedValue(c.r, pin.start, memo, id))) {
      c.r.setIndex(pin.start);
      auto value = std::make_shared<T>();
      if (!value->decode(c.r, c.schema)) return false;
      if (!resolveBlobs(c, row.blobs, value)) return true;
      id = internObject(c.pools, field, value);
      storeEncodedValue(c.r, pin.start, memo, id);
    }
  }
  write(c, field, id);
  return true;
}

template <class E>
bool handleArray(Ctx& c, uint32_t field, const FusedFieldRow& row) {
  uint32_t id = kNoPoolId;
  {
    Pin pin(c.r);
    EncodedValueMemo& memo = stamp(c, field);
    if (row.decodeFirst) {
      std::vector<std::shared_ptr<E>> values;
      if (!decodeList(c, values)) return false;
      if (!lookupEncodedValue(c.r, pin.start, memo, id)) {
        if (!resolveBlobs(c, row.blobs, values)) return true;
        id = internArray(c.pools, field, values);
        storeEncodedValue(c.r, pin.start, memo, id);
      }
    } else if (!(skipList<E>(c) && lookupEncodedValue(c.r, pin.start, memo, id))) {
      c.r.setIndex(pin.start);
      std::vector<std::shared_ptr<E>> values;
      if (!decodeList(c, values)) return false;
      if (!resolveBlobs(c, row.blobs, values)) return true;
      id = internArray(c.pools, field, values);
      storeEncodedValue(c.r, pin.start, memo, id);
    }
  }
  write(c, field, id);
  return true;
}

// Moves past a measured value in one step, or by its schema when no span is left; then looks its
// bytes up. A span whose value is not decoded has its inner spans passed over.
template <class Skip>
bool skipAndLookUp(Ctx& c, const Pin& pin, EncodedValueMemo& memo, const DerivedNcSpan* span, Skip&& skip,
                   uint32_t& id) {
  bool skipped = span ? c.r.skip(span->byteLength) : skip();
  if (!skipped || !lookupEncodedValue(c.r, pin.start, memo, id)) return false;
  if (span) c.spans.pass(*span);
  return true;
}

// A value, or list, of the measured fields.
template <class T, bool kList>
bool handleSpan(Ctx& c, uint32_t field, const FusedFieldRow& row) {
  uint32_t id = kNoPoolId;
  {
    Pin pin(c.r);
    EncodedValueMemo& memo = stamp(c, field);
    const DerivedNcSpan* span = c.spans.take();
    auto skip = [&] {
      if constexpr (kList)
        return skipList<T>(c);
      else
        return T::skip(c.r, c.schema);
    };
    if (!skipAndLookUp(c, pin, memo, span, skip, id)) {
      c.r.setIndex(pin.start);
      if constexpr (kList) {
        std::vector<std::shared_ptr<T>> values;
        if (!decodeList(c, values)) return false;
        if (!resolveBlobs(c, row.blobs, values)) return true;
        id = internArray(c.pools, field, values);
      } else {
        auto value = std::make_shared<T>();
        if (!value->decode(c.r, c.schema)) return false;
        if (!resolveBlobs(c, row.blobs, value)) return true;
        id = internObject(c.pools, field, value);
      }
      storeEncodedValue(c.r, pin.start, memo, id);
      if (span) c.spans.pass(*span);
    }
  }
  write(c, field, id);
  return true;
}

bool handlePaintList(Ctx& c, uint32_t field, const FusedFieldRow& row) {
  uint32_t id = kNoPoolId;
  {
    Pin pin(c.r);
    EncodedValueMemo& memo = stamp(c, field);
    const DerivedNcSpan* span = c.spans.take();
    if (!skipAndLookUp(
            c, pin, memo, span, [&] { return skipList<Schema::Paint>(c); }, id)) {
      c.r.setIndex(pin.start);
      std::vector<std::shared_ptr<Schema::Paint>> paints;
      if (!decodeList(c, paints)) return false;
      if (!resolveBlobs(c, row.blobs, paints)) return true;
      std::vector<uint32_t> ids;
      ids.reserve(paints.size());
      for (const auto& paint : paints) {
        uint32_t paintId = internPaintMemoized(paint, field, c.pools, c.paintMemo);
        if (paintId != kNoPoolId) ids.push_back(paintId);
      }
      entity::ArrayPool& arrays = c.pools.arrayPool();
      id = ids.empty() ? arrays.emptyArrayId() : arrays.intern(ids.data(), uint32_t(ids.size()));
      storeEncodedValue(c.r, pin.start, memo, id);
      if (span) c.spans.pass(*span);
    }
  }
  write(c, field, id);
  return true;
}

bool handleScalarList(Ctx& c, uint32_t field, const FusedFieldRow& row) {
  uint32_t count = 0;
  if (!c.r.readVarUint(count)) return false;
  std::vector<uint32_t> words;
  words.reserve(std::min(count, kReserveBound));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word = 0;
    if (!readWord(c.r, row.scalar, word)) return false;
    words.push_back(word);
  }
  entity::ArrayPool& arrays = c.pools.arrayPool();
  c.sink.set(field,
             words.empty() ? arrays.emptyArrayId() : arrays.intern(words.data(), uint32_t(words.size())));
  return true;
}

bool handleLargeScalar(Ctx& c, uint32_t field, const FusedFieldRow& row) {
  std::any value;
  if (row.scalar == FusedScalar::Uint64) {
    uint64_t u = 0;
    if (!c.r.readVarUint64(u)) return false;
    value = u;
  } else {
    int64_t i = 0;
    if (!c.r.readVarInt64(i)) return false;
    value = i;
  }
  write(c, field, c.pools.internAny(field, value));
  return true;
}

bool handleNestedNodes(Ctx& c, uint32_t field, const FusedFieldRow&) {
  uint32_t count = 0;
  if (!c.r.readVarUint(count)) return false;
  std::vector<uint32_t> ids;
  ids.reserve(std::min(count, kReserveBound));
  for (uint32_t i = 0; i < count; ++i) {
    Pin pin(c.r);
    uint32_t id = kNoPoolId;
    const DerivedNcSpan* span = c.spans.take();
    bool skipped = span ? skipNodeChangeBytes(c.r, span->byteLength) : skipNodeChange(c.r, c.schema);
    std::optional<uint32_t> found;
    uint64_t end = c.r.readIndex();
    if (skipped && end > pin.start) {
      found = c.elementMemo.find(
          std::string_view(reinterpret_cast<const char*>(c.r.dataAt(pin.start)), size_t(end - pin.start)));
      ++(found ? c.elementMemo.hits : c.elementMemo.misses);
    }
    if (found) {
      id = *found;
      if (span) c.spans.pass(*span);
    } else {
      c.r.setIndex(pin.start);
      Schema::NodeChange fields;
      std::shared_ptr<Schema::GUID> guid;
      uint64_t faults = tBlobFaults;
      if (!decodeNodeChangeFused(c.r, c.schema, c.pools, c.blobs, c.paintMemo, c.memos, c.elementMemo,
                                 c.spans, span, guid, fields, true))
        return false;
      id = internNodeFields(c.pools, fields);
      end = c.r.readIndex();
      // An element with a bad blob index is not remembered: its next copy must be dropped too.
      if (id != kNoPoolId && faults == tBlobFaults && end > pin.start)
        c.elementMemo.insert(
            std::string(reinterpret_cast<const char*>(c.r.dataAt(pin.start)), size_t(end - pin.start)), id);
    }
    if (id != kNoPoolId) ids.push_back(id);
  }
  // A present list with no element to keep is the empty list: the field stays present.
  entity::ArrayPool& arrays = c.pools.arrayPool();
  write(c, field, ids.empty() ? arrays.emptyArrayId() : arrays.intern(ids.data(), uint32_t(ids.size())));
  return true;
}

template <FieldKind K, class T>
constexpr Handler handlerOf(uint32_t field) {
  switch (familyOf<K, T>(field)) {
    case FusedFamily::Scalar:
      return &handleScalar;
    case FusedFamily::Phase:
      return &handlePhase;
    case FusedFamily::String:
      return &handleString;
    case FusedFamily::LargeScalar:
      return &handleLargeScalar;
    case FusedFamily::ScalarList:
      return &handleScalarList;
    case FusedFamily::NestedNodes:
      return &handleNestedNodes;
    case FusedFamily::PaintList:
      return &handlePaintList;
    default:
      break;
  }
  if constexpr (K == FieldKind::Object && std::is_class_v<T> && !std::is_same_v<T, std::string>) {
    switch (familyOf<K, T>(field)) {
      case FusedFamily::Value:
        if constexpr (kIsStruct<T>) return &handleValue<T>;
        break;
      case FusedFamily::Span:
        return &handleSpan<T, false>;
      default:
        return &handleMessage<T>;
    }
  } else if constexpr (K == FieldKind::ObjectArray && !std::is_same_v<T, Schema::NodeChange>) {
    if (familyOf<K, T>(field) == FusedFamily::Span) return &handleSpan<T, true>;
    return &handleArray<T>;
  }
  return nullptr;
}

struct Tables {
  std::array<FusedFieldRow, kFusedFieldCount> rows{};
  std::array<Handler, kFusedFieldCount> handlers{};

  Tables() {
    rows[0].family = FusedFamily::End;
    auto add = [this](uint32_t field, FusedFamily family, FusedScalar scalar, Handler handler) {
      if (field >= kFusedFieldCount) return;
      const Schema::NodeFieldInfo& info = Schema::kNodeFields[field];
      FusedFieldRow& row = rows[field];
      row.family = family;
      row.scalar = scalar;
      row.isArray = info.isArray;
      row.type = info.type;
      row.name = info.name;
      row.blobs = listed(kBlobFields, field);
      row.decodeFirst = family == FusedFamily::Value || field == kAncestorPathField;
      handlers[field] = handler;
    };
#define TOVRA_NODE_FIELD(number, Kind, ValueType)                                                   \
  add(number, familyOf<FieldKind::Kind, ValueType>(number), scalarOf<FieldKind::Kind, ValueType>(), \
      handlerOf<FieldKind::Kind, ValueType>(number));
#include "schema_gen/pool_lists.inc"
    for (uint32_t f = 1; f < kFusedFieldCount; ++f)
      if (!handlers[f]) {
        rows[f].family = FusedFamily::Skip;
        rows[f].name = Schema::kNodeFields[f].name;
      }
  }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

}  // namespace

const std::array<FusedFieldRow, kFusedFieldCount>& fusedFieldTable() {
  return tables().rows;
}

const char* fusedFamilyName(FusedFamily family) {
  static constexpr const char* kNames[] = {
      "end",  "scalar",     "phase",       "string",       "value",        "message", "array",
      "span", "paint-list", "scalar-list", "large-scalar", "nested-nodes", "skip"};
  return kNames[size_t(family)];
}

bool decodeNodeChangeFused(kiwi::ByteBuffer& reader, const Schema::BinarySchema* schema,
                           entity::EntityPools& pools, const BlobList& blobs, PaintMemo& paintMemo,
                           FieldMemoTable& fieldMemos, EncodedValueMemo& elementMemo, SpanCursor& spans,
                           const DerivedNcSpan* spanTaken, std::shared_ptr<Schema::GUID>& guidOut,
                           entity::FieldWriter& sink, bool nested) {
  // Nested node changes recurse; the codec's nesting limit bounds the depth.
  kiwi::NestingGuard guard;
  if (!guard.ok()) return false;
  if (!spanTaken) spans.take();
  const Tables& t = tables();
  Ctx c{reader, schema, pools, blobs, paintMemo, fieldMemos, elementMemo, spans, guidOut, sink, nested};
  uint64_t faults = tBlobFaults;
  for (;;) {
    uint32_t field = 0;
    if (!reader.readVarUint(field)) return false;
    if (field == 0) break;
    Handler handler = field < kFusedFieldCount ? t.handlers[field] : nullptr;
    if (handler) {
      if (!handler(c, field, t.rows[field])) return false;
      continue;
    }
    if (!schema || !schema->skipNodeChangeField(reader, field)) return false;
  }
  // A node change with a blob index outside the list is not fit to use; the caller drops it.
  if (!nested && faults != tBlobFaults) guidOut.reset();
  return true;
}

}  // namespace dataproc
