#include "vexa/src/gpu/released_resource_queue.h"

#include "vexa/src/core/print_error.h"

namespace vexa {

std::shared_ptr<ReleasedResourceQueue> ReleasedResourceQueue::Make() {
  std::shared_ptr<ReleasedResourceQueue> queue(new ReleasedResourceQueue());
  queue->self_ = queue;
  return queue;
}

ReleasedResourceQueue::~ReleasedResourceQueue() {
  ReturnableObject* object = nullptr;
  while (queue_.try_dequeue(object)) delete object;
}

void ReleasedResourceQueue::Release(ReturnableObject* object) {
  auto queue = std::move(object->releaseQueue_);
  object->releaseQueue_ = nullptr;
  if (queue == nullptr) {
    delete object;
    return;
  }
  if (!queue->queue_.enqueue(object)) {
    // Without memory for a new block the object cannot wait for its owner; it is dropped here.
    PrintError("ReleasedResourceQueue::release() Failed to enqueue a released object!");
    delete object;
  }
}

bool ReleasedResourceQueue::tryDequeue(ReturnableObject** object) {
  return queue_.try_dequeue(*object);
}

}  // namespace vexa
