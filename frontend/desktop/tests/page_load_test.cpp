// Pages of the local origin in a real V8 frame: the document, its scripts and the assets it
// fetches all come through the velquin scheme's handler from a temporary web root.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frontend/desktop/src/app/tovra_resource_handler.h"
#include "platform/cef/src/in_process_host.h"
#include "platform/cef/tests/test_app.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

TEST(LocalOriginPages, ScriptsRunAndAssetsArrive) {
  fs::path base = fs::temp_directory_path() / ("tovra-pages-" + std::to_string(getpid()));
  fs::path root = base / "dist";
  fs::create_directories(root / "assets");
  std::ofstream(root / "index.html") << "<!doctype html><html><head><title>Tovra</title>\n"
                                        "<script src='/assets/app.js'></script>\n"
                                        "<script>window.steps.push('inline:' + location.pathname);</script>\n"
                                        "</head><body></body></html>";
  std::ofstream(root / "assets" / "app.js") << "window.steps = ['app'];";
  std::ofstream(root / "assets" / "data.json") << R"({"name": "asset"})";
  std::ofstream(base / "secret.txt") << "secret";
  fs::create_symlink(base / "secret.txt", root / "link.txt");

  CefSchemeRegistrar registrar;
  registerCustomScheme(registrar);
  ASSERT_TRUE(registerSchemeHandlerFactory(root.string()));
  {
    CefRefPtr<cef::test::TestApp> app = new cef::test::TestApp();
    cef::InProcessHost host(app.get());
    auto frame = host.createBrowser("about:blank")->GetMainFrame();
    int status = -1;
    host.loadUrl(frame, "velquin://localhost/file/123", [&](int s) { status = s; });
    host.pump();
    ASSERT_EQ(status, 200);
    auto r = host.rendererFrame(frame);
    EXPECT_EQ(cef::test::eval(host, r, "[document.title, steps]"), R"(["Tovra",["app","inline:/file/123"]])");

    // What the page's fetch gets for assets and for paths that must not leave the root.
    ASSERT_TRUE(host.runScript(
        r,
        "window.got = {};"
        "for (const p of ['/assets/data.json', '/..%2Fsecret.txt', '/assets/..%2F..%2Fsecret.txt',"
        "    '/a%5Cb.txt', '/link.txt', '/', '/missing.js'])"
        "  fetch(p).then(async (res) => { got[p] = res.status + ' ' + (await res.text()); });"));
    host.pump();
    EXPECT_EQ(cef::test::eval(host, r, "got"),
              R"({"/assets/data.json":"200 {\"name\": \"asset\"}","/..%2Fsecret.txt":"404 ",)"
              R"("/assets/..%2F..%2Fsecret.txt":"404 ","/a%5Cb.txt":"404 ","/link.txt":"404 ","/":"404 ",)"
              R"("/missing.js":"404 "})");
    EXPECT_TRUE(app->exceptions.empty());
  }
  CefClearSchemeHandlerFactories();
  fs::remove_all(base);
}

}  // namespace
}  // namespace tovra
