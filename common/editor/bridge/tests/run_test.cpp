#include "bridge/include/bridge/base/run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bridge {
namespace {

using foundation::TaskChannel;
using foundation::ThreadChannel;

std::shared_ptr<HandlerContext> context(int32_t kind, std::string tag) {
  auto c = std::make_shared<HandlerContext>();
  c->kind = kind;
  c->tag = std::move(tag);
  return c;
}

std::shared_ptr<Schema::BridgeResult> resultWithCode(uint32_t code) {
  auto r = std::make_shared<Schema::BridgeResult>();
  r->set_code(code);
  return r;
}

// The tag the work sees for each context, with "outer" current on the calling thread; the
// caller's tag is unchanged afterwards.
TEST(RunTest, SelectsTheCommitTagAndRestoresTheCallersTag) {
  struct Case {
    std::shared_ptr<HandlerContext> context;
    std::string seen;
  };
  const Case cases[] = {
      {context(3, "abc"), "abc"}, {context(3, ""), ""}, {context(2, "abc"), "outer"},
      {context(0, ""), "outer"},  {nullptr, "outer"},
  };
  dataproc::CommitTagScope outer("outer");
  for (const ThreadChannel channel : {ThreadChannel::MainThreadPosted, ThreadChannel::MainQueue}) {
    for (const Case& c : cases) {
      std::string seen = "unset";
      auto result = bridge::Run(channel, c.context, [&] {
        seen = dataproc::current_commit_tag();
        return resultWithCode(7);
      });
      EXPECT_EQ(seen, c.seen);
      ASSERT_TRUE(result);
      EXPECT_EQ(*result->code(), 7u);
      EXPECT_EQ(dataproc::current_commit_tag(), "outer");
    }
  }
}

TEST(RunTest, RethrowsTheWorksExceptionAndLeavesNoTagBehind) {
  dataproc::CommitTagScope outer("before");
  EXPECT_THROW(
      bridge::Run(ThreadChannel::MainThreadPosted, context(3, "failed"),
                  []() -> std::shared_ptr<Schema::BridgeResult> { throw std::runtime_error("boom"); }),
      std::runtime_error);
  EXPECT_EQ(dataproc::current_commit_tag(), "before");
  std::string seen;
  auto result = bridge::Run(ThreadChannel::MainThreadPosted, context(3, "next"), [&] {
    seen = dataproc::current_commit_tag();
    return std::shared_ptr<Schema::BridgeResult>();
  });
  EXPECT_EQ(seen, "next");
  EXPECT_FALSE(result);
}

TEST(RunTest, MessageOfTheRethrownExceptionIsKept) {
  try {
    bridge::Run(ThreadChannel::MainQueue, nullptr,
                []() -> std::shared_ptr<Schema::BridgeResult> { throw std::invalid_argument("bad input"); });
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "bad input");
  }
}

// Single-threaded mode has no main-thread check: another thread may call Run.
TEST(RunTest, RunsFromAnotherThreadInSingleThreadedMode) {
  ASSERT_FALSE(foundation::IsMultiThreaded());
  uint32_t code = 0;
  std::thread([&] {
    auto r = bridge::Run(ThreadChannel::MainThreadPosted, nullptr, [] { return resultWithCode(5); });
    code = r ? *r->code() : 0;
  }).join();
  EXPECT_EQ(code, 5u);
}

// Threads that run throwing and tagged work at once each keep their own tag.
TEST(RunTest, ConcurrentCallersKeepTheirOwnTags) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string own = "thread-" + std::to_string(t);
      dataproc::CommitTagScope scope(own);
      for (int i = 0; i < 200; ++i) {
        const std::string tag = own + "-" + std::to_string(i);
        try {
          bridge::Run(ThreadChannel::MainThreadPosted, context(3, tag),
                      [&]() -> std::shared_ptr<Schema::BridgeResult> {
                        if (dataproc::current_commit_tag() != tag) ++wrong;
                        if (i % 2) throw std::runtime_error(tag);
                        return nullptr;
                      });
        } catch (const std::runtime_error& e) {
          if (e.what() != tag) ++wrong;
        }
        if (dataproc::current_commit_tag() != own) ++wrong;
        std::string posted;
        bridge::Post(TaskChannel::MainQueueAsync, context(3, tag),
                     [&] { posted = dataproc::current_commit_tag(); });
        if (posted != tag) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(PostTest, CarriesTheTagSelectedAtPostingTime) {
  dataproc::CommitTagScope outer("poster");
  auto ctx = context(3, "posted");
  std::string seen;
  bridge::Post(TaskChannel::MainQueueAsync, ctx, [&] { seen = dataproc::current_commit_tag(); });
  EXPECT_EQ(seen, "posted");
  EXPECT_EQ(dataproc::current_commit_tag(), "poster");

  // On the compute pool the work runs later on a worker; the context changed after posting
  // does not reach it.
  std::string later;
  bridge::Post(TaskChannel::Compute, ctx, [&] { later = dataproc::current_commit_tag(); });
  ctx->tag = "changed";
  ASSERT_TRUE(foundation::WaitIdle(TaskChannel::Compute, 10000));
  EXPECT_EQ(later, "posted");

  std::string inherited;
  bridge::Post(TaskChannel::MainQueueAsync, nullptr, [&] { inherited = dataproc::current_commit_tag(); });
  EXPECT_EQ(inherited, "poster");
}

TEST(PostTest, RestoresTheTagWhenTheWorkThrows) {
  dataproc::CommitTagScope outer("kept");
  EXPECT_THROW(bridge::Post(TaskChannel::Caller, context(3, "thrown"), [] { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(dataproc::current_commit_tag(), "kept");
}

}  // namespace
}  // namespace bridge
