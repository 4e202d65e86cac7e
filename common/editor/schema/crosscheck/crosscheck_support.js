// What the kiwi-schema cross-checks share: deterministic random scalars (a xorshift32 generator,
// so a failure can be reproduced from its seed; strings mixing ASCII, Latin, CJK and astral
// characters; floats that are never NaN or infinite), the widening of member-less enums and the
// fields the engine reads and drops.
'use strict';

const PIECES = ['a', 'Z', ' ', 'é', 'ß', '€', '中', '😀', '\u{10FFFF}', '~'];

function randomGenerator(seed) {
  let state = seed >>> 0 || 1;
  function rand() {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state;
  }
  const below = (n) => rand() % n;
  const f32 = new Float32Array(1);
  const u32 = new Uint32Array(f32.buffer);

  // A random value of a scalar type; undefined for any other type.
  function randomScalar(type) {
    switch (type) {
      case 'bool': return below(2) === 1;
      case 'byte': return below(256);
      case 'int': return (rand() | 0) >> below(32);
      case 'uint': return rand() >>> below(32);
      case 'float': {
        if (below(5) === 0) return 0;
        let bits = rand();
        if (((bits >>> 23) & 255) === 255) bits = (bits & ~(1 << 30)) >>> 0;
        u32[0] = bits;
        return f32[0];
      }
      case 'string': {
        let s = '';
        const n = below(6);
        for (let i = 0; i < n; i++) s += PIECES[below(PIECES.length)];
        return s;
      }
      case 'int64': return BigInt.asIntN(64, (BigInt(rand()) << 32n) | BigInt(rand())) >> BigInt(below(64));
      case 'uint64': return ((BigInt(rand()) << 32n) | BigInt(rand())) >> BigInt(below(64));
      default: return undefined;
    }
  }
  return { rand, below, randomScalar };
}

// kiwi-schema can hold no value of an enum without members, but on the wire an enum is a uint:
// such fields become uint. Returns how many were widened.
function widenMemberlessEnums(parsed) {
  let widened = 0;
  const empty = new Set(parsed.definitions.filter((d) => d.kind === 'ENUM' && d.fields.length === 0).map((d) => d.name));
  for (const def of parsed.definitions) {
    if (def.kind === 'ENUM') continue;
    for (const field of def.fields) {
      if (empty.has(field.type)) {
        field.type = 'uint';
        widened++;
      }
    }
  }
  return widened;
}

// Field ids that the hand-written node change reads and drops (the @dropped annotation), by
// definition name; `isExcluded` also leaves deprecated fields out.
function droppedFields(text) {
  const dropped = new Map();
  let pending = null;
  for (const line of text.split('\n')) {
    const ann = line.match(/^\s*\/\/\s*@dropped\s+(.*)$/);
    if (ann) pending = ann[1].trim().split(/\s+/).map(Number);
    const def = line.match(/^\s*(message|struct|enum)\s+(\w+)/);
    if (def) {
      if (pending) dropped.set(def[2], new Set(pending));
      pending = null;
    }
  }
  const isExcluded = (def, field) =>
    field.isDeprecated || (dropped.has(def.name) && dropped.get(def.name).has(field.value));
  return { dropped, isExcluded };
}

module.exports = { randomGenerator, widenMemberlessEnums, droppedFields };
