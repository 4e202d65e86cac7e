#pragma once
// Which pages each renderer process shows, for the diagnostics of the log package: every
// renderer frame reports its process id with "Velquin_RendererFrame"; the browser side keeps the
// reporting frames and the browsers' titles and hands out snapshots, one record per live frame.
// Every operation holds the one mutex for its whole body; frame references leaving the registry
// are dropped after it is released.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cef/src/cef_app.h"

namespace tovra {

inline constexpr const char* kRendererFrameMessage = "Velquin_RendererFrame";

struct RendererPage {
  int32_t rendererPid = 0;
  int32_t browserId = 0;
  std::string frameId;
  bool isMainFrame = false;
  std::string page;   // short single-line description of the frame's URL
  std::string title;  // the browser's title, main frames only
};

// One line of at most 123 bytes: control bytes and C1 controls become blanks, directional
// formatting characters are dropped, and a text over 120 bytes is cut at a character boundary
// with "..." appended.
std::string sanitizePageText(const std::string& text);

class PageDiagnostics {
 public:
  static PageDiagnostics& instance();

  // True for "Velquin_RendererFrame" (whatever became of it), false for every other message.
  bool onProcessMessage(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message);
  void onFrameDestroyed(CefRefPtr<CefFrame> frame);
  void onTitleChange(int32_t browserId, const std::string& title);
  // Forgets the browser's title and its frames.
  void onBrowserClosed(int32_t browserId);
  void clear();
  // One record per stored frame that is still valid, in frame-identifier order.
  std::vector<RendererPage> snapshot();

 private:
  struct FrameEntry {
    CefRefPtr<CefFrame> frame;
    int32_t browserId = 0;
    int32_t rendererPid = 0;
  };

  std::mutex mutex_;
  std::map<std::string, FrameEntry> frames_;  // byte order, as std::string compares
  std::map<int32_t, std::string> titles_;
};

}  // namespace tovra
