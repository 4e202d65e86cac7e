#include "vector/src/vector_network_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vector {
namespace {

constexpr float kJoinTolerance = 1.0f / 8388608.0f;  // 2^-23

bool samePoint(const vexa::Point& a, const vexa::Point& b) {
  return std::abs(a.x - b.x) <= kJoinTolerance && std::abs(a.y - b.y) <= kJoinTolerance;
}

// Builds the lists contour by contour.
class NetworkBuilder {
 public:
  explicit NetworkBuilder(bool closeOpen) : closeOpen_(closeOpen) {}

  void moveTo(const vexa::Point& p) {
    finishContour(false);
    first_ = addVertex(p);
    last_ = first_;
    contour_.clear();
    open_ = true;
  }
  void cubicTo(const vexa::Point& c1, const vexa::Point& c2, const vexa::Point& end) {
    if (!open_) moveTo(current());
    const VectorVertex from = data_.vertices[last_];
    uint32_t to = addVertex(end);
    VectorSegment segment;
    segment.startVertex = last_;
    segment.tangentStart = {c1.x - from.x, c1.y - from.y};
    segment.endVertex = to;
    segment.tangentEnd = {c2.x - end.x, c2.y - end.y};
    contour_.push_back(uint32_t(data_.segments.size()));
    data_.segments.push_back(segment);
    last_ = to;
  }
  void lineTo(const vexa::Point& p) {
    if (!open_) moveTo(current());
    const VectorVertex from = data_.vertices[last_];
    cubicTo({from.x, from.y}, p, p);
  }
  void close() { finishContour(true); }

  VectorNetworkData finish(uint32_t windingRule) {
    finishContour(false);
    if (!loops_.empty()) {
      VectorRegion region;
      region.windingRule = windingRule;
      region.loops = std::move(loops_);
      data_.regions.push_back(std::move(region));
    }
    return std::move(data_);
  }

 private:
  vexa::Point current() const {
    if (data_.vertices.empty()) return {0, 0};
    const VectorVertex& v = data_.vertices[last_];
    return {v.x, v.y};
  }
  uint32_t addVertex(const vexa::Point& p) {
    data_.vertices.push_back({0, p.x, p.y});
    return uint32_t(data_.vertices.size() - 1);
  }
  // Ends the open contour: joined to its start when it ends there, closed when asked.
  void finishContour(bool closed) {
    if (!open_) return;
    open_ = false;
    if (contour_.empty()) {
      // A lone move leaves its vertex only when it is the only thing drawn there.
      return;
    }
    const VectorVertex start = data_.vertices[first_];
    const VectorVertex end = data_.vertices[last_];
    bool joined = false;
    if (last_ != first_ && samePoint({start.x, start.y}, {end.x, end.y})) {
      // The last vertex is the first: retarget the closing segment and drop the duplicate.
      data_.segments[contour_.back()].endVertex = first_;
      if (last_ == data_.vertices.size() - 1) data_.vertices.pop_back();
      last_ = first_;
      joined = true;
    }
    if (!joined && (closed || closeOpen_)) {
      VectorSegment segment;
      segment.startVertex = last_;
      segment.endVertex = first_;
      contour_.push_back(uint32_t(data_.segments.size()));
      data_.segments.push_back(segment);
      last_ = first_;
      joined = true;
    }
    if (joined) loops_.push_back(contour_);
    contour_.clear();
  }

  bool closeOpen_;
  VectorNetworkData data_;
  std::vector<std::vector<uint32_t>> loops_;
  std::vector<uint32_t> contour_;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
  bool open_ = false;
};

void putU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void putF32(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  putU32(out, bits);
}

}  // namespace

void VectorNetworkData::translate(float dx, float dy) {
  for (VectorVertex& v : vertices) {
    v.x += dx;
    v.y += dy;
  }
}

vexa::Rect VectorNetworkData::bounds() const {
  if (vertices.empty()) return vexa::Rect::MakeEmpty();
  float l = vertices[0].x, t = vertices[0].y, r = l, b = t;
  auto add = [&](float x, float y) {
    l = std::min(l, x);
    t = std::min(t, y);
    r = std::max(r, x);
    b = std::max(b, y);
  };
  for (const VectorVertex& v : vertices) add(v.x, v.y);
  for (const VectorSegment& s : segments) {
    if (s.startVertex < vertices.size()) {
      const VectorVertex& a = vertices[s.startVertex];
      add(a.x + s.tangentStart.x, a.y + s.tangentStart.y);
    }
    if (s.endVertex < vertices.size()) {
      const VectorVertex& z = vertices[s.endVertex];
      add(z.x + s.tangentEnd.x, z.y + s.tangentEnd.y);
    }
  }
  return vexa::Rect::MakeLTRB(l, t, r, b);
}

VectorNetworkData network_from_path(const vexa::Path& path, bool closeOpenContours) {
  NetworkBuilder builder(closeOpenContours);
  for (vexa::PathIterator it(path); !it.done(); it.next()) {
    const vexa::Point* p = it.points();
    switch (it.verb()) {
      case vexa::PathVerb::Move:
        builder.moveTo(p[0]);
        break;
      case vexa::PathVerb::Line:
        builder.lineTo(p[1]);
        break;
      case vexa::PathVerb::Quad: {
        const float k = 2.0f / 3.0f;
        builder.cubicTo({p[0].x + (p[1].x - p[0].x) * k, p[0].y + (p[1].y - p[0].y) * k},
                        {p[2].x + (p[1].x - p[2].x) * k, p[2].y + (p[1].y - p[2].y) * k}, p[2]);
        break;
      }
      case vexa::PathVerb::Conic: {
        const float w = it.conicWeight();
        const float k = 4.0f * w / (3.0f * (1.0f + w));
        builder.cubicTo({p[0].x + (p[1].x - p[0].x) * k, p[0].y + (p[1].y - p[0].y) * k},
                        {p[2].x + (p[1].x - p[2].x) * k, p[2].y + (p[1].y - p[2].y) * k}, p[2]);
        break;
      }
      case vexa::PathVerb::Cubic:
        builder.cubicTo(p[1], p[2], p[3]);
        break;
      case vexa::PathVerb::Close:
        builder.close();
        break;
      default:
        break;
    }
  }
  const bool evenOdd = path.getFillType() == vexa::PathFillType::EvenOdd;
  return builder.finish(evenOdd ? 1 : 0);
}

std::vector<uint8_t> encode_vector_blob(const VectorNetworkData& data) {
  std::vector<uint8_t> out;
  putU32(out, uint32_t(data.vertices.size()));
  putU32(out, uint32_t(data.segments.size()));
  putU32(out, uint32_t(data.regions.size()));
  for (const VectorVertex& v : data.vertices) {
    putU32(out, v.styleID);
    putF32(out, v.x);
    putF32(out, v.y);
  }
  for (const VectorSegment& s : data.segments) {
    putU32(out, s.styleID);
    putU32(out, s.startVertex);
    putF32(out, s.tangentStart.x);
    putF32(out, s.tangentStart.y);
    putU32(out, s.endVertex);
    putF32(out, s.tangentEnd.x);
    putF32(out, s.tangentEnd.y);
  }
  for (const VectorRegion& r : data.regions) {
    putU32(out, (r.styleID << 1) | (r.windingRule == 0 ? 1u : 0u));
    putU32(out, uint32_t(r.loops.size()));
    for (const auto& loop : r.loops) {
      putU32(out, uint32_t(loop.size()));
      for (uint32_t s : loop) putU32(out, s);
    }
  }
  return out;
}

std::shared_ptr<Schema::VectorData> encode_vector_data(const VectorNetworkData& data,
                                                       const std::shared_ptr<Schema::Vector>& size) {
  auto message = std::make_shared<Schema::VectorData>();
  message->set_networkBlobVersion(1);
  message->set_styleOverrideTable({});
  if (size) {
    message->set_networkSize(size);
  } else {
    vexa::Rect b = data.bounds();
    auto stored = std::make_shared<Schema::Vector>();
    stored->set_x(b.right - b.left);
    stored->set_y(b.bottom - b.top);
    message->set_networkSize(stored);
  }
  message->set_networkBlob(std::make_shared<std::vector<uint8_t>>(encode_vector_blob(data)));
  return message;
}

}  // namespace vector
