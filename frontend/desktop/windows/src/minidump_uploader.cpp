#include "minidump_uploader.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/app_config.h"
#include "app/sentry_wrapper.h"
#include "platform/cef/src/cef_logging.h"

namespace tovra {

namespace fs = std::filesystem;

namespace {

constexpr auto kAgeLimit = std::chrono::seconds(2592000);
constexpr auto kSettleTime = std::chrono::seconds(1);
constexpr int kSettleChecks = 10;
constexpr auto kSettleInterval = std::chrono::milliseconds(500);

std::mutex& sweepMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

}  // namespace

void StartMinidumpUploader(const std::string& hint) {
  std::thread(MinidumpUploaderThread, hint).detach();
}

void MinidumpUploaderThread(std::string hint) {
  try {
    ScanRendererMinidumps(hint);
  } catch (const std::exception& e) {
    LOG(ERROR) << "[MinidumpUploader] scan aborted: " << e.what();
  } catch (...) {
    LOG(ERROR) << "[MinidumpUploader] scan aborted (unknown exception)";
  }
}

void ScanRendererMinidumps(const std::string& hint) {
  std::lock_guard<std::mutex> lock(sweepMutex());
  std::string root = AppConfig::dataRootDir();
  if (root.empty()) {
    LOG(WARNING) << "[MinidumpUploader] could not resolve LOCALAPPDATA";
    return;
  }
  const fs::path database = fs::path(root) / kRendererCrashDatabase;
  const fs::path reports = database / "reports";
  std::error_code ec;
  if (!fs::exists(reports, ec) || ec) return;

  const auto now = fs::file_time_type::clock::now();
  const auto cutoff = now - kAgeLimit;
  fs::directory_iterator it(reports, ec);
  if (ec) {
    LOG(WARNING) << "[MinidumpUploader] cannot iterate " << reports.string() << ": " << ec.message();
    return;
  }
  int uploaded = 0;
  int dropped = 0;
  int skipped = 0;
  // Advancing with the throwing increment: an error while listing ends the sweep.
  for (; it != fs::directory_iterator(); ++it) {
    const fs::path path = it->path();
    std::error_code fileEc;
    if (!fs::is_regular_file(path, fileEc)) continue;
    if (path.extension() != ".dmp") continue;
    auto written = fs::last_write_time(path, fileEc);
    if (!fileEc && written < cutoff) {
      fs::remove(path, fileEc);
      ++dropped;
      continue;
    }
    bool settled = false;
    for (int check = 0; check < kSettleChecks; ++check) {
      written = fs::last_write_time(path, fileEc);
      if (fileEc) break;
      if (fs::file_time_type::clock::now() - written > kSettleTime) {
        SentryWrapper::instance().captureMinidump(path.string());
        std::error_code removeEc;
        if (!fs::remove(path, removeEc) || removeEc)
          LOG(WARNING) << "[MinidumpUploader] could not delete " << path.string() << ": "
                       << (removeEc ? removeEc.message() : std::string("not found"));
        ++uploaded;
        settled = true;
        break;
      }
      std::this_thread::sleep_for(kSettleInterval);
    }
    if (!settled) {
      LOG(WARNING) << "[MinidumpUploader] dmp still being written, skipping: " << path.string();
      ++skipped;
    }
  }
  if (uploaded || dropped || skipped)
    LOG(INFO) << "[MinidumpUploader] scan done: uploaded=" << uploaded << " dropped=" << dropped
              << " skipped=" << skipped << " hint=" << hint;
  fs::remove(database / "metadata", ec);
}

}  // namespace tovra
