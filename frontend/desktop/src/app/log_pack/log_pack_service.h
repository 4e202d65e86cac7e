#pragma once
// The log export of the browser process, reduced to its entry points: an export runs on the
// service's worker thread, one at a time. What an export does is the exporter installed with
// setExporter (the package writer); without one an export only logs that it ran.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tovra {

class LogPackService {
 public:
  static LogPackService& instance();

  // Starts an export (full = with performance data) on the worker; while one runs it only logs
  // "LogPackService: export already in progress".
  void exportLogs(bool full);
  // Stops the worker: sets the stop flag, wakes it and joins it. Later exports are refused.
  void stop();
  void setExporter(std::function<void(bool full)> exporter);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread worker_;
  std::function<void(bool)> exporter_;
  bool pending_ = false;
  bool pendingFull_ = false;
  bool busy_ = false;
  bool stopping_ = false;
};

}  // namespace tovra
