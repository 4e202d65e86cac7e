#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entity/src/utils/node_id.h"
#include "schema_gen/schema.h"

namespace entity {

class BaseNodeMixin;

// The null GUID: both numbers 0xFFFFFFFF. Unparsable identifier texts stand for it.
const Schema::GUID& nullGuid();

// Reads "s:l" or a chain "s:l;s:l;..." (unsigned 32-bit decimal numbers, nothing else). An
// invalid text is logged ("node_id is invalid: " and the text) and gives the null GUID's
// identifier; the result is never null.
NodeIdPtr convertNodeId(const std::string& text);
std::vector<NodeIdPtr> convertNodeIds(const std::vector<std::string>& texts);
// True for one or more digits, ':', one or more digits, and nothing else.
bool isGuidText(std::string_view text);
// One GUID "s:l"; null (logged as "guid_id is invalid: " and the text) for any other text or a
// number beyond 32 bits.
std::shared_ptr<Schema::GUID> parseGuid(const std::string& text);

// Appends "s:l" of one GUID.
void appendGuidText(std::string& out, const Schema::GUID& guid);
// "s:l" of one GUID.
std::string formatGuid(const Schema::GUID& guid);
// The links joined by ';'; "0:0" for a null pointer, "nullptr" for an empty handle.
std::string nodeIdToString(const NodeIdPtr& id);
std::vector<std::string> nodeIdStringsOfSet(const NodeIdSet& ids);
// The identifier text of each node's property set; "0:0" for a node without one.
std::vector<std::string> nodeIdStringsOfNodes(const std::vector<std::shared_ptr<BaseNodeMixin>>& nodes);

// Every link's GUID, first link first; empty for a null or empty identifier.
std::vector<std::shared_ptr<Schema::GUID>> node_id_to_guids(const NodeIdPtr& id);
// Every link as a GUID path; null for an empty identifier.
std::shared_ptr<Schema::GUIDPath> node_id_to_guid_path(const NodeId& id);
// The links after the first (a node's guidPath); null without a second link.
std::shared_ptr<Schema::GUIDPath> node_id_path_of(const NodeId& id);
// The links of inner followed by those of outer; either side empty gives the other.
NodeIdPtr concat_node_id(const NodeIdPtr& inner, const NodeIdPtr& outer);
// True when a's GUIDs are b's or lead them; an empty a is a prefix of an empty b only, and
// anything is a prefix of an empty b.
bool node_id_is_prefix_of(const NodeIdPtr& a, const NodeIdPtr& b);

// A fresh one-link identifier from a GUID generator (anything with generateGUID()).
template <class Generator>
NodeIdPtr generate_node_id(Generator& generator) {
  Schema::GUID guid = generator.generateGUID();
  return makeNodeIdHandle(NodeIdRegistry::instance().intern(guid, nullptr));
}

}  // namespace entity

namespace dataproc {

// The links of an identifier as text, joined by ';'; "nullptr" for an empty handle.
std::string guids_to_string(const entity::NodeId& id);
// True for a null pointer or the null GUID.
bool is_null_guid(const std::shared_ptr<const Schema::GUID>& guid);

}  // namespace dataproc
