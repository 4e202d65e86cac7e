#include "vexa/src/gpu/released_resource_queue.h"

namespace vexa {

std::atomic<bool> ReleasedResourceQueue::failEnqueues_{false};

std::shared_ptr<ReleasedResourceQueue> ReleasedResourceQueue::Make() {
  std::shared_ptr<ReleasedResourceQueue> queue(new ReleasedResourceQueue());
  queue->self_ = queue;
  return queue;
}

ReleasedResourceQueue::~ReleasedResourceQueue() {
  ReturnableObject* object = nullptr;
  while (tryDequeue(&object)) delete object;
}

void ReleasedResourceQueue::Release(ReturnableObject* object) {
  auto queue = std::move(object->releaseQueue_);
  object->releaseQueue_ = nullptr;
  if (queue == nullptr) {
    delete object;
    return;
  }
  if (failEnqueues_.load(std::memory_order_relaxed) || !queue->queue_.enqueue(object)) {
    // Only the owner's thread may destroy the object: keep it where the next drain finds it.
    std::lock_guard<std::mutex> lock(queue->sideMutex_);
    queue->sideList_.push_back(object);
  }
}

bool ReleasedResourceQueue::tryDequeue(ReturnableObject** object) {
  if (queue_.try_dequeue(*object)) {
    return true;
  }
  std::lock_guard<std::mutex> lock(sideMutex_);
  if (sideList_.empty()) {
    return false;
  }
  *object = sideList_.back();
  sideList_.pop_back();
  return true;
}

}  // namespace vexa
