#pragma once

// VERSION documents for the build tests, the fuzz targets and the load benchmark, and the pipeline
// that turns one into a node tree.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataproc/src/channels/data_receiver.h"
#include "dataproc/src/commander.h"
#include "dataproc/src/tree/builder/node_tree_builder.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/tree/tree.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/nodes/base_node.h"
#include "entity/src/pools/entity_pools.h"
#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema.h"

namespace dataproc::testing {

using NodeChangePtr = std::shared_ptr<Schema::NodeChange>;
using NodeChanges = std::vector<NodeChangePtr>;
using Bytes = std::vector<uint8_t>;

inline std::shared_ptr<Schema::GUID> guidOf(uint32_t session, uint32_t local) {
  auto guid = std::make_shared<Schema::GUID>();
  guid->set_sessionNumber(session);
  guid->set_localNumber(local);
  return guid;
}

// A node change with a guid (local 0: none), a type (0: none), a parent (local 0: none) at a
// position, and a name.
inline NodeChangePtr docNode(uint32_t local, uint32_t type, uint32_t parent = 0,
                             const std::string& position = "O", const std::string& name = std::string(),
                             uint32_t session = 3) {
  enginePools();
  auto change = std::make_shared<Schema::NodeChange>();
  if (local) change->set_guid(guidOf(session, local));
  if (type) change->set_type(Schema::NodeType(type));
  if (parent) {
    auto index = std::make_shared<Schema::ParentIndex>();
    index->set_guid(guidOf(session, parent));
    index->set_position(position);
    change->set_parentIndex(index);
  }
  if (!name.empty()) change->set_name(name);
  return change;
}

inline std::shared_ptr<Schema::Paint> solidPaint(float r, float g, float b) {
  auto paint = std::make_shared<Schema::Paint>();
  paint->set_type(Schema::PaintType(0));
  auto color = std::make_shared<Schema::Color>();
  color->set_r(r);
  color->set_g(g);
  color->set_b(b);
  color->set_a(1);
  paint->set_color(color);
  paint->set_opacity(1);
  return paint;
}

inline std::shared_ptr<Schema::Path> blobPath(uint32_t blobIndex) {
  auto path = std::make_shared<Schema::Path>();
  path->set_windingRule(0);
  path->set_commandsBlob(blobIndex);
  return path;
}

inline std::shared_ptr<Schema::Blob> blobOf(std::vector<uint8_t> bytes) {
  auto blob = std::make_shared<Schema::Blob>();
  blob->set_bytes(bytes);
  return blob;
}

inline Bytes encodeMessage(const Schema::Message& message) {
  kiwi::ByteBuffer bb;
  if (!message.encode(bb)) return {};
  return Bytes(bb.data(), bb.data() + bb.size());
}

// The Kiwi bytes of a Message (type 0) whose version holds the node changes and blobs.
inline Bytes versionMessage(const NodeChanges& changes,
                            const std::vector<std::shared_ptr<Schema::Blob>>& blobs = {},
                            bool withVersion = true) {
  Schema::Message message;
  message.set_type(0);
  if (withVersion) {
    auto version = std::make_shared<Schema::Version>();
    version->set_nodeChanges(changes);
    if (!blobs.empty()) version->set_blobs(blobs);
    message.set_version(version);
  }
  return encodeMessage(message);
}

inline std::shared_ptr<Schema::Message> decodeMessageOf(const Bytes& bytes) {
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  auto message = std::make_shared<Schema::Message>();
  if (!message->decode(bb, nullptr)) return nullptr;
  return message;
}

// A small document: the document, two pages, frames with fills and a path in a blob, an instance
// with a child, text-like names.
struct SampleDocument {
  NodeChanges changes;
  std::vector<std::shared_ptr<Schema::Blob>> blobs;
};

inline SampleDocument sampleDocument() {
  SampleDocument doc;
  doc.blobs.push_back(blobOf({1, 2, 3, 4, 5}));
  doc.blobs.push_back(blobOf({9, 8, 7}));
  doc.changes.push_back(docNode(1, 1, 0, "", "Document"));
  doc.changes.push_back(docNode(2, 2, 1, "a", "Page 1"));
  doc.changes.push_back(docNode(3, 2, 1, "b", "Page 2"));
  auto frame = docNode(10, 4, 2, "a", "Frame");
  frame->set_fillPaints({solidPaint(1, 0, 0), solidPaint(0, 0, 1)});
  doc.changes.push_back(frame);
  auto vector = docNode(11, 6, 10, "a", "Vector");
  vector->set_fillGeometry({blobPath(0), blobPath(1)});
  doc.changes.push_back(vector);
  auto rect = docNode(12, 7, 10, "b", "Rect");
  rect->set_fillPaints({solidPaint(1, 0, 0), solidPaint(0, 0, 1)});
  rect->set_strokePaints({});
  doc.changes.push_back(rect);
  doc.changes.push_back(docNode(13, 16, 3, "a", "Instance"));
  doc.changes.push_back(docNode(14, 7, 13, "a", "Inside instance"));
  return doc;
}

// A tree with its editor, node cache, structure and builder; the commander hands the change sets it
// applies to the builder.
struct BuildPipeline {
  std::shared_ptr<NodeTree> tree = NodeTree::create();
  std::shared_ptr<NodeCache> cache = std::make_shared<NodeCache>();
  std::shared_ptr<TreeTopology> topology = std::make_shared<TreeTopology>();
  std::shared_ptr<GUIDGenerator> guids = std::make_shared<GUIDGenerator>();
  std::shared_ptr<NodeTreeBuilder> builder;
  std::shared_ptr<Commander> commander = std::make_shared<Commander>();
  std::shared_ptr<DataReceiver> receiver;

  BuildPipeline() {
    enginePools();
    tree->setNodeFactory([](const std::shared_ptr<entity::SharedProperty>& property) {
      return entity::make_scene_node(property);
    });
    NodeTreeEditor::attachTo(*tree);
    builder = std::make_shared<NodeTreeBuilder>(tree, cache, topology, guids);
    commander->addListener(std::make_shared<ChangeSetForwarder>(builder));
    receiver = std::make_shared<DataReceiver>(commander);
  }

  // Every node the data cache holds, by guid: (session, local) -> field words but guid.
  std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, uint32_t>> nodeFields() const {
    std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, uint32_t>> out;
    tree->dataCache()->forEach(
        [&out](const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& p) {
          if (!id || !p) return;
          auto& fields = out[{id->guid().sessionNumber(), id->guid().localNumber()}];
          for (const auto& pair : p->fields())
            if (pair.field != 1) fields[pair.field] = pair.value;
        });
    return out;
  }
};

// The field words of node changes by guid (guid field left out).
inline std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, uint32_t>> fieldsByGuid(
    const NodeChanges& changes) {
  std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, uint32_t>> out;
  for (const auto& change : changes) {
    if (!change || !change->guid()) continue;
    auto& fields = out[{change->guid()->sessionNumber(), change->guid()->localNumber()}];
    for (const auto& pair : change->fields())
      if (pair.field != 1) fields[pair.field] = pair.value;
  }
  return out;
}

}  // namespace dataproc::testing
