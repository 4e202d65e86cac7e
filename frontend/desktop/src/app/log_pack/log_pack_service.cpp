#include "frontend/desktop/src/app/log_pack/log_pack_service.h"

#include "platform/cef/src/cef_logging.h"

namespace tovra {

LogPackService& LogPackService::instance() {
  static LogPackService* service = new LogPackService;
  return *service;
}

void LogPackService::setExporter(std::function<void(bool)> exporter) {
  std::lock_guard<std::mutex> lock(mutex_);
  exporter_ = std::move(exporter);
}

void LogPackService::exportLogs(bool full) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  if (busy_ || pending_) {
    LOG(INFO) << "LogPackService: export already in progress";
    return;
  }
  pending_ = true;
  pendingFull_ = full;
  if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  wake_.notify_one();
}

void LogPackService::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) return;
    bool full = pendingFull_;
    pending_ = false;
    busy_ = true;
    auto exporter = exporter_;
    lock.unlock();
    try {
      if (exporter) {
        exporter(full);
      } else {
        LOG(INFO) << "LogPackService: export requested (full=" << (full ? "true" : "false") << ")";
      }
    } catch (const std::exception& e) {
      LOG(ERROR) << "LogPackService: export failed: " << e.what();
    } catch (...) {
      LOG(ERROR) << "LogPackService: export failed";
    }
    lock.lock();
    busy_ = false;
  }
}

void LogPackService::stop() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    worker = std::move(worker_);
  }
  wake_.notify_all();
  if (worker.joinable()) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();
    } else {
      worker.join();
    }
  }
}

}  // namespace tovra
