#pragma once

#include <lcms2.h>

#include <memory>

namespace colorprofile {

// A Little CMS context whose error handler is silent: the library reports errors through a global
// handler that prints, and the profiles we open come from outside input.
class QuietContext {
 public:
  QuietContext();
  ~QuietContext();
  QuietContext(const QuietContext&) = delete;
  QuietContext& operator=(const QuietContext&) = delete;

  // Null when Little CMS could not make one.
  cmsContext get() const { return context_; }

 private:
  cmsContext context_ = nullptr;
};

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

}  // namespace colorprofile
