#include "dataproc/src/collab/offline_store.h"

#include <algorithm>
#include <ctime>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "dataproc/src/utils/decode_util.h"
#include "entity/src/utils/node_id_convert.h"
#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

std::shared_ptr<Schema::NodeChange> copyOf(const std::shared_ptr<Schema::NodeChange>& change) {
  return change ? std::make_shared<Schema::NodeChange>(*change) : nullptr;
}

}  // namespace

OfflineStore::OfflineStore() : alive_(std::make_shared<OfflineStore*>(this)) {}

OfflineStore::~OfflineStore() {
  // The IO delegate goes before the map.
  ioDelegate_.reset();
}

void OfflineStore::setSessionId(uint32_t sessionId) {
  if (sessionId != sessionId_) pending_.clear();
  sessionId_ = sessionId;
}

void OfflineStore::load(uint32_t epoch) {
  if (!ioDelegate_) {
    LOG(WARNING) << "[OfflineStore::load] io delegate is not set, ignore loading offline changes";
    onDataLoaded({}, epoch);
    return;
  }
  std::weak_ptr<OfflineStore*> token = alive_;
  ioDelegate_->loadAll(epoch, [token](std::vector<OfflineData>&& records, uint32_t echoed) {
    if (auto store = token.lock()) (*store)->onDataLoaded(std::move(records), echoed);
  });
}

void OfflineStore::onDataLoaded(std::vector<OfflineData>&& records, uint32_t epoch) {
  std::vector<OfflineData> owned = std::move(records);
  LOG(INFO) << "[OfflineStore::onDataLoaded] received " << uint64_t(owned.size())
            << " offline data entries, epoch=" << epoch;
  CHECK(loadDelegate_) << "load_callback_ is not set";
  if (!loadDelegate_->onOfflineDataReceived(epoch)) return;
  std::stable_sort(owned.begin(), owned.end(),
                   [](const OfflineData& a, const OfflineData& b) { return a.timestamp > b.timestamp; });
  pending_.clear();
  while (!owned.empty()) {
    OfflineData record = std::move(owned.back());
    owned.pop_back();
    for (OfflineItem& item : record.items) {
      std::shared_ptr<Schema::NodeChange> change = decodeNodeChange(item.data.data(), item.data.size());
      std::vector<uint8_t>().swap(item.data);
      if (!change) {
        LOG(WARNING) << "[OfflineStore::onDataLoaded] failed to decode node change for node_id="
                     << item.nodeId;
        continue;
      }
      if (!change->guid()) continue;
      storeOfflineChanges(pending_, change);
    }
  }
  std::vector<std::shared_ptr<Schema::NodeChange>> merged;
  merged.reserve(pending_.size());
  for (const auto& entry : pending_.entries()) merged.push_back(entry.second);
  pending_ = OfflineChangeMap();
  LOG(INFO) << "[OfflineStore::onDataLoaded] merged into " << uint64_t(merged.size())
            << " node changes, epoch=" << epoch;
  loadDelegate_->onOfflineDataLoaded(std::move(merged), epoch);
}

std::vector<uint8_t> OfflineStore::encodeNodeChange(const std::shared_ptr<Schema::NodeChange>& change) {
  if (!change) return {};
  kiwi::ByteBuffer bb;
  if (!change->encode(bb)) {
    auto guid = change->guid();
    LOG(ERROR) << "encode node change failed, node( " << (guid ? entity::formatGuid(*guid) : std::string("-"))
               << ") " << nodePhaseName(*change);
    return {};
  }
  return std::vector<uint8_t>(bb.data(), bb.data() + bb.size());
}

void OfflineStore::savePendingChanges(const std::vector<std::shared_ptr<Schema::NodeChange>>& changes) {
  if (!ioDelegate_) {
    LOG(WARNING)
        << "[OfflineStore::savePendingChanges] io delegate is not set, ignore storing offline changes";
    return;
  }
  OfflineData record;
  record.items.reserve(changes.size());
  for (const auto& change : changes) {
    if (!change) continue;
    auto guid = change->guid();
    if (!guid) continue;
    std::shared_ptr<Schema::NodeChange> merged = storeOfflineChanges(pending_, copyOf(change));
    std::vector<uint8_t> bytes = encodeNodeChange(merged);
    if (!bytes.empty()) record.items.push_back(OfflineItem{entity::formatGuid(*guid), std::move(bytes)});
  }
  save(record);
}

void OfflineStore::saveUnconfirmedChanges(const std::vector<std::shared_ptr<Schema::NodeChange>>& changes) {
  if (!ioDelegate_) {
    LOG(WARNING)
        << "[OfflineStore::saveUnconfirmedChanges] io delegate is not set, ignore storing offline changes";
    return;
  }
  for (const auto& change : changes) storeOfflineChanges(pending_, copyOf(change));
  OfflineData record = toOfflineData();
  LOG(INFO) << "[OfflineStore::saveUnconfirmedChanges] storing " << uint64_t(record.items.size())
            << " offline items from " << uint64_t(changes.size()) << " unconfirmed node changes";
  save(record);
}

OfflineData OfflineStore::toOfflineData() const {
  OfflineData record;
  record.items.reserve(pending_.size());
  for (const auto& [guid, change] : pending_.entries()) {
    if (!change || !change->guid()) continue;
    std::vector<uint8_t> bytes = encodeNodeChange(change);
    if (!bytes.empty())
      record.items.push_back(OfflineItem{entity::formatGuid(*change->guid()), std::move(bytes)});
  }
  return record;
}

void OfflineStore::save(OfflineData& data) {
  LOG(INFO) << "[OfflineStore::save] saving offline data: session_id=" << sessionId_
            << ", items=" << uint64_t(data.items.size());
  data.timestamp = int64_t(std::time(nullptr));
  data.sessionId = sessionId_;
  if (ioDelegate_) ioDelegate_->save(data);
}

void OfflineStore::notifyLoadFinish(uint32_t epoch, bool shouldDelete) {
  if (ioDelegate_) ioDelegate_->loadFinish(epoch, shouldDelete);
}

}  // namespace dataproc
