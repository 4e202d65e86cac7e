// The interaction-state writer: the rules tying mode, tool and editing sub-state together (with
// and without a mode policy), stage scopes, the text setting and the pending page change.
#include "foundation/src/context/context_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation {
namespace {

entity::NodeIdPtr pageId(uint32_t local) {
  return entity::makeNodeIdHandle(
      entity::NodeIdRegistry::instance().intern(entity::makeGuid(5, local), nullptr));
}

struct Policy : ModePolicy {
  int32_t tool;
  std::unordered_set<int32_t> tools;
  Policy(int32_t t, std::unordered_set<int32_t> allowed) : tool(t), tools(std::move(allowed)) {}
  int32_t defaultTool() const override { return tool; }
  const std::unordered_set<int32_t>& allowedTools() const override { return tools; }
};

struct Heard : ContextListener {
  std::vector<std::pair<Mode, Mode>> modes;
  std::vector<std::pair<StageScope, StageScope>> scopes;
  std::vector<std::pair<entity::NodeIdPtr, entity::NodeIdPtr>> pages;
  void onModeChanged(const Mode& o, const Mode& n) override { modes.emplace_back(o, n); }
  void onStageScopeChanged(const StageScope& o, const StageScope& n) override { scopes.emplace_back(o, n); }
  void onPageChanged(const entity::NodeIdPtr& o, const entity::NodeIdPtr& n) override {
    pages.emplace_back(o, n);
  }
};

enum class Op { Editing, Tool, Mode };

TEST(ContextWriter, ModeSetterRules) {
  struct Case {
    std::string name;
    Mode start;
    // Default tool and allowed tools of the policy; no policy when `policy` is false.
    bool policy;
    int32_t defaultTool;
    std::unordered_set<int32_t> allowed;
    Op op;
    int32_t value;
    Mode expected;  // equal to `start` when nothing may change
  };
  const std::vector<Case> cases = {
      {"editing implies the editing tool", {0, 2, 0}, false, 0, {}, Op::Editing, 17, {0, 8, 17}},
      {"editing back to none keeps the tool", {0, 8, 17}, false, 0, {}, Op::Editing, 0, {0, 8, 0}},
      {"no editing in mode 3", {3, 2, 0}, false, 0, {}, Op::Editing, 17, {3, 2, 0}},
      {"mode 8 policy refusing the editing tool", {8, 2, 0}, true, 2, {2}, Op::Editing, 17, {8, 2, 0}},
      {"mode 8 without policy", {8, 2, 0}, false, 0, {}, Op::Editing, 17, {8, 8, 17}},
      {"mode 8 policy allowing the editing tool", {8, 2, 0}, true, 2, {8}, Op::Editing, 13, {8, 8, 13}},
      {"same editing value", {0, 8, 17}, false, 0, {}, Op::Editing, 17, {0, 8, 17}},
      {"tool refused by the policy", {0, 5, 3}, true, 1, {1, 2}, Op::Tool, 5, {0, 5, 3}},
      {"tool allowed", {0, 2, 3}, true, 1, {5}, Op::Tool, 5, {0, 5, 0}},
      {"same tool", {0, 5, 3}, true, 1, {5}, Op::Tool, 5, {0, 5, 3}},
      {"tool without policy is allowed", {0, 2, 3}, false, 0, {}, Op::Tool, 5, {0, 5, 0}},
      {"mode takes the default tool", {0, 3, 17}, true, 4, {4}, Op::Mode, 6, {6, 4, 0}},
      {"same mode", {6, 3, 17}, true, 4, {4}, Op::Mode, 6, {6, 3, 17}},
      {"mode without policy keeps the tool", {0, 3, 17}, false, 0, {}, Op::Mode, 6, {6, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_shared<ContextState>();
    *state->mode = c.start;
    if (c.policy) state->policy = std::make_shared<Policy>(c.defaultTool, c.allowed);
    auto trigger = std::make_shared<ContextTrigger>();
    auto heard = std::make_shared<Heard>();
    trigger->addObserver(heard);
    ContextWriter writer(state, trigger);
    if (c.op == Op::Editing) writer.setEditing(c.value);
    if (c.op == Op::Tool) writer.setTool(c.value);
    if (c.op == Op::Mode) writer.setMode(c.value);
    EXPECT_TRUE(*state->mode == c.expected);
    if (c.expected == c.start) {
      EXPECT_TRUE(heard->modes.empty());
    } else {
      ASSERT_EQ(heard->modes.size(), 1u);
      EXPECT_TRUE(heard->modes[0].first == c.start);
      EXPECT_TRUE(heard->modes[0].second == c.expected);
    }
  }
}

TEST(ContextWriter, StageScopeAndText) {
  auto state = std::make_shared<ContextState>();
  auto trigger = std::make_shared<ContextTrigger>();
  auto heard = std::make_shared<Heard>();
  trigger->addObserver(heard);
  trigger->addObserver(nullptr);
  EXPECT_EQ(trigger->observers().size(), 1u);
  ContextWriter writer(state, trigger);

  EXPECT_FALSE(writer.setStageScope(StageScope{}));
  EXPECT_TRUE(writer.setStageScope(StageScope{1, pageId(1)}));
  // The same identifier through another handle is the same scope.
  EXPECT_FALSE(writer.setStageScope(StageScope{1, pageId(1)}));
  EXPECT_TRUE(writer.setStageScope(StageScope{1, nullptr}));
  EXPECT_TRUE(writer.setStageScope(StageScope{2, nullptr}));
  ASSERT_EQ(heard->scopes.size(), 3u);
  EXPECT_TRUE(heard->scopes[1].first == (StageScope{1, pageId(1)}));
  EXPECT_EQ(heard->scopes[1].second.node, nullptr);

  writer.setText("zh-CN");
  writer.setText("");
  EXPECT_EQ(state->text, "zh-CN");
  EXPECT_TRUE(heard->modes.empty());
}

TEST(PendingPageChangeFirer, FiresOnceForItsPage) {
  auto holder = std::make_shared<PendingPageChangeHolder>();
  auto trigger = std::make_shared<ContextTrigger>();
  auto heard = std::make_shared<Heard>();
  trigger->addObserver(heard);
  PendingPageChangeFirer firer(holder, trigger);
  firer.fireIfPending(pageId(2));  // nothing pending
  holder->set(PendingPageChange{pageId(1), pageId(2)});
  firer.fireIfPending(nullptr);
  firer.fireIfPending(pageId(3));
  EXPECT_NE(holder->pendingPage(), nullptr);
  firer.fireIfPending(pageId(2));
  firer.fireIfPending(pageId(2));
  ASSERT_EQ(heard->pages.size(), 1u);
  EXPECT_TRUE(entity::NodeIdEqual()(heard->pages[0].first, pageId(1)));
  EXPECT_TRUE(entity::NodeIdEqual()(heard->pages[0].second, pageId(2)));
  EXPECT_EQ(holder->pendingPage(), nullptr);
}

}  // namespace
}  // namespace foundation
