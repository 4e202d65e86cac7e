#pragma once
// Small per-user files of key=value lines kept for the web front end. Changes apply in memory at
// once and reach the disk later, coalesced, from a short-lived writer thread.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovra {

using KeyValueMap = std::unordered_map<std::string, std::string>;

class KeyValueFileStore {
 public:
  static KeyValueFileStore& instance();

  // `dataDir` empty: the data root of the program (AppConfig::dataRootDir) on each use.
  explicit KeyValueFileStore(std::string dataDir = {}, int writeDelayMs = 10000);
  ~KeyValueFileStore();

  KeyValueMap readAll(const std::string& file);
  std::string readValue(const std::string& file, const std::string& key);
  bool save(const std::string& file, const KeyValueMap& pairs);
  bool removeValue(const std::string& file, const std::string& key);
  bool removeValues(const std::string& file, const std::vector<std::string>& keys);
  void flush();

  // One line of a file: the pair, or none for a line without "=". The line end is removed first.
  static std::optional<std::pair<std::string, std::string>> parseLine(std::string_view line);
  static bool isTokenKey(const std::string& key);

 private:
  std::string filePath(const std::string& file) const;
  KeyValueMap& loadLocked(const std::string& file, bool& cached);
  bool writeFile(const std::string& file);
  void scheduleWrite(const std::string& file);
  void writerLoop();

  std::string dataDir_;
  int writeDelayMs_;
  std::shared_mutex lock_;
  std::unordered_map<std::string, KeyValueMap> cache_;
  std::unordered_set<std::string> pending_;
  bool writerRunning_ = false;
  bool stopping_ = false;  // guarded by writerMutex_; ends a writer's wait when the store goes
  std::mutex writerMutex_;
  std::condition_variable writerWake_;
  // Writers still running; the destructor waits for them (the process-wide store never ends).
  std::mutex threadsMutex_;
  std::condition_variable threadsDone_;
  int threads_ = 0;
};

}  // namespace tovra
