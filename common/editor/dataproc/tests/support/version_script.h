#pragma once

// Runs the kiwi-schema document script (tests/support/random_versions.js) from tests.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace dataproc::testing {

// Whether node and the pinned kiwi-schema package are there to run the script.
inline bool versionScriptAvailable() {
  const std::string modules = std::string(TOVRA_SOURCE_DIR) + "/tools/node/node_modules/kiwi-schema";
  return std::system("node --version >/dev/null 2>&1") == 0 && std::filesystem::exists(modules);
}

// Runs the script with `args`; its output goes to `output`. False when it failed.
inline bool runVersionScript(const std::string& args, std::string& output) {
  const std::string source = TOVRA_SOURCE_DIR;
  std::string command = "node " + source + "/common/editor/dataproc/tests/support/random_versions.js " +
                        args + " --modules " + source + "/tools/node/node_modules --schema " + source +
                        "/common/editor/schema/document.kiwi 2>&1";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char chunk[4096];
  while (size_t n = std::fread(chunk, 1, sizeof(chunk), pipe)) output.append(chunk, n);
  return pclose(pipe) == 0;
}

}  // namespace dataproc::testing
