#include "dataproc/src/styles/style_nodes.h"

#include <algorithm>

#include "entity/src/utils/node_id_convert.h"
#include "entity/src/utils/property.h"

namespace entity {
namespace {

constexpr uint32_t kStyleTypeField = 76;
constexpr uint32_t kFillPaintsField = 21;
constexpr uint32_t kStrokePaintsField = 22;

// The key of a style without position: the one character '"'.
Decimal firstStyleKey() {
  return Decimal(std::string(1, '"'));
}

uint32_t styleTypeOf(const BaseNodeMixin& node) {
  PropertyReaderPtr view = node.propertyView();
  uint32_t type = 0;
  if (view && view->has(kStyleTypeField, true)) view->getInto(kStyleTypeField, type);
  return type;
}

Decimal positionOf(const std::shared_ptr<BaseNodeMixin>& node) {
  return node ? sortPositionOf(node->propertyView()) : firstStyleKey();
}

PaintList effectivePaints(const TreePtr& tree, const std::shared_ptr<BaseNodeMixin>& node,
                          uint32_t styleField, uint32_t paintField) {
  PaintList paints;
  if (!node) return paints;
  std::shared_ptr<SceneNode> scene = asSceneNode(node);
  if (scene && node->paintSource) {
    getNodePaints(paints, *node, scene.get(), paintField);
    return paints;
  }
  PropertyReaderPtr view = node->propertyView();
  if (tree && view && view->has(styleField, true)) {
    IdRef ref = styleField == 19 ? resolveStyleIdForFill(*node) : resolveStyleIdForStrokeFill(*node);
    if (!isIdRefUnresolved(ref)) {
      // Paint styles keep their paints in the fill field, stroke styles included.
      if (std::shared_ptr<BaseNodeMixin> style = styleNodeFor(tree, ref))
        getNodePaints(paints, *style, asSceneNode(style).get(), kFillPaintsField);
    }
  }
  if (paints.empty()) getNodePaints(paints, *node, scene.get(), paintField);
  return paints;
}

}  // namespace

NodeIdPtr resolveIdRef(const TreePtr& tree, const IdRef& ref) {
  if (!ref) return nullptr;
  if (const auto& guid = ref->guid(); guid && !dataproc::is_null_guid(guid))
    return makeNodeIdHandle(NodeIdRegistry::instance().intern(*guid, nullptr));
  const auto& asset = ref->assetRef();
  if (!tree || !asset) return nullptr;
  return tree->resolveAssetRef(*asset);
}

std::shared_ptr<BaseNodeMixin> styleNodeFor(const TreePtr& tree, const IdRef& ref) {
  NodeIdPtr id = resolveIdRef(tree, ref);
  return id && tree ? tree->getNodeImpl(id) : nullptr;
}

std::set<std::shared_ptr<BaseNodeMixin>> resolveIdRefs(const TreePtr& tree, const IdRefSet& refs) {
  std::set<std::shared_ptr<BaseNodeMixin>> nodes;
  for (const IdRef& ref : refs)
    if (auto node = styleNodeFor(tree, ref)) nodes.insert(std::move(node));
  return nodes;
}

bool isStyleRefSoftDeleted(const IdRef& ref, const TreePtr& tree) {
  if (isIdRefUnresolved(ref)) return false;
  std::shared_ptr<BaseNodeMixin> node = styleNodeFor(tree, ref);
  return node && isStyleNode(*node) && isSoftDeletedStyle(*node);
}

dataproc::NodeCache::NodeSet styleNodesOfTree(const TreePtr& tree) {
  std::shared_ptr<dataproc::NodeCache> cache = tree ? tree->nodeCache() : nullptr;
  return cache ? cache->styles() : dataproc::NodeCache::NodeSet();
}

bool styleNodeLess(const std::shared_ptr<BaseNodeMixin>& a, const std::shared_ptr<BaseNodeMixin>& b) {
  return positionOf(a) < positionOf(b);
}

std::vector<std::shared_ptr<BaseNodeMixin>> collectStyleNodes(uint32_t styleType, const TreePtr& tree,
                                                              bool sort, LocalNodeOptions filter) {
  std::vector<std::shared_ptr<BaseNodeMixin>> nodes;
  for (const auto& node : styleNodesOfTree(tree)) {
    if (!node || !isListedLocalStyle(node, filter)) continue;
    if (styleTypeOf(*node) == styleType) nodes.push_back(node);
  }
  if (sort) std::sort(nodes.begin(), nodes.end(), styleNodeLess);
  return nodes;
}

Decimal nextStylePosition(uint32_t styleType, const TreePtr& tree) {
  auto nodes = collectStyleNodes(styleType, tree, true, LocalNodeOptions{});
  if (nodes.empty() || !isStyleNode(*nodes.back())) return firstStyleKey();
  return positionOf(nodes.back()).next();
}

PaintList getEffectiveFillPaints(const TreePtr& tree, const std::shared_ptr<BaseNodeMixin>& node) {
  return effectivePaints(tree, node, 19, kFillPaintsField);
}

PaintList getEffectiveStrokePaints(const TreePtr& tree, const std::shared_ptr<BaseNodeMixin>& node) {
  return effectivePaints(tree, node, 20, kStrokePaintsField);
}

std::string styleLabel(const std::shared_ptr<BaseNodeMixin>& node, const std::string& context) {
  if (!node || !node->nodeId() || !node->nodeId()->record()) return {};
  PropertyReaderPtr view = node->propertyView();
  if (!view || !view->has(kStyleTypeField, true)) return {};
  const std::string guids = dataproc::guids_to_string(*node->nodeId());
  if (std::string key = field387String(*node); !key.empty())
    return "Style:" + key + "," + node->versionString();
  if (!context.empty()) return "Style:" + context + guids + ",";
  return guids;
}

}  // namespace entity
