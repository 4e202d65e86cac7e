// Any bytes dropped by another program as "HTML Format" (or as a file list, link or text) are read
// within their block, and the fragment and base URL found in CF_HTML are pieces of its text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cef_view/osr/win/cf_html.h"
#include "cef_view/osr/win/osr_dragdrop_win.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string html;
  std::string baseUrl;
  cefview::extractCfHtml(bytes, html, baseUrl);
  std::string_view text = bytes.substr(0, bytes.find('\0'));
  if (text.find(html) == std::string_view::npos || text.find(baseUrl) == std::string_view::npos) std::abort();

  // Each of the formats a drop reads, offered with exactly these bytes.
  const UINT formats[] = {RegisterClipboardFormatW(u"HTML Format"),
                          RegisterClipboardFormatW(u"text/x-moz-url"), CF_HDROP, CF_UNICODETEXT, CF_TEXT};
  FORMATETC entries[5];
  STGMEDIUM media[5];
  for (int i = 0; i < 5; ++i) {
    entries[i].cfFormat = static_cast<CLIPFORMAT>(formats[i]);
    entries[i].dwAspect = DVASPECT_CONTENT;
    entries[i].tymed = TYMED_HGLOBAL;
    media[i].tymed = TYMED_HGLOBAL;
    media[i].hGlobal = GlobalAlloc(GMEM_FIXED, size);
    if (size > 0) std::memcpy(media[i].hGlobal, data, size);
  }
  auto* object = new cefview::DataObjectWin(entries, media, 5);
  CefRefPtr<CefDragData> dragData = CefDragData::Create();
  cefview::fillDragDataFromDataObject(object, dragData);
  object->Release();
  return 0;
}
