#include "platform/winsparkle/tests/support/update_events.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace winsparkle::testing {
namespace {

struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> log;
  std::string toast;
  std::pair<uint64_t, uint64_t> progress;
};

Events& events() {
  static auto* e = new Events;
  return *e;
}

void note(const std::string& what) {
  {
    std::lock_guard lock(events().mutex);
    events().log.push_back(what);
  }
  events().changed.notify_all();
}

}  // namespace

void clearEvents() {
  std::lock_guard lock(events().mutex);
  events().log.clear();
}

std::vector<std::string> waitForEvents(size_t count) {
  std::unique_lock lock(events().mutex);
  events().changed.wait_for(lock, std::chrono::seconds(30), [&] { return events().log.size() >= count; });
  return events().log;
}

std::string lastToast() {
  std::lock_guard lock(events().mutex);
  return events().toast;
}

std::pair<uint64_t, uint64_t> lastProgress() {
  std::lock_guard lock(events().mutex);
  return events().progress;
}

void installRecordingCallbacks() {
  win_sparkle_set_update_found_with_info_callback(recordFound);
  win_sparkle_set_download_progress_callback(recordProgress);
  win_sparkle_set_download_finished_callback(recordFinished);
  win_sparkle_set_error_with_message_callback(recordError);
  win_sparkle_set_no_update_found_callback(recordNoUpdate);
  win_sparkle_set_shutdown_request_callback(recordShutdown);
}

int recordFound(const win_sparkle_update_info_t* info) {
  const char* toast = win_sparkle_get_found_update_custom_field("updateToast");
  {
    std::lock_guard lock(events().mutex);
    events().toast = toast ? toast : "";
  }
  note(std::string("found ") + (info->version ? info->version : "-") + " critical=" +
       std::to_string(info->critical) + " minimum=" + (info->minimum_version ? info->minimum_version : "-"));
  win_sparkle_download_update();
  return 1;
}

int recordProgress(uint64_t done, uint64_t total) {
  std::lock_guard lock(events().mutex);
  events().progress = {done, total};
  return 1;
}

int recordFinished() {
  note("finished");
  return 1;
}

int recordError(const char* message) {
  note(std::string("error ") + (message ? message : ""));
  return 1;
}

int recordNoUpdate() {
  note("none");
  return 1;
}

void recordShutdown() {
  note("shutdown");
}

}  // namespace winsparkle::testing
