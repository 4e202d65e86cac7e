#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "nlohmann/json.hpp"
#include "platform/cef/src/cef_parse_url.h"

namespace {

TEST(CefParseURL, CanonicalParts) {
  struct Case {
    std::string in;
    bool ok;
    std::string spec, host, port, path, query, fragment;
  };
  const Case cases[] = {
      {"HTTPS://Example.LOCALHOST:443/a/./b/../c?x=1#f", true, "https://example.localhost/a/c?x=1#f",
       "example.localhost", "", "/a/c", "x=1", "f"},
      {"http://h.localhost:8080", true, "http://h.localhost:8080/", "h.localhost", "8080", "/", "", ""},
      {"http://0x7f.1/", true, "http://127.0.0.1/", "127.0.0.1", "", "/", "", ""},
      {"http://[0:0:0:0:0:0:0:1]/", true, "http://[::1]/", "[::1]", "", "/", "", ""},
      {"https:\\\\h.localhost\\a\\b", true, "https://h.localhost/a/b", "h.localhost", "", "/a/b", "", ""},
      {"velquin://localhost/titlebar.html", true, "velquin://localhost/titlebar.html", "localhost", "",
       "/titlebar.html", "", ""},
      {"  http://h.localhost/a b\t\n ", true, "http://h.localhost/a%20b", "h.localhost", "", "/a%20b", "",
       ""},
      {"about:blank", true, "about:blank", "", "", "blank", "", ""},
      {"http://h.localhost:65536/", false},
      {"http://bad host/", false},
      {"http:///", false},
      {"1http://x/", false},
      {"no-colon", false},
      {"http://256.1.1.1/", false},
      {"http://[1::2::3]/", false},
  };
  for (const auto& c : cases) {
    CefURLParts parts;
    ASSERT_EQ(CefParseURL(c.in, parts), c.ok) << c.in;
    if (!c.ok) {
      EXPECT_TRUE(parts.spec.empty());
      continue;
    }
    EXPECT_EQ(parts.spec.ToString(), c.spec) << c.in;
    EXPECT_EQ(parts.host.ToString(), c.host) << c.in;
    EXPECT_EQ(parts.port.ToString(), c.port) << c.in;
    EXPECT_EQ(parts.path.ToString(), c.path) << c.in;
    EXPECT_EQ(parts.query.ToString(), c.query) << c.in;
    EXPECT_EQ(parts.fragment.ToString(), c.fragment) << c.in;
  }
}

// Generated URLs parsed here and by Node's WHATWG URL agree on every part. velquin URLs are
// compared with their https form (the scheme is registered as a standard one).
TEST(CefParseURL, AgreesWithNodeUrl) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node not available";
  const char* schemes[] = {"http", "https", "HTTP", "velquin"};
  const char* slashes[] = {"//", "///", "/\\", "\\\\"};
  const char* userinfo[] = {"", "", "", "u@", "u:p@", "a b:c@"};
  const char* hosts[] = {"example.localhost",
                         "EXAMPLE.Localhost",
                         "127.0.0.1",
                         "0x7f.1",
                         "2130706433",
                         "[::1]",
                         "[2001:db8:0:0:1:0:0:1]",
                         "[::ffff:1.2.3.4]",
                         "a%41.localhost",
                         "bad host",
                         "",
                         "1.2.3.4.5",
                         "256.1.1.1",
                         "0300.0250.0.1",
                         "x.09",
                         "[1::2::3]",
                         "h.localhost."};
  const char* ports[] = {"", "", ":80", ":443", ":8080", ":65536", ":0", ":x", ":"};
  const char* paths[] = {"",          "/",     "/a/b",  "/a/./b/../c", "/%2e%2E/x", "/a b",  "/\\x",
                         "/\xC3\xA9", "/{}`|", "/a/..", "/.",          "/a/%2e",    "/\"<>", "/x?y"};
  const char* queries[] = {"", "", "?", "?a=1&b= 2", "?'q'\"", "?\xC3\xA9#x"};
  const char* fragments[] = {"", "", "#", "#f g", "#`x`<"};
  std::mt19937 rng(1234);
  auto pick = [&](const auto& list) { return std::string(list[rng() % std::size(list)]); };

  auto dir = std::filesystem::temp_directory_path() / ("urlcheck-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> urls;
  {
    std::ofstream out(dir / "urls.json");
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 3000; ++i) {
      std::string scheme = pick(schemes), port = pick(ports);
      if (scheme == "velquin" && (port == ":443" || port == ":80")) port.clear();
      std::string url = scheme + ":" + pick(slashes) + pick(userinfo) + pick(hosts) + port + pick(paths) +
                        pick(queries) + pick(fragments);
      urls.push_back(url);
      list.push_back(scheme == "velquin" ? "https" + url.substr(7) : url);
    }
    out << list.dump();
  }
  std::ofstream(dir / "check.js")
      << "const urls = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));\n"
         "console.log(JSON.stringify(urls.map(u => { try { const x = new URL(u);\n"
         "  return {ok: true, href: x.href, host: x.hostname, port: x.port, path: x.pathname,\n"
         "          search: x.search, hash: x.hash}; } catch (e) { return {ok: false}; } })));\n";
  std::string command = "node " + (dir / "check.js").string() + " " + (dir / "urls.json").string() + " > " +
                        (dir / "out.json").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "out.json");
  nlohmann::json results = nlohmann::json::parse(in);
  ASSERT_EQ(results.size(), urls.size());
  int agreeing = 0, valid = 0;
  for (size_t i = 0; i < urls.size(); ++i) {
    const auto& node = results[i];
    // Hosts outside ASCII need IDNA, which the stand-in refuses.
    if (node["ok"].get<bool>() && node["host"].get<std::string>().find("xn--") != std::string::npos) continue;
    cef::ParsedUrl ours;
    bool ok = cef::parseUrl(urls[i], ours);
    ASSERT_EQ(ok, node["ok"].get<bool>()) << urls[i];
    if (!ok) continue;
    ++valid;
    bool velquin = ours.scheme == "velquin";
    std::string href = velquin ? "https" + ours.spec.substr(7) : ours.spec;
    EXPECT_EQ(href, node["href"].get<std::string>()) << urls[i];
    EXPECT_EQ(ours.host, node["host"].get<std::string>()) << urls[i];
    EXPECT_EQ(ours.port, node["port"].get<std::string>()) << urls[i];
    EXPECT_EQ(ours.path, node["path"].get<std::string>()) << urls[i];
    std::string search = node["search"], hash = node["hash"];
    EXPECT_EQ(ours.query, search.empty() ? "" : search.substr(1)) << urls[i];
    EXPECT_EQ(ours.fragment, hash.empty() ? "" : hash.substr(1)) << urls[i];
    agreeing += href == node["href"].get<std::string>();
  }
  EXPECT_GT(valid, 1000);
  EXPECT_EQ(agreeing, valid);
  std::filesystem::remove_all(dir);
}

}  // namespace
