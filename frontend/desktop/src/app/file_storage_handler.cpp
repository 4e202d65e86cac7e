#include "frontend/desktop/src/app/file_storage_handler.h"

#include <set>

#include "nlohmann/json.hpp"

namespace tovra {
namespace {

using Json = nlohmann::json;

// Invalid UTF-8 from a file edited outside the program becomes U+FFFD.
std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool hasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

FileStorageHandler& FileStorageHandler::instance() {
  static FileStorageHandler handler;
  return handler;
}

FileStorageHandler::FileStorageHandler(KeyValueFileStore* store) : store_(store) {}

KeyValueFileStore& FileStorageHandler::store() {
  return store_ ? *store_ : KeyValueFileStore::instance();
}

bool FileStorageHandler::isValidFileName(const std::string& name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '.' || c == '_';
    if (!ok) return false;
  }
  if (name.front() == '-' || name.front() == '.' || name.front() == '_' || name.back() == '.') return false;
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return false;
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
      stem[3] <= '9')
    return false;
  return true;
}

bool FileStorageHandler::isKeyAccessible(const std::string& key, StorageAccess access) {
  static const std::set<std::string> standard = {"org",
                                                 "team",
                                                 "drive",
                                                 "allFeatureFlags",
                                                 "unleash:repository:sessionId",
                                                 "unleash:repository:repo",
                                                 "i18nextLng",
                                                 "themeMode",
                                                 "mcpServerUrl",
                                                 "account_switch",
                                                 "tovraHomeLaunch",
                                                 "selectedAssistant"};
  if (standard.count(key)) return true;
  return access == StorageAccess::kPrivileged &&
         (key == "user" || key == "authToken" || key == "refreshToken");
}

std::string FileStorageHandler::contentJson(const KeyValueMap& pairs, StorageAccess access) {
  Json out = Json::object();
  for (const auto& [key, value] : pairs)
    if (isKeyAccessible(key, access)) out[key] = value;
  return dumpJson(out);
}

std::string FileStorageHandler::handleRequest(const std::string& request, StorageAccess access) {
  Json req = Json::parse(request, nullptr, false);
  if (req.is_discarded() || !req.is_object()) return "Parse error";
  auto fn = req.find("function");
  auto file = req.find("fileName");
  if (fn == req.end() || file == req.end() || !fn->is_string() || !file->is_string())
    return "Invalid request";
  const std::string name = file->get<std::string>();
  if (!isValidFileName(name)) return "Invalid file name";
  if (name != kWebStorageFileName) return "Access denied";
  const std::string function = fn->get<std::string>();
  std::string result;
  if (function == "saveFile") {
    auto content = req.find("content");
    if (content == req.end() || !content->is_object()) return "Invalid content";
    KeyValueMap pairs;
    for (const auto& [key, value] : content->items()) {
      if (!value.is_string()) return "Invalid content";
      if (!isKeyAccessible(key, access)) return "Access denied";
      const auto& text = value.get_ref<const std::string&>();
      if (hasLineBreak(text)) return "Invalid content";
      pairs[key] = text;
    }
    result = pairs.empty() || store().save(name, pairs) ? "success" : "failed";
  } else if (function == "readFile") {
    auto key = req.find("key");
    if (key != req.end() && !key->is_string()) return "Invalid key";
    std::string k = key == req.end() ? std::string() : key->get<std::string>();
    if (k.empty()) return contentJson(store().readAll(name), access);
    if (!isKeyAccessible(k, access)) return "Access denied";
    Json out = Json::object();
    out[k] = store().readValue(name, k);
    return dumpJson(out);
  } else if (function == "removeItem") {
    auto key = req.find("key");
    if (key == req.end() || !key->is_string()) return "Invalid key";
    std::string k = key->get<std::string>();
    if (k.empty()) return "Missing key";
    if (!isKeyAccessible(k, access)) return "Access denied";
    result = store().removeValue(name, k) ? "success" : "failed";
  } else if (function == "removeItems") {
    auto keys = req.find("keys");
    if (keys == req.end() || !keys->is_array()) return "Invalid keys array";
    std::vector<std::string> list;
    for (const auto& k : *keys) {
      if (!k.is_string()) return "Invalid keys array";
      if (!isKeyAccessible(k.get<std::string>(), access)) return "Access denied";
      list.push_back(k.get<std::string>());
    }
    result = store().removeValues(name, list) ? "success" : "failed";
  } else {
    return "Unknown function: " + function;
  }
  if (result == "success") notifyFileChanged(name);
  return result;
}

void FileStorageHandler::addListener(const std::string& fileName, TovraWebView* view, StorageAccess access,
                                     Predicate predicate) {
  if (fileName != kWebStorageFileName || !view) return;
  if (access != StorageAccess::kStandard && !predicate) return;
  listeners_[fileName][view][static_cast<int>(access)] = std::move(predicate);
}

void FileStorageHandler::removeListeners(TovraWebView* view) {
  for (auto& [file, views] : listeners_) views.erase(view);
}

void FileStorageHandler::setUpdateNotifier(UpdateNotifier notifier) {
  updateNotifier_ = std::move(notifier);
}

void FileStorageHandler::clear() {
  listeners_.clear();
  updateNotifier_ = nullptr;
}

void FileStorageHandler::notifyFileChanged(const std::string& fileName) {
  auto entry = listeners_.find(fileName);
  if (entry == listeners_.end() || entry->second.empty() || !updateNotifier_) return;
  KeyValueMap pairs = store().readAll(fileName);
  const std::string contents[2] = {contentJson(pairs, StorageAccess::kStandard),
                                   contentJson(pairs, StorageAccess::kPrivileged)};
  auto snapshot = entry->second;
  for (const auto& [view, levels] : snapshot) {
    for (const auto& [level, predicate] : levels) {
      auto file = listeners_.find(fileName);
      if (file == listeners_.end()) continue;
      auto liveView = file->second.find(view);
      if (liveView == file->second.end() || !liveView->second.count(level)) continue;
      if (predicate && !predicate()) continue;
      if (!updateNotifier_) return;
      UpdateNotifier notify = updateNotifier_;
      notify(view, fileName, contents[level == 0 ? 0 : 1], static_cast<StorageAccess>(level));
    }
  }
}

}  // namespace tovra
