#include "ui/src/frame/frame_task_queue.h"

namespace tovra {
namespace {

constexpr int kFlushPasses = 8;

}  // namespace

FrameTaskQueue& FrameTaskQueue::instance() {
  static FrameTaskQueue* queue = new FrameTaskQueue();  // outlives every static that posts at exit
  return *queue;
}

void FrameTaskQueue::enqueue(FrameTask item) {
  std::lock_guard lock(mutex_);
  if (item.generation != 0 && item.generation != generation_) return;
  if (item.generation == 0) item.generation = generation_;
  if (item.task) pending_.push_back(std::move(item));
}

void FrameTaskQueue::post(Task task, uint64_t generation) {
  enqueue(FrameTask{0, 0, generation, std::move(task)});
}

void FrameTaskQueue::postCoalescible(Task task, bool mustKeep, uint64_t generation) {
  enqueue(FrameTask{1, static_cast<uint8_t>(mustKeep ? 1 : 0), generation, std::move(task)});
}

uint64_t FrameTaskQueue::invalidate() {
  std::lock_guard lock(mutex_);
  ++generation_;
  pending_.clear();
  return generation_;
}

uint64_t FrameTaskQueue::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

size_t FrameTaskQueue::pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

size_t FrameTaskQueue::runBatch(std::vector<FrameTask>& batch) {
  size_t ran = 0;
  for (auto& item : batch) {
    if (item.generation != generation()) continue;
    item.task();
    ++ran;
  }
  return ran;
}

size_t FrameTaskQueue::drain() {
  std::vector<FrameTask> taken;
  uint64_t limit = 0;
  {
    std::lock_guard lock(mutex_);
    taken.swap(pending_);
    limit = coalesceLimit_;
  }
  std::vector<FrameTask> batch;
  std::vector<FrameTask> coalescible;
  batch.reserve(taken.size());
  for (auto& item : taken) (item.coalescible ? coalescible : batch).push_back(std::move(item));

  std::vector<size_t> droppable;  // positions in `coalescible`
  for (size_t i = 0; i < coalescible.size(); ++i)
    if (!coalescible[i].mustKeep) droppable.push_back(i);
  std::vector<bool> keep(coalescible.size(), true);
  const size_t n = droppable.size();
  if (n > limit) {
    for (size_t position : droppable) keep[position] = false;
    keep[droppable.front()] = true;
    keep[droppable.back()] = true;
    for (uint64_t k = 1; limit > 2 && k + 2 <= limit; ++k) {
      const size_t position = static_cast<size_t>(k * (n - 1) / (limit - 1));
      if (position >= 1 && position + 2 <= n) keep[droppable[position]] = true;
    }
  }
  for (size_t i = 0; i < coalescible.size(); ++i)
    if (keep[i]) batch.push_back(std::move(coalescible[i]));
  return runBatch(batch);
}

size_t FrameTaskQueue::flushPlain() {
  size_t ran = 0;
  for (int pass = 0; pass < kFlushPasses; ++pass) {
    std::vector<FrameTask> plain;
    {
      std::lock_guard lock(mutex_);
      std::vector<FrameTask> rest;
      for (auto& item : pending_) (item.coalescible ? rest : plain).push_back(std::move(item));
      pending_.swap(rest);
    }
    if (plain.empty()) break;
    ran += runBatch(plain);
  }
  return ran;
}

}  // namespace tovra
