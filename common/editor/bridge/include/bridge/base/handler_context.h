#pragma once

#include <cstdint>
#include <string>

namespace bridge {

// What the dispatcher hands every service that runs: the request header's kind and tag (0 and
// empty when the request carries none). Kind 3 makes the tag the commit tag of the call's work.
struct HandlerContext {
  static constexpr int32_t kCommitTagKind = 3;

  int32_t kind = 0;
  std::string tag;
};

}  // namespace bridge
