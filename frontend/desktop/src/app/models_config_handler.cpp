#include "frontend/desktop/src/app/models_config_handler.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/desktop/src/app/app_config.h"
#include "frontend/desktop/src/app/atomic_file.h"
#include "nlohmann/json.hpp"
#include "platform/win/src/shell_open.h"

namespace tovra {
namespace {

using Json = nlohmann::json;

std::string answer(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}
std::string error(const std::string& message) {
  return answer(Json{{"ok", false}, {"error", message}});
}

}  // namespace

ModelsConfigHandler& ModelsConfigHandler::instance() {
  static ModelsConfigHandler handler;
  return handler;
}

bool isValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra;
    uint32_t value, minimum;
    if (b >= 0xC0 && b <= 0xDF) {
      extra = 1, value = b & 0x1F, minimum = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, value = b & 0x0F, minimum = 0x800;
    } else if (b >= 0xF0 && b <= 0xF7) {
      extra = 3, value = b & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      value = (value << 6) | (c & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool revealInFileManager(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  std::string url = "file://";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : folder) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return platform::shellOpen(url).accepted;
}

std::string ModelsConfigHandler::handleRequest(const std::string& request) {
  Json req = Json::parse(request, nullptr, false);
  if (req.is_discarded() || !req.is_object()) return error("invalid request");
  auto op = req.find("op");
  if (op == req.end() || !op->is_string()) return error("invalid request");
  std::string dir = cacheDir_.empty() ? AppConfig::cacheRootDir() : cacheDir_;
  if (dir.empty()) return error("cache path unavailable");
  const std::string path = dir + "/models.json";
  const std::string name = op->get<std::string>();
  if (name == "read") {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream s;
    if (in) s << in.rdbuf();
    std::string text = s.str();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    if (!isValidUtf8(text)) return error("file is not valid utf-8");
    return answer(Json{{"ok", true}, {"content", text}});
  }
  if (name == "write") {
    auto content = req.find("content");
    if (content == req.end() || !content->is_string()) return error("invalid content");
    const auto& text = content->get_ref<const std::string&>();
    if (!isValidUtf8(text)) return error("content is not valid utf-8");
    if (!writeFileAtomically(path, text)) return error("write failed");
    return answer(Json{{"ok", true}});
  }
  if (name == "path") return answer(Json{{"ok", true}, {"path", path}});
  if (name == "reveal") {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec) || ec) return error("file not found");
    if (!revealInFileManager(path)) return error("reveal failed");
    return answer(Json{{"ok", true}});
  }
  return error("unknown op: " + name);
}

}  // namespace tovra
