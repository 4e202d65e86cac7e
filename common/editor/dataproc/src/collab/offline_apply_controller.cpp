#include "dataproc/src/collab/offline_apply_controller.h"

#include "absl/log/log.h"
#include "dataproc/src/commands/offline_command.h"
#include "dataproc/src/utils/collab_util.h"
#include "schema_gen/schema.h"

namespace dataproc {

void Collab::OfflineApplyController::start(uint32_t epoch) {
  if (phase_ != kIdle && epoch_ != epoch) {
    scheduler_.cancelPending();
    collab_->discardPendingOfflineChanges();
    finish(epoch_, false);
  }
  phase_ = kLoading;
  epoch_ = epoch;
  loadStartNs_ = collabNowNs();
  store_->load(epoch);
}

void Collab::OfflineApplyController::finish(uint32_t epoch, bool success) {
  if (epoch == epoch_) {
    if (phase_ == kIdle) return;
    phase_ = kIdle;
    if (!success) collab_->notifyOfflineApplyProgress(0, 0);
  }
  if (!store_->hasIODelegate()) return;
  bool shouldDelete = epoch == epoch_ && success;
  LOG(INFO) << "[OfflineApplyController::finish] notifying JS, epoch=" << epoch
            << ", delete_cache=" << (shouldDelete ? "true" : "false") << ", current_epoch=" << epoch_;
  store_->notifyLoadFinish(epoch, shouldDelete);
}

bool Collab::OfflineApplyController::onOfflineDataReceived(uint32_t epoch) {
  if (epoch == epoch_ && phase_ == kLoading) {
    phase_ = kReceived;
    return true;
  }
  LOG(ERROR) << "[OfflineApplyController::onOfflineDataReceived] rejecting io callback: phase="
             << uint32_t(phase_) << ", epoch=" << epoch << ", current epoch=" << epoch_;
  if (epoch != epoch_) {
    finish(epoch, false);
  } else if (phase_ == kIdle) {
    store_->notifyLoadFinish(epoch, false);
  }
  return false;
}

void Collab::OfflineApplyController::onOfflineDataLoaded(
    std::vector<std::shared_ptr<Schema::NodeChange>>&& changes, uint32_t epoch) {
  std::vector<std::shared_ptr<Schema::NodeChange>> owned = std::move(changes);
  if (epoch == epoch_ && phase_ == kReceived) {
    if (epoch == collab_->negotiationEpoch()) {
      LOG(INFO) << "[OfflineApplyController::onOfflineDataLoaded] applying " << uint64_t(owned.size())
                << " offline changes, epoch=" << epoch;
      applyChanges(owned, epoch);
    } else {
      LOG(ERROR) << "[OfflineApplyController::onOfflineDataLoaded] rejecting offline changes: phase="
                 << uint32_t(phase_)
                 << ", negotiation state=" << uint32_t(collab_->stateMachine().negotiationState())
                 << ", epoch=" << epoch << ", current epoch=" << collab_->negotiationEpoch();
      finish(epoch, false);
    }
    return;
  }
  LOG(ERROR) << "[OfflineApplyController::onOfflineDataLoaded] rejecting offline changes: phase="
             << uint32_t(phase_) << ", epoch=" << epoch << ", current epoch=" << epoch_;
  if (epoch != epoch_) {
    finish(epoch, false);
  } else if (phase_ == kIdle) {
    store_->notifyLoadFinish(epoch, false);
  }
}

void Collab::OfflineApplyController::complete(uint32_t epoch) {
  finish(epoch, true);
  collab_->sendPendingOfflineChanges();
  collab_->stateMachine().enterNormal();
  collab_->dispatchPending();
}

void Collab::OfflineApplyController::applyChanges(std::vector<std::shared_ptr<Schema::NodeChange>>& changes,
                                                  uint32_t epoch) {
  phase_ = kApplying;
  epoch_ = epoch;
  if (changes.empty()) {
    complete(epoch);
    return;
  }
  mergePendingLocalEdits(changes);
  std::vector<std::shared_ptr<Schema::Mutation>> batches = cutIntoBatches(changes);
  LOG(INFO) << "[OfflineApplyController::applyChanges] apply in " << uint64_t(batches.size())
            << " batch(es), epoch=" << epoch;
  scheduler_.schedule(
      std::move(batches),
      [this](const std::shared_ptr<Schema::Mutation>& batch, uint64_t index, uint64_t total) {
        applyBatch(batch, index, total);
      },
      [this]() { return epoch_ != collab_->negotiationEpoch(); }, [this, epoch]() { abort(epoch); },
      [this, epoch]() {
        if (epoch == epoch_ && phase_ != kIdle) complete(epoch);
      });
}

std::vector<std::shared_ptr<Schema::Mutation>> Collab::OfflineApplyController::cutIntoBatches(
    const std::vector<std::shared_ptr<Schema::NodeChange>>& changes) {
  std::vector<std::shared_ptr<Schema::Mutation>> batches;
  auto batchOf = [&batches](std::vector<std::shared_ptr<Schema::NodeChange>> list) {
    auto mutation = std::make_shared<Schema::Mutation>();
    mutation->set_nodeChanges(list);
    batches.push_back(std::move(mutation));
  };
  if (changes.size() <= kBatchSize) {
    batchOf(changes);
    return batches;
  }
  std::vector<std::shared_ptr<Schema::NodeChange>> groups[3];  // created, updated, removed
  for (const auto& change : changes) {
    if (!change) continue;
    auto phase = change->fieldValue(2);
    groups[!phase ? 1 : *phase == 0 ? 0 : 2].push_back(change);
  }
  for (const auto& group : groups)
    for (size_t at = 0; at < group.size(); at += kBatchSize)
      batchOf(std::vector<std::shared_ptr<Schema::NodeChange>>(
          group.begin() + at, group.begin() + std::min(group.size(), at + kBatchSize)));
  return batches;
}

void Collab::OfflineApplyController::mergePendingLocalEdits(
    std::vector<std::shared_ptr<Schema::NodeChange>>& changes) {
  std::vector<ChangeSetPtr>& queue = collab_->pendingLocalChanges();
  if (queue.empty()) return;
  OfflineChangeMap map;
  for (const auto& change : changes)
    if (change && change->guid()) storeOfflineChanges(map, change);
  uint64_t count = 0;
  for (const auto& changeSet : queue) {
    if (!changeSet) continue;
    for (const ChangeItem& record : changeSet->items) {
      if (record.kind > 99) continue;
      auto change = std::make_shared<Schema::NodeChange>();
      recordToNodeChange(record, *change);
      if (!change->guid()) continue;
      storeOfflineChanges(map, change);
      ++count;
    }
  }
  if (count == 0) return;
  changes.clear();
  for (const auto& entry : map.entries()) changes.push_back(entry.second);
  queue.clear();
  LOG(INFO) << "[OfflineApplyController::mergePendingLocalEdits] merged " << count
            << " pending local edit(s) into offline apply";
}

void Collab::OfflineApplyController::applyBatch(const std::shared_ptr<Schema::Mutation>& batch,
                                                uint64_t index, uint64_t total) {
  uint64_t count = batch && batch->nodeChanges() ? batch->nodeChanges()->size() : 0;
  LOG(INFO) << "[OfflineApplyController::applyBatch] applying offline batch " << index + 1 << "/" << total
            << ", size=" << count;
  collab_->notifyOfflineApplyProgress(uint32_t(index + 1), uint32_t(total));
  collab_->executeCommand(
      std::make_shared<OfflineCommand>(std::vector<std::shared_ptr<Schema::Mutation>>{batch}), 17, false);
}

void Collab::OfflineApplyController::tick(int64_t nowNs) {
  if (phase_ == kLoading) {
    if (nowNs - loadStartNs_ < kLoadTimeoutNs) return;
    LOG(ERROR) << "[OfflineApplyController::tick] offline data loading exceeded " << 10000
               << "ms, epoch=" << epoch_ << ", giving up this round";
    scheduler_.cancelPending();
    collab_->discardPendingOfflineChanges();
    finish(epoch_, false);
    if (collab_->stateMachine().negotiationState() == kNegotiationOfflineProcess)
      collab_->stateMachine().enterNormal();
    collab_->dispatchPending();
    return;
  }
  if (phase_ == kIdle && collab_->stateMachine().negotiationState() == kNegotiationOfflineProcess) {
    LOG(ERROR)
        << "[OfflineApplyController::tick] stalled in OFFLINE_PROCESS with inactive offline epoch, epoch="
        << epoch_ << ", current_epoch=" << collab_->negotiationEpoch() << ", restarting offline round";
    collab_->restartOfflineRound();
  }
}

void Collab::OfflineApplyController::abort(uint32_t epoch) {
  LOG(ERROR) << "[OfflineApplyController::abort] aborting offline apply, keeping cache for replay. "
             << "applying_epoch=" << epoch << ", current_epoch=" << collab_->negotiationEpoch();
  collab_->discardPendingOfflineChanges();
  finish(epoch, false);
}

void Collab::OfflineApplyController::flushAndAbortIfActive() {
  if (phase_ == kIdle) {
    scheduler_.cancelPending();
    return;
  }
  if (phase_ == kApplying && scheduler_.isRunning()) {
    LOG(INFO) << "[OfflineApplyController::flushAndAbortIfActive] flushing remaining batches, epoch="
              << epoch_;
    collab_->setSuppressOfflineCollect(true);
    scheduler_.flush();
    collab_->setSuppressOfflineCollect(false);
  }
  abort(epoch_);
  scheduler_.cancelPending();
}

void Collab::OfflineApplyController::cancel() {
  if (phase_ != kIdle) abort(epoch_);
  scheduler_.cancelPending();
}

}  // namespace dataproc
