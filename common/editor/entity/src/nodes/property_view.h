#pragma once

#include <cstdint>
#include <memory>

#include "entity/src/nodes/base_node.h"

// The property view of a node: a stack of reader layers over everything that supplies the node's
// fields, built from the node's inputs and memoised per thread.
namespace dataproc {

using entity::NodeIdPtr;
using entity::ProKeyBitSet;
using entity::PropertyReader;
using entity::PropertyReaderPtr;

// The process-wide empty id that layers without a source answer `nodeId` with.
const NodeIdPtr& empty_node_id();

// Own fields of the primary first (`getOwn`), then the fallback with inherited values.
class OwnFirstPropertyGetter final : public PropertyReader {
 public:
  OwnFirstPropertyGetter(PropertyReaderPtr primary, PropertyReaderPtr fallback)
      : primary_(std::move(primary)), fallback_(std::move(fallback)) {}
  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool deep) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  ProKeyBitSet keys(bool deep) const override;
  bool getOwn(uint32_t field, uint32_t& out) const override;
  const NodeIdPtr& nodeId() const override;

 private:
  PropertyReaderPtr primary_;
  PropertyReaderPtr fallback_;
};

// Every value of the primary (its own layers included) first, then the fallback.
class LayeredPropertyGetter final : public PropertyReader {
 public:
  LayeredPropertyGetter(PropertyReaderPtr primary, PropertyReaderPtr fallback)
      : primary_(std::move(primary)), fallback_(std::move(fallback)) {}
  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool deep) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  ProKeyBitSet keys(bool deep) const override;
  bool getOwn(uint32_t field, uint32_t& out) const override;
  const NodeIdPtr& nodeId() const override;

 private:
  PropertyReaderPtr primary_;
  PropertyReaderPtr fallback_;
};

// Fields of the mask read from A, every other field (one without a bit included) from B.
class MaskedPropertyGetter final : public PropertyReader {
 public:
  MaskedPropertyGetter(const ProKeyBitSet& mask, PropertyReaderPtr a, PropertyReaderPtr b)
      : mask_(mask), a_(std::move(a)), b_(std::move(b)) {}
  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool deep) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  ProKeyBitSet keys(bool deep) const override;
  bool getOwn(uint32_t field, uint32_t& out) const override;
  const NodeIdPtr& nodeId() const override;

 private:
  const PropertyReader* pick(uint32_t field) const { return mask_.test(field) ? a_.get() : b_.get(); }
  ProKeyBitSet mask_;
  PropertyReaderPtr a_;
  PropertyReaderPtr b_;
};

// A layer over one inner view that answers every read as the inner view does (absent without
// one); the layers below change some of the words on their way out.
class ForwardingPropertyGetter : public PropertyReader {
 public:
  explicit ForwardingPropertyGetter(PropertyReaderPtr inner) : inner_(std::move(inner)) {}
  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool deep) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  ProKeyBitSet keys(bool deep) const override;
  bool getOwn(uint32_t field, uint32_t& out) const override;
  const NodeIdPtr& nodeId() const override;

 protected:
  // Called with every word read; may change it.
  virtual void rewrite(uint32_t /*field*/, uint32_t& /*word*/) const {}

 private:
  PropertyReaderPtr inner_;
};

// The words of effects (24), vectorData (31) and textData (42) pass through the resolver's
// rewrite while it lives.
class BlobHookPropertyGetter final : public ForwardingPropertyGetter {
 public:
  BlobHookPropertyGetter(NodeIdPtr id, std::weak_ptr<entity::NodeValueResolver> resolver,
                         PropertyReaderPtr inner)
      : ForwardingPropertyGetter(std::move(inner)), id_(std::move(id)), resolver_(std::move(resolver)) {}

 protected:
  void rewrite(uint32_t field, uint32_t& value) const override;

 private:
  NodeIdPtr id_;
  std::weak_ptr<entity::NodeValueResolver> resolver_;
};

// Reads through a view of the node that the owner resolves for the id, at read time: its layout
// view in mode 0, its property view in mode 1. Fields of the exclude mask are absent. Reads nest at most 64
// levels per thread; deeper reads (an inherit cycle) are absent.
class InheritedPropertyGetter final : public PropertyReader {
 public:
  static constexpr int kMaxDepth = 64;
  InheritedPropertyGetter(NodeIdPtr id, std::weak_ptr<entity::NodeOwner> owner, int mode,
                          const ProKeyBitSet* exclude)
      : id_(std::move(id)), owner_(std::move(owner)), mode_(mode), exclude_(exclude) {}
  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool deep) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  ProKeyBitSet keys(bool deep) const override;
  bool getOwn(uint32_t field, uint32_t& out) const override;
  const NodeIdPtr& nodeId() const override;
  int mode() const { return mode_; }

 private:
  bool excluded(uint32_t field) const { return exclude_ && exclude_->test(field); }
  template <class Fn>
  auto withSource(Fn&& fn, decltype(fn(std::declval<const PropertyReader&>())) absent) const
      -> decltype(fn(std::declval<const PropertyReader&>()));

  NodeIdPtr id_;
  std::weak_ptr<entity::NodeOwner> owner_;
  int mode_;
  const ProKeyBitSet* exclude_;
};

// Scales the stored word of a scalable field: the word of the scaled value (a float's bits or the
// id of the scaled value in the field's pool), or the word unchanged when it cannot be scaled.
// Without one installed (or after installing null) the field's scale handler does it.
using PooledValueScaler = uint32_t (*)(uint32_t field, uint32_t word, float factor);
void set_pooled_value_scaler(PooledValueScaler scaler);

// The words of scalable fields are scaled by scale x second scale (an absent factor counts as
// 1); a word of 0xFFFFFFFF (no value) stays as it is.
class ScaledPropertyGetter final : public ForwardingPropertyGetter {
 public:
  ScaledPropertyGetter(std::shared_ptr<const float> scale, std::shared_ptr<const float> second,
                       PropertyReaderPtr inner)
      : ForwardingPropertyGetter(std::move(inner)), scale_(std::move(scale)), second_(std::move(second)) {}
  float factor() const { return (scale_ ? *scale_ : 1.0f) * (second_ ? *second_ : 1.0f); }
  // 0 for an absent field, never a scaled 0.
  uint32_t get(uint32_t field) const override {
    uint32_t word;
    return getInto(field, word) ? word : 0;
  }

 protected:
  void rewrite(uint32_t field, uint32_t& word) const override;

 private:
  std::shared_ptr<const float> scale_;
  std::shared_ptr<const float> second_;
};

// The outermost layer of a view whose node has a read context: forwards every read unchanged.
// Bound values are resolved on demand through the node (resolveFieldValue) and its read hook;
// the layer keeps the context alive for the view's holders only weakly.
class ResolvedPropertyGetter final : public ForwardingPropertyGetter {
 public:
  ResolvedPropertyGetter(NodeIdPtr id, std::weak_ptr<entity::NodeValueResolver> resolver,
                         PropertyReaderPtr inner)
      : ForwardingPropertyGetter(std::move(inner)), id_(std::move(id)), resolver_(std::move(resolver)) {}
  std::shared_ptr<entity::NodeValueResolver> resolver() const { return resolver_.lock(); }
  const NodeIdPtr& resolvedId() const { return id_; }

 private:
  NodeIdPtr id_;
  std::weak_ptr<entity::NodeValueResolver> resolver_;
};

// The node's view composed from its layers; never empty, never memoised.
PropertyReaderPtr build_property_view(const entity::BaseNodeMixin& node);
// The calling thread's memoised view of the node: rebuilt when any input changed identity.
PropertyReaderPtr cached_property_view(const entity::BaseNodeMixin& node);
// The view without type defaults, derived layer or resolution: what the node stores. It is the
// node's layout view when none is fixed: for a nested copy and an inheriting node with a reader,
// the committed set over the inherited node's layout view; for any other node its committed set.
PropertyReaderPtr build_stored_view(const entity::BaseNodeMixin& node);
// For a nested copy, its source side with the resolution layer; empty for any other node.
PropertyReaderPtr nested_source_view(const entity::BaseNodeMixin& node);

// The per-thread memo of cached_property_view.
class PropertyViewCache {
 public:
  static constexpr size_t kMaxEntries = 131072;
  // Drops the id's entry on the calling thread; every thread empties its memo at its next use.
  static void invalidate(const NodeIdPtr& id);
  static void invalidateAll();
  // Entries of the calling thread's memo (tests).
  static size_t threadEntryCount();
};

// Drops the id's memoised view on the calling thread (and advances the generation every thread
// checks); the names the node cache and the instance code use.
inline void forget_cached_view(const NodeIdPtr& id) {
  PropertyViewCache::invalidate(id);
}
inline void forget_thread_node_state(const NodeIdPtr& id) {
  PropertyViewCache::invalidate(id);
}
inline void clear_thread_node_state() {
  PropertyViewCache::invalidateAll();
}

}  // namespace dataproc
