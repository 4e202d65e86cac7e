#include "frontend/desktop/src/app/key_value_file_store.h"

#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

#include "absl/log/log.h"
#include "frontend/desktop/src/app/app_config.h"
#include "frontend/desktop/src/app/atomic_file.h"
#include "frontend/desktop/src/app/token_protector.h"

namespace tovra {

KeyValueFileStore& KeyValueFileStore::instance() {
  static auto* store = new KeyValueFileStore();
  return *store;
}

KeyValueFileStore::KeyValueFileStore(std::string dataDir, int writeDelayMs)
    : dataDir_(std::move(dataDir)), writeDelayMs_(writeDelayMs) {}

KeyValueFileStore::~KeyValueFileStore() {
  {
    std::lock_guard wait(writerMutex_);
    stopping_ = true;
  }
  flush();
  std::unique_lock lock(threadsMutex_);
  threadsDone_.wait(lock, [&] { return threads_ == 0; });
}

bool KeyValueFileStore::isTokenKey(const std::string& key) {
  return key == "authToken" || key == "refreshToken";
}

std::string KeyValueFileStore::filePath(const std::string& file) const {
  std::string dir = dataDir_.empty() ? AppConfig::dataRootDir() : dataDir_;
  return dir.empty() ? std::string() : dir + "/" + file;
}

std::optional<std::pair<std::string, std::string>> KeyValueFileStore::parseLine(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
}

KeyValueMap& KeyValueFileStore::loadLocked(const std::string& file, bool& cached) {
  cached = true;
  if (auto it = cache_.find(file); it != cache_.end()) return it->second;
  static KeyValueMap empty;
  std::string path = filePath(file);
  if (path.empty()) {
    cached = false;
    empty.clear();
    return empty;
  }
  KeyValueMap map;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line)) {
    auto pair = parseLine(line);
    if (!pair) continue;
    if (isTokenKey(pair->first) && TokenProtector::isProtected(pair->second)) {
      auto clear = TokenProtector::instance().unprotect(pair->second);
      if (!clear) {
        LOG(ERROR) << "[Storage] a protected value of " << file << " could not be opened; read as absent";
        map.erase(pair->first);
        continue;
      }
      pair->second = std::move(*clear);
    }
    map[pair->first] = std::move(pair->second);
  }
  return cache_[file] = std::move(map);
}

KeyValueMap KeyValueFileStore::readAll(const std::string& file) {
  {
    std::shared_lock shared(lock_);
    if (auto it = cache_.find(file); it != cache_.end()) return it->second;
  }
  std::unique_lock exclusive(lock_);
  bool cached = false;
  return loadLocked(file, cached);
}

std::string KeyValueFileStore::readValue(const std::string& file, const std::string& key) {
  auto find = [&](const KeyValueMap& map) {
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
  };
  {
    std::shared_lock shared(lock_);
    if (auto it = cache_.find(file); it != cache_.end()) return find(it->second);
  }
  std::unique_lock exclusive(lock_);
  bool cached = false;
  return find(loadLocked(file, cached));
}

bool KeyValueFileStore::save(const std::string& file, const KeyValueMap& pairs) {
  std::unique_lock exclusive(lock_);
  bool cached = false;
  loadLocked(file, cached);
  KeyValueMap& map = cache_[file];
  for (const auto& [key, value] : pairs) map[key] = value;
  scheduleWrite(file);
  return true;
}

bool KeyValueFileStore::removeValue(const std::string& file, const std::string& key) {
  std::unique_lock exclusive(lock_);
  bool cached = false;
  loadLocked(file, cached);
  KeyValueMap& map = cache_[file];
  if (!map.erase(key)) return false;
  scheduleWrite(file);
  return true;
}

bool KeyValueFileStore::removeValues(const std::string& file, const std::vector<std::string>& keys) {
  std::unique_lock exclusive(lock_);
  bool cached = false;
  loadLocked(file, cached);
  KeyValueMap& map = cache_[file];
  for (const auto& key : keys) map.erase(key);
  scheduleWrite(file);
  return true;
}

// The new content goes to a temporary file beside the old one, reaches the disk, and then
// replaces the old file in one step: a failed or interrupted write leaves the previous file.
bool KeyValueFileStore::writeFile(const std::string& file) {
  std::string path = filePath(file);
  if (path.empty()) return false;
  std::string text;
  for (const auto& [key, value] : cache_[file]) {
    std::string stored = value;
    if (isTokenKey(key) && !value.empty()) {
      stored = TokenProtector::instance().protect(value);
      if (stored.empty()) {
        LOG(ERROR) << "[Storage] " << key << " not written: no protection key";
        continue;
      }
    }
    text += key + "=" + stored + "\r\n";
  }
  return writeFileAtomically(path, text);
}

void KeyValueFileStore::scheduleWrite(const std::string& file) {
  pending_.insert(file);
  if (writerRunning_) return;
  writerRunning_ = true;
  {
    std::lock_guard count(threadsMutex_);
    ++threads_;
  }
  try {
    std::thread([this] { writerLoop(); }).detach();
  } catch (const std::system_error&) {
    // The change stays in memory and pending; the next change or flush writes it.
    writerRunning_ = false;
    std::lock_guard count(threadsMutex_);
    --threads_;
  }
}

void KeyValueFileStore::writerLoop() {
  {
    std::unique_lock wait(writerMutex_);
    if (!stopping_) writerWake_.wait_for(wait, std::chrono::milliseconds(writeDelayMs_));
    std::unique_lock exclusive(lock_);
    for (const auto& file : pending_) writeFile(file);
    pending_.clear();
    writerRunning_ = false;
  }
  std::lock_guard count(threadsMutex_);
  if (--threads_ == 0) threadsDone_.notify_all();
}

void KeyValueFileStore::flush() {
  writerWake_.notify_all();
  std::unique_lock exclusive(lock_);
  for (const auto& file : pending_) writeFile(file);
  pending_.clear();
  writerRunning_ = false;
}

}  // namespace tovra
