#include "platform/winsparkle/src/winsparkle.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/winsparkle/src/appcast.h"
#include "platform/winsparkle/src/update_signature.h"
#include "platform/winsparkle/tests/support/test_network.h"
#include "platform/winsparkle/tests/support/update_events.h"
#include "platform/winsparkle/tests/support/update_signer.h"

namespace winsparkle {
namespace {

using testing::Answer;
using testing::TestNetwork;
using testing::UpdateSigner;

// ---- Versions and the feed ----

TEST(VersionCompare, Table) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"2.32", "2.32.0", 0},
      {"2.32.10", "2.32.9", 1},
      {"2.32.10-beta", "2.32.10", 1},
      {"2.32.9", "2.33.0", -1},
      {"", "0", 0},
      {"", "0.0.1", -1},
      {"2..1", "2.0.1", 0},
      {"1.99999999999999999999999", "1.18446744073709551615", 0},  // overflow counts as the largest
      {"1.a", "1.b", -1},
      {"10", "9", 1},
      {"1.01", "1.1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

const std::string kSig = std::string(86, 'A') + "==";  // 64 zero bytes

std::string feed(const std::string& updates) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<appcast>" + updates + "</appcast>";
}

std::string enclosure(const std::string& os = "linux", const std::string& extra = "") {
  return "<enclosure os=\"" + os + "\" url=\"https://cdn.test/u.run\" length=\"10\" signature=\"" + kSig +
         "\"" + extra + "/>";
}

TEST(AppcastParse, Table) {
  struct Case {
    std::string text;
    bool parses;
    size_t updates;
    std::string version;
    bool critical;
    std::string minimum;
  };
  const Case cases[] = {
      {feed("<update version=\"2.33.0\">" + enclosure() + "</update>"), true, 1, "2.33.0", false, ""},
      {feed("<update version=\"2.33.0\" critical=\"true\" minimum=\"2.32.10\">" + enclosure() + "</update>"),
       true, 1, "2.33.0", true, "2.32.10"},
      {feed("<update version=\"3\" critical=\"1\">" + enclosure() + "</update>"), true, 1, "3", true, ""},
      {feed("<update version=\"3\" critical=\"yes please\">" + enclosure() + "</update>"), true, 1, "3",
       false, ""},
      // Only installers for this system count.
      {feed("<update version=\"3\">" + enclosure("windows") + "</update>"), true, 0, "", false, ""},
      {feed("<update version=\"3\">" + enclosure("windows") + enclosure() + "</update>"), true, 1, "3", false,
       ""},
      // Incomplete updates are skipped.
      {feed("<update>" + enclosure() + "</update>"), true, 0, "", false, ""},
      {feed("<update version=\"3\"/>"), true, 0, "", false, ""},
      {feed("<update version=\"3\"><enclosure os=\"linux\" url=\"u\" signature=\"AAAA\"/></update>"), true, 0,
       "", false, ""},
      {feed("<update version=\"3\">" + enclosure("linux", "") + "</update>"), true, 1, "3", false, ""},
      {feed("<update version=\"3\"><enclosure os=\"linux\" url=\"u\" length=\"-1\" signature=\"" + kSig +
            "\"/></update>"),
       true, 0, "", false, ""},
      // Not a feed.
      {"", false, 0, "", false, ""},
      {"<appcast><update>", false, 0, "", false, ""},
      {"<rss><channel/></rss>", false, 0, "", false, ""},
      {"<!DOCTYPE appcast [<!ENTITY a \"aaaa\">]><appcast/>", false, 0, "", false, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    auto parsed = parseAppcast(c.text, &error);
    ASSERT_EQ(parsed.has_value(), c.parses) << c.text;
    if (!parsed) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_EQ(parsed->updates.size(), c.updates) << c.text;
    if (c.updates == 0) continue;
    const AppcastUpdate& u = parsed->updates.front();
    EXPECT_EQ(u.version, c.version);
    EXPECT_EQ(u.critical, c.critical);
    EXPECT_EQ(u.minimumVersion, c.minimum);
    EXPECT_EQ(u.enclosure.url, "https://cdn.test/u.run");
  }
}

TEST(AppcastParse, FieldsAndSelection) {
  auto parsed =
      parseAppcast(feed("<update version=\"2.32.9\">" + enclosure() +
                        "</update><update version=\"2.34.1\"><updateToast><![CDATA[{\"a\":1}]]>"
                        "</updateToast>" +
                        enclosure() + "</update><update version=\"2.33.0\">" + enclosure() + "</update>"));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->updates.size(), 3u);
  const AppcastUpdate* chosen = selectUpdate(*parsed, "2.32.10");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->version, "2.34.1");
  EXPECT_EQ(chosen->fields.at("updateToast"), "{\"a\":1}");
  EXPECT_EQ(selectUpdate(*parsed, "2.34.1"), nullptr);
  EXPECT_EQ(selectUpdate(*parsed, "2.40"), nullptr);
  EXPECT_EQ(parseAppcast(std::string(kMaxAppcastBytes + 1, ' ')), std::nullopt);
}

TEST(UpdateSignature, KeysAndBase64) {
  EXPECT_FALSE(decodePublicKey(""));
  EXPECT_FALSE(decodePublicKey("AAAA"));
  EXPECT_FALSE(decodePublicKey(std::string(43, 'A') + "!"));
  EXPECT_TRUE(decodePublicKey(std::string(43, 'A') + "="));
  EXPECT_EQ(decodeBase64("aGVsbG8="), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

// ---- The calls, end to end ----

class WinSparkleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::makeTempFolder();
    ASSERT_FALSE(folder_.empty());
    setenv("TOVRA_LOCAL_APPDATA", (folder_ + "/appdata").c_str(), 1);
    mkdir((folder_ + "/appdata").c_str(), 0700);
    signer_ = std::make_unique<UpdateSigner>(folder_);
    ASSERT_TRUE(signer_->ok()) << "openssl could not make an Ed25519 key";
    testing::clearEvents();
    network_ = std::make_unique<TestNetwork>();
    win_sparkle_set_eddsa_public_key(signer_->publicKeyBase64().c_str());
    win_sparkle_set_appcast_url("https://updates.test/linux/x86_64/TovraAppcast.xml");
    testing::installRecordingCallbacks();
    win_sparkle_init();
  }
  void TearDown() override {
    win_sparkle_cleanup();
    network_.reset();
    unsetenv("TOVRA_LOCAL_APPDATA");
    testing::removeTree(folder_);
  }

  // An installer script that leaves `marker` behind.
  std::string installer(const std::string& marker) {
    return "#!/bin/sh\necho installed > '" + marker + "'\n";
  }
  void publish(const std::string& version, const std::string& served, const std::string& signedBytes,
               const std::string& attributes = "") {
    std::string url = "https://cdn.test/Tovra-" + version + ".run";
    network_->serve(url, Answer{200, served});
    network_->serve(
        "https://updates.test/linux/x86_64/TovraAppcast.xml",
        Answer{200, feed("<update version=\"" + version + "\"" + attributes +
                         "><updateToast>{\"title\":\"New\"}</updateToast>"
                         "<enclosure os=\"windows\" url=\"https://cdn.test/Tovra.exe\" signature=\"" +
                         kSig + "\"/><enclosure os=\"linux\" url=\"" + url + "\" length=\"" +
                         std::to_string(signedBytes.size()) + "\" signature=\"" + signer_->sign(signedBytes) +
                         "\"/></update>")});
  }
  static std::vector<std::string> waitFor(size_t count) { return testing::waitForEvents(count); }
  static bool waitForFile(const std::string& path) {
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(path);
  }

  std::string folder_;
  std::unique_ptr<UpdateSigner> signer_;
  std::unique_ptr<TestNetwork> network_;
};

TEST_F(WinSparkleTest, SignedInstallerIsDownloadedVerifiedAndRun) {
  std::string marker = folder_ + "/marker";
  std::string script = installer(marker) + std::string(10000, '#') + "\n";
  publish("2.33.0", script, script, " critical=\"true\" minimum=\"2.32.10\"");
  EXPECT_EQ(win_sparkle_get_downloaded_update_path(), nullptr);
  win_sparkle_check_update_without_ui();
  auto log = waitFor(2);
  ASSERT_EQ(log, (std::vector<std::string>{"found 2.33.0 critical=1 minimum=2.32.10", "finished"}));
  EXPECT_EQ(testing::lastToast(), "{\"title\":\"New\"}");
  EXPECT_EQ(testing::lastProgress(), (std::pair<uint64_t, uint64_t>{script.size(), script.size()}));
  // The Windows installer of the same update was never asked for.
  for (const std::string& url : network_->requestedUrls())
    EXPECT_EQ(url.find(".exe"), std::string::npos) << url;
  const char* path = win_sparkle_get_downloaded_update_path();
  ASSERT_NE(path, nullptr);
  struct stat st {};
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the download itself is never executable";
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(win_sparkle_install_update(), 1);
  ASSERT_TRUE(waitForFile(marker));
  EXPECT_EQ(testing::readTextFile(marker), "installed\n");
  EXPECT_EQ(waitFor(3).back(), "shutdown");
}

TEST_F(WinSparkleTest, TamperedInstallersNeverRun) {
  std::string marker = folder_ + "/marker";
  std::string good = installer(marker);
  std::string evil = installer(marker + "-evil");
  struct Case {
    const char* name;
    std::string served;
    std::string signedBytes;
    const char* error;
  };
  const Case cases[] = {
      {"other bytes signed", evil.substr(0, good.size()), good,
       "error the update's signature does not match"},
      {"one byte changed", good.substr(0, good.size() - 2) + "#\n", good,
       "error the update's signature does not match"},
      {"longer than the feed says", good + "touch '" + marker + "'\n", good,
       "error the update is longer than the appcast says"},
      {"shorter than the feed says", good.substr(0, good.size() - 1), good,
       "error the update is shorter than the appcast says"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::clearEvents();
    publish("2.33.0", c.served, c.signedBytes);
    win_sparkle_check_update_without_ui();
    auto log = waitFor(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], c.error);
    EXPECT_EQ(win_sparkle_get_downloaded_update_path(), nullptr);
    EXPECT_EQ(win_sparkle_install_update(), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(marker + "-evil"));
}

TEST_F(WinSparkleTest, FileChangedAfterTheDownloadIsNotRun) {
  std::string marker = folder_ + "/marker";
  std::string script = installer(marker);
  publish("2.33.0", script, script);
  win_sparkle_check_update_without_ui();
  ASSERT_EQ(waitFor(2).back(), "finished");
  const char* path = win_sparkle_get_downloaded_update_path();
  ASSERT_NE(path, nullptr);
  ASSERT_TRUE(testing::writeTextFile(path, installer(marker + "-evil")));
  EXPECT_EQ(win_sparkle_install_update(), -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(marker + "-evil"));
  EXPECT_EQ(waitFor(2).size(), 2u) << "no shutdown request after a refused install";
}

TEST_F(WinSparkleTest, NothingNewerAndFeedFailures) {
  struct Case {
    const char* name;
    Answer answer;
    bool known;
    std::string expected;
  };
  std::string script = installer(folder_ + "/marker");
  const Case cases[] = {
      {"same version", Answer{200, feed("<update version=\"2.32.10\">" + enclosure() + "</update>")}, true,
       "none"},
      {"only a Windows installer",
       Answer{200, feed("<update version=\"9\">" + enclosure("windows") + "</update>")}, true, "none"},
      {"server error", Answer{500, "oops"}, true,
       "error HTTP status 500 fetching https://updates.test/linux/x86_64/TovraAppcast.xml"},
      {"not a feed", Answer{200, "<html/>"}, true, "error not an appcast"},
      {"unreachable", Answer{}, false,
       "error network error fetching https://updates.test/linux/x86_64/TovraAppcast.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::clearEvents();
    network_ = nullptr;
    network_ = std::make_unique<TestNetwork>();
    if (c.known) network_->serve("https://updates.test/linux/x86_64/TovraAppcast.xml", c.answer);
    win_sparkle_check_update_without_ui();
    auto log = waitFor(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], c.expected);
  }
}

TEST_F(WinSparkleTest, NoKeyMeansNoDownload) {
  EXPECT_EQ(win_sparkle_set_eddsa_public_key("not a key"), 0);
  std::string script = installer(folder_ + "/marker");
  publish("2.33.0", script, script);
  win_sparkle_check_update_without_ui();
  auto log = waitFor(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "error no valid public key to check the update with");
}

}  // namespace
}  // namespace winsparkle
