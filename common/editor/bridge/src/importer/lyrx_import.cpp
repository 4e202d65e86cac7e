#include "bridge/src/importer/lyrx_import.h"

#include <chrono>
#include <map>
#include <mutex>

namespace importer {
namespace {

struct Session {
  PreparedLyrxImport prepared;
  int64_t storedNs = 0;
};

std::mutex& sessionMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_map<std::string, Session>& sessions() {
  static std::unordered_map<std::string, Session> map;
  return map;
}

int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class LyrxImportTask : public AsyncHandlerTask {
 public:
  LyrxImportTask(PreparedLyrxImport prepared, ImageKeyMap keys, vexa::Point point, bool asSlide,
                 ImportResultCallback callback)
      : prepared_(std::move(prepared)),
        keys_(std::move(keys)),
        point_(point),
        asSlide_(asSlide),
        callback_(std::move(callback)) {}

  void onExecute() override {
    if (!prepared_.document) {
      result_.diagnostics.push_back({"error", "Exception during LYRX prepare: no document", ""});
    }
  }
  void complete() override {
    if (callback_) callback_(result_);
  }

 private:
  PreparedLyrxImport prepared_;
  ImageKeyMap keys_;
  vexa::Point point_;
  bool asSlide_;
  ImportResultCallback callback_;
  ImportResult result_;
};

}  // namespace

std::string lyrxFontKey(const std::string& family, const std::string& style) {
  return family + "_" + (style.empty() ? std::string("Regular") : style);
}

PreparedLyrxImport prepareLyrxImport(const std::string&) {
  return {};
}

void storeLyrxSessionAt(const std::string& id, PreparedLyrxImport prepared, int64_t nowNs) {
  std::lock_guard<std::mutex> lock(sessionMutex());
  auto& map = sessions();
  for (auto it = map.begin(); it != map.end();) {
    it = nowNs - it->second.storedNs > kLyrxSessionMaxAgeNs ? map.erase(it) : std::next(it);
  }
  map[id] = Session{std::move(prepared), nowNs};
}

void storeLyrxSession(const std::string& id, PreparedLyrxImport prepared) {
  storeLyrxSessionAt(id, std::move(prepared), monotonicNs());
}

bool takeLyrxSession(const std::string& id, PreparedLyrxImport& out) {
  std::lock_guard<std::mutex> lock(sessionMutex());
  auto found = sessions().find(id);
  if (found == sessions().end()) return false;
  out = std::move(found->second.prepared);
  sessions().erase(found);
  return true;
}

void submitLyrxImportTask(PreparedLyrxImport prepared, ImageKeyMap keys, vexa::Point dropPoint, bool asSlide,
                          ImportResultCallback callback) {
  AsyncHandlerTaskManager::instance()->submit(std::make_shared<LyrxImportTask>(
      std::move(prepared), std::move(keys), dropPoint, asSlide, std::move(callback)));
}

}  // namespace importer
