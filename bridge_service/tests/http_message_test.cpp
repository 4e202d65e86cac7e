#include "bridge_service/src/http_message.h"

#include <gtest/gtest.h>

using namespace bridge_service;

namespace {

TEST(HttpMessage, ParsesRequestLineAndQuery) {
  HttpRequest r;
  ASSERT_TRUE(ParseRequest("GET /tovra/desktop/open-url?url=a%20b&domain=x HTTP/1.1\r\nHost: h\r\n\r\n", r));
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/tovra/desktop/open-url");
  EXPECT_EQ(r.query_string, "url=a%20b&domain=x");
  EXPECT_EQ(r.GetQueryParam("url"), "a b");
  EXPECT_EQ(r.GetQueryParam("domain"), "x");
  EXPECT_EQ(r.GetQueryParam("missing"), "");
  EXPECT_EQ(r.headers.at("host"), "h");

  ASSERT_TRUE(ParseRequest("get   /a?b?c   HTTP/1.0  extra\n\n", r));  // runs of blanks, bare LF
  EXPECT_EQ(r.method, "get");
  EXPECT_EQ(r.path, "/a");
  EXPECT_EQ(r.query_string, "b?c");
  ASSERT_TRUE(ParseRequest("GET / HTTP/1.1", r));  // the end of the text ends the head
}

TEST(HttpMessage, ParsesHeaders) {
  HttpRequest r;
  ASSERT_TRUE(
      ParseRequest("GET / HTTP/1.1\r\nORIGIN: \t https://a.example \r\nAccept: 1\r\nAccept: 2\r\n"
                   "X-Empty:\r\nX-Colon: a:b\r\n\r\nIgnored: after blank\r\n",
                   r));
  EXPECT_EQ(r.headers.at("origin"), "https://a.example");
  EXPECT_EQ(r.headers.at("accept"), "2");
  EXPECT_EQ(r.headers.at("x-empty"), "");
  EXPECT_EQ(r.headers.at("x-colon"), "a:b");
  EXPECT_EQ(r.headers.count("ignored"), 0u);
}

TEST(HttpMessage, RejectsMalformedHeads) {
  const char* bad[] = {
      "",
      "GET /\r\n\r\n",                                       // two tokens
      "\r\n",                                                // empty request line
      "GET / HTTP/1.1\r\n: no name\r\n\r\n",                 // starts with a colon
      "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",             // no colon
      "GET / HTTP/1.1\r\n folded: x\r\n continued\r\n\r\n",  // continuation line
      "GET / HTTP/1.1\r\nOrigin: a\r\norigin: b\r\n\r\n",    // second Origin in any case
  };
  for (const char* head : bad) {
    HttpRequest r;
    EXPECT_FALSE(ParseRequest(head, r)) << head;
  }
}

TEST(HttpMessage, QueryStringPieces) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    const char* query;
    Map expected;
  } cases[] = {
      {"a=1&a=2", {{"a", "2"}}},
      {"a&b=", {{"a", ""}, {"b", ""}}},
      {"&x=1", {{"", ""}, {"x", "1"}}},
      {"k+1=v+1", {{"k+1", "v 1"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"a&", {{"a", ""}}},
      {"", {}},
      {"a&&b", {{"a", ""}, {"", ""}, {"b", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseQueryString(c.query), c.expected) << c.query;
}

TEST(HttpMessage, UrlDecodeAndEncode) {
  struct Case {
    std::string in, out;
  } decode[] = {
      {"a%20b+c", "a b c"}, {"%41", "A"},    {"%zz", "%zz"},  {"ab%4", "ab%4"}, {"%", "%"},
      {"%4x", "\x04"},      {"% f", "\x0f"}, {"%-1", "\xff"}, {"%2F%2f", "//"}, {"%00", std::string(1, '\0')},
  };
  for (const auto& c : decode) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;

  EXPECT_EQ(UrlEncode("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(UrlEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(UrlEncode("\xc3\xa9+%"), "%C3%A9%2B%25");
}

TEST(HttpMessage, SerializesResponses) {
  HttpResponse r;
  r.body = "{}";
  EXPECT_EQ(
      SerializeResponse(r),
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
      "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, OPTIONS\r\n"
      "Access-Control-Allow-Headers: Content-Type\r\nCache-Control: no-cache, no-store, must-revalidate\r\n"
      "Connection: close\r\n\r\n{}");

  r.allow_origin = "https://a.example";
  std::string withOrigin = SerializeResponse(r);
  EXPECT_NE(withOrigin.find("Access-Control-Allow-Origin: https://a.example\r\nVary: Origin\r\n"),
            std::string::npos);

  r.allow_origin.clear();
  r.status = 302;
  std::string none = SerializeResponse(r);
  EXPECT_EQ(none.rfind("HTTP/1.1 302 Unknown\r\n", 0), 0u);
  EXPECT_EQ(none.find("Access-Control-Allow-Origin"), std::string::npos);
  EXPECT_EQ(none.find("Vary"), std::string::npos);

  struct Reason {
    int status;
    const char* phrase;
  } reasons[] = {{204, "No Content"},
                 {400, "Bad Request"},
                 {403, "Forbidden"},
                 {404, "Not Found"},
                 {405, "Method Not Allowed"},
                 {431, "Request Header Fields Too Large"},
                 {500, "Internal Server Error"}};
  for (const auto& c : reasons) EXPECT_STREQ(ReasonPhrase(c.status), c.phrase);
}

TEST(HttpMessage, JsonErrorEscapesQuotesAndBackslashesOnly) {
  HttpResponse r = MakeJsonError(400, "Bad Request");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "{\"error\":\"Bad Request\"}");
  EXPECT_EQ(r.allow_origin, "*");
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(MakeJsonError(500, "say \"hi\" \\ \n").body, "{\"error\":\"say \\\"hi\\\" \\\\ \n\"}");
}

}  // namespace
