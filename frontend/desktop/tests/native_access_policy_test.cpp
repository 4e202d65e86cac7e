#include "frontend/desktop/src/app/native_access_policy.h"

#include <gtest/gtest.h>

#include <random>

#include "frontend/desktop/src/app/app_config.h"
#include "frontend/desktop/src/app/app_hosts.h"

namespace tovra {
namespace {

const std::string P = hosts::kProduction;
const std::string W = "https://" + P;
const std::string L = "velquin://localhost";

TEST(ParseAppUrl, RoutesIdsAndOrigins) {
  struct Case {
    std::string url;
    std::string origin;
    AppRoute route;
    std::string fileId;
  };
  const std::string maxId = "9223372036854775807";
  const Case cases[] = {
      {L + "/titlebar.html", L, AppRoute::kTitlebar, ""},
      {W + "/drive", W, AppRoute::kDrive, ""},
      {W + "/drive/recent", W, AppRoute::kDrive, ""},
      {W + "/driveway", W, AppRoute::kOther, ""},
      {W + "/file/123", W, AppRoute::kFileWithId, "123"},
      {W + "/file/123/", W, AppRoute::kFileWithId, "123"},
      {W + "/file/123//", W, AppRoute::kOther, ""},
      {W + "/file/0123", W, AppRoute::kOther, ""},
      {W + "/file/" + maxId, W, AppRoute::kFileWithId, maxId},
      {W + "/file/9223372036854775808", W, AppRoute::kOther, ""},
      {W + "/file/12345678901234567890", W, AppRoute::kOther, ""},
      {W + "/file", W, AppRoute::kFile, ""},
      {W + "/file/", W, AppRoute::kFile, ""},
      {W + "/file/abc", W, AppRoute::kOther, ""},
      {W + "/file/file-tickets/55/7", W, AppRoute::kFileWithId, "55"},
      {W + "/file/file-tickets/55", W, AppRoute::kOther, ""},
      {W + "/file/file-tickets/55/x", W, AppRoute::kOther, ""},
      {"https://" + P + ":443/x", W, AppRoute::kOther, ""},
      {"http://" + P + ":80/x", "http://" + P, AppRoute::kOther, ""},
      {"https://" + P + ":8443/x", W + ":8443", AppRoute::kOther, ""},
      {"HTTPS://" + P + "/./a/../drive", W, AppRoute::kDrive, ""},
      // Refused: other schemes, user info, and a velquin authority with a port, user or backslash.
      {"ftp://" + P + "/file/1", "", AppRoute::kOther, ""},
      {"data:text/html,hi", "", AppRoute::kOther, ""},
      {"about:blank", "", AppRoute::kOther, ""},
      {"https://user:pw@" + P + "/drive", "", AppRoute::kOther, ""},
      {"velquin://localhost:8080/titlebar.html", "", AppRoute::kOther, ""},
      {"velquin://me@localhost/titlebar.html", "", AppRoute::kOther, ""},
      {"velquin://localhost\\titlebar.html", "", AppRoute::kOther, ""},
      {"", "", AppRoute::kOther, ""},
      {"not a url", "", AppRoute::kOther, ""},
  };
  for (const auto& c : cases) {
    AppUrl u = parseAppUrl(c.url);
    EXPECT_EQ(u.origin, c.origin) << c.url;
    EXPECT_EQ(u.route, c.route) << c.url;
    EXPECT_EQ(u.fileId, c.fileId) << c.url;
    if (c.origin.empty()) EXPECT_TRUE(u.host.empty() && u.path.empty()) << c.url;
  }
}

TEST(NativeAccessPolicy, PageKinds) {
  struct Case {
    std::string page;
    NativePageKind kind;
  };
  const Case cases[] = {
      {L + "/titlebar.html", NativePageKind::kTitlebar},
      {W + "/drive", NativePageKind::kDrive},
      {W + "/file/42", NativePageKind::kEditor},
      {L + "/file/42", NativePageKind::kEditor},
      {W + "/file", NativePageKind::kEditor},
      {L + "/drive", NativePageKind::kNone},
      {W + "/titlebar.html", NativePageKind::kNone},
      {"velquin://localhost:1/titlebar.html", NativePageKind::kNone},
      {"https://elsewhere.localhost/drive", NativePageKind::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeAccessPolicy::create(c.page, W).pageKind, c.kind) << c.page;
  // A web base that is not https trusts nothing.
  EXPECT_EQ(NativeAccessPolicy::create(W + "/drive", "http://" + P).pageKind, NativePageKind::kNone);
  EXPECT_EQ(NativeAccessPolicy::createForWebOrigin(W + "/drive").pageKind, NativePageKind::kDrive);
}

TEST(NativeAccessPolicy, DocumentScopeAndNativeCalls) {
  auto editor = NativeAccessPolicy::create(W + "/file/42", W);
  auto openEditor = NativeAccessPolicy::create(W + "/file", W);
  auto titlebar = NativeAccessPolicy::create(L + "/titlebar.html", W);
  auto drive = NativeAccessPolicy::create(W + "/drive", W);

  EXPECT_TRUE(editor.isDocumentInScope(W + "/file/42", true));
  EXPECT_FALSE(editor.isDocumentInScope(W + "/file/43", true));
  EXPECT_FALSE(editor.isDocumentInScope(W + "/file", true));
  EXPECT_TRUE(editor.isDocumentInScope(W + "/drive/login", true));
  EXPECT_FALSE(editor.isDocumentInScope(W + "/file/42", false));
  EXPECT_FALSE(editor.isDocumentInScope(L + "/file/42", true));  // another origin than the page's
  EXPECT_TRUE(openEditor.isDocumentInScope(W + "/file/77", true));
  EXPECT_TRUE(openEditor.isDocumentInScope(W + "/file/", true));
  EXPECT_FALSE(drive.isDocumentInScope(W + "/file/7", true));
  // The benchmark page is trusted only while tracing, which these tests never start.
  EXPECT_FALSE(drive.isDocumentInScope("data:text/html,quillmark-bench", true));

  struct Call {
    const NativeAccessPolicy* policy;
    std::string url;
    bool main;
    std::string name;
    std::string id;
    bool allowed;
  };
  const Call calls[] = {
      {&editor, W + "/file/42", true, "renameTab", "42", true},
      {&editor, W + "/file/42", true, "renameTab", "43", false},
      {&editor, W + "/file/42", true, "Velquin_Render", "", true},
      {&editor, W + "/file/42", true, "closeTab", "", false},
      {&editor, W + "/file/42", true, "openTab", "", true},
      {&editor, W + "/file/42", false, "openTab", "", false},
      {&editor, W + "/drive/login", true, "Velquin_Render", "", false},  // in scope, but no file route
      {&openEditor, W + "/file/5", true, "renameTab", "5", false},       // the page has no id
      {&titlebar, L + "/titlebar.html", true, "closeTab", "", true},
      {&titlebar, L + "/titlebar.html", true, "Velquin_Render", "", false},
      {&titlebar, L + "/titlebar.html", true, "fileStorage", "", true},
      {&titlebar, L + "/titlebar.html", false, "closeTab", "", false},
      {&drive, W + "/drive", true, "modelsConfig", "", true},
      {&drive, W + "/drive", true, "closeTab", "", false},
      {&drive, W + "/drive", true, "Velquin_Render", "", false},
      {&drive, W + "/drive", true, "unknownName", "", false},
  };
  for (const auto& c : calls)
    EXPECT_EQ(c.policy->isNativeCallAllowed(c.url, c.main, c.name, c.id), c.allowed)
        << c.url << " " << c.name;
}

TEST(NativeAccessPolicy, SignInFlowAcrossNavigations) {
  auto editor = NativeAccessPolicy::create(W + "/file/42", W);
  EXPECT_TRUE(editor.checkMainFrameNavigation(W + "/auth/start", W + "/file/42"));
  EXPECT_TRUE(editor.authFlowActive);
  EXPECT_TRUE(editor.checkMainFrameNavigation("https://idp.example.localhost/login", W + "/auth/start"));
  EXPECT_FALSE(editor.checkMainFrameNavigation("http://idp.example.localhost/login", W + "/auth/start"));
  EXPECT_TRUE(editor.authFlowActive);  // a refusal leaves the flag
  EXPECT_TRUE(editor.checkMainFrameNavigation(W + "/file/42", "https://idp.example.localhost/login"));
  EXPECT_FALSE(editor.authFlowActive);
  EXPECT_FALSE(editor.checkMainFrameNavigation("https://idp.example.localhost/login", W + "/file/42"));

  auto drive = NativeAccessPolicy::create(W + "/drive", W);
  EXPECT_FALSE(drive.checkMainFrameNavigation(W + "/file/7", W + "/drive"));
  EXPECT_TRUE(drive.checkMainFrameNavigation(W + "/drive/recent", W + "/drive"));
  auto titlebar = NativeAccessPolicy::create(L + "/titlebar.html", W);
  EXPECT_FALSE(titlebar.checkMainFrameNavigation(W + "/auth", L + "/titlebar.html"));
}

TEST(NativeAccessPolicy, PopupsAndExternalTargets) {
  struct Case {
    std::string url;
    bool external;
  };
  const Case cases[] = {
      {W + "/drive/privacy", true},
      {W, true},
      {W + "/", true},
      {"https://" + std::string(hosts::kTest) + "/", true},
      {W + "/drive/settings", false},
      {"http://localhost:3000/x", false},
      {"https://" + std::string(hosts::kStaging) + "/drive", false},
      {"https://sub." + P + "/page", false},
      {"https://" + std::string(hosts::kDocs) + "/guide", true},
      {"https://" + std::string(hosts::kActivity) + "/x", true},
      {"https://outside.example.localhost/", true},
      {"about:blank", true},
      {W + "/community", true},
  };
  for (const auto& c : cases) EXPECT_EQ(shouldOpenPopupExternally(c.url), c.external) << c.url;

  EXPECT_TRUE(isAlwaysExternal("https://" + std::string(hosts::kActivity) + "/x"));
  EXPECT_TRUE(isAlwaysExternal("https://a." + std::string(hosts::kActivityTest) + "/x"));
  EXPECT_TRUE(isAlwaysExternal(W + "/drive/credits-pay"));
  EXPECT_FALSE(isAlwaysExternal(W + "/drive"));
  EXPECT_TRUE(isWebUrl("http://x.localhost/"));
  EXPECT_FALSE(isWebUrl(L + "/titlebar.html"));
  EXPECT_FALSE(hostMatchesAny("xcorvane.localhost", {"corvane.localhost"}));
  EXPECT_TRUE(hostMatchesAny("a.corvane.localhost", {"corvane.localhost"}));
}

TEST(NativeAccessPolicy, TabRouting) {
  EXPECT_TRUE(urlMatchesTab(W + "/drive", -1));
  EXPECT_TRUE(urlMatchesTab(W + "/file/9", 9));
  EXPECT_FALSE(urlMatchesTab(W + "/file/9", 0));
  EXPECT_FALSE(urlMatchesTab(W + "/file/9", 8));
  EXPECT_FALSE(urlMatchesTab("https://other.localhost/drive", -1));
  EXPECT_TRUE(isAppRoute(L + "/file/3", false));
  EXPECT_FALSE(isAppRoute(L + "/file/3", true));
  EXPECT_TRUE(isAppRoute(W + "/drive", true));
  EXPECT_EQ(fileIdOf(W + "/file/9223372036854775807"), INT64_MAX);
  EXPECT_EQ(fileIdOf(W + "/file/x"), 0);
}

// The direct cut of canonical URLs and the full parser agree on every field, over generated URLs
// that are mostly canonical and a share that is not (case, escapes, dot segments, IPv4 and
// punycode hosts, odd ports, user info, backslashes, spaces).
TEST(NativeAccessPolicy, CanonicalUrlsCutDirectlyAgreeWithTheFullParser) {
  const char* schemes[] = {"https://", "https://", "http://", "velquin://", "HTTPS://", "https:/", "ftp://"};
  const char* hosts[] = {"corvane.localhost", "a-b.c0.localhost",      "localhost", "127.0.0.1", "x.09",
                         "Corvane.localhost", "xn--bcher-kva.example", "a..b",      "a.b.",      "",
                         "u@h.localhost",     "h_1.localhost",         "[::1]"};
  const char* ports[] = {"", "", "", ":443", ":80", ":8443", ":65535", ":65536", ":0", ":08", ":", ":x"};
  const char* paths[] = {"",
                         "/",
                         "/file/42",
                         "/file/file-tickets/55/7",
                         "/drive",
                         "/drive/x",
                         "/file",
                         "/file/",
                         "/titlebar.html",
                         "/a/./b",
                         "/a/..",
                         "/%2e/x",
                         "/a b",
                         "/a\\b",
                         "/~x/(y)*,;=:@",
                         "/{x}",
                         "/a//b",
                         "/.x/..y"};
  const char* tails[] = {"", "", "?x=1", "#y", "?x=1#y", "?a b", "?%41#%"};
  std::mt19937 rng(20261218);
  auto pick = [&](const auto& list) { return std::string(list[rng() % std::size(list)]); };
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string url = pick(schemes) + pick(hosts) + pick(ports) + pick(paths) + pick(tails);
    const AppUrl fast = parseAppUrl(url);
    const AppUrl full = parseAppUrlByFullParser(url);
    ASSERT_EQ(fast.origin, full.origin) << url;
    ASSERT_EQ(fast.host, full.host) << url;
    ASSERT_EQ(fast.path, full.path) << url;
    ASSERT_EQ(fast.route, full.route) << url;
    ASSERT_EQ(fast.fileId, full.fileId) << url;
    accepted += !full.origin.empty();
  }
  EXPECT_GT(accepted, 5000);
}

}  // namespace
}  // namespace tovra
