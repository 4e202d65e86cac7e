#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dataproc/src/tree/tree.h"
#include "entity/src/nodes/base_node.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

// Resolution kinds: nothing found, a concrete value, or a kind a registered handler finishes.
inline constexpr uint8_t kResolvedNothing = 0;
inline constexpr uint8_t kResolvedComponentProperty = 2;
inline constexpr uint8_t kResolvedVariable = 3;
inline constexpr uint8_t kResolvedStructured = 4;
inline constexpr uint8_t kResolvedValue = 5;

// One step of a field's resolution.
struct ResolvedField {
  uint8_t kind = kResolvedNothing;
  std::any value;       // the typed value (kind 5) or the handler's own continuation data
  float factor = 1.0f;  // scale still to apply to a concrete value
  bool authored = false;
};

// A module's part in field resolution: claims the fields it binds and finishes them.
class FieldValueHandler {
 public:
  virtual ~FieldValueHandler() = default;
  // Lower values are asked first.
  virtual uint8_t priority() const = 0;
  // Claims `field` of `node` as seen through `reader` (a non-zero kind) or leaves `out` alone.
  virtual void tryResolve(ResolvedField& out, const std::shared_ptr<ITree>& tree, const NodePtr& node,
                          const entity::PropertyReader& reader, uint32_t field) = 0;
  // The next step from a result of the handler's kind.
  virtual void continueResolve(ResolvedField& out, const std::shared_ptr<ITree>& tree, const NodePtr& node,
                               uint32_t field, const ResolvedField& current) = 0;
};

// Records of resolved fields by node id and field number; a miss answers the default record.
class ResolvedFieldCache {
 public:
  void record(const entity::NodeIdPtr& id, uint32_t field, const ResolvedField& r);
  const ResolvedField& lookup(const entity::NodeIdPtr& id, uint32_t field) const;
  bool contains(const entity::NodeIdPtr& id, uint32_t field) const;
  void clear() { records_.clear(); }

 private:
  ResolvedField default_;
  entity::NodeIdMap<std::unordered_map<uint32_t, ResolvedField>> records_;
};

// The value a field of a node shows: its own or overridden value, what it inherits from its main
// component, a binding finished by a registered handler, scaled by the enclosing instances.
// Used from one thread at a time.
class FieldValueResolver {
 public:
  // Inherit chains deeper than this (a cycle in damaged data) resolve to nothing.
  static constexpr int kMaxInheritDepth = 64;
  static constexpr int kMaxContinuations = 100;

  virtual ~FieldValueResolver() = default;
  // The effective value, scaled; empty when nothing applies.
  virtual std::any resolveValue(const std::shared_ptr<ITree>& tree, const NodePtr& node, uint32_t field,
                                bool authoredFirst);
  virtual void registerHandler(uint8_t kind, std::shared_ptr<FieldValueHandler> handler);
  virtual void clearCache() { cache_.clear(); }

  const std::vector<uint8_t>& kindOrder() const { return order_; }

 private:
  ResolvedField initialResolution(const std::shared_ptr<ITree>& tree, const NodePtr& node, uint32_t field,
                                  bool authoredFirst);
  ResolvedField handlerPass(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                            const entity::PropertyReaderPtr& reader, uint32_t field);
  ResolvedField derivedFieldPass(const std::shared_ptr<ITree>& tree, const NodePtr& node, uint32_t field);
  ResolvedField overridePass(const std::shared_ptr<ITree>& tree, const NodePtr& node, uint32_t field);
  ResolvedField inheritedPass(const std::shared_ptr<ITree>& tree, const NodePtr& node, uint32_t field);
  ResolvedField fallbackPass(const std::shared_ptr<ITree>& tree, const NodePtr& node, uint32_t field);
  std::shared_ptr<FieldValueHandler> handlerOf(uint8_t kind) const;
  // Compound fields (size, fontName, minSize, maxSize): components bound on their own.
  void applySubFieldBindings(const std::shared_ptr<ITree>& tree, const NodePtr& node, uint32_t field,
                             std::any& value);
  ResolvedField compoundFallback(const std::shared_ptr<ITree>& tree, const NodePtr& node, uint32_t field);

  std::unordered_map<uint8_t, std::shared_ptr<FieldValueHandler>> handlers_;
  std::vector<uint8_t> order_;
  ResolvedFieldCache cache_;
  int depth_ = 0;
};

// Whether the node's size is its own rather than its main component's (scaled or not).
bool size_is_own(const NodePtr& node);

// The product of the scale factors of the instances that enclose a node with a nested id; 1
// otherwise.
float nested_instance_scale(const std::shared_ptr<ITree>& tree, const NodePtr& node);

}  // namespace dataproc
