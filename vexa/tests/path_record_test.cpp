#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "vexa/src/core/path.h"

namespace vexa {
namespace {

TEST(PathRecordTest, BoundsAreThoseOfTheControlPoints) {
  EXPECT_EQ(Path().getBounds(), Rect::MakeEmpty());
  Path curve;
  curve.moveTo(0, 0);
  curve.quadTo(50, 100, 100, 0);
  EXPECT_EQ(curve.getBounds(), Rect::MakeLTRB(0, 0, 100, 100));
  Path broken;
  broken.moveTo(0, 0);
  broken.lineTo(NAN, 5);
  EXPECT_EQ(broken.getBounds(), Rect::MakeEmpty());
}

TEST(PathRecordTest, KeysFollowTheRecord) {
  Path a;
  a.moveTo(1, 2);
  a.lineTo(10, 20);
  Path b = a;
  UniqueKey key = PathRef::GetUniqueKey(a);
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(PathRef::GetUniqueKey(b), key);
  EXPECT_EQ(b.getBounds(), Rect::MakeLTRB(1, 2, 10, 20));
  b.transform(Matrix::MakeTrans(-1, 0));  // writing detaches b from the shared record
  EXPECT_NE(PathRef::GetUniqueKey(b), key);
  EXPECT_EQ(PathRef::GetUniqueKey(a), key);
  EXPECT_EQ(b.getBounds(), Rect::MakeLTRB(0, 2, 9, 20));
  EXPECT_EQ(a.getBounds(), Rect::MakeLTRB(1, 2, 10, 20));
}

TEST(PathRecordTest, AccessAndKeyDomainLifetime) {
  Path a;
  a.moveTo(0, 0);
  a.lineTo(5, 5);
  Path b = a;
  // Reading does not detach; writing a shared record copies it.
  EXPECT_EQ(&PathRef::ReadAccess(a), &PathRef::ReadAccess(b));
  UniqueKey key = PathRef::GetUniqueKey(a);
  EXPECT_EQ(key.useCount(), 2);  // the record and this key
  PathRef::WriteAccess(b).lineTo(9, 1);
  EXPECT_FALSE(b.sharesRecordWith(a));
  EXPECT_EQ(PathRef::ReadAccess(a).countPoints(), 2);
  EXPECT_EQ(PathRef::ReadAccess(b).countPoints(), 3);
  EXPECT_EQ(PathRef::GetUniqueKey(a), key);

  // Writing an unshared record releases its domain; keys taken before keep theirs alive.
  PathRef::WriteAccess(a).lineTo(1, 9);
  EXPECT_EQ(key.useCount(), 1);
  EXPECT_NE(PathRef::GetUniqueKey(a), key);
  EXPECT_EQ(a.getBounds(), Rect::MakeLTRB(0, 0, 5, 9));
  {
    Path temporary = a;
    UniqueKey held = PathRef::GetUniqueKey(temporary);
    a.reset();
    EXPECT_EQ(held.useCount(), 2);
  }
}

TEST(PathRecordTest, ConcurrentReadersAgree) {
  Path path;
  path.addOval(Rect::MakeLTRB(0, 0, 30, 40));
  std::vector<UniqueKey> keys(8);
  std::vector<Rect> bounds(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      Path copy = path;
      keys[i] = PathRef::GetUniqueKey(copy);
      bounds[i] = copy.getBounds();
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int i = 1; i < 8; ++i) {
    EXPECT_EQ(keys[i], keys[0]);
    EXPECT_EQ(bounds[i], bounds[0]);
  }
}

}  // namespace
}  // namespace vexa
