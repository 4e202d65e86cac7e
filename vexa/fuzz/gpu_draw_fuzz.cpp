// Turns arbitrary bytes into draws through the GPU render context (rectangles, rounded
// rectangles, paths filled and stroked, meshes, images, glyph quads, fills, text runs of any
// glyph ids, sizes and positions, pictures and blurred layers; some through mask filters) with
// non-finite and huge coordinates, singular and perspective matrices, every blend mode and clips of
// any depth, then flushes and submits them. Nothing may crash and GL must report no error.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/font.h"
#include "vexa/src/core/glyph_run_list.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/mesh.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/opengl/gl_device.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/ops_recorder.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/text/typeface.h"

namespace vexa {
namespace {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool done() const { return offset_ >= size_; }
  uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  bool flag() { return byte() & 1; }
  // Mostly ordinary coordinates, sometimes the values that break arithmetic.
  float coordinate() {
    static constexpr float kSpecial[] = {0,
                                         1,
                                         -1,
                                         0.5f,
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         1e30f,
                                         -1e30f,
                                         1e-30f,
                                         2147483520.0f,
                                         std::numeric_limits<float>::max()};
    const uint8_t selector = byte();
    if (selector < 24) return kSpecial[selector % std::size(kSpecial)];
    return (static_cast<float>(selector) - 64) + static_cast<float>(byte()) / 256;
  }
  Point point() { return {coordinate(), coordinate()}; }
  Rect rect() { return Rect::MakeLTRB(coordinate(), coordinate(), coordinate(), coordinate()); }
  Color color() { return {byte() / 255.0f, byte() / 255.0f, byte() / 255.0f, byte() / 255.0f}; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

Matrix ReadMatrix(ByteReader* reader) {
  switch (reader->byte() % 5) {
    case 0:
      return Matrix::I();
    case 1:
      return Matrix::MakeTrans(reader->coordinate(), reader->coordinate());
    case 2:
      return Matrix::MakeScale(reader->coordinate(), reader->coordinate());
    case 3: {
      Matrix m;
      m.setRotate(reader->coordinate(), reader->coordinate(), reader->coordinate());
      return m;
    }
    default: {
      // Any nine values: singular, skewed and perspective matrices.
      float v[9];
      for (auto& value : v) value = reader->coordinate() / 64;
      return Matrix::MakeAll(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    }
  }
}

Paint ReadPaint(ByteReader* reader) {
  Paint paint;
  paint.setColor(reader->color());
  const uint8_t mode = reader->byte();
  paint.setBlendMode(static_cast<BlendMode>(mode % (static_cast<int>(BlendMode::PlusDarker) + 1)));
  // The mode byte's high values also give the paint a mask filter: a gradient's alpha or a
  // translucent colour's, either way round.
  if (mode >= 192) {
    auto shader = (mode & 16) ? Shader::MakeLinearGradient({0, 0}, {64, 48}, {{0, 0, 0, 0}, {0, 0, 0, 1}}, {})
                              : Shader::MakeColorShader({0, 0, 0, paint.getAlpha()});
    paint.setMaskFilter(MaskFilter::MakeShader(std::move(shader), mode & 32));
  }
  paint.setAntiAlias(reader->flag());
  return paint;
}

RRect ReadRRect(ByteReader* reader) {
  RRect rRect;
  const Rect rect = reader->rect();
  if (reader->flag()) {
    rRect.setRectXY(rect, reader->coordinate(), reader->coordinate());
  } else {
    Point radii[4];
    for (auto& radius : radii) radius = reader->point();
    rRect.setRectRadii(rect, radii);
  }
  return rRect;
}

Path ReadPath(ByteReader* reader) {
  Path path;
  const int verbs = reader->byte() % 16;
  for (int i = 0; i < verbs; ++i) {
    switch (reader->byte() % 7) {
      case 0:
        path.moveTo(reader->point());
        break;
      case 1:
      case 2:
        path.lineTo(reader->point());
        break;
      case 3: {
        const auto control = reader->point();
        path.quadTo(control.x, control.y, reader->coordinate(), reader->coordinate());
        break;
      }
      case 4: {
        const auto a = reader->point();
        const auto b = reader->point();
        const auto c = reader->point();
        path.cubicTo(a.x, a.y, b.x, b.y, c.x, c.y);
        break;
      }
      case 5: {
        const auto control = reader->point();
        const auto end = reader->point();
        path.conicTo(control.x, control.y, end.x, end.y, reader->coordinate());
        break;
      }
      default:
        path.close();
        break;
    }
  }
  if (reader->flag()) path.addOval(reader->rect());
  path.setFillType(static_cast<PathFillType>(reader->byte() % 4));
  return path;
}

Stroke ReadStroke(ByteReader* reader) {
  return Stroke(reader->coordinate() / 8, static_cast<LineCap>(reader->byte() % 3),
                static_cast<LineJoin>(reader->byte() % 3), reader->coordinate());
}

std::shared_ptr<Mesh> ReadMesh(ByteReader* reader) {
  const int count = 1 + reader->byte() % 12;
  std::vector<Point> positions(count);
  std::vector<Color> colors(count);
  std::vector<Point> texCoords(count);
  for (int i = 0; i < count; ++i) {
    positions[i] = reader->point();
    colors[i] = reader->color();
    texCoords[i] = reader->point();
  }
  std::vector<uint16_t> indices(reader->byte() % 16);
  for (auto& index : indices) index = reader->byte() % (count + 1);
  const auto topology = reader->flag() ? MeshTopology::TriangleStrip : MeshTopology::Triangles;
  return Mesh::MakeCopy(topology, count, positions.data(), reader->flag() ? colors.data() : nullptr,
                        reader->flag() ? texCoords.data() : nullptr, static_cast<int>(indices.size()),
                        indices.empty() ? nullptr : indices.data());
}

Bitmap ReadBitmap(ByteReader* reader, bool alphaOnly) {
  const int width = 1 + reader->byte() % 8;
  const int height = 1 + reader->byte() % 8;
  Bitmap bitmap(width, height, alphaOnly, false);
  if (auto* pixels = static_cast<uint8_t*>(bitmap.lockPixels())) {
    for (size_t i = 0; i < bitmap.info().rowBytes() * static_cast<size_t>(height); ++i)
      pixels[i] = reader->byte();
    bitmap.unlockPixels();
  }
  return bitmap;
}

std::shared_ptr<Image> ReadImage(ByteReader* reader, bool alphaOnly) {
  return Image::MakeFrom(ReadBitmap(reader, alphaOnly));
}

// A run of any glyph ids (missing ones included) at any size and positions.
std::shared_ptr<GlyphRunList> ReadGlyphRunList(ByteReader* reader) {
  static const auto typeface = Typeface::MakeFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (typeface == nullptr) return nullptr;
  Font font(typeface, reader->flag() ? reader->coordinate() : 4 + reader->byte() % 300);
  font.setFauxBold(reader->flag());
  font.setFauxItalic(reader->flag());
  const int count = 1 + reader->byte() % 12;
  std::vector<uint16_t> glyphs(count);
  std::vector<Point> positions(count);
  for (int i = 0; i < count; ++i) {
    glyphs[i] = static_cast<uint16_t>(reader->byte() | reader->byte() << 8);
    positions[i] = reader->point();
  }
  return GlyphRunList::Make(TextBlob::MakeFrom(glyphs.data(), positions.data(), glyphs.size(), font));
}

// A few recorded draws of the simple kinds.
std::shared_ptr<Picture> ReadPicture(ByteReader* reader) {
  RecordingContext recorder;
  const int draws = reader->byte() % 5;
  ClipStack clip;
  for (int i = 0; i < draws; ++i) {
    const Matrix matrix = ReadMatrix(reader);
    switch (reader->byte() % 4) {
      case 0:
        recorder.drawRect(reader->rect(), matrix, clip, ReadPaint(reader), nullptr);
        break;
      case 1:
        recorder.drawPath(ReadPath(reader), matrix, clip, ReadPaint(reader));
        break;
      case 2:
        recorder.drawImage(ReadImage(reader, reader->flag()), {}, matrix, clip, ReadPaint(reader));
        break;
      default:
        recorder.drawGlyphRunList(ReadGlyphRunList(reader), matrix, clip, ReadPaint(reader), nullptr);
        break;
    }
  }
  return recorder.finishRecordingAsPicture();
}

void DrawAll(Context* context, ByteReader* reader) {
  const int width = 1 + reader->byte() % 96;
  const int height = 1 + reader->byte() % 96;
  const int sampleCount = reader->flag() ? 4 : 1;
  const auto origin = reader->flag() ? ImageOrigin::BottomLeft : ImageOrigin::TopLeft;
  auto target = RenderTargetProxy::Make(context, width, height, reader->flag(), sampleCount, false, origin);
  if (target == nullptr) return;
  RenderContext backend(target, 0, reader->flag(), nullptr, nullptr);
  ClipStack clip;
  Matrix matrix = Matrix::I();
  for (int step = 0; step < 48 && !reader->done(); ++step) {
    switch (reader->byte() % 17) {
      case 0: {
        const auto rect = reader->rect();
        const auto stroke = ReadStroke(reader);
        backend.drawRect(rect, matrix, clip, ReadPaint(reader), reader->flag() ? &stroke : nullptr);
        break;
      }
      case 1: {
        const auto rRect = ReadRRect(reader);
        const auto stroke = ReadStroke(reader);
        backend.drawRRect(rRect, matrix, clip, ReadPaint(reader), reader->flag() ? &stroke : nullptr);
        break;
      }
      case 2:
        backend.drawPath(ReadPath(reader), matrix, clip, ReadPaint(reader));
        break;
      case 3: {
        auto shape = Shape::MakeFrom(ReadPath(reader));
        const auto stroke = ReadStroke(reader);
        // The same shape a few times: instances of one batch.
        const int copies = 1 + reader->byte() % 4;
        const auto paint = ReadPaint(reader);
        for (int i = 0; i < copies; ++i) {
          Matrix moved = matrix;
          moved.postTranslate(reader->coordinate(), reader->coordinate());
          backend.drawShape(shape, moved, clip, paint, reader->flag() ? &stroke : nullptr);
        }
        break;
      }
      case 4:
        backend.drawMesh(ReadMesh(reader), matrix, clip, ReadPaint(reader));
        break;
      case 5: {
        SamplingOptions sampling;
        sampling.filterMode = reader->flag() ? FilterMode::Linear : FilterMode::Nearest;
        backend.drawImage(ReadImage(reader, reader->flag()), sampling, matrix, clip, ReadPaint(reader));
        break;
      }
      case 6: {
        auto image = ReadImage(reader, reader->flag());
        const auto src = reader->rect();
        const auto dst = reader->rect();
        const auto subset = reader->rect();
        const auto constraint = reader->flag() ? SrcRectConstraint::Strict : SrcRectConstraint::Fast;
        backend.drawImageRect(std::move(image), src, dst, {}, matrix, clip, ReadPaint(reader), constraint,
                              reader->flag() ? &subset : nullptr);
        break;
      }
      case 7:
        backend.drawFill(ReadPaint(reader));
        break;
      case 8: {
        const bool antiAlias = reader->flag();
        switch (reader->byte() % 3) {
          case 0:
            clip.clipRect(reader->rect(), ReadMatrix(reader), antiAlias);
            break;
          case 1:
            clip.clipRRect(ReadRRect(reader), ReadMatrix(reader), antiAlias);
            break;
          default:
            clip.clipPath(ReadPath(reader), ReadMatrix(reader), antiAlias);
            break;
        }
        break;
      }
      case 9:
        reader->flag() ? clip.save() : clip.restore();
        break;
      case 10:
        matrix = ReadMatrix(reader);
        break;
      case 11: {
        // Glyph quads from a small atlas.
        auto atlas =
            context->proxyProvider()->createTextureProxy(ReadBitmap(reader, reader->flag()).makeBuffer());
        auto* recorder = backend.opsRecorder().get();
        if (recorder == nullptr || recorder->isClosed()) break;
        const int quads = 1 + reader->byte() % 6;
        for (int i = 0; i < quads; ++i) {
          recorder->fillGlyphQuad(atlas, reader->rect(), {}, ReadMatrix(reader), clip, ReadPaint(reader));
        }
        break;
      }
      case 12:
        backend.flush();
        break;
      case 14: {
        const auto stroke = ReadStroke(reader);
        backend.drawGlyphRunList(ReadGlyphRunList(reader), matrix, clip, ReadPaint(reader),
                                 reader->flag() ? &stroke : nullptr);
        break;
      }
      case 15:
        backend.drawPicture(ReadPicture(reader), matrix, clip);
        break;
      case 16: {
        auto picture = ReadPicture(reader);
        const float sigmaX = reader->coordinate() / 4;
        const float sigmaY = reader->coordinate() / 4;
        auto filter = ImageFilter::Blur(sigmaX, sigmaY, static_cast<TileMode>(reader->byte() % 4));
        backend.drawLayer(std::move(picture), std::move(filter), matrix, clip, ReadPaint(reader));
        break;
      }
      default:
        context->flushAndSubmit(false);
        break;
    }
  }
  backend.flush();
}

}  // namespace
}  // namespace vexa

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto device = vexa::GLDevice::Make();
  if (device == nullptr) return 0;
  auto* context = device->lockContext();
  if (context == nullptr) return 0;
  vexa::ByteReader reader(data, size);
  vexa::DrawAll(context, &reader);
  context->flushAndSubmit(true);
  const auto* gl = static_cast<vexa::GLGPU*>(context->gpu())->functions();
  const auto error = gl->glGetError();
  device->unlock();
  if (error != 0) {
    std::fprintf(stderr, "GL error 0x%x after the draws\n", error);
    std::abort();
  }
  return 0;
}
