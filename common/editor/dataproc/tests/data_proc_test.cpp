#include "dataproc/src/data_proc.h"

#include <gtest/gtest.h>

#include <memory>

#include "dataproc/src/channels/data_receiver.h"
#include "dataproc/src/collab/collab_state_machine.h"
#include "dataproc/src/commander.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/tests/support/collab_fixture.h"
#include "dataproc/tests/support/version_documents.h"

namespace dataproc {
namespace {

// The module's members are wired to one another: the builder builds into the module's tree, the
// context trigger has the builder, the interaction context and the collaboration client as its
// observers, the display reader shows the editor's display overrides, and every module of the
// process shares the one published set of pools.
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
  ASSERT_EQ(observers.size(), 3u);
  EXPECT_EQ(observers[0].get(), static_cast<foundation::ContextListener*>(first->builder().get()));
  EXPECT_EQ(observers[1].get(), static_cast<foundation::ContextListener*>(first->interactionContext().get()));
  EXPECT_EQ(observers[2].get(), static_cast<foundation::ContextListener*>(first->collab().get()));
  EXPECT_EQ(first->committers()->contextTrigger, first->contextTrigger());
  EXPECT_NE(first->collab(), second->collab());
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
  // The module's generator follows the collaboration session.
  first->collab()->onSessionIdChanged(9);
  auto saved = testing::decodeMessageOf(first->builder()->saveVersion());
  ASSERT_TRUE(saved && saved->sessionID());
  EXPECT_EQ(*saved->sessionID(), 9u);
  EXPECT_EQ(second->guidGenerator()->sessionID(), 1u);

  // Display-only values the editor lays over a node are what the display reader shows.
  auto frame =
      entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(*testing::guidOf(3, 10), nullptr));
  EXPECT_FALSE(first->displayReader()->hasOverride(frame));
  auto shown = std::make_shared<entity::SharedProperty>();
  shown->set(8, 77);
  first->readerClient()->replaceAll({{frame, shown}});
  EXPECT_TRUE(first->displayReader()->hasOverride(frame));
  EXPECT_EQ(first->displayReader()->getNode(frame)->propertyView()->get(8), 77u);
  first->readerClient()->clear();
  EXPECT_FALSE(first->displayReader()->hasOverride(frame));
}

// A commit through the tree editor reaches the module's collaboration client as the local user's
// change; live, it leaves at once as a mutation through the module's sender, stamped with the
// collaboration session, and waits in the cache of unconfirmed messages.
TEST(DataProc, EditorCommitsLeaveAsMutations) {
  DataProc module;
  auto sent = std::make_shared<testing::SentMessages>();
  module.sharedList()->addListener(sent);
  auto loader = std::make_shared<Commander>();
  loader->addListener(std::make_shared<ChangeSetForwarder>(module.builder()));
  DataReceiver receiver(loader);
  auto doc = testing::sampleDocument();
  testing::Bytes bytes = testing::versionMessage(doc.changes, doc.blobs);
  receiver.receiveVersion(bytes.data(), bytes.size());
  ASSERT_TRUE(module.tree()->document());

  auto collab = module.collab();
  auto frameId =
      entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(*testing::guidOf(3, 10), nullptr));
  NodeTreeEditor* editor = module.tree()->editor();
  ASSERT_NE(editor, nullptr);
  auto edit = [&](uint32_t value) {
    auto property = std::make_shared<entity::SharedProperty>();
    property->set(8, value);
    editor->applyChanges({{module.tree()->getNodeImpl(frameId), property}});
    editor->commit(module.committers(), 3);
  };

  // Not yet negotiated: the change is kept for later, nothing is sent.
  collab->setConnectionState(kCollabConnected);
  collab->onSessionIdChanged(7);
  edit(5);
  EXPECT_TRUE(sent->messages.empty());
  ASSERT_EQ(collab->pendingLocalChanges().size(), 1u);

  // Live: the kept change and the next one go out as mutations of the changed field.
  collab->stateMachine().enterNormal();
  edit(6);
  auto mutations = sent->ofType(1);
  ASSERT_FALSE(mutations.empty());
  size_t carried = 0;
  for (const auto& message : mutations) {
    ASSERT_TRUE(message->sessionID());
    EXPECT_EQ(*message->sessionID(), 7u);
    ASSERT_TRUE(message->mutation() && message->mutation()->nodeChanges());
    for (const auto& change : *message->mutation()->nodeChanges()) {
      ASSERT_TRUE(change && change->guid());
      EXPECT_EQ(change->guid()->localNumber(), 10u);
      if (change->hasField(8)) ++carried;
    }
  }
  EXPECT_GE(carried, 1u);
  EXPECT_TRUE(collab->pendingLocalChanges().empty());
  EXPECT_EQ(collab->localCache().size(), mutations.size());
  EXPECT_EQ(module.guidGenerator()->sessionID(), 7u);
}

}  // namespace
}  // namespace dataproc
