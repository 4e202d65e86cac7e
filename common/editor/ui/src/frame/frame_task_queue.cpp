#include "ui/src/frame/frame_task_queue.h"

#include <deque>
#include <mutex>

namespace tovra {
namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};

Queue& queue() {
  static Queue* q = new Queue();  // outlives every static that posts at exit
  return *q;
}

}  // namespace

void FrameTaskQueue::post(std::function<void()> task) {
  if (!task) return;
  std::lock_guard lock(queue().mutex);
  queue().tasks.push_back(std::move(task));
}

size_t FrameTaskQueue::tick() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(queue().mutex);
    tasks.swap(queue().tasks);
  }
  for (auto& task : tasks) task();
  return tasks.size();
}

size_t FrameTaskQueue::pending() {
  std::lock_guard lock(queue().mutex);
  return queue().tasks.size();
}

}  // namespace tovra
