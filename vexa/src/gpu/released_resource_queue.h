#pragma once

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vexa {

class ReleasedResourceQueue;

// An object handed out through a ReleasedResourceQueue: dropping its last shared pointer pushes
// it into the queue instead of deleting it.
class ReturnableObject {
 public:
  virtual ~ReturnableObject() = default;

 private:
  friend class ReleasedResourceQueue;
  // Set while the object is handed out, so the queue outlives every object in use.
  std::shared_ptr<ReleasedResourceQueue> releaseQueue_;
};

// Connects objects that may be released on any thread with the one thread that owns them: the
// owner drains the queue on its own thread.
class ReleasedResourceQueue {
 public:
  static std::shared_ptr<ReleasedResourceQueue> Make();
  ~ReleasedResourceQueue();
  ReleasedResourceQueue(const ReleasedResourceQueue&) = delete;
  ReleasedResourceQueue& operator=(const ReleasedResourceQueue&) = delete;

  // A shared pointer whose deleter is release().
  template <typename T>
  std::shared_ptr<T> wrap(T* object) {
    object->ReturnableObject::releaseQueue_ = self_.lock();
    return std::shared_ptr<T>(object, [](T* released) { Release(released); });
  }

  // The deleter: enqueues the object from the calling thread, then drops its queue reference.
  static void Release(ReturnableObject* object);
  // False when the queue is empty.
  bool tryDequeue(ReturnableObject** object);

  // Makes every enqueue fail, as it does when no memory for a new block can be had.
  static void FailEnqueuesForTesting(bool fail) { failEnqueues_.store(fail); }

 private:
  ReleasedResourceQueue() : queue_(1024) {}

  std::weak_ptr<ReleasedResourceQueue> self_;
  moodycamel::ConcurrentQueue<ReturnableObject*> queue_;
  // Objects the queue refused; they wait here for the owner's drain all the same.
  std::mutex sideMutex_;
  std::vector<ReturnableObject*> sideList_;
  static std::atomic<bool> failEnqueues_;
};

}  // namespace vexa
