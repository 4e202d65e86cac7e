#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/src/tree/data_channel/tree_data_channel_provider.h"
#include "dataproc/src/tree/data_channel/tree_data_channel_receiver.h"
#include "dataproc/src/tree/guid_generator.h"

namespace dataproc {

// 0: copy into a pasteboard document; 1: library import; 2: within one document; 3: paste from
// another document.
using DataChannelKind = uint32_t;

// How a received node's id is chosen.
class DataChannelIdContext {
 public:
  virtual ~DataChannelIdContext() = default;
  virtual entity::NodeIdPtr mapNodeId(const entity::NodeIdPtr& id, bool forceNew) = 0;
  virtual void prepare(const entity::NodeIdMap<SnapshotPtr>&) {}
};

// Keeps top-level ids; chained ids, and any id when asked, get a fresh one.
class KeepIdContext : public DataChannelIdContext {
 public:
  explicit KeepIdContext(std::shared_ptr<GUIDGenerator> guids) : guids_(std::move(guids)) {}
  entity::NodeIdPtr mapNodeId(const entity::NodeIdPtr& id, bool forceNew) override;

 private:
  std::shared_ptr<GUIDGenerator> guids_;
};

// Every received node gets a fresh id that no node of the target, no incoming id and no id
// issued earlier by this channel has.
class FreshIdContext : public DataChannelIdContext {
 public:
  static constexpr uint32_t kCheckedAttempts = 1000000;
  FreshIdContext(std::shared_ptr<GUIDGenerator> guids, std::shared_ptr<ITree> target)
      : guids_(std::move(guids)), target_(std::move(target)) {}
  entity::NodeIdPtr mapNodeId(const entity::NodeIdPtr& id, bool forceNew) override;
  void prepare(const entity::NodeIdMap<SnapshotPtr>& snapshots) override;
  const entity::NodeIdSet& issued() const { return issued_; }

 private:
  bool collides(const entity::NodeIdPtr& id) const;

  std::shared_ptr<GUIDGenerator> guids_;
  std::shared_ptr<ITree> target_;
  entity::NodeIdSet incoming_;
  entity::NodeIdSet issued_;
};

struct DataChannel {
  std::shared_ptr<TreeDataChannelProvider> provider;
  std::shared_ptr<TreeDataChannelReceiver> receiver;
};

// The delegate roster of a kind, newly made; empty for an unknown kind.
std::vector<DelegatePtr> make_channel_delegates(DataChannelKind kind);
// The channel of a kind; empty for a kind above 3.
std::shared_ptr<DataChannel> build_channel_data(const std::shared_ptr<ITree>& source,
                                                const std::shared_ptr<ITree>& target,
                                                const std::shared_ptr<GUIDGenerator>& guids,
                                                const DataChannelKind& kind);
// Collects the start ids with everything they bring and receives them under `parent`; answers
// each received start id's copy (empty on failure).
entity::NodeIdMap<entity::NodeIdPtr> collect_channel_nodes(const std::shared_ptr<DataChannel>& channel,
                                                           const std::vector<entity::NodeIdPtr>& ids,
                                                           const NodePtr& parent);

}  // namespace dataproc
