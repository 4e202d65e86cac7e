#include "dataproc/include/dataproc/decode/fused_decode_support.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "absl/log/log.h"
#include "dataproc/src/channels/blob_helper.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/field_index.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/property.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

std::atomic<bool> gProfiling{false};
thread_local FusedDecodeProfile* tProfile = nullptr;

double ms(uint64_t ns) {
  return double(ns) / 1000000.0;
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

bool decodeNodeChangeFused(kiwi::ByteBuffer& bb, const Schema::BinarySchema* schema,
                           const entity::EntityPools& pools, const BlobList& blobs, FusedDecodeState& state,
                           const std::vector<DerivedNcSpan>& spans, uint32_t /*parentContext*/,
                           std::shared_ptr<Schema::GUID>& guid, entity::SharedProperty& fields, bool nested) {
  guid.reset();
  auto change = std::make_shared<Schema::NodeChange>();
  if (!change->decode(bb, schema)) return false;
  // The records of this node change (its heavy fields and nested node changes) are passed over.
  if (!nested && state.spanCursor < spans.size())
    state.spanCursor += 1 + size_t(std::max<int32_t>(0, spans[state.spanCursor].nested));
  auto decoded = change->guid();
  if (!decoded) {
    ++state.withoutGuid;
    return true;
  }
  // A blob index outside the list drops this node change alone (reported by the blob walk).
  if (!blobs.empty() && !resolve_node_change_blobs(blobs, *change)) return true;
  // The same copy as the legacy build's, into the caller's property object.
  entity::copy_shared_property_fields(
      change, std::shared_ptr<entity::SharedProperty>(std::shared_ptr<void>(), &fields));
  guid = std::make_shared<Schema::GUID>(*decoded);
  fields.set(1, pools.internGuid(1, guid));
  return true;
}

}  // namespace dataproc
