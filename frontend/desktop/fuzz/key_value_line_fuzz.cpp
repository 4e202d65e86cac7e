// Any line splits without fault; a pair joined again gives the line back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/desktop/src/app/key_value_file_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  auto pair = tovra::KeyValueFileStore::parseLine(line);
  std::string body = line;
  if (!body.empty() && body.back() == '\n') body.pop_back();
  if (!body.empty() && body.back() == '\r') body.pop_back();
  if (pair.has_value() != (body.find('=') != std::string::npos)) std::abort();
  if (pair && pair->first + "=" + pair->second != body) std::abort();
  return 0;
}
