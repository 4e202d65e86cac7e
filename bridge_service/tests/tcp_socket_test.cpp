#include "bridge_service/src/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cerrno>
#include <thread>

using namespace bridge_service;

namespace {

TEST(TcpSocket, OwnershipAndFailures) {
  TcpSocket a;
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(a.Close(), kSocketError);
  EXPECT_EQ(a.Close(), kSocketError);
  EXPECT_FALSE(a.Listen(1));
  EXPECT_FALSE(a.SetReuseAddress(true));
  EXPECT_FALSE(a.SetReceiveTimeout(10));
  EXPECT_FALSE(a.Bind("127.0.0.1", 0));
  EXPECT_FALSE(a.Accept().IsValid());

  ASSERT_TRUE(a.Create());
  int fd = a.Handle();
  EXPECT_FALSE(a.Create());  // keeps the old socket
  EXPECT_EQ(a.Handle(), fd);
  for (const char* host : {"localhost", "::1", "", "127.0.0.256"}) EXPECT_FALSE(a.Bind(host, 0)) << host;
  EXPECT_EQ(a.LocalPort(), 0);  // nothing was bound
  ASSERT_TRUE(a.Bind("127.0.0.1", 0));
  EXPECT_NE(a.LocalPort(), 0);
  EXPECT_TRUE(a.SetReuseAddress(true));
  EXPECT_TRUE(a.SetReceiveTimeout(5000));

  TcpSocket b;
  ASSERT_TRUE(b.Create());
  int bfd = b.Handle();
  b = std::move(a);  // closes b's own socket first
  EXPECT_EQ(b.Handle(), fd);
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(::fcntl(bfd, F_GETFD), -1);
  EXPECT_EQ(b.Close(), 0);
  EXPECT_EQ(b.Close(), kSocketError);
}

TEST(TcpSocket, NonBlockingAccept) {
  TcpSocket listener;
  ASSERT_TRUE(listener.Create());
  ASSERT_TRUE(listener.Bind("127.0.0.1", 0));
  ASSERT_TRUE(listener.Listen(4));
  ASSERT_TRUE(listener.SetNonBlocking(true));
  EXPECT_NE(::fcntl(listener.Handle(), F_GETFL) & O_NONBLOCK, 0);
  errno = 0;
  EXPECT_FALSE(listener.AcceptNonBlocking().IsValid());  // nobody waiting: returns at once
  EXPECT_EQ(errno, EAGAIN);

  TcpSocket client;
  ASSERT_TRUE(client.Create());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(listener.LocalPort());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client.Handle(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  TcpSocket accepted = listener.AcceptNonBlocking();
  ASSERT_TRUE(accepted.IsValid());
  EXPECT_NE(::fcntl(accepted.Handle(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(accepted.Handle(), F_GETFD) & FD_CLOEXEC, 0);
  char byte;
  EXPECT_EQ(::recv(accepted.Handle(), &byte, 1, 0), -1);  // nothing sent yet: no waiting either
  EXPECT_EQ(errno, EAGAIN);

  ASSERT_TRUE(accepted.SetNonBlocking(false));
  EXPECT_EQ(::fcntl(accepted.Handle(), F_GETFL) & O_NONBLOCK, 0);
  TcpSocket empty;
  EXPECT_FALSE(empty.SetNonBlocking(true));
  EXPECT_FALSE(empty.AcceptNonBlocking().IsValid());
}

TEST(TcpSocket, ShutdownWakesBlockedAccept) {
  TcpSocket listener;
  ASSERT_TRUE(listener.Create());
  ASSERT_TRUE(listener.Bind("127.0.0.1", 0));
  ASSERT_TRUE(listener.Listen(1));
  std::thread waiter([&] { EXPECT_FALSE(listener.Accept().IsValid()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(listener.Shutdown());
  waiter.join();
}

}  // namespace
