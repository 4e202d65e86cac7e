#pragma once

#include <cstdint>
#include <string>

#include "schema_gen/schema_fwd.h"

// Names of the node kinds and the questions answered from a node's type value alone. Everything
// here is a pure function of the value.
namespace dataproc {

// "FRAME", "ROUNDED_RECTANGLE", ...; "NONE" for a value that names no kind.
std::string node_type_upper_name(Schema::NodeType type);
// Installs the upper-case names into the node description. Loading this module does it.
void install_node_type_names();
// "Frame", "RoundedRectangle", ...; "None" for a value that names no kind.
std::string node_type_name(Schema::NodeType type);

// The effective type of a state group (a frame holding a component set); no node stores it.
inline constexpr uint32_t kStateGroupNodeType = 47;

bool is_document_type(Schema::NodeType type);
bool is_page_type(Schema::NodeType type);
bool is_group_type(Schema::NodeType type);
bool is_frame_type(Schema::NodeType type);
bool is_boolean_operation_type(Schema::NodeType type);
bool is_vector_type(Schema::NodeType type);
bool is_star_type(Schema::NodeType type);
bool is_line_type(Schema::NodeType type);
bool is_ellipse_type(Schema::NodeType type);
bool is_rectangle_type(Schema::NodeType type);
bool is_polygon_type(Schema::NodeType type);
bool is_text_type(Schema::NodeType type);
bool is_component_type(Schema::NodeType type);
bool is_instance_type(Schema::NodeType type);
bool is_section_type(Schema::NodeType type);
bool is_variable_type(Schema::NodeType type);
bool is_table_cell_type(Schema::NodeType type);
bool is_variable_set_type(Schema::NodeType type);
bool is_slide_type(Schema::NodeType type);
bool is_slide_grid_type(Schema::NodeType type);
bool is_slide_row_type(Schema::NodeType type);
bool is_design_system_type(Schema::NodeType type);
bool is_keyframe_track_type(Schema::NodeType type);
bool is_keyframe_type(Schema::NodeType type);

bool is_group_or_boolean_type(Schema::NodeType type);
bool is_frame_or_component_type(Schema::NodeType type);
bool is_component_or_instance_type(Schema::NodeType type);
bool is_variable_or_variable_set_type(Schema::NodeType type);
bool is_slide_layout_type(Schema::NodeType type);
bool is_slide_family_type(Schema::NodeType type);
bool is_group_frame_or_section_type(Schema::NodeType type);
bool is_frame_section_or_slide_type(Schema::NodeType type);
bool is_frame_like_type(Schema::NodeType type);
bool is_parent_candidate_type(Schema::NodeType type);
bool is_frame_component_or_slide_family_type(Schema::NodeType type);
bool is_frame_like_or_slide_family_type(Schema::NodeType type);
bool is_frame_like_rectangle_or_section_type(Schema::NodeType type);
// Includes the state-group value 47.
bool is_page_or_frame_like_type(Schema::NodeType type);
bool is_primitive_shape_type(Schema::NodeType type);
bool is_shape_type(Schema::NodeType type);
bool is_frame_shape_section_or_slide_type(Schema::NodeType type);
bool is_container_type(Schema::NodeType type);
// Every value but the document, page, variable, variable set, keyframe track and keyframe.
bool is_scene_node_type(Schema::NodeType type);
// Kinds that show a frame title, and kinds under which a title is shown.
bool is_title_node_type(Schema::NodeType type);
bool is_title_parent_type(Schema::NodeType type);

// COMPONENT becomes INSTANCE; every other value is returned unchanged.
Schema::NodeType instance_node_type(Schema::NodeType type);

}  // namespace dataproc
