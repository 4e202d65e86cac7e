#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dataproc/src/commander.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/tree_rw_lock.h"
#include "dataproc/tests/support/tree_fixture.h"

namespace dataproc {
namespace {

using testing::plainId;

// With blocking on, readers on other threads hold the read lock while they read the committed
// stores; the editor absorbs and drops data under the write lock. Run under TSan for races.
TEST(NodeTreeLockTest, ReadersAgainstAnAbsorbingWriter) {
  testing::TreeFixture f;
  f.add(1, 1);
  f.add(2, 2, 1, "O");
  auto editor = NodeTreeEditor::attachTo(*f.tree);
  auto commander = std::make_shared<Commander>();
  TreeLock::setEnabled(true);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        TreeReadLock read;
        // The children of the page and each child's record agree within one hold.
        ChildIds children = f.index->childrenCopy(plainId(2));
        for (const auto& id : children) {
          auto record = f.tree->dataCache()->get(id);
          if (record) EXPECT_EQ(record->get(9), record->get(8) + 1);
        }
        {
          TreeReadLock nested;  // nesting only counts
          EXPECT_EQ(TreeLock::readDepth(), 2);
        }
        ++reads;
      }
    });
  }
  std::vector<NodePtr> inserted;
  for (uint32_t i = 0; i < 200; ++i) {
    auto property = testing::nodeProperty(5000 + i, 4, 0, "");
    property->set(8, i);
    property->set(9, i + 1);
    editor->insertNodes(f.tree->getNodeImpl(plainId(2)), {testing::makeNode(property)}, i);
    if (i % 3 == 2) {
      auto change = std::make_shared<entity::SharedProperty>();
      change->set(8, i * 10);
      change->set(9, i * 10 + 1);
      editor->applyChanges({{f.tree->getNodeImpl(plainId(5000 + i - 1)), change}});
    }
    if (i % 5 == 4) editor->removeNodes({f.tree->getNodeImpl(plainId(5000 + i - 4))});
    editor->commit(commander, 3);
  }
  while (reads.load() < 100) std::this_thread::yield();
  stop = true;
  for (auto& t : readers) t.join();
  TreeLock::setEnabled(false);
  EXPECT_EQ(f.index->childrenCopy(plainId(2)).size(), 200u - 40u);
}

}  // namespace
}  // namespace dataproc
