#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema_fwd.h"

namespace entity {
class EntityPools;
class SharedProperty;
}  // namespace entity

namespace dataproc {

// The encoded length of one node change, or of one heavy field of it, in a VERSION message, as
// the scan before a fused build measured it. `nested` counts the records after this one that lie
// inside the value.
struct DerivedNcSpan {
  int32_t length = 0;
  int32_t nested = 0;
};

// Node-change field numbers the decode caches cover: 0 to 427.
inline constexpr size_t kFusedFieldCacheCount = 428;

// One decode cache: the raw bytes of a field value mapped to the pool id they gave earlier in the
// same build.
struct FusedFieldCache {
  uint32_t tag = 0;
  uint32_t field = 0xFFFFFFFFu;
  bool enabled = true;
  std::unordered_map<std::string, uint32_t> entries;
};

// The decode state of one fused build; created fresh for each build.
struct FusedDecodeState {
  std::unordered_map<std::string, uint32_t> stringCache;
  std::vector<FusedFieldCache> fieldCaches = std::vector<FusedFieldCache>(kFusedFieldCacheCount);
  FusedFieldCache sharedCache{1, 0xFFFFFFFFu, true, {}};
  size_t spanCursor = 0;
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

  // Writes the profile to the log at error severity: seven summary lines, then the 15 fields with
  // the most missed bytes.
  void report() const;
};

// The process-wide profiling switch; off at start.
bool fusedDecodeProfilingEnabled();
void setFusedDecodeProfilingEnabled(bool enabled);
// The calling thread's current profile, null when none.
FusedDecodeProfile* currentFusedDecodeProfile();
void setCurrentFusedDecodeProfile(FusedDecodeProfile* profile);

// Decodes one node change at the buffer's position into `fields`, resolving its blob indices
// against `blobs`, and hands back its guid (null when it has none). At the top level (`nested`
// false) the span cursor moves past the node change's records. False on malformed input or a blob
// index outside the list.
bool decodeNodeChangeFused(kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema,
                           const entity::EntityPools& pools,
                           const std::vector<std::shared_ptr<Schema::Blob>>& blobs, FusedDecodeState& state,
                           const std::vector<DerivedNcSpan>& spans, uint32_t parentContext,
                           std::shared_ptr<Schema::GUID>& guid, entity::SharedProperty& fields, bool nested);

}  // namespace dataproc
