#include "bridge_service/src/handler_pool.h"

#include <string>
#include <system_error>

#include "bridge_service/src/bridge_log.h"

namespace bridge_service {

bool HandlerPool::Submit(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_) return false;
  if (idle_ <= static_cast<int>(jobs_.size()) && static_cast<int>(threads_.size()) < maxThreads_) {
    try {
      threads_.emplace_back(&HandlerPool::Work, this);
    } catch (const std::system_error& e) {
      WriteLog(LogLevel::Error, std::string("Failed to start handler thread: ") + e.what());
      if (threads_.empty()) return false;
    }
  }
  jobs_.push_back(std::move(job));
  lock.unlock();
  wake_.notify_one();
  return true;
}

void HandlerPool::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) thread.join();
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
}

void HandlerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping, nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace bridge_service
