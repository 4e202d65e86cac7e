#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"

namespace foundation::testing {

// Records the text of every log entry while it exists.
class LogCapture : public absl::LogSink {
 public:
  LogCapture() { absl::AddLogSink(this); }
  ~LogCapture() override { absl::RemoveLogSink(this); }

  void Send(const absl::LogEntry& entry) override {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(entry.text_message());
    lines_.push_back(entry.source_line());
  }

  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  int count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& t : texts_) n += t == text;
    return n;
  }
  bool containsSubstring(const std::string& part) const {
    std::lock_guard lock(mutex_);
    for (const auto& t : texts_) {
      if (t.find(part) != std::string::npos) return true;
    }
    return false;
  }
  int lineOf(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < texts_.size(); ++i) {
      if (texts_[i] == text) return lines_[i];
    }
    return -1;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  std::vector<int> lines_;
};

}  // namespace foundation::testing
