#pragma once
// What a renderer needs to load pages: one resource by URL (custom schemes through their
// registered handler factories, http and https through CefURLRequest, data: URLs decoded), the
// resolution of relative references, and the parts of an HTML document that run (its title and
// scripts, through libxml2's HTML parser). There is no layout: nothing else of the page is read.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cef {

struct LoadedResource {
  int status = 0;  // 0 when nothing came (refused, failed or cancelled)
  std::string url;
  std::string mimeType;
  std::string statusText;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
};

enum class LoadPurpose { kDocument, kSubresource, kFetch };

// Loads `url` and calls `done` once: at once when the answer is known at once, else later on the
// thread that finishes the load (the CEF thread that asked, for network requests). A fetch is
// served only for http(s) and custom schemes registered as fetch-enabled.
void loadResource(const std::string& url, const std::string& method, LoadPurpose purpose,
                  std::function<void(const LoadedResource&)> done);

// The absolute URL of `reference` read against `base` (empty when it cannot be resolved).
std::string resolveUrl(const std::string& base, const std::string& reference);

// Decodes a data: URL; false when it is malformed.
bool decodeDataUrl(const std::string& url, std::string& mimeType, std::string& body);

struct HtmlScript {
  std::string src;   // as written; empty for an inline script
  std::string code;  // inline scripts
  int line = 1;      // where the inline code starts in the document
};

struct HtmlPage {
  std::string title;
  std::vector<HtmlScript> scripts;  // in document order; scripts of other types left out
};

// False when the text is not parseable as HTML at all.
bool parseHtmlPage(const std::string& html, HtmlPage& page);

}  // namespace cef
