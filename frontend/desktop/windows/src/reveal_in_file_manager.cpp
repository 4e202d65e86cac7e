#include "reveal_in_file_manager.h"

#include <filesystem>
#include <system_error>

#include "platform/win/src/shell_open.h"

namespace tovra {

namespace {

// A file URL with every byte outside the unreserved set and '/' percent-encoded.
std::string fileUrl(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return url;
}

}  // namespace

bool RevealInFileManager(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (!ec && platform::shellOpenFolderAndSelect(absolute.lexically_normal().string()).accepted) return true;
  return platform::shellOpen(fileUrl(ec ? path : absolute.lexically_normal().string())).accepted;
}

}  // namespace tovra
