// Node kind names and the predicates over type values, checked value by value against the kind
// tables, with the values no kind uses and values far outside the enumeration.
#include "dataproc/src/node_types.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Schema::NodeType;

NodeType t(uint32_t v) {
  return NodeType(v);
}

TEST(NodeTypesTest, NamesOfEveryValue) {
  struct Row {
    uint32_t value;
    const char* upper;
    const char* camel;
  };
  const Row kRows[] = {
      {1, "DOCUMENT", "Document"},
      {2, "PAGE", "Page"},
      {5, "BOOLEAN_OPERATION", "BooleanOperation"},
      {12, "ROUNDED_RECTANGLE", "RoundedRectangle"},
      {18, "SHAPE_WITH_TEXT", "ShapeWithText"},
      {34, "INTERACTIVE_SLIDE_ELEMENT", "InteractiveSlideElement"},
      {38, "SLIDE_ROW", "SlideRow"},
      {48, "DESIGN_SYSTEM", "DesignSystem"},
      {49, "KEYFRAME_TRACK", "KeyframeTrack"},
      {50, "KEYFRAME", "Keyframe"},
      {0, "NONE", "None"},
      {39, "NONE", "None"},
      {46, "NONE", "None"},
      {47, "NONE", "None"},
      {51, "NONE", "None"},
      {0xFFFFFFFFu, "NONE", "None"},
  };
  for (const Row& r : kRows) {
    EXPECT_EQ(dataproc::node_type_upper_name(t(r.value)), r.upper) << r.value;
    EXPECT_EQ(dataproc::node_type_name(t(r.value)), r.camel) << r.value;
  }
  // Every named value has two distinct names that spell the same words.
  std::set<std::string> seen;
  for (uint32_t v = 0; v <= 60; ++v) {
    std::string upper = dataproc::node_type_upper_name(t(v));
    std::string camel = dataproc::node_type_name(t(v));
    std::string squashed;
    for (char c : upper)
      if (c != '_') squashed += char(std::tolower(c));
    std::string lowered;
    for (char c : camel) lowered += char(std::tolower(c));
    EXPECT_EQ(squashed, lowered) << v;
    bool named = (v >= 1 && v <= 38) || (v >= 48 && v <= 50);
    EXPECT_EQ(upper != "NONE", named) << v;
    if (named) {
      EXPECT_TRUE(seen.insert(upper).second) << upper;
    }
  }
}

TEST(NodeTypesTest, PredicatesHoldExactlyForTheirKinds) {
  struct Row {
    const char* name;
    std::function<bool(NodeType)> fn;
    std::set<uint32_t> members;
  };
  const std::vector<Row> kRows = {
      {"document", dataproc::is_document_type, {1}},
      {"page", dataproc::is_page_type, {2}},
      {"group", dataproc::is_group_type, {3}},
      {"frame", dataproc::is_frame_type, {4}},
      {"boolean", dataproc::is_boolean_operation_type, {5}},
      {"vector", dataproc::is_vector_type, {6}},
      {"star", dataproc::is_star_type, {7}},
      {"line", dataproc::is_line_type, {8}},
      {"ellipse", dataproc::is_ellipse_type, {9}},
      {"rectangle", dataproc::is_rectangle_type, {10}},
      {"polygon", dataproc::is_polygon_type, {11}},
      {"text", dataproc::is_text_type, {13}},
      {"component", dataproc::is_component_type, {15}},
      {"instance", dataproc::is_instance_type, {16}},
      {"section", dataproc::is_section_type, {25}},
      {"variable", dataproc::is_variable_type, {28}},
      {"table cell", dataproc::is_table_cell_type, {30}},
      {"variable set", dataproc::is_variable_set_type, {31}},
      {"slide", dataproc::is_slide_type, {32}},
      {"slide grid", dataproc::is_slide_grid_type, {37}},
      {"slide row", dataproc::is_slide_row_type, {38}},
      {"design system", dataproc::is_design_system_type, {48}},
      {"keyframe track", dataproc::is_keyframe_track_type, {49}},
      {"keyframe", dataproc::is_keyframe_type, {50}},
      {"group or boolean", dataproc::is_group_or_boolean_type, {3, 5}},
      {"frame or component", dataproc::is_frame_or_component_type, {4, 15}},
      {"component or instance", dataproc::is_component_or_instance_type, {15, 16}},
      {"variable or set", dataproc::is_variable_or_variable_set_type, {28, 31}},
      {"slide layout", dataproc::is_slide_layout_type, {37, 38}},
      {"slide family", dataproc::is_slide_family_type, {32, 37, 38}},
      {"group frame section", dataproc::is_group_frame_or_section_type, {3, 4, 25}},
      {"frame section slide", dataproc::is_frame_section_or_slide_type, {4, 25, 32}},
      {"frame like", dataproc::is_frame_like_type, {4, 15, 16, 32}},
      {"parent candidate", dataproc::is_parent_candidate_type, {3, 4, 15, 25, 32}},
      {"frame component slides", dataproc::is_frame_component_or_slide_family_type, {4, 15, 32, 37, 38}},
      {"frame like slides", dataproc::is_frame_like_or_slide_family_type, {4, 15, 16, 32, 37, 38}},
      {"frame like rect section", dataproc::is_frame_like_rectangle_or_section_type, {4, 10, 15, 16, 25, 32}},
      {"page or frame like", dataproc::is_page_or_frame_like_type, {2, 4, 15, 16, 47}},
      {"primitive shape", dataproc::is_primitive_shape_type, {6, 7, 8, 9, 10, 11}},
      {"shape", dataproc::is_shape_type, {5, 6, 7, 8, 9, 10, 11, 13}},
      {"frame shape section slide",
       dataproc::is_frame_shape_section_or_slide_type,
       {4, 5, 6, 7, 8, 9, 10, 11, 13, 25, 32}},
      {"container", dataproc::is_container_type, {3, 4, 5, 15, 16, 25, 32, 37, 38, 48}},
      {"title node", dataproc::is_title_node_type, {4, 15, 25}},
      {"title parent", dataproc::is_title_parent_type, {2, 25, 37, 38}},
  };
  // Values around every bound of a 64-bit mask, and negative values read as unsigned.
  std::vector<uint32_t> values;
  for (uint32_t v = 0; v <= 70; ++v) values.push_back(v);
  for (uint32_t v : {127u, 128u, 1000u, 0x80000000u, 0xFFFFFFFFu, uint32_t(-4), uint32_t(-60)})
    values.push_back(v);
  for (const Row& r : kRows)
    for (uint32_t v : values) EXPECT_EQ(r.fn(t(v)), r.members.count(v) == 1) << r.name << " " << int32_t(v);

  const std::set<uint32_t> kNotScene{1, 2, 28, 31, 49, 50};
  for (uint32_t v : values) EXPECT_EQ(dataproc::is_scene_node_type(t(v)), kNotScene.count(v) == 0) << v;
}

TEST(NodeTypesTest, InstanceTypeOfAComponent) {
  EXPECT_EQ(dataproc::instance_node_type(t(15)), t(16));
  for (uint32_t v : {16u, 4u, 0u, 47u, 0xFFFFFFFFu}) EXPECT_EQ(dataproc::instance_node_type(t(v)), t(v));
}

}  // namespace
