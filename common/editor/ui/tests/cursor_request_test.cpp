#include "ui/src/cursor/cursor_request.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ui {
namespace {

class RecordingCursorListener : public CursorListener {
 public:
  void onCursorChanged(const CursorRequest& request) override { seen.push_back(request); }
  std::vector<CursorRequest> seen;
};

struct Fixture {
  std::shared_ptr<CursorState> state = std::make_shared<CursorState>();
  std::shared_ptr<RecordingCursorListener> listener = std::make_shared<RecordingCursorListener>();
  Fixture() { state->addListener(listener); }
};

TEST(CursorRequestTest, RequestNotifiesOnlyOnChange) {
  Fixture f;
  requestCursor(f.state, 7, 0);
  requestCursor(f.state, 7, 0);
  requestCursor(f.state, 7, 90);  // only the angle changes
  requestCursor(nullptr, 3, 0);
  ASSERT_EQ(f.listener->seen.size(), 2u);
  EXPECT_EQ(f.listener->seen[1].kind, 7);
  EXPECT_EQ(f.listener->seen[1].angle, 90.0f);
  EXPECT_EQ(f.state->current().angle, 90.0f);
}

TEST(CursorRequestTest, ForceNotifiesEveryTime) {
  Fixture f;
  forceCursor(f.state, 0, 0);  // equal to the initial cursor
  forceCursor(f.state, 0, 0);
  EXPECT_EQ(f.listener->seen.size(), 2u);
}

TEST(CursorRequestTest, ToolCursorTable) {
  struct Case {
    uint32_t word2, word3;
    int32_t kind;
  };
  // A sample of the table, including entries that map to the default cursor.
  const Case cases[] = {{8, 1, 7},   {8, 10, 19}, {8, 11, 17}, {8, 14, 19}, {8, 17, 10},
                        {8, 18, 10}, {4, 0, 3},   {1, 0, 20},  {10, 0, 7},  {8, 13, 0}};
  for (const Case& c : cases) {
    Fixture f;
    requestCursor(f.state, 99, 45);
    requestToolCursor(f.state, c.word2, c.word3);
    EXPECT_EQ(f.state->current().kind, c.kind) << c.word2 << "," << c.word3;
    EXPECT_EQ(f.state->current().angle, 0.0f);
  }
  Fixture f;
  requestCursor(f.state, 99, 45);
  requestToolCursor(f.state, 8, 3);  // not in the table
  requestToolCursor(f.state, 3, 8);
  EXPECT_EQ(f.state->current().kind, 99);
  EXPECT_EQ(f.listener->seen.size(), 1u);
}

}  // namespace
}  // namespace ui
