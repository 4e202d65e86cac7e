// The engine API, the buffer transport and the access check, driven by page script in the editor
// page: requests and responses travel as kiwi-schema bytes through native buffers.

#include "frontend/desktop/tests/editor_page_fixture.h"

namespace tovra::test {
namespace {

TEST_F(EditorPageTest, GetApisListsTheEightyOneApiNames) {
  EXPECT_EQ(eval("(() => { const n = cefExtension.getApis(1, 2); return [n.length, new Set(n).size,"
                 " ['nodeService', 'exportImage', 'hitTestAllLayers', 'lostFontsService'].every((x) => "
                 "n.includes(x)),"
                 " n.includes('designSystemService')]; })()"),
            "[81,81,true,false]");
}

TEST_F(EditorPageTest, ApiRoundTripsDecodeWithKiwiSchema) {
  // Before the tree is built only the start-up APIs run; the others answer code 1 with their
  // field present and empty.
  EXPECT_EQ(
      eval("page.call('nodeService', {nodeService: {}})"),
      "{\"result\":{\"code\":1,\"message\":\"API nodeService blocked: tree not ready\"},\"nodeService\":{}}");
  EXPECT_EQ(eval("page.call('bootstrapService', {bootstrapService: {}})"),
            "{\"result\":{\"code\":0},\"bootstrapService\":{}}");
  adapter->setTreeReady(true);
  // Each API answers in its own field, also without its request field and with another API's.
  for (const char* api : {"exportImage", "restoreComponent", "hasTransparentArea", "nodeService",
                          "lostFontsService", "viewService", "lyrxImport", "hitTestAllLayers"}) {
    const std::string call = std::string("page.call('") + api + "', {})";
    EXPECT_EQ(eval(call), std::string("{\"result\":{\"code\":0},\"") + api + "\":{}}") << api;
  }
  EXPECT_EQ(eval("page.call('alignNodes', {nodeService: {}})"),
            "{\"result\":{\"code\":0},\"alignNodes\":{}}");
  // Every name getApis gives runs and answers in the response field of that name.
  EXPECT_EQ(eval("cefExtension.getApis().filter((api) => { const r = page.call(api, {});"
                 " return !(r && r.result.code === 0 && api in r); })"),
            "[]");
  // Request buffers are taken by the dispatcher and responses by handleToBuffer.
  EXPECT_EQ(liveBuffers(), 0u);
}

TEST_F(EditorPageTest, CallApiRefusesBadCallsWithUndefined) {
  struct Case {
    const char* call;
    const char* outcome;
    const char* logLine;
  };
  const Case cases[] = {
      {"cefExtension.callApi('noSuchApi', 1)", "undefined",
       "!!!!!! Important, Editor Api not found : noSuchApi"},
      {"cefExtension.callApi('designSystemService', 1)", "undefined",
       "!!!!!! Important, Editor Api not found : designSystemService"},
      {"cefExtension.callApi(7, 1)", "undefined", "!!!!!! Important, Editor Api not found : "},
      {"cefExtension.callApi('nodeService')", "undefined",
       "Invalid call and arguments for function: callApi"},
      {"cefExtension.callApi('nodeService', 1, 2)", "undefined",
       "Invalid call and arguments for function: callApi"},
      // A handle that is not an unsigned integer runs the API with handle 0.
      {"cefExtension.callApi('nodeService', -5)", "number", nullptr},
      {"cefExtension.callApi('nodeService', 2.5)", "number", nullptr},
      {"cefExtension.callApi('nodeService', '3')", "number", nullptr},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    EXPECT_EQ(eval(std::string("page.outcome(() => ") + c.call + ")"), c.outcome) << c.call;
    if (c.logLine) EXPECT_TRUE(log.contains(c.logLine)) << c.call;
  }
  // The handle-0 runs answer with a decodable response.
  EXPECT_EQ(
      eval("(() => { const h = cefExtension.callApi('viewportService', 0);"
           " return page.schema.decodeBridgeResponse(new Uint8Array(cefExtension.handleToBuffer(h))); })()"),
      "{\"result\":{\"code\":0},\"viewportService\":{}}");
  EXPECT_EQ(eval("cefExtension.getBufferSize(4294967295)"), "0");
}

TEST_F(EditorPageTest, TransportFunctionsMoveBytesAndReportTheirFaults) {
  EXPECT_EQ(eval("(() => { const h = cefExtension.bufferToHandle(new Uint8Array([1, 2, 3]).buffer);"
                 " const size = cefExtension.getBufferSize(h);"
                 " const back = Array.from(new Uint8Array(cefExtension.handleToBuffer(h)));"
                 " return [size, back, page.outcome(() => cefExtension.handleToBuffer(h)),"
                 " cefExtension.getBufferSize(h), page.outcome(() => cefExtension.destroyBuffer(h))]; })()"),
            "[3,[1,2,3],\"threw: Invalid handle, address is null\",0,\"undefined\"]");
  EXPECT_EQ(eval("(() => { const h = cefExtension.createBuffer(16); const s = cefExtension.getBufferSize(h);"
                 " cefExtension.destroyBuffer(h); return [s, cefExtension.getBufferSize(h)]; })()"),
            "[16,0]");
  struct Case {
    const char* call;
    const char* outcome;
  };
  const Case cases[] = {
      {"bufferToHandle(new ArrayBuffer(0))", "threw: Invalid ArrayBuffer"},
      {"handleToBuffer(0)", "threw: Invalid UInt"},
      {"createBuffer(0)", "threw: Invalid UInt"},
      {"destroyBuffer(0)", "threw: Invalid UInt"},
      {"getBufferSize(0)", "threw: Invalid UInt"},
      // Wrong arguments are not handled: undefined, nothing thrown.
      {"bufferToHandle('bytes')", "undefined"},
      {"bufferToHandle(new ArrayBuffer(2), new ArrayBuffer(2))", "undefined"},
      {"handleToBuffer(1, 2)", "undefined"},
      {"createBuffer('8')", "undefined"},
      {"destroyBuffer(-1)", "undefined"},
      {"getBufferSize()", "undefined"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(eval(std::string("page.outcome(() => cefExtension.") + c.call + ")"), c.outcome) << c.call;
  EXPECT_EQ(liveBuffers(), 0u);
}

TEST_F(EditorPageTest, OnlyTheEditorDocumentOfTheScopedBrowserGetsTheEngine) {
  // A sub-frame of the editor page: no engine of its own, and its scripts may not call the
  // parent's functions.
  auto child = host->createSubFrame(frame, "side", "https://app.test/file/42");
  EXPECT_EQ(eval(child, "[typeof window.cefExtension, typeof window.velquinApp]"),
            "[\"undefined\",\"undefined\"]");
  EXPECT_EQ(eval(child,
                 "(() => { try { parent.cefExtension.callApi('nodeService', 0); return 'ran'; }"
                 " catch (e) { return e.message; } })()"),
            "Editor access denied");
  EXPECT_EQ(eval(child,
                 "(() => { try { parent.cefExtension.getApis(); return 'ran'; }"
                 " catch (e) { return e.message; } })()"),
            "Editor access denied");
  struct Page {
    const char* url;
    bool popup;
    const char* pageUrl;
  };
  const Page refused[] = {
      {"https://app.test/file/42", true, kEditorUrl},     // a popup of the editor
      {"https://other.test/file/42", false, kEditorUrl},  // outside the native origin
      {"https://app.test/drive", false, kEditorUrl},      // not a document page
      {"https://app.test/file/42", false,
       "https://elsewhere.test/file/1"},  // not opened by the editor's origin
  };
  for (const Page& p : refused) {
    auto other =
        p.popup ? host->createPopup(browser, p.url) : host->createBrowser(p.url, scopeInfo(p.pageUrl));
    EXPECT_EQ(eval(other->GetMainFrame(), "typeof window.cefExtension"), "undefined") << p.url;
  }
  // The editor page itself is wired once.
  EXPECT_EQ(eval("typeof cefExtension.callApi"), "function");
  EXPECT_EQ(delegate->wiredFrames().size(), 1u);
  host->pump();
  bool sentFrame = false;
  for (const auto& m : host->messagesToBrowser())
    sentFrame = sentFrame || m.message->GetName() == "Velquin_RendererFrame";
  EXPECT_TRUE(sentFrame);
}

}  // namespace
}  // namespace tovra::test
