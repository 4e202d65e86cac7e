#pragma once

#include <memory>

#include "entity/src/nodes/base_node.h"
#include "schema_gen/schema_fwd.h"

// Kind questions that need the node itself rather than its type value.
namespace dataproc {

using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

// A FRAME whose view holds isStateGroup (107) set: a component set.
bool is_state_group(const NodePtr& node);
// 47 for a state group, else the node's own type.
Schema::NodeType effective_node_type(const NodePtr& node);
// The state-group test on a property source: type (4) is FRAME and 107 is present and set.
bool is_state_group_properties(const std::shared_ptr<const entity::PropertyReader>& properties);
// GROUP, BOOLEAN_OPERATION, SECTION, and a FRAME that is not a state group.
bool is_group_like_node(const NodePtr& node);
// A node with a top-level id whose view holds styleType (76).
bool is_style_node(const NodePtr& node);
// A scene node one of whose fill paints is of type 5 or 7.
bool has_special_fill_paint(const NodePtr& node);
// Neither text, frame-like nor shape, and without special fill paint.
bool is_unclassified_node(const NodePtr& node);
// The node's GUID is the reserved 0:16777215.
bool has_reserved_guid(const NodePtr* node);

// A SLIDE, or a FRAME that is not a component set.
bool is_slide_or_plain_frame(const NodePtr& node);
// The view holds isStateGroup (107) with bit 0 set, whatever the node's type.
bool read_is_state_group(const NodePtr& node);
// A scene node with transformIndependent (389) set to 1 and a posture (390) whose first or second
// value lies 0.001 or more from 0.00001.
bool is_real_3d_node(const NodePtr& node);

}  // namespace dataproc
