#include "dataproc/src/node_types.h"

#include <initializer_list>
#include <unordered_set>

#include "entity/src/nodes/base_node.h"

namespace dataproc {

namespace {
// Membership of a type value in a set of kinds: one bit per value below 64; anything at or
// beyond that (a negative value read as unsigned included) is no member.
constexpr bool inMask(Schema::NodeType type, uint64_t mask) {
  const uint32_t v = uint32_t(type);
  return v < 64 && ((mask >> v) & 1) != 0;
}

constexpr uint64_t bits(std::initializer_list<uint32_t> values) {
  uint64_t m = 0;
  for (uint32_t v : values) m |= uint64_t(1) << v;
  return m;
}

const std::unordered_set<uint32_t> kTitleNodeTypes{4, 15, 25};
const std::unordered_set<uint32_t> kTitleParentTypes{2, 25, 38, 37};

// Node descriptions print type names wherever the kind predicates are linked in.
[[maybe_unused]] const bool kTypeNamesInstalled = (install_node_type_names(), true);

}  // namespace

void install_node_type_names() {
  entity::setNodeTypeNameFunction(&node_type_upper_name);
}

std::string node_type_upper_name(Schema::NodeType type) {
  switch (uint32_t(type)) {
    case 1:
      return "DOCUMENT";
    case 2:
      return "PAGE";
    case 3:
      return "GROUP";
    case 4:
      return "FRAME";
    case 5:
      return "BOOLEAN_OPERATION";
    case 6:
      return "VECTOR";
    case 7:
      return "STAR";
    case 8:
      return "LINE";
    case 9:
      return "ELLIPSE";
    case 10:
      return "RECTANGLE";
    case 11:
      return "POLYGON";
    case 12:
      return "ROUNDED_RECTANGLE";
    case 13:
      return "TEXT";
    case 14:
      return "SLICE";
    case 15:
      return "COMPONENT";
    case 16:
      return "INSTANCE";
    case 17:
      return "STICKY";
    case 18:
      return "SHAPE_WITH_TEXT";
    case 19:
      return "CONNECTOR";
    case 20:
      return "CODE_BLOCK";
    case 21:
      return "WIDGET";
    case 22:
      return "STAMP";
    case 23:
      return "MEDIA";
    case 24:
      return "HIGHLIGHT";
    case 25:
      return "SECTION";
    case 26:
      return "SECTION_OVERLAY";
    case 27:
      return "WASHI_TAPE";
    case 28:
      return "VARIABLE";
    case 29:
      return "TABLE";
    case 30:
      return "TABLE_CELL";
    case 31:
      return "VARIABLE_SET";
    case 32:
      return "SLIDE";
    case 33:
      return "ASSISTED_LAYOUT";
    case 34:
      return "INTERACTIVE_SLIDE_ELEMENT";
    case 35:
      return "VARIABLE_OVERRIDE";
    case 36:
      return "MODULE";
    case 37:
      return "SLIDE_GRID";
    case 38:
      return "SLIDE_ROW";
    case 48:
      return "DESIGN_SYSTEM";
    case 49:
      return "KEYFRAME_TRACK";
    case 50:
      return "KEYFRAME";
    default:
      return "NONE";
  }
}

std::string node_type_name(Schema::NodeType type) {
  switch (uint32_t(type)) {
    case 1:
      return "Document";
    case 2:
      return "Page";
    case 3:
      return "Group";
    case 4:
      return "Frame";
    case 5:
      return "BooleanOperation";
    case 6:
      return "Vector";
    case 7:
      return "Star";
    case 8:
      return "Line";
    case 9:
      return "Ellipse";
    case 10:
      return "Rectangle";
    case 11:
      return "Polygon";
    case 12:
      return "RoundedRectangle";
    case 13:
      return "Text";
    case 14:
      return "Slice";
    case 15:
      return "Component";
    case 16:
      return "Instance";
    case 17:
      return "Sticky";
    case 18:
      return "ShapeWithText";
    case 19:
      return "Connector";
    case 20:
      return "CodeBlock";
    case 21:
      return "Widget";
    case 22:
      return "Stamp";
    case 23:
      return "Media";
    case 24:
      return "Highlight";
    case 25:
      return "Section";
    case 26:
      return "SectionOverlay";
    case 27:
      return "WashiTape";
    case 28:
      return "Variable";
    case 29:
      return "Table";
    case 30:
      return "TableCell";
    case 31:
      return "VariableSet";
    case 32:
      return "Slide";
    case 33:
      return "AssistedLayout";
    case 34:
      return "InteractiveSlideElement";
    case 35:
      return "VariableOverride";
    case 36:
      return "Module";
    case 37:
      return "SlideGrid";
    case 38:
      return "SlideRow";
    case 48:
      return "DesignSystem";
    case 49:
      return "KeyframeTrack";
    case 50:
      return "Keyframe";
    default:
      return "None";
  }
}

bool is_document_type(Schema::NodeType type) {
  return uint32_t(type) == 1;
}
bool is_page_type(Schema::NodeType type) {
  return uint32_t(type) == 2;
}
bool is_group_type(Schema::NodeType type) {
  return uint32_t(type) == 3;
}
bool is_frame_type(Schema::NodeType type) {
  return uint32_t(type) == 4;
}
bool is_boolean_operation_type(Schema::NodeType type) {
  return uint32_t(type) == 5;
}
bool is_vector_type(Schema::NodeType type) {
  return uint32_t(type) == 6;
}
bool is_star_type(Schema::NodeType type) {
  return uint32_t(type) == 7;
}
bool is_line_type(Schema::NodeType type) {
  return uint32_t(type) == 8;
}
bool is_ellipse_type(Schema::NodeType type) {
  return uint32_t(type) == 9;
}
bool is_rectangle_type(Schema::NodeType type) {
  return uint32_t(type) == 10;
}
bool is_polygon_type(Schema::NodeType type) {
  return uint32_t(type) == 11;
}
bool is_text_type(Schema::NodeType type) {
  return uint32_t(type) == 13;
}
bool is_component_type(Schema::NodeType type) {
  return uint32_t(type) == 15;
}
bool is_instance_type(Schema::NodeType type) {
  return uint32_t(type) == 16;
}
bool is_section_type(Schema::NodeType type) {
  return uint32_t(type) == 25;
}
bool is_variable_type(Schema::NodeType type) {
  return uint32_t(type) == 28;
}
bool is_table_cell_type(Schema::NodeType type) {
  return uint32_t(type) == 30;
}
bool is_variable_set_type(Schema::NodeType type) {
  return uint32_t(type) == 31;
}
bool is_slide_type(Schema::NodeType type) {
  return uint32_t(type) == 32;
}
bool is_slide_grid_type(Schema::NodeType type) {
  return uint32_t(type) == 37;
}
bool is_slide_row_type(Schema::NodeType type) {
  return uint32_t(type) == 38;
}
bool is_design_system_type(Schema::NodeType type) {
  return uint32_t(type) == 48;
}
bool is_keyframe_track_type(Schema::NodeType type) {
  return uint32_t(type) == 49;
}
bool is_keyframe_type(Schema::NodeType type) {
  return uint32_t(type) == 50;
}

bool is_group_or_boolean_type(Schema::NodeType type) {
  return inMask(type, bits({3, 5}));
}
bool is_frame_or_component_type(Schema::NodeType type) {
  return inMask(type, bits({4, 15}));
}
bool is_component_or_instance_type(Schema::NodeType type) {
  return inMask(type, bits({15, 16}));
}
bool is_variable_or_variable_set_type(Schema::NodeType type) {
  return inMask(type, bits({28, 31}));
}
bool is_slide_layout_type(Schema::NodeType type) {
  return inMask(type, bits({37, 38}));
}
bool is_slide_family_type(Schema::NodeType type) {
  return inMask(type, bits({32, 37, 38}));
}
bool is_group_frame_or_section_type(Schema::NodeType type) {
  return inMask(type, bits({3, 4, 25}));
}
bool is_frame_section_or_slide_type(Schema::NodeType type) {
  return inMask(type, bits({4, 25, 32}));
}
bool is_frame_like_type(Schema::NodeType type) {
  return inMask(type, bits({4, 15, 16, 32}));
}
bool is_parent_candidate_type(Schema::NodeType type) {
  return inMask(type, bits({3, 4, 15, 25, 32}));
}
bool is_frame_component_or_slide_family_type(Schema::NodeType type) {
  return inMask(type, bits({4, 15, 32, 37, 38}));
}
bool is_frame_like_or_slide_family_type(Schema::NodeType type) {
  return inMask(type, bits({4, 15, 16, 32, 37, 38}));
}
bool is_frame_like_rectangle_or_section_type(Schema::NodeType type) {
  return inMask(type, bits({4, 10, 15, 16, 25, 32}));
}
bool is_page_or_frame_like_type(Schema::NodeType type) {
  return inMask(type, bits({2, 4, 15, 16, 47}));
}
bool is_primitive_shape_type(Schema::NodeType type) {
  return inMask(type, bits({6, 7, 8, 9, 10, 11}));
}
bool is_shape_type(Schema::NodeType type) {
  return inMask(type, bits({5, 6, 7, 8, 9, 10, 11, 13}));
}
bool is_frame_shape_section_or_slide_type(Schema::NodeType type) {
  return inMask(type, bits({4, 5, 6, 7, 8, 9, 10, 11, 13, 25, 32}));
}
bool is_container_type(Schema::NodeType type) {
  return inMask(type, bits({3, 4, 5, 15, 16, 25, 32, 37, 38, 48}));
}

bool is_scene_node_type(Schema::NodeType type) {
  return !inMask(type, bits({1, 2, 28, 31, 49, 50}));
}

bool is_title_node_type(Schema::NodeType type) {
  return kTitleNodeTypes.count(uint32_t(type)) != 0;
}

bool is_title_parent_type(Schema::NodeType type) {
  return kTitleParentTypes.count(uint32_t(type)) != 0;
}

Schema::NodeType instance_node_type(Schema::NodeType type) {
  return uint32_t(type) == 15 ? Schema::NodeType(16) : type;
}

}  // namespace dataproc
