#include "bridge_service/src/deadline_list.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bridge_service;

namespace {

using Clock = DeadlineList::Clock;
using std::chrono::milliseconds;

struct Waiter : DeadlineList::Entry {
  explicit Waiter(int i) : id(i) {}
  int id;
};

// Takes the entries out in the order the list expires them, as the server's loop does: the ids
// with their deadlines relative to `t0`, in milliseconds.
std::vector<std::pair<int, long long>> Expire(DeadlineList& list, Clock::time_point t0) {
  std::vector<std::pair<int, long long>> out;
  while (DeadlineList::Entry* e = list.Earliest()) {
    out.emplace_back(static_cast<Waiter*>(e)->id,
                     std::chrono::duration_cast<milliseconds>(e->deadline() - t0).count());
    e->Disarm();
  }
  return out;
}

TEST(DeadlineList, ExpiryOrderThroughArmingRearmingAndDisarming) {
  DeadlineList slow(milliseconds(5000));
  DeadlineList fast(milliseconds(1000));
  Waiter a(1), b(2), c(3), d(4);
  const Clock::time_point t0 = Clock::now();
  using Expired = std::vector<std::pair<int, long long>>;

  EXPECT_EQ(slow.Earliest(), nullptr);
  slow.Arm(a, t0);
  slow.Arm(b, t0 + milliseconds(1));
  slow.Arm(c, t0 + milliseconds(2));
  slow.Arm(d, t0 + milliseconds(3));
  slow.Arm(a, t0 + milliseconds(4));  // re-armed: to the end, with its new deadline
  c.Disarm();                         // from the middle
  c.Disarm();                         // twice does nothing
  EXPECT_FALSE(c.IsArmed());
  fast.Arm(d, t0 + milliseconds(5));  // into another list: out of the first
  EXPECT_EQ(Expire(slow, t0), (Expired{{2, 5001}, {1, 5004}}));
  EXPECT_EQ(Expire(fast, t0), (Expired{{4, 1005}}));

  // A `now` older than the last one used never puts an entry before one armed earlier.
  fast.Arm(a, t0 + milliseconds(10));
  fast.Arm(b, t0);
  {
    Waiter gone(5);
    fast.Arm(gone, t0 + milliseconds(20));
  }  // an entry that goes away leaves its list
  fast.Arm(c, t0 + milliseconds(30));
  EXPECT_EQ(Expire(fast, t0), (Expired{{1, 1010}, {2, 1010}, {3, 1030}}));
}

TEST(DeadlineList, ListGoingFirstReleasesItsEntries) {
  Waiter a(1);
  {
    DeadlineList list(milliseconds(10));
    list.Arm(a, Clock::now());
    EXPECT_TRUE(a.IsArmed());
  }
  EXPECT_FALSE(a.IsArmed());
}

}  // namespace
