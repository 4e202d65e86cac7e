#include "single_instance_guard.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "command_line.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

// Serves the guard on another thread, as the running instance's UI loop would.
class Server {
 public:
  explicit Server(SingleInstanceGuard& guard)
      : thread_([this, &guard] {
          while (!stop_) {
            guard.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~Server() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int connectRaw(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(SingleInstanceGuardTest, SecondGuardForwardsItsCommandLine) {
  test::ScopedAppData appData;
  setProcessArguments({"/opt/Tovra", "velquin://open?url=x", "--flag"});
  SingleInstanceGuard first("TovraTest");
  ASSERT_EQ(first.acquire(), SingleInstanceGuard::kInstance);
  struct stat st {};
  ASSERT_EQ(::stat(userPrivateFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::vector<std::u16string> received;
  first.setCommandLineHandler([&](const std::u16string& text) { received.push_back(text); });
  {
    Server server(first);
    SingleInstanceGuard second("TovraTest");
    EXPECT_EQ(second.acquire(), SingleInstanceGuard::kForwarded);
    EXPECT_TRUE(second.sendActivation());
  }
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], u"/opt/Tovra velquin://open?url=x --flag");
  first.release();
  // Released: the next guard becomes the instance.
  SingleInstanceGuard third("TovraTest");
  EXPECT_EQ(third.acquire(), SingleInstanceGuard::kInstance);
  setProcessArguments({});
}

TEST(SingleInstanceGuardTest, SubProcessesAndUnreachableInstances) {
  test::ScopedAppData appData;
  setProcessArguments({"/opt/Tovra", "--type=renderer"});
  SingleInstanceGuard child("TovraTest");
  EXPECT_EQ(child.acquire(), SingleInstanceGuard::kInstance);
  EXPECT_EQ(child.listenFd(), -1);
  setProcessArguments({"/opt/Tovra"});
  // The mutex is held by an instance that has no socket (still starting): not reached.
  platform::NamedMutex holder;
  ASSERT_EQ(holder.create("Local\\TovraTest_SingleInstanceMutex"),
            platform::NamedMutex::CreateResult::kCreated);
  SingleInstanceGuard late("TovraTest");
  EXPECT_EQ(late.acquire(), SingleInstanceGuard::kUnguarded);
  setProcessArguments({});
}

TEST(SingleInstanceGuardTest, ReceiverChecksRecords) {
  test::ScopedAppData appData;
  setProcessArguments({"/opt/Tovra"});
  SingleInstanceGuard guard("TovraTest");
  ASSERT_EQ(guard.acquire(), SingleInstanceGuard::kInstance);
  std::vector<std::u16string> received;
  guard.setCommandLineHandler([&](const std::u16string& text) { received.push_back(text); });
  Server server(guard);
  auto send = [&](const std::string& bytes) {
    int fd = connectRaw(guard.socketPath());
    EXPECT_GE(fd, 0);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    ssize_t n = ::recv(fd, &answer, 1, 0);
    ::close(fd);
    return n == 1 && answer == 1;
  };
  auto record = [](uint32_t tag, const std::string& payload, uint32_t length) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((tag >> (8 * i)) & 0xFF));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    return out + payload;
  };
  // Not NUL-terminated: cut at length / 2 units; a NUL ends the text early.
  EXPECT_TRUE(send(record(kForwardTag, std::string("a\0b\0c", 5), 5)));
  EXPECT_TRUE(send(record(kForwardTag, std::string("x\0\0\0y\0", 6), 6)));
  // A foreign tag and an empty payload are answered but reach no handler.
  EXPECT_TRUE(send(record(0x12345678, std::string("z\0", 2), 2)));
  EXPECT_TRUE(send(record(kForwardTag, "", 0)));
  // Over the cap, or shorter than announced: dropped unanswered.
  EXPECT_FALSE(send(record(kForwardTag, "", kMaxForwardBytes + 1)));
  EXPECT_FALSE(send(record(kForwardTag, "ab", 10)));
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], u"ab");
  EXPECT_EQ(received[1], u"x");
  EXPECT_EQ(decodeForwardedCommandLine(encodeForwardedCommandLine(u"h\u00e9\U0001F600")),
            u"h\u00e9\U0001F600");
  setProcessArguments({});
}

TEST(CommandLineTest, JoinQuotesBlanksAndQuotes) {
  struct Case {
    std::vector<std::string> args;
    std::string joined;
  };
  const Case cases[] = {
      {{"/a/Tovra", "--x=1"}, "/a/Tovra --x=1"}, {{"/a b/Tovra", ""}, "\"/a b/Tovra\" \"\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},    {{"a\\\"b"}, "\"a\\\\\\\"b\""},
      {{"trail\\ x\\"}, "\"trail\\ x\\\\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(joinCommandLine(c.args), c.joined);
}

}  // namespace
}  // namespace tovra
