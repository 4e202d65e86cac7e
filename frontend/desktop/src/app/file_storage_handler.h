#pragma once
// The web front end's stored settings: JSON requests from the bridge functions "fileStorage" and
// "sessionStorage" applied to the key-value file store, and the pages that listen for changes.

#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "frontend/desktop/src/app/key_value_file_store.h"

namespace tovra {

class TovraWebView;

enum class StorageAccess : int { kStandard = 0, kPrivileged = 1 };

inline constexpr const char* kWebStorageFileName = "web_local_storage.json";

class FileStorageHandler {
 public:
  using Predicate = std::function<bool()>;
  using UpdateNotifier = std::function<void(TovraWebView* view, const std::string& fileName,
                                            const std::string& content, StorageAccess access)>;

  static FileStorageHandler& instance();
  // `store` null: the process-wide store.
  explicit FileStorageHandler(KeyValueFileStore* store = nullptr);

  std::string handleRequest(const std::string& request, StorageAccess access);
  void addListener(const std::string& fileName, TovraWebView* view, StorageAccess access,
                   Predicate predicate);
  void removeListeners(TovraWebView* view);
  void setUpdateNotifier(UpdateNotifier notifier);
  void clear();

  static bool isValidFileName(const std::string& name);
  static bool isKeyAccessible(const std::string& key, StorageAccess access);
  static std::string contentJson(const KeyValueMap& pairs, StorageAccess access);

 private:
  void notifyFileChanged(const std::string& fileName);
  KeyValueFileStore& store();

  KeyValueFileStore* store_;
  std::unordered_map<std::string, std::map<TovraWebView*, std::map<int, Predicate>>> listeners_;
  UpdateNotifier updateNotifier_;
};

}  // namespace tovra
