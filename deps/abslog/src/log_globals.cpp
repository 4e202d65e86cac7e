#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/globals.h"
#include "absl/log/initialize.h"
#include "absl/log/log_sink_registry.h"
#include "abslog_state.h"

namespace absl {
ABSL_NAMESPACE_BEGIN
namespace {

std::atomic<int> gMinLogLevel{static_cast<int>(absl::LogSeverityAtLeast::kInfo)};
std::atomic<int> gStderrThreshold{static_cast<int>(absl::LogSeverityAtLeast::kError)};
std::atomic<bool> gPrefix{true};
std::atomic<bool> gInitialized{false};

struct BacktraceLocation {
  std::mutex mutex;
  std::atomic<bool> set{false};
  std::string file;
  int line = 0;
};
BacktraceLocation& backtraceLocation() {
  static auto* location = new BacktraceLocation;  // never destroyed: logging works during exit
  return *location;
}

struct VLogConfig {
  std::mutex mutex;
  int global = 0;
  // Most recently added pattern first.
  std::vector<std::pair<std::string, int>> patterns;
  std::atomic<unsigned> generation{1};
};
VLogConfig& vlogConfig() {
  static auto* config = new VLogConfig;
  return *config;
}

struct SinkRegistry {
  std::shared_mutex mutex;
  std::vector<absl::LogSink*> sinks;
};
SinkRegistry& sinkRegistry() {
  static auto* registry = new SinkRegistry;
  return *registry;
}

thread_local bool tInsideSink = false;

// Glob match with '*' (any run) and '?' (one character).
bool globMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The module name of a source file: its base name without extension ("-inl" suffix too).
std::string_view moduleOf(std::string_view file) {
  size_t slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  size_t dot = file.find('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  if (file.size() >= 4 && file.substr(file.size() - 4) == "-inl") file.remove_suffix(4);
  return file;
}

bool patternMatches(std::string_view pattern, std::string_view file) {
  if (pattern.find('/') != std::string_view::npos) {
    std::string_view path = file;
    size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
      path = path.substr(0, dot);
    }
    return globMatch(pattern, path) || globMatch(pattern, file);
  }
  return globMatch(pattern, moduleOf(file));
}

}  // namespace

absl::LogSeverityAtLeast MinLogLevel() {
  return static_cast<absl::LogSeverityAtLeast>(gMinLogLevel.load(std::memory_order_relaxed));
}
void SetMinLogLevel(absl::LogSeverityAtLeast severity) {
  gMinLogLevel.store(static_cast<int>(severity), std::memory_order_relaxed);
}
ScopedMinLogLevel::ScopedMinLogLevel(absl::LogSeverityAtLeast severity) : saved_(MinLogLevel()) {
  SetMinLogLevel(severity);
}
ScopedMinLogLevel::~ScopedMinLogLevel() {
  SetMinLogLevel(saved_);
}

absl::LogSeverityAtLeast StderrThreshold() {
  return static_cast<absl::LogSeverityAtLeast>(gStderrThreshold.load(std::memory_order_relaxed));
}
void SetStderrThreshold(absl::LogSeverityAtLeast severity) {
  gStderrThreshold.store(static_cast<int>(severity), std::memory_order_relaxed);
}
ScopedStderrThreshold::ScopedStderrThreshold(absl::LogSeverityAtLeast severity) : saved_(StderrThreshold()) {
  SetStderrThreshold(severity);
}
ScopedStderrThreshold::~ScopedStderrThreshold() {
  SetStderrThreshold(saved_);
}

bool ShouldPrependLogPrefix() {
  return gPrefix.load(std::memory_order_relaxed);
}
void EnableLogPrefix(bool on_off) {
  gPrefix.store(on_off, std::memory_order_relaxed);
}

void SetLogBacktraceLocation(std::string_view file, int line) {
  BacktraceLocation& location = backtraceLocation();
  std::lock_guard lock(location.mutex);
  location.file = std::string(file);
  location.line = line;
  location.set.store(true, std::memory_order_release);
}
void ClearLogBacktraceLocation() {
  BacktraceLocation& location = backtraceLocation();
  std::lock_guard lock(location.mutex);
  location.set.store(false, std::memory_order_release);
  location.file.clear();
  location.line = 0;
}

int SetGlobalVLogLevel(int log_level) {
  VLogConfig& config = vlogConfig();
  std::lock_guard lock(config.mutex);
  int previous = config.global;
  config.global = log_level;
  config.generation.fetch_add(1, std::memory_order_acq_rel);
  return previous;
}

int SetVLogLevel(std::string_view module_pattern, int log_level) {
  VLogConfig& config = vlogConfig();
  std::lock_guard lock(config.mutex);
  int previous = config.global;
  auto it = std::find_if(config.patterns.begin(), config.patterns.end(),
                         [&](const auto& entry) { return entry.first == module_pattern; });
  if (it != config.patterns.end()) {
    previous = it->second;
    it->second = log_level;
  } else {
    config.patterns.insert(config.patterns.begin(), {std::string(module_pattern), log_level});
  }
  config.generation.fetch_add(1, std::memory_order_acq_rel);
  return previous;
}

void InitializeLog() {
  gInitialized.store(true, std::memory_order_release);
}

void AddLogSink(absl::LogSink* sink) {
  CHECK(sink != nullptr) << "AddLogSink: null sink";
  SinkRegistry& registry = sinkRegistry();
  bool duplicate = false;
  {
    std::unique_lock lock(registry.mutex);
    duplicate = std::find(registry.sinks.begin(), registry.sinks.end(), sink) != registry.sinks.end();
    if (!duplicate) registry.sinks.push_back(sink);
  }
  CHECK(!duplicate) << "Duplicate log sinks are not supported";
}

void RemoveLogSink(absl::LogSink* sink) {
  SinkRegistry& registry = sinkRegistry();
  bool found = false;
  {
    std::unique_lock lock(registry.mutex);
    auto it = std::find(registry.sinks.begin(), registry.sinks.end(), sink);
    if (it != registry.sinks.end()) {
      registry.sinks.erase(it);
      found = true;
    }
  }
  CHECK(found) << "Mismatched log sink being removed";
}

void FlushLogSinks() {
  if (tInsideSink) return;
  SinkRegistry& registry = sinkRegistry();
  std::shared_lock lock(registry.mutex);
  tInsideSink = true;
  for (absl::LogSink* sink : registry.sinks) sink->Flush();
  tInsideSink = false;
}

namespace log_internal::state {

bool Initialized() {
  return gInitialized.load(std::memory_order_acquire);
}

bool BacktraceRequested(std::string_view path, std::string_view basename, int line) {
  BacktraceLocation& location = backtraceLocation();
  if (!location.set.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(location.mutex);
  return location.set.load(std::memory_order_relaxed) && location.line == line &&
         (location.file == basename || location.file == path);
}

bool DispatchToSinks(const absl::LogEntry& entry) {
  if (tInsideSink) return false;
  SinkRegistry& registry = sinkRegistry();
  // Shared: sinks may be called concurrently from several logging threads.
  std::shared_lock lock(registry.mutex);
  tInsideSink = true;
  for (absl::LogSink* sink : registry.sinks) sink->Send(entry);
  tInsideSink = false;
  return true;
}

unsigned VLogGeneration() {
  return vlogConfig().generation.load(std::memory_order_acquire);
}

int VLogLevelFor(std::string_view file) {
  VLogConfig& config = vlogConfig();
  std::lock_guard lock(config.mutex);
  for (const auto& [pattern, level] : config.patterns) {
    if (patternMatches(pattern, file)) return level;
  }
  return config.global;
}

}  // namespace log_internal::state
ABSL_NAMESPACE_END
}  // namespace absl
