#pragma once
// The "HTML Format" clipboard text (CF_HTML): a header of byte offsets and an HTML document
// whose fragment is marked by comments. Texts are UTF-8 bytes; offsets count bytes.

#include <string>
#include <string_view>

namespace cefview {

// The CF_HTML text for a fragment and the page URL it came from (no SourceURL line when the
// URL is empty), without the terminating NUL.
std::string buildCfHtml(std::string_view fragmentHtml, std::string_view baseUrl);

// The fragment and base URL of a CF_HTML text (up to its first NUL). The fragment is found by
// its comments when the text has an "<html" tag, else through the StartFragment and EndFragment
// offsets; an offset that is missing or negative, or a start past the text, gives an empty
// fragment (an end past the text is cut to it). Both
// outputs are always set.
void extractCfHtml(std::string_view text, std::string& fragmentHtml, std::string& baseUrl);

}  // namespace cefview
