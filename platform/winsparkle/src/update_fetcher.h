#pragma once
// Blocking fetches for WinSparkle's worker thread, through CefURLRequest: the worker waits while
// the transport delivers data and completion on whatever thread it uses.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace winsparkle {

struct FetchResult {
  bool ok = false;
  std::string error;  // why it failed, for the error callback
};

struct FetchHandlers {
  // Takes each piece of the body; false stops the fetch (it then fails with `error` kept).
  std::function<bool(const char* data, size_t length)> onData;
  std::function<void(int64_t current, int64_t total)> onProgress;
};

// GETs `url`; fails unless the request completes with HTTP status 200. Gives up when `stop`
// becomes true (checked whenever the transport reports and when woken by `wake`).
FetchResult fetchUrl(const std::string& url, const FetchHandlers& handlers, const std::atomic<bool>& stop);

// Wakes every fetch waiting in this process so that it looks at its stop flag.
void wakeFetches();

}  // namespace winsparkle
