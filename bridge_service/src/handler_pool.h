#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bridge_service {

// Runs request handlers that may block (file reads, handing a link to the shell, the embedder's
// callback) away from the event loops. Threads are made as jobs find none idle, up to
// `maxThreads`, and kept until Stop; beyond that, jobs wait in order.
class HandlerPool {
 public:
  explicit HandlerPool(int maxThreads) : maxThreads_(maxThreads) {}
  ~HandlerPool() { Stop(); }
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // Queues `job`. False when it was not queued: the pool is stopping, or it has no thread and
  // none can be made; the caller then runs the job itself.
  bool Submit(std::function<void()> job);
  // Runs the queued jobs to their end and joins the threads. The pool takes jobs again afterwards.
  void Stop();

 private:
  void Work();

  const int maxThreads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  int idle_ = 0;
  bool stopping_ = false;
};

}  // namespace bridge_service
