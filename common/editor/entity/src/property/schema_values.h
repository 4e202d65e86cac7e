#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/property/pro_key_bit_set.h"
#include "schema_gen/schema.h"

namespace entity {

class PropertySetBuilder;

// Builders of fresh shared schema values with the editor's defaults.
std::shared_ptr<Schema::Vector> make_shared_vector(float x, float y);
std::shared_ptr<Schema::OptionalVector> make_shared_optional_vector(float x, float y);
std::shared_ptr<Schema::Matrix> make_shared_translation(float tx, float ty);
std::shared_ptr<Schema::Image> make_shared_image(const std::string& name, const std::vector<uint8_t>& hash);
// An image paint of the image (fill scale mode, centred, identity transform) and its size.
std::shared_ptr<Schema::Paint> make_shared_image_paint(const std::shared_ptr<Schema::Image>& image,
                                                       int32_t width, int32_t height);
// An effect of the kind with every property at its default (radius 5 for glass, else 0).
std::shared_ptr<Schema::Effect> make_shared_effect(uint32_t kind, bool visible, int32_t blendMode);
std::shared_ptr<Schema::Number> make_shared_number(float value, uint32_t units);
std::shared_ptr<Schema::FontName> make_shared_font_name(const std::string& family, const std::string& style,
                                                        const std::string& postscriptName);
std::shared_ptr<Schema::AssetRef> make_shared_asset_ref(const std::string& assetKey,
                                                        const std::string& version);
// Fields 387 and 79 of the node as an asset reference; null when either is absent.
std::shared_ptr<Schema::AssetRef> asset_ref_of_node(const std::shared_ptr<BaseNodeMixin>& node);

// A new frame's property set without fills: the frame defaults, an empty fill list and an empty
// list of component property assignments.
std::shared_ptr<SharedProperty> make_default_frame_property();
// The property set instance nodes take their type defaults from: one per process.
std::shared_ptr<SharedProperty> instanceTypeDefaults();

// Transform repair before a transform is stored: fix_transform logs once when a value is NaN;
// fix_transform_values zeroes a NaN translation and resets a linear part holding a NaN to the
// identity.
void fix_transform(const std::shared_ptr<Schema::Matrix>& matrix);
void fix_transform_values(const std::shared_ptr<Schema::Matrix>& matrix);

// The field sets a top-level instance answers for its calculation-excluded, non-inherited and
// instance-own keys.
const ProKeyBitSet& kInstanceKeys1();
const ProKeyBitSet& kInstanceKeys2();
const ProKeyBitSet& kInstanceKeys3();

// Field 163 (overrideKey) among the getter's own fields as a one-link id; false (and `out`
// unchanged) when absent, unresolved or without pools.
bool readOverrideKeyId(NodeIdPtr& out, const std::shared_ptr<const SharedPropertyGetter>& getter);

class EntityPools;
// The pool ids of the list's assignments in the assignment pool of `field`, in order, null
// elements skipped (their nested values interned first); empty when the field has no such pool.
std::vector<uint32_t> componentPropAssignmentIds(
    const EntityPools& pools, uint32_t field,
    const std::vector<std::shared_ptr<Schema::ComponentPropAssignment>>& list);
// The array id of those ids; the empty array's id when there are none.
uint32_t internComponentPropAssignments(
    const EntityPools& pools, uint32_t field,
    const std::vector<std::shared_ptr<Schema::ComponentPropAssignment>>& list);

}  // namespace entity

namespace instance {

// Interns the list as field 129 (componentPropAssignments) of the holder; 0xFFFFFFFF without pools.
void set_component_prop_assignments(
    entity::SharedProperty& holder,
    const std::vector<std::shared_ptr<Schema::ComponentPropAssignment>>& list);

}  // namespace instance

namespace dataproc {

// The defaults of a new frame: the builder's frame fill defaults (one white solid fill, no
// strokes, square corners), export background on, type 4, resizeToFit and frameMaskDisabled off.
void applyFrameDefaults(entity::PropertySetBuilder& builder);
// A new property set holding the frame defaults.
std::shared_ptr<entity::SharedProperty> make_frame_defaults();

}  // namespace dataproc
