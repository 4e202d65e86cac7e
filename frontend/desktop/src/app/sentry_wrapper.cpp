#include "frontend/desktop/src/app/sentry_wrapper.h"

#include <cmath>
#include <cstdlib>

#include "absl/log/log.h"
#include "deps/crashreport/src/sentry.h"
#include "nlohmann/json.hpp"

// The crash-collection service: its host and the DSN's public key are settings of the build,
// never written to a log.
#ifndef TOVRA_CRASH_HOST
#define TOVRA_CRASH_HOST "crash.corvane.localhost"
#endif
#ifndef TOVRA_CRASH_DSN_KEY
#define TOVRA_CRASH_DSN_KEY "f03b8e6d2a9c41f7b5e0d3c8a6f2b9e1"
#endif

namespace tovra {
namespace {
constexpr const char* kRelease = "tovra@2.32.10";
constexpr const char* kDsn = "https://" TOVRA_CRASH_DSN_KEY "@" TOVRA_CRASH_HOST "/45";
}  // namespace

SentryWrapper& SentryWrapper::instance() {
  static SentryWrapper* wrapper = [] {
    auto* w = new SentryWrapper();
    std::atexit([] {
      sentry_close();
      SentryWrapper::instance().options_ = nullptr;
    });
    return w;
  }();
  return *wrapper;
}

void SentryWrapper::init(const std::string& databaseDir) {
  options_ = sentry_options_new();
  sentry_options_set_dsn(options_, kDsn);
  sentry_options_set_release(options_, kRelease);
  sentry_options_set_database_path(options_, databaseDir.c_str());
  sentry_options_set_debug(options_, 0);
  sentry_options_set_crashpad_wait_for_upload(options_, 1);
}

int SentryWrapper::start() {
  return sentry_init(options_);
}

void SentryWrapper::setUser(const std::string& id, const std::string& username, const std::string& email) {
  sentry_value_t user = sentry_value_new_object();
  sentry_value_set_by_key(user, "id", sentry_value_new_string(id.c_str()));
  sentry_value_set_by_key(user, "username", sentry_value_new_string(username.c_str()));
  if (!email.empty()) sentry_value_set_by_key(user, "email", sentry_value_new_string(email.c_str()));
  sentry_set_user(user);
}

void SentryWrapper::setUserFromJson(const std::string& json) {
  if (json.empty()) return;
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return;
  std::string id;
  if (auto it = j.find("id"); it != j.end()) {
    if (it->is_string())
      id = it->get<std::string>();
    else if (it->is_number_unsigned())
      id = std::to_string(it->get<uint64_t>());
    else if (it->is_number_integer())
      id = std::to_string(it->get<int64_t>());
    else if (it->is_number_float() && std::isfinite(it->get<double>()) &&
             std::fabs(it->get<double>()) < 9.2e18)
      id = std::to_string(static_cast<int64_t>(std::trunc(it->get<double>())));
  }
  if (id.empty()) return;
  auto text = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string name = text("nickname");
  if (name.empty()) name = text("username");
  setUser(id, name, text("email"));
}

void SentryWrapper::setTabContext(const TabSnapshot& tabs) {
  sentry_value_t object = sentry_value_new_object();
  sentry_value_set_by_key(object, "tab_count",
                          sentry_value_new_int32(static_cast<int32_t>(tabs.urls.size())));
  for (size_t i = 0; i < tabs.urls.size(); ++i) {
    sentry_value_set_by_key(object, ("tab_" + std::to_string(i)).c_str(),
                            sentry_value_new_string(tabs.urls[i].c_str()));
    if (static_cast<int64_t>(i) == tabs.selectedIndex)
      sentry_value_set_by_key(object, "current_url", sentry_value_new_string(tabs.urls[i].c_str()));
  }
  sentry_set_context("open_tabs", object);
}

std::string SentryWrapper::captureMinidump(const std::string& path) {
  sentry_uuid_t id = sentry_capture_minidump(path.c_str());
  char text[37];
  sentry_uuid_as_string(&id, text);
  LOG(INFO) << "[Sentry] captured CEF minidump event_id=" << text;
  return text;
}

}  // namespace tovra
