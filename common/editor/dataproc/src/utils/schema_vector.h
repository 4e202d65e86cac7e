#pragma once

#include <memory>
#include <vector>

namespace dataproc {

// Independent copies of the messages of a list, null entries left out.
template <class T>
std::vector<std::shared_ptr<T>> clone_schema_vector(const std::vector<std::shared_ptr<T>>& values) {
  std::vector<std::shared_ptr<T>> out;
  out.reserve(values.size());
  for (const auto& value : values) {
    if (value) out.push_back(std::make_shared<T>(*value));
  }
  return out;
}

}  // namespace dataproc
