#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "behavior/src/export/export_listeners.h"
#include "dataproc/src/tree/tree.h"
#include "schema_gen/schema.h"
#include "vexa/src/core/matrix.h"

namespace bridge {

// One encoded export result: a malloc'd block that the buffer table takes over.
using ExportResult = behavior::DataExportItem;

// What editing a frame's title publishes.
struct TitleEditRecord {
  dataproc::NodePtr node;
  float value2 = 0;
  float value3 = 0;
  int32_t unread = 0;
  float value4 = 0;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  vexa::Matrix transform;
  int32_t value5 = 0;
  float value7 = 0;
};

// Copies bytes into a new page-visible buffer: its handle, or -1.
int32_t copyToApiBuffer(const std::vector<char>& bytes);

// Where a new child goes among the parent's children, from the ids of its left and right
// neighbours (the left one wins). 0 for a parent without children; no index (logged) when both
// ids are absent or the neighbour is not among the children.
std::optional<int64_t> childIndexBetween(dataproc::ITree& tree, const dataproc::NodePtr& parent,
                                         const std::optional<std::string>& leftId,
                                         const std::optional<std::string>& rightId);
std::optional<int64_t> siblingIndexByPosition(const dataproc::NodeList& children,
                                              const std::optional<std::string>& left,
                                              const std::optional<std::string>& right);
// "[a, b, c]" of the children's position strings.
std::string formatSiblingPositions(const dataproc::NodeList& children);
// The position string of a node among its siblings (empty without one).
std::string positionOf(const dataproc::NodePtr& node);

// Adjacent repeats removed, then sorted in document order.
dataproc::NodeList sortInTreeOrder(dataproc::ITree& tree, const dataproc::NodeList& nodes);
// The id texts that name existing scene nodes, in order.
std::vector<std::string> filterSceneNodeIds(dataproc::ITree& tree, const std::vector<std::string>& ids);

// One item per result with data; each block is adopted by the buffer table.
std::vector<std::shared_ptr<Schema::ExportDataItem>> toExportDataItems(
    const std::vector<std::shared_ptr<ExportResult>>& results);
std::shared_ptr<Schema::TitleEditEvent> toTitleEditEvent(const TitleEditRecord& record);

}  // namespace bridge

namespace bridge {

// Copies a buffer's bytes out of the table and frees its handle; empty bytes for an unknown handle.
std::vector<uint8_t> takeApiBuffer(uint32_t handle);
// Takes the page's answer to a utility call out of its buffer and decodes what it can.
Schema::BridgeJsUtilCallback readJsUtilAnswer(uint32_t handle);

}  // namespace bridge
