// Pages and URLs from the network: the HTML reader, the data: URL decoder and reference
// resolution take any bytes. Inline scripts come from the page's text, and a decoded data: URL
// is never longer than the URL itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cef/src/page_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  cef::HtmlPage page;
  if (cef::parseHtmlPage(text, page)) {
    for (const auto& script : page.scripts)
      if (script.line < 1 || (script.src.empty() == script.code.empty() && !script.src.empty())) std::abort();
  }
  std::string mime, body;
  if (cef::decodeDataUrl("data:" + text, mime, body) && body.size() > text.size()) std::abort();
  std::string resolved = cef::resolveUrl("https://h.localhost/a/b.html", text);
  if (!resolved.empty() && resolved.find_first_of("\t\n\r") != std::string::npos) std::abort();
  return 0;
}
