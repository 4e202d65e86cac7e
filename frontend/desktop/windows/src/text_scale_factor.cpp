#include "text_scale_factor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/window_system.h"

namespace tovra {

float ReadTextScaleFactor() {
  auto key = platform::RegistryKey::open(kAccessibilityKeyPath);
  if (!key) return 1.0f;
  auto value = key->dwordValue(kTextScaleFactorValue);
  if (!value) return 1.0f;
  return std::clamp(static_cast<float>(*value) / 100.0f, 1.0f, 5.0f);
}

TextScaleMonitor::~TextScaleMonitor() {
  stop();
}

float TextScaleMonitor::start(HWND window, UINT message) {
  if (!running_.load()) {
    window_ = window;
    message_ = message;
    key_ = platform::RegistryKey::open(kAccessibilityKeyPath);
    if (!key_) {
      LOG(WARNING) << "TextScaleMonitor: failed to open Accessibility key";
    } else {
      stopEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      changeEvent_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      if (stopEvent_ >= 0 && changeEvent_ >= 0) {
        // Armed here rather than on the thread, so that no change after start() is missed. A
        // value is written to a temporary name and renamed into place; deletions count too.
        const uint32_t mask = IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM;
        if (::inotify_add_watch(changeEvent_, key_->folder().c_str(), mask) < 0) {
          LOG(WARNING) << "TextScaleMonitor: RegNotifyChangeKeyValue failed status=" << errno;
          stop();
        } else {
          running_ = true;
          thread_ = std::thread([this] { run(); });
        }
      } else {
        LOG(ERROR) << "TextScaleMonitor: CreateEvent failed";
        stop();
      }
    }
  }
  return ReadTextScaleFactor();
}

void TextScaleMonitor::run() {
  try {
    while (running_.load()) {
      pollfd fds[2] = {{stopEvent_, POLLIN, 0}, {changeEvent_, POLLIN, 0}};
      int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        LOG(WARNING) << "TextScaleMonitor: unexpected WaitForMultipleObjects result=" << errno;
        return;
      }
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) {
        // Drain every event queued so far: one message for all of them.
        alignas(inotify_event) char buffer[4096];
        bool valueChanged = false;
        for (;;) {
          ssize_t got = ::read(changeEvent_, buffer, sizeof buffer);
          if (got <= 0) break;
          for (ssize_t off = 0; off < got;) {
            auto* event = reinterpret_cast<inotify_event*>(buffer + off);
            // The temporary files of a write start with '.'; only real value names count.
            if (event->len == 0 || event->name[0] != '.') valueChanged = true;
            off += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          }
        }
        if (valueChanged && IsWindow(window_)) PostMessage(window_, message_, 0, 0);
      } else if (fds[1].revents) {
        LOG(WARNING) << "TextScaleMonitor: unexpected WaitForMultipleObjects result=" << fds[1].revents;
        return;
      }
    }
  } catch (const std::exception& e) {
    LOG(ERROR) << "TextScaleMonitor: " << e.what();
  } catch (...) {
    LOG(ERROR) << "TextScaleMonitor: unknown exception";
  }
}

void TextScaleMonitor::stop() {
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id())
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  if (running_.exchange(false)) {
    uint64_t one = 1;
    (void)!::write(stopEvent_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
  }
  if (stopEvent_ >= 0) ::close(stopEvent_);
  if (changeEvent_ >= 0) ::close(changeEvent_);
  stopEvent_ = changeEvent_ = -1;
  key_.reset();
}

}  // namespace tovra
