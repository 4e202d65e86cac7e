#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vexa {

class Context;
class FragmentProcessor;
class Paint;
class RenderTargetProxy;

// Fills the whole target with the paint through a render context and flushes.
void FillTargetWithPaint(const std::shared_ptr<RenderTargetProxy>& target, const Paint& paint);

// Builds the program of a draw whose colour stage is `processors` (over a solid geometry
// processor into an RGBA target) and checks its text: Mesa compiles and links it without a
// message, and glslangValidator accepts both stages as GLSL ES 3.00 on its own. The fragment
// source is written to `fragmentSource` when given.
::testing::AssertionResult CheckProcessorProgram(Context* context,
                                                 const std::vector<const FragmentProcessor*>& processors,
                                                 std::string* fragmentSource = nullptr);

// glslangValidator's verdict on one shader stage ("vert" or "frag"): success, or its output.
::testing::AssertionResult GlslangAccepts(const std::string& source, const std::string& stage);

}  // namespace vexa
