// The logic container over a data-processing module: its tree is the module's, and the platform
// holder keeps the first value it is given.
#include "logic/src/logic.h"

#include <gtest/gtest.h>

#include "dataproc/src/data_proc.h"

namespace logic {
namespace {

TEST(Logic, SharesTheTreeAndSetsThePlatformOnce) {
  auto dataProc = std::make_shared<dataproc::DataProc>();
  Logic logic(dataProc);
  EXPECT_EQ(logic.tree(), dataProc->tree());
  EXPECT_NE(logic.contextCollection(), nullptr);
  EXPECT_EQ(logic.platform().get(), interaction::Platform::Unknown);
  logic.platform().set(interaction::detectPlatform("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
  logic.platform().set(interaction::Platform::Mac);
  EXPECT_EQ(logic.platform().get(), interaction::Platform::Windows);
  Logic empty(nullptr);
  EXPECT_EQ(empty.tree(), nullptr);
}

}  // namespace
}  // namespace logic
