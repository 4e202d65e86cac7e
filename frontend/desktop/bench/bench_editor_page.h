#pragma once
// The editor page of the benchmarks: a page host's browser opened at an editor document with its
// native scope, and the kiwi-schema bundle, the bridge schema and the page script loaded in it.

#include <string>

#include "platform/cef/host/page_host.h"

namespace tovra::bench {

// False when a piece of the page could not be loaded.
inline bool openEditorPage(cef::PageHost& pageHost, const std::string& url, const std::string& origin) {
  const std::string root = TOVRA_SOURCE_DIR;
  auto extra = CefDictionaryValue::Create();
  extra->SetString("NativePageUrl", url);
  extra->SetString("NativeRemoteOrigin", origin);
  pageHost.open(url, extra);
  return pageHost.loadCommonJsFile(root + "/tools/node/node_modules/kiwi-schema/kiwi.js", "kiwi") &&
         pageHost.defineText("bridgeSchemaText", root + "/common/editor/schema/document.kiwi," + root +
                                                     "/common/editor/schema/bridge.kiwi") &&
         pageHost.runFile(root + "/frontend/desktop/host/pages/editor_page.js");
}

}  // namespace tovra::bench
