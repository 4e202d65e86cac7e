#pragma once
// The About window (class "TovraAboutWindow", "About Tovra"): product name, version, the web
// site and open-source links, and the legal notice. At most one per process; main thread only.

#include <string>

#include "platform/win/src/system_metrics.h"
#include "platform/win/src/win_types.h"

namespace tovra {

inline constexpr const char* kAboutWindowClass = "TovraAboutWindow";
inline constexpr int kAboutWidth = 500;
inline constexpr int kAboutHeight = 320;
inline constexpr int kAboutLinkControlId = 100;

// The common-controls notification header and the link control's click notification.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  int code = 0;
};
struct NMLINK {
  NMHDR hdr;
  std::string url;  // the clicked item's href
};
constexpr UINT LM_GETIDEALSIZE = 0x0701;  // WM_USER + 0x301
constexpr int NM_CLICK = -2;
constexpr int NM_RETURN = -4;

void ShowAboutWindow(HWND owner);
void CloseAboutWindow();
// The open window, or null.
HWND AboutWindowHandle();
LRESULT AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The link control's markup for a web host and the user's ISO 639 language name ("zh" gives the
// Chinese labels).
std::string aboutLinkMarkup(const std::string& webHost, const std::string& languageName);

}  // namespace tovra
