// The calls over the real network transport: a loopback HTTPS server (openssl s_server) with a
// certificate authority made for the test serves the feed and the installers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/cef/src/cef_urlrequest.h"
#include "platform/cef/tests/loopback_tls_server.h"
#include "platform/winsparkle/src/winsparkle.h"
#include "platform/winsparkle/tests/support/update_events.h"
#include "platform/winsparkle/tests/support/update_signer.h"

namespace winsparkle {
namespace {

TEST(WinSparkleLoopback, SignedInstallerRunsTamperedNeverDoes) {
  cef::test::LoopbackTlsServer server;
  if (!server.start({"update.corvane.localhost", "cdn.corvane.localhost"})) {
    GTEST_SKIP() << "openssl could not start a loopback TLS server";
  }
  std::string folder = testing::makeTempFolder();
  ASSERT_FALSE(folder.empty());
  mkdir((folder + "/appdata").c_str(), 0700);
  setenv("TOVRA_LOCAL_APPDATA", (folder + "/appdata").c_str(), 1);
  testing::UpdateSigner signer(folder);
  ASSERT_TRUE(signer.ok());

  cef::setUrlTransport(nullptr);
  cef::NetworkSettings settings;
  settings.caFile = server.caFile();
  settings.loopbackPorts = {{"update.corvane.localhost:443", server.port()},
                            {"cdn.corvane.localhost:443", server.port()}};
  cef::setNetworkSettings(settings);

  std::string marker = folder + "/marker";
  std::string good = "#!/bin/sh\necho via-tls > '" + marker + "'\n";
  std::string evil = "#!/bin/sh\necho evil > '" + marker + "'\n";
  auto feedFor = [&](const std::string& file, size_t length) {
    return "<appcast><update version=\"2.33.0\"><enclosure os=\"linux\" "
           "url=\"https://cdn.corvane.localhost/" +
           file + "\" length=\"" + std::to_string(length) + "\" signature=\"" + signer.sign(good) +
           "\"/></update></appcast>";
  };
  server.put("good.run", 200, "application/octet-stream", good);
  server.put("evil.run", 200, "application/octet-stream", evil);

  win_sparkle_set_eddsa_public_key(signer.publicKeyBase64().c_str());
  win_sparkle_set_appcast_url("https://update.corvane.localhost/linux/x86_64/TovraAppcast.xml");
  testing::clearEvents();
  testing::installRecordingCallbacks();
  win_sparkle_init();

  // A tampered installer (another script under the good one's signature) is never kept or run.
  std::filesystem::create_directories(server.wwwDir() / "linux/x86_64");
  server.put("linux/x86_64/TovraAppcast.xml", 200, "application/xml", feedFor("evil.run", evil.size()));
  win_sparkle_check_update_without_ui();
  EXPECT_EQ(testing::waitForEvents(2).back(), "error the update's signature does not match");
  EXPECT_EQ(win_sparkle_get_downloaded_update_path(), nullptr);
  EXPECT_EQ(win_sparkle_install_update(), 0);

  // The signed one is downloaded, checked and run.
  server.put("linux/x86_64/TovraAppcast.xml", 200, "application/xml", feedFor("good.run", good.size()));
  win_sparkle_check_update_without_ui();
  ASSERT_EQ(testing::waitForEvents(4).back(), "finished");
  EXPECT_EQ(win_sparkle_install_update(), 1);
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::readTextFile(marker), "via-tls\n");

  win_sparkle_cleanup();
  cef::setNetworkSettings({});
  unsetenv("TOVRA_LOCAL_APPDATA");
  testing::removeTree(folder);
}

}  // namespace
}  // namespace winsparkle
