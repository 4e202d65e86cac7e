#pragma once
// The web front end's own configuration document, "models.json" in the cache directory: read,
// written, located and shown on request. The text is opaque; only its UTF-8 is checked.

#include <string>
#include <string_view>

namespace tovra {

class ModelsConfigHandler {
 public:
  static ModelsConfigHandler& instance();
  // `cacheDir` empty: the program's cache directory, asked on every request.
  explicit ModelsConfigHandler(std::string cacheDir = {}) : cacheDir_(std::move(cacheDir)) {}

  std::string handleRequest(const std::string& request);

 private:
  std::string cacheDir_;
};

bool isValidUtf8(std::string_view text);
// Shows the file in the system's file manager (its folder is handed to the shell).
bool revealInFileManager(const std::string& path);

}  // namespace tovra
