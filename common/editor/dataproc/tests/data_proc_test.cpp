#include "dataproc/src/data_proc.h"

#include <gtest/gtest.h>

#include <memory>

#include "dataproc/src/channels/data_receiver.h"
#include "dataproc/src/commander.h"
#include "dataproc/tests/support/version_documents.h"

namespace dataproc {
namespace {

// The module's members are wired to one another: the builder builds into the module's tree, the
// context trigger has the builder and the interaction context as its observers, and every module of
// the process shares the one published set of pools.
TEST(DataProc, AssemblyWiresOneTreeAndSharesThePools) {
  const bool hadPools = entity::globalEntityPools() != nullptr;
  const uint32_t generation = entity::poolsGeneration();
  auto first = std::make_shared<DataProc>();
  const auto pools = entity::globalEntityPools();
  ASSERT_TRUE(pools);
  EXPECT_EQ(entity::poolsGeneration(), hadPools ? generation : generation + 1);
  auto second = std::make_shared<DataProc>();
  EXPECT_EQ(entity::globalEntityPools(), pools);
  EXPECT_EQ(entity::poolsGeneration(), hadPools ? generation : generation + 1);
  EXPECT_NE(first->tree(), second->tree());

  const auto& observers = first->contextTrigger()->observers();
  ASSERT_EQ(observers.size(), 2u);
  EXPECT_EQ(observers[0].get(), static_cast<foundation::ContextListener*>(first->builder().get()));
  EXPECT_EQ(observers[1].get(), static_cast<foundation::ContextListener*>(first->interactionContext().get()));
  EXPECT_EQ(first->committers()->contextTrigger, first->contextTrigger());
  EXPECT_TRUE(first->committers()->objects.empty());
  EXPECT_TRUE(first->sharedList()->empty());
  EXPECT_EQ(first->callbackRegistry()->callbacks.max_load_factor(), 1.0f);

  // A version run through a commander whose changes reach the module's builder lands in its tree.
  auto commander = std::make_shared<Commander>();
  commander->addListener(std::make_shared<ChangeSetForwarder>(first->builder()));
  DataReceiver receiver(commander);
  auto doc = testing::sampleDocument();
  testing::Bytes bytes = testing::versionMessage(doc.changes, doc.blobs);
  receiver.receiveVersion(bytes.data(), bytes.size());
  ASSERT_TRUE(first->tree()->document());
  EXPECT_EQ(first->tree()->document()->nodeId()->guid().localNumber(), 1u);
  EXPECT_FALSE(second->tree()->document());
  first->guidGenerator()->onSessionChanged(9);
  auto saved = testing::decodeMessageOf(first->builder()->saveVersion());
  ASSERT_TRUE(saved && saved->sessionID());
  EXPECT_EQ(*saved->sessionID(), 9u);
}

}  // namespace
}  // namespace dataproc
