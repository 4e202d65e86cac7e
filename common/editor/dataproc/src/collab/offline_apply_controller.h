#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/src/collab/batch_scheduler.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/collab/offline_store.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// Runs one offline round per negotiation epoch: loads the stored records, merges the user's pending
// local edits on top, applies the changes in batches of at most 1000 node changes as offline
// commands, tells the front end whether the records may be deleted, sends or discards what the
// batches produced, and moves the negotiation to normal. A round that takes over 10 s to load, goes
// stale or is interrupted by a disconnect is given up; its records are kept for a later round.
class Collab::OfflineApplyController : public OfflineLoadDelegate {
 public:
  enum Phase : uint8_t { kIdle = 0, kLoading = 1, kReceived = 2, kApplying = 3 };
  static constexpr size_t kBatchSize = 1000;
  static constexpr int64_t kLoadTimeoutNs = 10000000000;

  OfflineApplyController(Collab* collab, OfflineStore* store) : collab_(collab), store_(store) {}
  ~OfflineApplyController() override = default;

  void start(uint32_t epoch);
  bool onOfflineDataReceived(uint32_t epoch) override;
  void onOfflineDataLoaded(std::vector<std::shared_ptr<Schema::NodeChange>>&& changes,
                           uint32_t epoch) override;
  void tick(int64_t nowNs);
  void flushAndAbortIfActive();
  void cancel();
  void setTaskPoster(std::shared_ptr<TaskPoster> poster) { scheduler_.setTaskPoster(std::move(poster)); }

  uint8_t phase() const { return phase_; }
  uint32_t epoch() const { return epoch_; }

  // The batches of a round: one when there are at most 1000 changes, else the created, updated and
  // removed changes each cut into batches of 1000.
  static std::vector<std::shared_ptr<Schema::Mutation>> cutIntoBatches(
      const std::vector<std::shared_ptr<Schema::NodeChange>>& changes);

 private:
  void finish(uint32_t epoch, bool success);
  void abort(uint32_t epoch);
  void applyChanges(std::vector<std::shared_ptr<Schema::NodeChange>>& changes, uint32_t epoch);
  void mergePendingLocalEdits(std::vector<std::shared_ptr<Schema::NodeChange>>& changes);
  void applyBatch(const std::shared_ptr<Schema::Mutation>& batch, uint64_t index, uint64_t total);
  // The successful end of a round.
  void complete(uint32_t epoch);

  Collab* collab_;
  OfflineStore* store_;
  BatchScheduler<std::shared_ptr<Schema::Mutation>> scheduler_;
  uint8_t phase_ = kIdle;
  uint32_t epoch_ = 0;
  int64_t loadStartNs_ = 0;
};

}  // namespace dataproc
