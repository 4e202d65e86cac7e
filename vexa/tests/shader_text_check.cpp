#include "vexa/tests/shader_text_check.h"

#include <GLES3/gl32.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/gpu/program_builder.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/tests/gpu_test_processors.h"

namespace vexa {
namespace {

std::string ShaderInfoLog(GLuint shader) {
  char log[4096] = {};
  glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
  return log;
}

}  // namespace

void FillTargetWithPaint(const std::shared_ptr<RenderTargetProxy>& target, const Paint& paint) {
  RenderContext backend(target, 0, true, nullptr, nullptr);
  backend.drawRect(Rect::MakeWH(static_cast<float>(target->width()), static_cast<float>(target->height())),
                   Matrix::I(), ClipStack(), paint, nullptr);
  backend.flush();
}

::testing::AssertionResult GlslangAccepts(const std::string& source, const std::string& stage) {
  char path[] = "/tmp/vexa_glslang_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return ::testing::AssertionFailure() << "no temporary file";
  close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    out << source;
  }
  const std::string command = std::string("glslangValidator -S ") + stage + " " + path + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    unlink(path);
    return ::testing::AssertionFailure() << "glslangValidator did not start";
  }
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  const int status = pclose(pipe);
  unlink(path);
  if (status != 0) {
    return ::testing::AssertionFailure() << "glslangValidator (" << stage << "): " << output << "\n"
                                         << source;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CheckProcessorProgram(Context* context,
                                                 const std::vector<const FragmentProcessor*>& processors,
                                                 std::string* fragmentSource) {
  auto target = RenderTarget::Make(context, 16, 16, PixelFormat::RGBA_8888, 1);
  if (target == nullptr) return ::testing::AssertionFailure() << "no render target";
  SolidGeometryProcessor geometry({1, 1, 1, 1});
  ProgramInfo info(target.get(), &geometry, processors, processors.size(), nullptr, BlendMode::SrcOver);
  GLSLProgramBuilder builder(context, &info);
  if (!builder.emitProcessors()) return ::testing::AssertionFailure() << "the processors were not emitted";
  auto [vertex, fragment] = builder.finalizeShaders();
  if (fragmentSource != nullptr) *fragmentSource = fragment;
  const std::string* sources[2] = {&vertex, &fragment};
  const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  GLuint program = glCreateProgram();
  std::string failure;
  for (int i = 0; i < 2; ++i) {
    GLuint shader = glCreateShader(kinds[i]);
    const char* text = sources[i]->c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    const auto log = ShaderInfoLog(shader);
    if (!compiled || !log.empty()) failure += "Mesa: " + log + "\n" + *sources[i] + "\n";
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  glDeleteProgram(program);
  if (!linked) failure += "Mesa did not link the program\n";
  if (!failure.empty()) return ::testing::AssertionFailure() << failure;
  auto vertexCheck = GlslangAccepts(vertex, "vert");
  if (!vertexCheck) return vertexCheck;
  return GlslangAccepts(fragment, "frag");
}

}  // namespace vexa
