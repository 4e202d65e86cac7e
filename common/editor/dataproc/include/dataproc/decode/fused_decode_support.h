#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema_fwd.h"

namespace Schema {
class NodeChange;
}  // namespace Schema

namespace entity {
class EntityPools;
// The write side of a property set: one 32-bit word per field number, a later set replacing an
// earlier one. A node change (pairs sorted by field number) is the plain implementation.
using FieldWriter = Schema::NodeChange;
using FieldList = Schema::NodeChange;
}  // namespace entity

namespace dataproc {

inline constexpr uint32_t kNoPoolId = 0xFFFFFFFFu;

// The encoded length of one node change, or of one large field value, in a VERSION message, as
// the scan before a fused build measured it. `nestedCount` counts the spans recorded after this
// one while its node change or value was scanned.
struct DerivedNcSpan {
  uint32_t byteLength = 0;
  uint32_t nestedCount = 0;
};

// The spans of one fused build and the next one to take.
struct SpanCursor {
  const std::vector<DerivedNcSpan>* spans = nullptr;
  size_t next = 0;
  // The span at `next` (advancing past it), or null when there is none left.
  const DerivedNcSpan* take() {
    if (!spans || next >= spans->size()) return nullptr;
    return &(*spans)[next++];
  }
  // Passes over the inner spans of a value or node change that was not decoded.
  void pass(const DerivedNcSpan& span) {
    if (spans) next = std::min(spans->size(), next + span.nestedCount);
  }
};

struct BytesHash {
  using is_transparent = void;
  size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};
using BytesToId = std::unordered_map<std::string, uint32_t, BytesHash, std::equal_to<>>;

// The exact encoded bytes of field values mapped to the pool ids they gave earlier in one build.
// A record starts zeroed (no field, disabled) and is stamped by its field's first use.
struct EncodedValueMemo {
  int32_t fieldNumber = 0;
  bool enabled = false;
  BytesToId ids;
  uint64_t hits = 0;
  uint64_t misses = 0;

  std::optional<uint32_t> find(std::string_view bytes) const;
  // Adds the entry when enabled; an entry for the same bytes keeps its id.
  void insert(std::string bytes, uint32_t id);
};

// Node-change field numbers the field memo table covers: 0 to 427.
inline constexpr size_t kFusedFieldCount = 428;
using FieldMemoTable = std::array<EncodedValueMemo, kFusedFieldCount>;

// Paints as this system encodes them mapped to their pool ids; shared by the four paint lists.
struct PaintMemo {
  bool enabled = true;
  BytesToId ids;
  uint64_t hits = 0;
  uint64_t misses = 0;
};

// How the fused decoder handles one field number.
enum class FusedFamily : uint8_t {
  End,
  Scalar,
  Phase,
  String,
  Value,
  Message,
  Array,
  Span,
  PaintList,
  ScalarList,
  LargeScalar,
  NestedNodes,
  Skip,
};

// The reader of a scalar, scalar-list element or large-scalar value.
enum class FusedScalar : uint8_t { None, Bool, Uint, Enum, Int, Float, Uint64, Int64 };

// One row of the field table: the family, the value's schema type ("bool", "uint", a struct,
// message or enum name; empty for the end and skip rows), whether it is a list, and the two marks:
// blob references inside the value are resolved before interning, and the value is decoded before
// the memo lookup.
struct FusedFieldRow {
  FusedFamily family = FusedFamily::Skip;
  FusedScalar scalar = FusedScalar::None;
  bool isArray = false;
  bool blobs = false;
  bool decodeFirst = false;
  const char* type = "";
  const char* name = "";
};

// The rows for field numbers 0 to 427, built from the schema's node field list.
const std::array<FusedFieldRow, kFusedFieldCount>& fusedFieldTable();
const char* fusedFamilyName(FusedFamily family);

// Decodes one node change from the reader's position (its first field number) through its
// terminating 0, handing (field number, word) pairs to `sink`: scalars as their 32-bit words,
// every other value as its pool id. Repeated values are found in the build's memos by their
// encoded bytes and neither decoded nor interned again; spans of the scan pass turn large values
// and nested node changes into one skip. `guidOut` receives the guid. False on malformed input,
// a field it cannot skip, or nesting past the codec's limit. A blob index outside `blobs` drops
// the node change: the call succeeds and `guidOut` is left empty.
bool decodeNodeChangeFused(kiwi::ByteBuffer& reader, const Schema::BinarySchema* schema,
                           entity::EntityPools& pools,
                           const std::vector<std::shared_ptr<Schema::Blob>>& blobs, PaintMemo& paintMemo,
                           FieldMemoTable& fieldMemos, EncodedValueMemo& elementMemo, SpanCursor& spans,
                           const DerivedNcSpan* spanTaken, std::shared_ptr<Schema::GUID>& guidOut,
                           entity::FieldWriter& sink, bool nested);

// Looks the bytes from `start` to the reader's position up in place (the bytes must be pinned).
bool lookupEncodedValue(kiwi::ByteBuffer& reader, uint64_t start, EncodedValueMemo& memo, uint32_t& id);
// Copies the bytes from `start` to the position into the memo under `id` (not kNoPoolId).
void storeEncodedValue(kiwi::ByteBuffer& reader, uint64_t start, EncodedValueMemo& memo, uint32_t id);

// The memos, spans and counters of one fused build, made fresh for each.
struct FusedDecodeState {
  FusedDecodeState() : fieldMemos(std::make_unique<FieldMemoTable>()) { elementMemo = {-1, true, {}, 0, 0}; }
  std::unique_ptr<FieldMemoTable> fieldMemos;
  EncodedValueMemo elementMemo;
  PaintMemo paintMemo;
  SpanCursor spans;
  // Node changes without a guid, which no node can be built of; the build reports the count.
  uint64_t withoutGuid = 0;
};

// Timings (nanoseconds) and cache statistics of one fused build, written to the log when the
// build succeeded with profiling on.
struct FusedDecodeProfile {
  struct FieldStats {
    uint64_t hits = 0;
    uint64_t misses = 0;
    uint64_t missBytes = 0;
    uint64_t lookupTime = 0;
  };
  uint64_t bytes = 0;
  uint64_t pass1Time = 0;
  uint64_t pass2Time = 0;
  uint64_t internObjectTime = 0;
  uint64_t internArrayTime = 0;
  uint64_t internMapTime = 0;
  uint64_t paintTime = 0;
  uint64_t ncSkipTime = 0;
  uint64_t internObjectCalls = 0;
  uint64_t internArrayCalls = 0;
  uint64_t internMapCalls = 0;
  uint64_t paintHits = 0;
  uint64_t paintMisses = 0;
  uint64_t cdHits = 0;
  uint64_t cdMisses = 0;
  uint64_t cdHitBytes = 0;
  uint64_t cdMissBytes = 0;
  uint64_t cdLookupTime = 0;
  uint64_t ncElemHits = 0;
  uint64_t ncElemMisses = 0;
  uint64_t ncElemHitBytes = 0;
  uint64_t ncElemMissBytes = 0;
  uint64_t ncElemLookupTime = 0;
  uint64_t ncSkipMessages = 0;
  uint64_t fieldHits = 0;
  uint64_t fieldMisses = 0;
  uint64_t fieldHitBytes = 0;
  uint64_t fieldMissBytes = 0;
  uint64_t fieldLookupTime = 0;
  std::unordered_map<uint32_t, FieldStats> perField;
  // Memo hits and misses by family of the field table.
  struct Counts {
    uint64_t hits = 0;
    uint64_t misses = 0;
  };
  std::array<Counts, size_t(FusedFamily::Skip) + 1> families{};

  // Adds the hit and miss counters of a finished build's memos.
  void collect(const FusedDecodeState& state);

  // Writes the profile to the log at error severity: seven summary lines, one line per family
  // whose memos were used, then the 15 fields with the most missed bytes.
  void report() const;
};

// The process-wide profiling switch; off at start.
bool fusedDecodeProfilingEnabled();
void setFusedDecodeProfilingEnabled(bool enabled);
// The calling thread's current profile, null when none.
FusedDecodeProfile* currentFusedDecodeProfile();
void setCurrentFusedDecodeProfile(FusedDecodeProfile* profile);

}  // namespace dataproc
