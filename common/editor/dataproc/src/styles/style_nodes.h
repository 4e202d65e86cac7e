#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dataproc/src/tree/tree.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/position/decimal.h"
#include "entity/src/property/id_refs.h"

// The style reads that need the document tree: references resolved to nodes, the document's
// style nodes in listing order, and the paints a node shows through its styles.
namespace entity {

using TreePtr = std::shared_ptr<dataproc::ITree>;

// Empty for a null reference; the interned id of a GUID other than the null GUID; otherwise the
// tree's lookup of the asset reference (which may find nothing).
NodeIdPtr resolveIdRef(const TreePtr& tree, const IdRef& ref);
// The style node a reference names, or empty.
std::shared_ptr<BaseNodeMixin> styleNodeFor(const TreePtr& tree, const IdRef& ref);
// Every node that one of the references names, once.
std::set<std::shared_ptr<BaseNodeMixin>> resolveIdRefs(const TreePtr& tree, const IdRefSet& refs);
// True when the reference names a style node of the tree whose style is soft-deleted.
bool isStyleRefSoftDeleted(const IdRef& ref, const TreePtr& tree);

// A copy of the tree's style-node set; empty without a tree or node cache.
dataproc::NodeCache::NodeSet styleNodesOfTree(const TreePtr& tree);
// The local style nodes of a style type that pass the filter, in set order or sorted by their
// position keys.
std::vector<std::shared_ptr<BaseNodeMixin>> collectStyleNodes(uint32_t styleType, const TreePtr& tree,
                                                              bool sort, LocalNodeOptions filter);
// The key after the last style of the type; '"' when there is none.
Decimal nextStylePosition(uint32_t styleType, const TreePtr& tree);
bool styleNodeLess(const std::shared_ptr<BaseNodeMixin>& a, const std::shared_ptr<BaseNodeMixin>& b);

// The paints a node shows: its own when it is its own paint source, else those of its fill (or
// stroke) style, else its own.
PaintList getEffectiveFillPaints(const TreePtr& tree, const std::shared_ptr<BaseNodeMixin>& node);
PaintList getEffectiveStrokePaints(const TreePtr& tree, const std::shared_ptr<BaseNodeMixin>& node);

// A log label of a style node: "Style:<asset key>,<version>", "Style:<context><guids>," or the
// GUID path; empty for other nodes.
std::string styleLabel(const std::shared_ptr<BaseNodeMixin>& node, const std::string& context);

}  // namespace entity
