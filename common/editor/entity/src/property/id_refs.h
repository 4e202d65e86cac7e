#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>

#include "entity/src/nodes/base_node.h"
#include "schema_gen/schema.h"

namespace entity {

using IdRef = std::shared_ptr<const Schema::StyleId>;

// True when the reference is empty: null, a null GUID, or no GUID and no complete asset reference
// (when a GUID is present the asset reference is not looked at).
bool isIdRefUnresolved(const IdRef& ref);
inline bool isEmptyIdRef(const IdRef& ref) {
  return isIdRefUnresolved(ref);
}
// Equal when both are empty; otherwise equal GUIDs (or both absent) and the same asset reference
// object or equal complete ones.
bool idRefsEqual(const IdRef& a, const IdRef& b);

struct IdRefHash {
  size_t operator()(const IdRef& ref) const;
};
struct IdRefEqual {
  bool operator()(const IdRef& a, const IdRef& b) const { return idRefsEqual(a, b); }
};
// A set of references; made with 8 buckets and a maximum load factor of 1.
class IdRefSet : public std::unordered_set<IdRef, IdRefHash, IdRefEqual> {
 public:
  IdRefSet() : std::unordered_set<IdRef, IdRefHash, IdRefEqual>(8) { max_load_factor(1.0f); }
  // Moves the other set's elements that are not yet present.
  void mergeFrom(IdRefSet&& other) { merge(other); }
};

// A new reference whose GUID is the null GUID and which has no asset reference.
std::shared_ptr<Schema::StyleId> makeEmptyIdRef();

// The style-id fields of nodes by style type (1 fill, 2 stroke, 3 text, 4 effect, 6 grid).
std::optional<uint32_t> styleIdField(uint32_t styleType);
// The node type that holds a style of the type (0 for none), and the type it is listed as.
uint32_t styleHolderNodeType(uint32_t styleType);
uint32_t styleListType(uint32_t styleType);
bool isFillOrTextStyleType(uint32_t styleType);

// Fields 19, 20, 84 and 83 of the node through its view and the published pools; null when absent.
IdRef resolveStyleIdForFill(const BaseNodeMixin& node);
IdRef resolveStyleIdForStrokeFill(const BaseNodeMixin& node);
IdRef resolveStyleIdForEffect(const BaseNodeMixin& node);
IdRef resolveStyleIdForText(const BaseNodeMixin& node);
// Field 85 of a property reader, without a presence test.
IdRef resolveStyleIdForGrid(const std::shared_ptr<const SharedPropertyGetter>& reader);
// The node's style reference of a style type; null for other nodes and types.
IdRef styleIdOfNode(const std::shared_ptr<BaseNodeMixin>& node, uint32_t styleType);

// A node with an identifier without parent (not seen through an instance) and field 76.
bool isStyleNode(const BaseNodeMixin& node);
// A style node with a non-empty asset key or with field 345.
bool isPublishedStyleNode(const BaseNodeMixin& node);
// A local style node that passes the listing filter.
bool isListedLocalStyle(const std::shared_ptr<BaseNodeMixin>& node, LocalNodeOptions filter);
// Whether the reference still counts for the node: false without a node or identifier; while the
// node's owner exists, whether it holds an entry for the node; afterwards, whether the reference
// is not empty.
bool hasLiveStyleRef(const std::shared_ptr<BaseNodeMixin>& node, const IdRef& ref);
// Field 81 read through all layers; false when absent.
bool isSoftDeletedStyle(const BaseNodeMixin& node);

}  // namespace entity
