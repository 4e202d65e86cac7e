#include "entity/src/handlers/value_hashes.h"

#include <cstring>
#include <string>
#include <vector>

#include "kiwi/src/byte_buffer.h"

namespace entity {

namespace {

constexpr uint64_t kOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kPrime = 0x100000001b3ull;
constexpr uint64_t kGolden = 0x9e3779b9ull;
constexpr uint64_t kChainSeed = 17;

uint64_t fnv(const void* data, size_t size, uint64_t h = kOffset) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kPrime;
  return h;
}

// Little-endian bytes of 32-bit words, in the order given.
template <size_t N>
uint64_t fnvWords(const uint32_t (&words)[N]) {
  unsigned char bytes[4 * N];
  for (size_t i = 0; i < N; ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
  return fnv(bytes, sizeof bytes);
}

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

uint64_t fi(uint32_t v) {
  return fnvWords<1>({v});
}
uint64_t ff(float v) {
  return fi(v == 0.0f ? 0u : bitsOf(v));
}
uint64_t fb(bool v) {
  unsigned char b = v ? 1 : 0;
  return fnv(&b, 1);
}
uint64_t fs(const std::string& s) {
  return fnv(s.data(), s.size());
}
uint64_t fc(uint32_t v) {
  return fi(bitsOf(float(v)));
}
template <class E>
uint64_t fe(E v) {
  return fi(uint32_t(v));
}

uint64_t rawGuid(const Schema::GUID& g) {
  return fnvWords<2>({g.sessionNumber(), g.localNumber()});
}
uint64_t rawVector(const Schema::Vector& v) {
  return fnvWords<2>({bitsOf(v.x()), bitsOf(v.y())});
}
uint64_t rawColor(const Schema::Color& c) {
  return fnvWords<4>({bitsOf(c.r()), bitsOf(c.g()), bitsOf(c.b()), bitsOf(c.a())});
}
uint64_t rawMatrix(const Schema::Matrix& m) {
  return fnvWords<6>(
      {bitsOf(m.m00()), bitsOf(m.m01()), bitsOf(m.m02()), bitsOf(m.m10()), bitsOf(m.m11()), bitsOf(m.m12())});
}
uint64_t rawEight(const Schema::FilterColorAdjust& f) {
  return fnvWords<8>({bitsOf(f.field1()), bitsOf(f.field2()), bitsOf(f.field3()), bitsOf(f.field4()),
                      bitsOf(f.field5()), bitsOf(f.field6()), bitsOf(f.field7()), bitsOf(f.field8())});
}

uint64_t c6(uint64_t s, uint64_t h) {
  return s ^ (h + kGolden + (s << 6) + (s >> 2));
}
uint64_t c8(uint64_t s, uint64_t h) {
  return s ^ (h + kGolden + (s << 8) + (s >> 4));
}
uint64_t x6(uint64_t s, uint64_t h) {
  return s ^ ((s << 6) + (s >> 2) + h);
}

// Hash B's chain: parts folded in from 17; an absent part is skipped.
class Chain {
 public:
  Chain& add(uint64_t part) {
    s_ = c6(s_, part);
    return *this;
  }
  template <class P, class F>
  Chain& addIf(const P& present, F&& part) {
    if (present) add(part(*present));
    return *this;
  }
  uint64_t value() const { return s_; }

 private:
  uint64_t s_ = kChainSeed;
};

// Hash A's positional sum: part k shifted left by k; an absent part keeps its position.
class Positional {
 public:
  Positional& add(uint64_t part) {
    s_ ^= part << k_++;
    return *this;
  }
  template <class P, class F>
  Positional& addIf(const P& present, F&& part) {
    return add(present ? part(*present) : 0);
  }
  uint64_t value() const { return s_; }

 private:
  uint64_t s_ = 0;
  int k_ = 0;
};

uint64_t colorB(const Schema::Color& c) {
  return Chain().add(ff(c.r())).add(ff(c.g())).add(ff(c.b())).value();
}

// The hash A of an id message: the GUID's raw bytes and the asset reference's strings.
template <class T>
uint64_t idMessageA(const T& v) {
  uint64_t guid = v.guid() ? rawGuid(*v.guid()) : 0;
  uint64_t asset = v.assetRef() ? hashA(*v.assetRef()) : 0;
  return guid ^ (asset << 1);
}
template <class T>
uint64_t idMessageB(const T& v) {
  return Chain()
      .addIf(v.guid(), [](const Schema::GUID& g) { return hashB(g); })
      .addIf(v.assetRef(), [](const Schema::AssetRef& r) { return hashB(r); })
      .value();
}

uint64_t imageA(const Schema::Image& image) {
  const auto* bytes = image.hash();
  return Positional()
      .add(bytes && !bytes->empty() ? fnv(bytes->data(), bytes->size()) : 0)
      .addIf(image.name(), fs)
      .addIf(image.field3(), fi)
      .value();
}
uint64_t imageB(const Schema::Image& image) {
  return Chain()
      .addIf(image.hash(), [](const std::vector<uint8_t>& b) { return fnv(b.data(), b.size()); })
      .addIf(image.name(), fs)
      .addIf(image.field3(), fi)
      .value();
}

// A colour stop's colour is a struct field and always counts; a missing one reads as zeros.
const Schema::Color& stopColor(const std::shared_ptr<Schema::Color>& c) {
  static const Schema::Color kZero;
  return c ? *c : kZero;
}

uint64_t stopA(const Schema::ColorStop& s) {
  return rawColor(stopColor(s.color())) ^ (ff(s.position()) << 1);
}
uint64_t stopB(const Schema::ColorStop& s) {
  return Chain().add(colorB(stopColor(s.color()))).add(ff(s.position())).value();
}
uint64_t stopVarA(const Schema::ColorStopVar& s) {
  return Positional()
      .addIf(s.color(), rawColor)
      .addIf(s.colorVar(), [](const Schema::VariableData& d) { return hashA(d); })
      .addIf(s.position(), ff)
      .value();
}
uint64_t stopVarB(const Schema::ColorStopVar& s) {
  return Chain()
      .addIf(s.color(), colorB)
      .addIf(s.colorVar(), [](const Schema::VariableData& d) { return hashB(d); })
      .addIf(s.position(), ff)
      .value();
}

// List A folds element hashes in from 0; list B chains them from 17. Lists hold no null
// element in practice; one would be passed over.
template <class E, class F>
uint64_t listA(const std::vector<std::shared_ptr<E>>& list, F&& elementA) {
  uint64_t s = 0;
  for (const auto& e : list)
    if (e) s = x6(s, elementA(*e));
  return s;
}
template <class E, class F>
uint64_t listB(const std::vector<std::shared_ptr<E>>& list, F&& elementB) {
  Chain chain;
  for (const auto& e : list)
    if (e) chain.add(elementB(*e));
  return chain.value();
}

// A nested message that no rule above covers, hashed by its encoding.
template <class T>
uint64_t encodedHash(const T& v) {
  kiwi::ByteBuffer bb;
  if (!v.encode(bb)) return 0;
  return fnv(bb.data(), size_t(bb.size()));
}

}  // namespace

uint64_t hashA(const Schema::GUID& v) {
  return rawGuid(v);
}
uint64_t hashB(const Schema::GUID& v) {
  return Chain().add(fi(v.sessionNumber())).add(fi(v.localNumber())).value();
}

uint64_t hashA(const Schema::Vector& v) {
  return rawVector(v);
}
uint64_t hashB(const Schema::Vector& v) {
  return Chain().add(ff(v.x())).add(ff(v.y())).value();
}

uint64_t hashA(const Schema::Color& v) {
  return rawColor(v);
}
uint64_t hashB(const Schema::Color& v) {
  return colorB(v);
}

uint64_t hashA(const Schema::Matrix& v) {
  return rawMatrix(v);
}
uint64_t hashB(const Schema::Matrix& v) {
  return Chain()
      .add(ff(v.m00()))
      .add(ff(v.m01()))
      .add(ff(v.m02()))
      .add(ff(v.m10()))
      .add(ff(v.m11()))
      .add(ff(v.m12()))
      .value();
}

uint64_t hashA(const Schema::Number& v) {
  return Positional().add(ff(v.value())).add(fi(v.units())).value();
}
uint64_t hashB(const Schema::Number& v) {
  return Chain().add(ff(v.value())).add(fi(v.units())).value();
}

uint64_t hashA(const Schema::ArcData& v) {
  return Positional()
      .addIf(v.startingAngle(), ff)
      .addIf(v.endingAngle(), ff)
      .addIf(v.innerRadius(), ff)
      .value();
}
uint64_t hashB(const Schema::ArcData& v) {
  return Chain().addIf(v.startingAngle(), ff).addIf(v.endingAngle(), ff).addIf(v.innerRadius(), ff).value();
}

uint64_t hashA(const Schema::FontName& v) {
  return fs(v.family()) ^ (fs(v.style()) << 1);
}
uint64_t hashB(const Schema::FontName& v) {
  return Chain().add(fs(v.family())).add(fs(v.style())).value();
}

uint64_t hashA(const Schema::FontVariation& v) {
  return Positional().addIf(v.axisTag(), fi).addIf(v.value(), ff).value();
}
uint64_t hashB(const Schema::FontVariation& v) {
  return Chain().addIf(v.axisTag(), fi).addIf(v.value(), ff).value();
}

uint64_t hashA(const Schema::AssetRef& v) {
  uint64_t key = v.assetKey() ? fs(*v.assetKey()) : 0;
  uint64_t version = v.version() ? fs(*v.version()) : 0;
  return key ^ (version << 1);
}
uint64_t hashB(const Schema::AssetRef& v) {
  return Chain().addIf(v.assetKey(), fs).addIf(v.version(), fs).value();
}

uint64_t hashA(const Schema::StyleId& v) {
  return idMessageA(v);
}
uint64_t hashB(const Schema::StyleId& v) {
  return idMessageB(v);
}
uint64_t hashA(const Schema::VariableSetID& v) {
  return idMessageA(v);
}
uint64_t hashB(const Schema::VariableSetID& v) {
  return idMessageB(v);
}
uint64_t hashA(const Schema::VariableID& v) {
  return idMessageA(v);
}
uint64_t hashB(const Schema::VariableID& v) {
  return idMessageB(v);
}

uint64_t hashA(const Schema::VariableData& v) {
  uint64_t type = v.dataType() ? fi(*v.dataType()) : 0;
  uint64_t resolved = v.resolvedDataType() ? fi(*v.resolvedDataType()) : 0;
  uint64_t value = v.value() ? hashA(*v.value()) : 0;
  return type ^ (resolved << 1) ^ (value << 2);
}
uint64_t hashB(const Schema::VariableData& v) {
  return Chain()
      .addIf(v.dataType(), fi)
      .addIf(v.resolvedDataType(), fi)
      .addIf(v.value(), [](const Schema::VariableAnyValue& a) { return hashB(a); })
      .value();
}

uint64_t hashA(const Schema::VariableAnyValue& v) {
  auto dataA = [](const Schema::VariableData& d) { return hashA(d); };
  auto encoded = [](const auto& m) { return encodedHash(m); };
  return Positional()
      .addIf(v.field1(), fb)
      .addIf(v.field2(), fs)
      .addIf(v.field3(), ff)
      .addIf(v.field4(), [](const Schema::VariableID& id) { return hashA(id); })
      .addIf(v.field5(), rawColor)
      .addIf(v.expression(),
             [&](const Schema::Expression& e) {
               return Positional()
                   .addIf(e.function(), fi)
                   .addIf(e.arguments(), [&](const auto& args) { return listA(args, dataA); })
                   .value();
             })
      .addIf(v.field7(), encoded)
      .addIf(v.field8(), encoded)
      .addIf(v.field9(),
             [&](const Schema::VariableFontStyle& s) {
               return Positional()
                   .addIf(s.field1(), dataA)
                   .addIf(s.field2(), dataA)
                   .addIf(s.field3(), dataA)
                   .value();
             })
      .addIf(v.field10(), encoded)
      .addIf(v.field11(), encoded)
      .addIf(v.field12(), encoded)
      .addIf(v.field13(), encoded)
      .addIf(v.field14(), encoded)
      .addIf(v.field15(), encoded)
      .addIf(v.field16(), encoded)
      .addIf(v.field17(), encoded)
      .addIf(v.field18(), encoded)
      .addIf(v.field19(), encoded)
      .addIf(v.keyframeTrackParameterValue(), encoded)
      .addIf(v.field21(), encoded)
      .addIf(v.field22(), rawVector)
      .addIf(v.field23(), encoded)
      .addIf(v.field24(), encoded)
      .addIf(v.field25(), encoded)
      .addIf(v.field26(), encoded)
      .addIf(v.field27(), encoded)
      .addIf(v.field28(), encoded)
      .addIf(v.field29(), encoded)
      .addIf(v.field30(), encoded)
      .value();
}
uint64_t hashB(const Schema::VariableAnyValue& v) {
  auto dataB = [](const Schema::VariableData& d) { return hashB(d); };
  return Chain()
      .addIf(v.field1(), fb)
      .addIf(v.field3(), ff)
      .addIf(v.field2(), fs)
      .addIf(v.field4(), [](const Schema::VariableID& id) { return hashB(id); })
      .addIf(v.field5(), colorB)
      .addIf(v.expression(),
             [&](const Schema::Expression& e) {
               Chain chain;
               chain.addIf(e.function(), fi);
               if (const auto* args = e.arguments())
                 for (const auto& a : *args)
                   if (a) chain.add(dataB(*a));
               return chain.value();
             })
      .addIf(
          v.field9(),
          [&](const Schema::VariableFontStyle& s) {
            return Chain().addIf(s.field1(), dataB).addIf(s.field2(), dataB).addIf(s.field3(), dataB).value();
          })
      .value();
}

uint64_t hashA(const Schema::VariableDataMapEntry& v) {
  return Positional()
      .addIf(v.field1(), fi)
      .addIf(v.variableField(), fe<Schema::VariableField>)
      .addIf(v.value(), [](const Schema::VariableData& d) { return hashA(d); })
      .value();
}
uint64_t hashB(const Schema::VariableDataMapEntry& v) {
  return Chain()
      .addIf(v.field1(), fi)
      .addIf(v.variableField(), fe<Schema::VariableField>)
      .addIf(v.value(), [](const Schema::VariableData& d) { return hashB(d); })
      .value();
}

uint64_t hashA(const Schema::VariableDataMap& v) {
  uint64_t s = 0;
  if (const auto* entries = v.entries())
    for (const auto& e : *entries)
      if (e) s = c8(s, hashA(*e));
  return s;
}
uint64_t hashB(const Schema::VariableDataMap& v) {
  Chain chain;
  if (const auto* entries = v.entries())
    for (const auto& e : *entries)
      if (e) chain.add(hashB(*e));
  return chain.value();
}

uint64_t hashA(const Schema::Paint& v) {
  auto stops = [](const auto& list) { return listA(list, stopA); };
  auto stopVars = [](const auto& list) { return listA(list, stopVarA); };
  return Positional()
      .addIf(v.type(), fe<Schema::PaintType>)
      .addIf(v.color(), rawColor)
      .addIf(v.opacity(), ff)
      .addIf(v.visible(), fb)
      .addIf(v.blendMode(), fe<Schema::BlendMode>)
      .addIf(v.stops(), stops)
      .addIf(v.transform(), rawMatrix)
      .addIf(v.image(), imageA)
      .addIf(v.field9(), imageA)
      .addIf(v.field16(), imageA)
      .addIf(v.imageScaleMode(), fi)
      .addIf(v.field22(), fb)
      .addIf(v.startAngle(), ff)
      .addIf(v.scaleFactor(), ff)
      .addIf(v.filterColorAdjust(), rawEight)
      .addIf(v.origImageWidth(), fi)
      .addIf(v.origImageHeight(), fi)
      .addIf(v.colorVar(), [](const Schema::VariableData& d) { return hashA(d); })
      .addIf(v.stopsVar(), stopVars)
      .value();
}
uint64_t hashB(const Schema::Paint& v) {
  auto eightB = [](const Schema::FilterColorAdjust& f) {
    return Chain()
        .add(ff(f.field1()))
        .add(ff(f.field2()))
        .add(ff(f.field3()))
        .add(ff(f.field4()))
        .add(ff(f.field5()))
        .add(ff(f.field6()))
        .add(ff(f.field7()))
        .add(ff(f.field8()))
        .value();
  };
  return Chain()
      .addIf(v.color(), colorB)
      .addIf(v.stops(), [](const auto& list) { return listB(list, stopB); })
      .addIf(v.transform(), [](const Schema::Matrix& m) { return hashB(m); })
      .addIf(v.image(), imageB)
      .addIf(v.field9(), imageB)
      .addIf(v.field16(), imageB)
      .addIf(v.imageScaleMode(), fi)
      .addIf(v.field22(), fb)
      .addIf(v.startAngle(), ff)
      .addIf(v.scaleFactor(), ff)
      .addIf(v.filterColorAdjust(), eightB)
      .addIf(v.origImageWidth(), fc)
      .addIf(v.origImageHeight(), fc)
      .addIf(v.opacity(), ff)
      .addIf(v.visible(), fb)
      .addIf(v.blendMode(), fe<Schema::BlendMode>)
      .addIf(v.type(), fe<Schema::PaintType>)
      .addIf(v.colorVar(), [](const Schema::VariableData& d) { return hashB(d); })
      .addIf(v.stopsVar(), [](const auto& list) { return listB(list, stopVarB); })
      .value();
}

namespace {

// The parts of an effect that both hashes walk, in order, each when present.
template <class Sink>
void walkEffect(const Schema::Effect& v, Sink&& sink) {
  auto put = [&](const auto& present, auto&& part) {
    if (present) sink(part(*present));
  };
  auto colorPart = [](const Schema::Color& c) { return colorB(c) ^ rawColor(c); };
  auto vectorPart = [](const Schema::Vector& p) { return hashB(p) ^ rawVector(p); };
  put(v.type(), fe<Schema::EffectType>);
  put(v.color(), colorPart);
  put(v.offset(), vectorPart);
  put(v.radius(), ff);
  put(v.visible(), fb);
  put(v.blendMode(), fe<Schema::BlendMode>);
  put(v.spread(), ff);
  put(v.showShadowBehindNode(), fb);
  put(v.count(), fi);
  put(v.repeatType(), fi);
  put(v.axis(), fi);
  put(v.unitType(), fi);
  put(v.order(), fi);
  put(v.blurOpType(), fi);
  put(v.startOffset(), vectorPart);
  put(v.startRadius(), ff);
  put(v.noiseSize(), vectorPart);
  put(v.density(), ff);
  put(v.noiseType(), fi);
  put(v.secondaryColor(), colorPart);
  put(v.opacity(), ff);
  put(v.seed(), fi);
  put(v.refractionRadius(), ff);
  put(v.specularAngle(), ff);
  put(v.specularIntensity(), ff);
  put(v.bevelSize(), ff);
  put(v.chromaticAberration(), ff);
  put(v.reflectionDistance(), ff);
  put(v.refractionIntensity(), ff);
  put(v.field46(), fb);
}

// The bound-variable fields of an effect, in the order of kEffectVariableBindings.
std::shared_ptr<Schema::VariableData> effectBinding(const Schema::Effect& v, int i) {
  switch (i) {
    case 0:
      return v.offsetXVariable();
    case 1:
      return v.offsetYVariable();
    case 2:
      return v.colorVariable();
    case 3:
      return v.radiusVariable();
    case 4:
      return v.spreadVariable();
    case 5:
      return v.refractionRadiusVariable();
    case 6:
      return v.specularAngleVariable();
    case 7:
      return v.specularIntensityVariable();
    case 8:
      return v.chromaticAberrationVariable();
    case 9:
      return v.reflectionDistanceVariable();
    case 10:
      return v.refractionIntensityVariable();
    case 11:
      return v.noiseSizeXVariable();
    case 12:
      return v.noiseSizeYVariable();
    case 13:
      return v.densityVariable();
    case 14:
      return v.opacityVariable();
    default:
      return v.secondaryColorVariable();
  }
}

}  // namespace

uint64_t hashA(const Schema::Effect& v) {
  uint64_t s = 0;
  walkEffect(v, [&](uint64_t part) { s = c8(s, part); });
  for (int i = 0; i < 16; ++i)
    if (auto bound = effectBinding(v, i)) s = c8(s, hashA(*bound) ^ uint64_t(i + 1));
  return s;
}
uint64_t hashB(const Schema::Effect& v) {
  uint64_t s = kChainSeed;
  walkEffect(v, [&](uint64_t part) { s = c6(s, part); });
  for (int i = 0; i < 16; ++i)
    if (auto bound = effectBinding(v, i)) s = c6(c6(s, hashB(*bound)), uint64_t(i + 1));
  return s;
}

}  // namespace entity
