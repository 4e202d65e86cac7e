#include "dataproc/include/dataproc/decode/fused_decode_support.h"

#include <atomic>
#include <utility>

#include "absl/log/log.h"
#include "dataproc/src/decode/fused_interning.h"
#include "entity/src/property/field_index.h"
#include "schema/src/node_change.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

std::atomic<bool> gProfiling{false};
thread_local FusedDecodeProfile* tProfile = nullptr;

double ms(uint64_t ns) {
  return double(ns) / 1000000.0;
}

double rate(uint64_t hits, uint64_t misses) {
  uint64_t total = hits + misses;
  return total == 0 ? 0.0 : double(hits) / double(total);
}

}  // namespace

bool fusedDecodeProfilingEnabled() {
  return gProfiling.load(std::memory_order_relaxed);
}

void setFusedDecodeProfilingEnabled(bool enabled) {
  gProfiling.store(enabled, std::memory_order_relaxed);
}

FusedDecodeProfile* currentFusedDecodeProfile() {
  return tProfile;
}

void setCurrentFusedDecodeProfile(FusedDecodeProfile* profile) {
  tProfile = profile;
}

void FusedDecodeProfile::collect(const FusedDecodeState& state) {
  const auto& table = fusedFieldTable();
  for (size_t f = 0; f < kFusedFieldCount; ++f) {
    const EncodedValueMemo& memo = (*state.fieldMemos)[f];
    if (memo.hits + memo.misses == 0) continue;
    Counts& c = families[size_t(table[f].family)];
    c.hits += memo.hits;
    c.misses += memo.misses;
    FieldStats& stats = perField[uint32_t(f)];
    stats.hits += memo.hits;
    stats.misses += memo.misses;
    fieldHits += memo.hits;
    fieldMisses += memo.misses;
  }
  paintHits += state.paintMemo.hits;
  paintMisses += state.paintMemo.misses;
  ncElemHits += state.elementMemo.hits;
  ncElemMisses += state.elementMemo.misses;
}

void FusedDecodeProfile::report() const {
  uint64_t timed = internObjectTime + internArrayTime + internMapTime + paintTime + cdLookupTime +
                   ncElemLookupTime + ncSkipTime + fieldLookupTime;
  double remainder = ms(pass2Time) - ms(timed);
  LOG(ERROR) << "[FusedDecodeProfile] bytes=" << bytes << " TOTAL=" << ms(pass1Time + pass2Time) << " ms"
             << " pass1=" << ms(pass1Time) << " pass2=" << ms(pass2Time);
  LOG(ERROR) << "[FusedDecodeProfile] intern_object=" << ms(internObjectTime)
             << " ms calls=" << internObjectCalls << " intern_array=" << ms(internArrayTime)
             << " ms calls=" << internArrayCalls << " intern_map=" << ms(internMapTime)
             << " ms calls=" << internMapCalls;
  LOG(ERROR) << "[FusedDecodeProfile] paint=" << ms(paintTime) << " ms hit=" << paintHits
             << " miss=" << paintMisses;
  LOG(ERROR) << "[FusedDecodeProfile] cd lookup=" << ms(cdLookupTime) << " ms hit=" << cdHits
             << " miss=" << cdMisses << " hit_bytes=" << cdHitBytes << " miss_bytes=" << cdMissBytes;
  LOG(ERROR) << "[FusedDecodeProfile] nc_elem lookup=" << ms(ncElemLookupTime) << " ms hit=" << ncElemHits
             << " miss=" << ncElemMisses << " hit_bytes=" << ncElemHitBytes
             << " miss_bytes=" << ncElemMissBytes;
  LOG(ERROR) << "[FusedDecodeProfile] field lookup=" << ms(fieldLookupTime) << " ms hit=" << fieldHits
             << " miss=" << fieldMisses << " hit_bytes=" << fieldHitBytes << " miss_bytes=" << fieldMissBytes;
  LOG(ERROR) << "[FusedDecodeProfile] nc_skip=" << ms(ncSkipTime) << " ms msgs=" << ncSkipMessages
             << " remainder_decode=" << remainder << " ms";
  for (size_t i = 0; i < families.size(); ++i) {
    const Counts& c = families[i];
    if (c.hits + c.misses == 0) continue;
    LOG(ERROR) << "[FusedDecodeProfile] family " << fusedFamilyName(FusedFamily(i)) << " hit=" << c.hits
               << " miss=" << c.misses << " hit_rate=" << rate(c.hits, c.misses);
  }
  if (perField.empty()) return;
  std::vector<std::pair<uint32_t, FieldStats>> sorted(perField.begin(), perField.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.second.missBytes > b.second.missBytes; });
  size_t count = std::min<size_t>(sorted.size(), 15);
  for (size_t i = 0; i < count; ++i) {
    const FieldStats& s = sorted[i].second;
    uint64_t total = s.hits + s.misses;
    double rate = total == 0 ? 0.0 : double(s.hits) / double(total);
    LOG(ERROR) << "[FusedDecodeProfile] wire_field " << entity::FieldIndex(int32_t(sorted[i].first))
               << " hit=" << s.hits << " miss=" << s.misses << " hit_rate=" << rate
               << " miss_bytes=" << s.missBytes << " lookup=" << ms(s.lookupTime) << " ms";
  }
}

std::optional<uint32_t> EncodedValueMemo::find(std::string_view bytes) const {
  if (!enabled) return std::nullopt;
  auto it = ids.find(bytes);
  if (it == ids.end()) return std::nullopt;
  return it->second;
}

void EncodedValueMemo::insert(std::string bytes, uint32_t id) {
  if (enabled) ids.emplace(std::move(bytes), id);
}

bool lookupEncodedValue(kiwi::ByteBuffer& reader, uint64_t start, EncodedValueMemo& memo, uint32_t& id) {
  uint64_t end = reader.readIndex();
  if (end <= start || !memo.enabled) return false;
  std::string_view bytes(reinterpret_cast<const char*>(reader.dataAt(start)), size_t(end - start));
  std::optional<uint32_t> found = memo.find(bytes);
  if (!found) {
    ++memo.misses;
    return false;
  }
  ++memo.hits;
  id = *found;
  return true;
}

void storeEncodedValue(kiwi::ByteBuffer& reader, uint64_t start, EncodedValueMemo& memo, uint32_t id) {
  uint64_t end = reader.readIndex();
  if (id == kNoPoolId || !memo.enabled || end <= start) return;
  memo.insert(std::string(reinterpret_cast<const char*>(reader.dataAt(start)), size_t(end - start)), id);
}

uint32_t internPaintMemoized(const std::shared_ptr<Schema::Paint>& paint, uint32_t fieldNumber,
                             entity::EntityPools& pools, PaintMemo& memo) {
  if (!paint) return kNoPoolId;
  if (!memo.enabled) return internObject(pools, fieldNumber, paint);
  // One growable buffer per thread, emptied for each key.
  thread_local kiwi::ByteBuffer encoded;
  encoded.truncate(0);
  if (!paint->encode(encoded)) return internObject(pools, fieldNumber, paint);
  std::string_view key(reinterpret_cast<const char*>(encoded.data()), size_t(encoded.size()));
  if (auto it = memo.ids.find(key); it != memo.ids.end()) {
    ++memo.hits;
    return it->second;
  }
  ++memo.misses;
  uint32_t id = internObject(pools, fieldNumber, paint);
  if (id != kNoPoolId) memo.ids.emplace(std::string(key), id);
  return id;
}

uint32_t internNodeFields(entity::EntityPools& pools, const entity::FieldList& fields) {
  const auto& pairs = fields.fields();  // flushes the list's cells first
  const auto& pool = pools.propertyMapPool();
  if (pairs.empty() || !pool) return kNoPoolId;
  entity::PropertyMapEntries map;
  map.reserve(pairs.size());
  for (const auto& p : pairs) map.emplace_back(p.field, p.value);
  return pool->intern(map);
}

bool skipNodeChangeBytes(kiwi::ByteBuffer& reader, uint32_t byteLength) {
  return reader.skip(uint64_t(byteLength));
}

bool skipNodeChange(kiwi::ByteBuffer& reader, const Schema::BinarySchema* schema) {
  return Schema::NodeChange::skip(reader, schema);
}

}  // namespace dataproc
