#include "debug_pipe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "shell_services.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

int connectWhenReady(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name.c_str(), sizeof(address.sun_path) - 1);
  for (int i = 0; i < 500; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST(DebugPipeTest, RendererGetsExactlySeventeenBytesAfterTheBox) {
  test::ScopedAppData appData;
  std::string shown;
  shellServices().messageBox = [&](const std::string& caption, const std::string& text) {
    shown = caption + "|" + text;
  };
  std::string name = debugPipeName();
  ASSERT_FALSE(name.empty());
  std::thread server([name] { runDebugPipeServer(name); });
  int fd = connectWhenReady(name);
  ASSERT_GE(fd, 0);
  unsigned char pid[4] = {0x39, 0x30, 0, 0};  // 12345
  ASSERT_EQ(::send(fd, pid, 4, 0), 4);
  char answer[64];
  ssize_t n = ::recv(fd, answer, sizeof(answer), 0);
  EXPECT_EQ(n, 17);
  EXPECT_EQ(std::string(answer, 17), "DEBUGGER_ATTACHED");
  ::close(fd);
  server.join();
  EXPECT_EQ(
      shown,
      "Attach Debugger|Renderer process PID: 12345\n\nPlease attach debugger to this process and click OK to "
      "continue.");
  shellServices().messageBox = nullptr;
}

TEST(DebugPipeTest, ShortMessageGetsNoBoxAndSecondServerOnTheNameFails) {
  test::ScopedAppData appData;
  int boxes = 0;
  shellServices().messageBox = [&](const std::string&, const std::string&) { ++boxes; };
  std::string name = debugPipeName();
  std::thread server([name] { runDebugPipeServer(name); });
  int fd = connectWhenReady(name);
  ASSERT_GE(fd, 0);
  // The first server still owns the name: a second one fails to create it and ends at once.
  std::thread([name] { runDebugPipeServer(name); }).join();
  ASSERT_EQ(::send(fd, "abc", 3, 0), 3);
  char answer[64];
  EXPECT_EQ(::recv(fd, answer, sizeof(answer), 0), 0);  // closed without a confirmation
  ::close(fd);
  server.join();
  EXPECT_EQ(boxes, 0);
  shellServices().messageBox = nullptr;
}

TEST(DebugPipeTest, RendererSideHandshake) {
  test::ScopedAppData appData;
  std::string name = startDebugPipe();
  ASSERT_FALSE(name.empty());
  bool confirmed = false;
  for (int i = 0; i < 200 && !confirmed; ++i) {
    confirmed = waitForDebuggerThroughPipe(name, 77);
    if (!confirmed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(confirmed);
}

}  // namespace
}  // namespace tovra
