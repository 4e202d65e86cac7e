#include "vexa/src/core/path.h"

#include <cmath>
#include <cstring>

#include "pathgeom/curves.h"
#include "pathgeom/path_ops.h"
#include "vexa/src/core/publish_once.h"

namespace vexa {

static_assert(sizeof(Point) == sizeof(pathgeom::Point), "points are passed between the two by address");

namespace {

constexpr float kNearlyZero = 1.0f / 4096.0f;

pathgeom::Point toGeom(const Point& p) {
  return {p.x, p.y};
}
Point fromGeom(const pathgeom::Point& p) {
  return {p.x, p.y};
}
pathgeom::Rect toGeom(const Rect& r) {
  return pathgeom::Rect::MakeLTRB(r.left, r.top, r.right, r.bottom);
}
Rect fromGeom(const pathgeom::Rect& r) {
  return Rect::MakeLTRB(r.left, r.top, r.right, r.bottom);
}
pathgeom::Direction direction(bool reversed) {
  return reversed ? pathgeom::Direction::CCW : pathgeom::Direction::CW;
}

pathgeom::Matrix toGeom(const Matrix& m) {
  return pathgeom::Matrix::MakeAll(m.get(0), m.get(1), m.get(2), m.get(3), m.get(4), m.get(5), m.get(6),
                                   m.get(7), m.get(8));
}

pathgeom::RRect toGeom(const RRect& rr) {
  pathgeom::Point radii[4];
  for (int i = 0; i < 4; ++i) radii[i] = toGeom(rr.radii[i]);
  pathgeom::RRect out;
  out.setRectRadii(toGeom(rr.rect), radii);
  return out;
}

// Sine and cosine with magnitudes at most 1/4096 snapped to 0.
void snappedSinCos(float radians, float* s, float* c) {
  float sv = std::sin(radians);
  float cv = std::cos(radians);
  *s = std::fabs(sv) <= kNearlyZero ? 0.0f : sv;
  *c = std::fabs(cv) <= kNearlyZero ? 0.0f : cv;
}

}  // namespace

PathRef::~PathRef() {
  delete cachedBounds_.exchange(nullptr);
}

void PathRef::resetCaches() {
  ResetCachedRef(keyDomain_);
  delete cachedBounds_.exchange(nullptr);
}

Rect PathRef::getBounds() const {
  return PublishOnce(cachedBounds_, [this] {
    Rect bounds;
    if (path_.countPoints() > 0) {
      bounds.setBounds(reinterpret_cast<const Point*>(path_.points().data()), path_.countPoints());
    }
    return bounds;
  });
}

UniqueKey PathRef::GetUniqueKey(const Path& path) {
  return path.ref_->keyDomain_.get();
}

const pathgeom::Path& PathRef::ReadAccess(const Path& path) {
  return path.ref_->path_;
}

pathgeom::Path& PathRef::WriteAccess(Path& path) {
  if (path.ref_.use_count() == 1) {
    path.ref_->resetCaches();
  } else {
    path.ref_ = std::make_shared<PathRef>(path.ref_->path_);
  }
  return path.ref_->path_;
}

Path::Path() : ref_(std::make_shared<PathRef>()) {}

Path::Path(pathgeom::Path geometry) : ref_(std::make_shared<PathRef>(std::move(geometry))) {}

void Path::moveTo(float x, float y) {
  writable().moveTo(x, y);
}
void Path::lineTo(float x, float y) {
  writable().lineTo(x, y);
}
void Path::quadTo(float x1, float y1, float x2, float y2) {
  writable().quadTo(x1, y1, x2, y2);
}
void Path::cubicTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  writable().cubicTo(x1, y1, x2, y2, x3, y3);
}
void Path::conicTo(float x1, float y1, float x2, float y2, float weight) {
  writable().conicTo(x1, y1, x2, y2, weight);
}
void Path::close() {
  writable().close();
}

void Path::addRect(const Rect& rect, bool reversed, unsigned startIndex) {
  addRect(rect.left, rect.top, rect.right, rect.bottom, reversed, startIndex);
}

void Path::addRect(float left, float top, float right, float bottom, bool reversed, unsigned startIndex) {
  const Point corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  unsigned index = startIndex % 4;
  unsigned step = reversed ? 3 : 1;
  auto& path = writable();
  path.moveTo(corners[index].x, corners[index].y);
  for (int i = 0; i < 3; ++i) {
    index = (index + step) % 4;
    path.lineTo(corners[index].x, corners[index].y);
  }
  path.close();
}

void Path::addOval(const Rect& oval, bool reversed, unsigned startIndex) {
  writable().addOval(toGeom(oval), direction(reversed), startIndex % 4);
}

void Path::addArc(const Rect& oval, float startAngle, float sweepAngle) {
  if (sweepAngle == 0 || !(oval.right > oval.left) || !(oval.bottom > oval.top)) {
    return;
  }
  if (std::fabs(sweepAngle) >= 360) {
    float quarter = startAngle / 90.0f;
    float k = std::round(quarter);
    if (std::fabs(quarter - k) <= kNearlyZero) {
      int start = (static_cast<int>(k) + 1) % 4;
      if (start < 0) start += 4;
      addOval(oval, sweepAngle < 0, static_cast<unsigned>(start));
      return;
    }
  }
  constexpr float kDegreesToRadians = 0.017453292f;
  constexpr float kQuarterTurn = 1.5707964f;
  float start = startAngle * kDegreesToRadians;
  float end = start + sweepAngle * kDegreesToRadians;
  Point centre = oval.center();
  float rx = oval.width() * 0.5f;
  float ry = oval.height() * 0.5f;
  std::vector<Point> collected;
  float current = start;
  for (int segment = 0; segment < 4; ++segment) {
    float next =
        sweepAngle > 0 ? std::min(current + kQuarterTurn, end) : std::max(current - kQuarterTurn, end);
    float a = current;
    float b = next;
    float k = 4.0f / 3.0f * std::tan((b - a) / 4.0f);
    Point p0 = {centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)};
    Point p1 = {p0.x + k * rx * -std::sin(a), p0.y + k * ry * std::cos(a)};
    Point p3 = {centre.x + rx * std::cos(b), centre.y + ry * std::sin(b)};
    Point p2 = {p3.x + k * rx * std::sin(b), p3.y + k * ry * -std::cos(b)};
    collected.push_back(p0);
    collected.push_back(p1);
    collected.push_back(p2);
    current = next;
    if (next == end) {
      collected.push_back(p3);
      break;
    }
  }
  auto& path = writable();
  size_t n = collected.size();
  path.moveTo(collected[0].x, collected[0].y);
  // When four quarters stop short of the end, the last cubic closes back onto the first point.
  for (size_t segment = 0; segment < n / 3; ++segment) {
    const Point& c1 = collected[(3 * segment + 1) % n];
    const Point& c2 = collected[(3 * segment + 2) % n];
    const Point& to = collected[(3 * segment + 3) % n];
    path.cubicTo(c1.x, c1.y, c2.x, c2.y, to.x, to.y);
  }
}

void Path::arcTo(float radiusX, float radiusY, float xAxisRotate, int largeArc, bool reversed,
                 const Point& endPoint) {
  auto& path = writable();
  pathgeom::Point lastGeom;
  if (!path.getLastPt(&lastGeom)) {
    lastGeom = {0, 0};
  }
  Point last = fromGeom(lastGeom);
  if (std::fabs(radiusX) <= kNearlyZero || std::fabs(radiusY) <= kNearlyZero || last == endPoint) {
    path.lineTo(endPoint.x, endPoint.y);
    return;
  }
  float rx = std::fabs(radiusX);
  float ry = std::fabs(radiusY);
  Point mid = (last - endPoint) * 0.5f;
  Matrix rotateBack;
  rotateBack.setRotate(-xAxisRotate);
  Point rotated = rotateBack.mapXY(mid.x, mid.y);
  float lambda = rotated.x * rotated.x / (rx * rx) + rotated.y * rotated.y / (ry * ry);
  if (lambda > 1) {
    float s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  Matrix toUnit;
  toUnit.setScale(1 / rx, 1 / ry);
  toUnit.preRotate(-xAxisRotate);
  Point units[2] = {last, endPoint};
  toUnit.mapPoints(units, 2);
  Point delta = units[1] - units[0];
  float d = delta.x * delta.x + delta.y * delta.y;
  float scale = std::sqrt(std::max(1 / d - 0.25f, 0.0f));
  if ((largeArc != 0) != reversed) {
    scale = -scale;
  }
  Point centre = (units[0] + units[1]) * 0.5f;
  centre.x -= scale * delta.y;
  centre.y += scale * delta.x;
  Point u0 = units[0] - centre;
  Point u1 = units[1] - centre;
  float theta1 = std::atan2(u0.y, u0.x);
  float theta2 = std::atan2(u1.y, u1.x);
  float thetaArc = theta2 - theta1;
  constexpr float kTwoPi = 6.2831855f;
  if (thetaArc < 0 && !reversed) {
    thetaArc += kTwoPi;
  } else if (thetaArc > 0 && reversed) {
    thetaArc -= kTwoPi;
  }
  if (std::fabs(thetaArc) < 3.1415927e-6f) {
    path.lineTo(endPoint.x, endPoint.y);
    return;
  }
  Matrix fromUnit;
  fromUnit.setRotate(xAxisRotate);
  fromUnit.preScale(rx, ry);
  int segments = static_cast<int>(std::ceil(std::fabs(thetaArc) / (kTwoPi / 3)));
  float thetaWidth = thetaArc / static_cast<float>(segments);
  float t = std::tan(0.5f * thetaWidth);
  if (!std::isfinite(t)) {
    return;
  }
  float startTheta = theta1;
  float weight = std::sqrt(0.5f + std::cos(thetaWidth) * 0.5f);
  auto isInteger = [](float v) { return v == std::floor(v); };
  bool expectIntegers = std::fabs(1.5707964f - std::fabs(thetaWidth)) <= kNearlyZero && isInteger(rx) &&
                        isInteger(ry) && isInteger(endPoint.x) && isInteger(endPoint.y);
  for (int i = 0; i < segments; ++i) {
    float endTheta = startTheta + thetaWidth;
    float s;
    float c;
    snappedSinCos(endTheta, &s, &c);
    Point q[2];
    q[1] = {centre.x + c, centre.y + s};
    q[0] = {q[1].x + t * s, q[1].y - t * c};
    fromUnit.mapPoints(q, 2);
    if (expectIntegers) {
      for (auto& p : q) {
        p.x = std::round(p.x);
        p.y = std::round(p.y);
      }
    }
    path.conicTo(q[0].x, q[0].y, q[1].x, q[1].y, weight);
    startTheta = endTheta;
  }
  path.setLastPt(endPoint.x, endPoint.y);
}

void Path::addRoundRect(const Rect& rect, float radiusX, float radiusY, bool reversed, unsigned startIndex) {
  RRect rr;
  rr.setRectXY(rect, radiusX, radiusY);
  addRoundRect(rr, reversed, startIndex);
}

void Path::addRoundRect(const Rect& rect, const Point radii[4], bool reversed, unsigned startIndex) {
  RRect rr;
  rr.setRectRadii(rect, radii);
  addRoundRect(rr, reversed, startIndex);
}

void Path::addRoundRect(const RRect& rrect, bool reversed, unsigned startIndex) {
  writable().addRRect(toGeom(rrect), direction(reversed), startIndex);
}

bool Path::addPath(const Path& other, PathOp op) {
  if (op == PathOp::Append || op == PathOp::Extend) {
    // Keep other alive even when it shares this record.
    pathgeom::Path source = other.ref_->path_;
    auto& path = writable();
    if (path.isEmpty()) {
      path = source;
    } else {
      path.addPath(source,
                   op == PathOp::Append ? pathgeom::AddPathMode::Append : pathgeom::AddPathMode::Extend);
    }
    return true;
  }
  auto index = static_cast<uint32_t>(op) - 2;
  auto geomOp = index <= 3 ? static_cast<pathgeom::PathOp>(index) : pathgeom::PathOp::Union;
  pathgeom::Path result;
  if (!pathgeom::Op(ref_->path_, other.ref_->path_, geomOp, &result)) {
    return false;
  }
  writable() = std::move(result);
  return true;
}

void Path::reset() {
  ref_ = std::make_shared<PathRef>();
}

void Path::transform(const Matrix& matrix) {
  if (matrix.isIdentity()) {
    return;
  }
  writable().transform(toGeom(matrix));
}

void Path::transform3D(const Matrix3D& matrix) {
  if (matrix == Matrix3D::I()) {
    return;
  }
  const int keep[3] = {0, 1, 3};
  float v[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      v[r * 3 + c] = matrix.getRowColumn(keep[r], keep[c]);
    }
  }
  transform(Matrix::MakeAll(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]));
}

void Path::reverse() {
  pathgeom::Path reversed;
  reversed.setFillType(ref_->path_.getFillType());
  reversed.reverseAddPath(ref_->path_);
  writable() = std::move(reversed);
}

void Path::setFillType(PathFillType fillType) {
  auto value = static_cast<uint8_t>(fillType);
  if (value >= 4) {
    value = 0;
  }
  if (static_cast<uint8_t>(ref_->path_.getFillType()) == value) {
    return;
  }
  writable().setFillType(static_cast<pathgeom::FillType>(value));
}

void Path::toggleInverseFillType() {
  writable().toggleInverseFillType();
}

Rect Path::computeTightBounds() const {
  return fromGeom(ref_->path_.computeTightBounds());
}

bool Path::isRect(Rect* rect, bool* closed, bool* reversed) const {
  pathgeom::Rect r;
  pathgeom::Direction dir = pathgeom::Direction::CW;
  bool isClosed = false;
  if (!ref_->path_.isRect(&r, &isClosed, &dir)) {
    return false;
  }
  if (rect != nullptr) *rect = fromGeom(r);
  if (closed != nullptr) *closed = isClosed;
  if (reversed != nullptr) *reversed = dir == pathgeom::Direction::CCW;
  return true;
}

bool Path::isOval(Rect* bounds) const {
  pathgeom::Rect r;
  if (!ref_->path_.isOval(&r)) {
    return false;
  }
  if (bounds != nullptr) *bounds = fromGeom(r);
  return true;
}

bool Path::isRRect(RRect* rrect) const {
  pathgeom::RRect rr;
  if (!ref_->path_.isRRect(&rr)) {
    return false;
  }
  if (!rr.isSimple() && !rr.isNinePatch() && !rr.isComplex()) {
    return false;
  }
  if (rrect != nullptr) {
    Point radii[4];
    for (int i = 0; i < 4; ++i) radii[i] = fromGeom(rr.radii(static_cast<pathgeom::RRect::Corner>(i)));
    rrect->setRectRadii(fromGeom(rr.rect()), radii);
  }
  return true;
}

bool Path::isLine(Point line[2]) const {
  pathgeom::Point pts[2];
  if (!ref_->path_.isLine(pts)) {
    return false;
  }
  if (line != nullptr) {
    line[0] = fromGeom(pts[0]);
    line[1] = fromGeom(pts[1]);
  }
  return true;
}

bool Path::contains(const Rect& rect) const {
  return ref_->path_.conservativelyContainsRect(toGeom(rect));
}

bool Path::getLastPoint(Point* point) const {
  pathgeom::Point p;
  if (!ref_->path_.getLastPt(&p)) {
    return false;
  }
  if (point != nullptr) *point = fromGeom(p);
  return true;
}

PathIterator Path::begin() const {
  return PathIterator(*this);
}

std::vector<Point> Path::ConvertConicToQuads(const Point& p0, const Point& p1, const Point& p2, float weight,
                                             int pow2) {
  pow2 = std::clamp(pow2, 0, pathgeom::kMaxConicToQuadPOW2);
  std::vector<Point> points(1 + 2 * (static_cast<size_t>(1) << pow2));
  pathgeom::Conic conic(toGeom(p0), toGeom(p1), toGeom(p2), weight);
  int count = conic.chopIntoQuadsPOW2(reinterpret_cast<pathgeom::Point*>(points.data()), pow2);
  points.resize(1 + 2 * static_cast<size_t>(count));
  return points;
}

bool operator==(const Path& a, const Path& b) {
  return a.ref_ == b.ref_ || a.ref_->path_ == b.ref_->path_;
}

PathIterator::PathIterator(const Path& path) : ref_(path.ref_), iter_(ref_->path_, false) {
  if (ref_->path_.isEmpty()) {
    return;
  }
  done_ = false;
  next();
}

void PathIterator::next() {
  if (done_ || ref_ == nullptr) {
    return;
  }
  pathgeom::Point pts[4];
  pathgeom::Verb v = iter_.next(pts);
  if (v == pathgeom::Verb::Done) {
    done_ = true;
    verb_ = PathVerb::Done;
    for (auto& p : points_) p = {0, 0};
    conicWeight_ = 0;
    return;
  }
  verb_ = static_cast<PathVerb>(v);
  for (int i = 0; i < 4; ++i) points_[i] = fromGeom(pts[i]);
  conicWeight_ = v == pathgeom::Verb::Conic ? iter_.conicWeight() : 0;
}

}  // namespace vexa
