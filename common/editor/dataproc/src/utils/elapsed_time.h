#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace dataproc {

// Nanoseconds on the steady clock since `start`.
inline uint64_t nanosecondsSince(std::chrono::steady_clock::time_point start) {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

// Milliseconds since `start` in single precision, as the build logs and spans report them.
inline float millisecondsSince(std::chrono::steady_clock::time_point start) {
  return float(nanosecondsSince(start)) / 1000000.0f;
}

// A number as printf's "%f" writes it, the form of the numeric span arguments.
inline std::string printfFixed(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", value);
  return text;
}

}  // namespace dataproc
