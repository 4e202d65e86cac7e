// Random VERSION documents written with kiwi-schema, and the field-by-field comparison of a saved
// version with the document it was loaded from.
//
//   node random_versions.js generate --modules <node_modules> --schema <document.kiwi> --out <dir>
//        [--count N] [--seed S]
//     writes <dir>/peer_schema.bin (a newer peer's binary schema: extra fields of every kind on
//     every message), <dir>/own_schema.bin (this schema's) and <dir>/doc<i>.bin (Messages of type 0 encoded by that peer). Each document
//     is a tree (document, pages, frames and groups with leaves) whose nodes carry random values of
//     the node-change fields (paints, text, geometry with blobs, derivedSymbolData, ...). With
//     --plain the documents use only this schema's fields and each is also written as the bare
//     Version (<dir>/version<i>.bin); --nodes N caps the nodes below the pages (default 24). With
//     --stray every blob record of a node change holds a blob index, also where blobs are usually
//     inline (override stashes, style override tables, ...). With --repeat nodes often take a
//     field's value from an earlier node of the document, and derivedSymbolData repeats elements.
//     With --traffic each document also
//     gets <dir>/mutation<i>.bin (another user's mutation creating nodes under the document's
//     pages) and <dir>/graft<i>.bin (a page graft of a new page with its nodes), Messages of type 1
//     from session 9 with their own blob lists.
//   node random_versions.js userchanges --modules <node_modules> --schema <document.kiwi> --out <dir>
//     writes <dir>/base.bin, a UserChange with every field set, and for every other field number p
//     <dir>/next<p>.bin, a UserChange with the same session id and only field p, holding another
//     value than the base's.
//   node random_versions.js check-merge --modules <node_modules> --schema <document.kiwi> <dir>
//     reads <dir>/merged<p>.bin (the base with next<p> merged into it) and checks that it equals the
//     base but for field p, which it takes from next<p> exactly at the merged positions 6-9,
//     11-13, 15-25 and 27-30. Prints "ok <count>" or the fields at fault, and exits 1 on any.
//   node random_versions.js compare --modules <node_modules> --schema <document.kiwi> <input.bin>
//        [<traffic.bin> ...] <saved.bin>
//     decodes them, resolves blob indices to bytes and compares the node changes by guid, order
//     aside: the saved version holds those of the input and of every mutation after it (their
//     phases aside); fields the engine drops on reading are left out. Prints "ok <count>" or the first
//     differences, and exits 1 on any.
'use strict';

const fs = require('fs');
const path = require('path');

const args = { count: 8, seed: 0x2545f491, nodes: 24, plain: false, stray: false, traffic: false, repeat: false, files: [] };
{
  const argv = process.argv.slice(2);
  args.mode = argv[0];
  for (let i = 1; i < argv.length; i++) {
    const key = argv[i];
    if (key === '--modules') args.modules = argv[++i];
    else if (key === '--schema') args.schema = argv[++i];
    else if (key === '--out') args.out = argv[++i];
    else if (key === '--count') args.count = Number(argv[++i]);
    else if (key === '--seed') args.seed = Number(argv[++i]);
    else if (key === '--nodes') args.nodes = Number(argv[++i]);
    else if (key === '--plain') args.plain = true;
    else if (key === '--stray') args.stray = true;
    else if (key === '--traffic') args.traffic = true;
    else if (key === '--repeat') args.repeat = true;
    else args.files.push(key);
  }
}
const kiwi = require(path.resolve(args.modules, 'kiwi-schema'));
const text = fs.readFileSync(args.schema, 'utf8');
const parsed = kiwi.parseSchema(text);

const support = require(path.join(__dirname, '../../../schema/crosscheck/crosscheck_support.js'));
// kiwi-schema holds no value of a member-less enum; on the wire such a field is a uint.
support.widenMemberlessEnums(parsed);
const compiled = kiwi.compileSchema(parsed);
const defs = new Map(parsed.definitions.map((d) => [d.name, d]));

// Fields the engine reads and drops (the @dropped annotation of a definition) or that are deprecated.
const { isExcluded } = support.droppedFields(text);

// The newer peer: its own definition in front (every index moves) and extra fields of every kind
// after the known ones of every message.
function newerSchema() {
  const newer = JSON.parse(JSON.stringify(parsed, (k, v) => (typeof v === 'bigint' ? v.toString() : v)));
  const anEnum = newer.definitions.find((d) => d.kind === 'ENUM' && d.fields.length > 0);
  const aStruct = newer.definitions.find((d) => d.kind === 'STRUCT');
  const extraTypes = ['bool', 'byte', 'int', 'uint', 'float', 'string', 'int64', 'uint64', 'Color'];
  if (anEnum) extraTypes.push(anEnum.name);
  if (aStruct) extraTypes.push(aStruct.name);
  for (const def of newer.definitions) {
    if (def.kind !== 'MESSAGE') continue;
    let id = def.fields.reduce((m, f) => Math.max(m, f.value), 0);
    for (const type of extraTypes)
      for (const isArray of [false, true])
        def.fields.push({ name: `peerExtra${++id}`, type, isArray, isDeprecated: false, value: id });
  }
  newer.definitions.unshift({ name: 'PeerOnlyDefinition', kind: 'MESSAGE',
    fields: [{ name: 'a', type: 'uint', isArray: false, isDeprecated: false, value: 1 }] });
  return newer;
}

// Deterministic generator, so a failure can be reproduced.
const { below, randomScalar } = support.randomGenerator(args.seed);

function randomValue(types, type, depth) {
  const scalar = randomScalar(type);
  if (scalar !== undefined) return scalar;
  const def = types.get(type);
  if (def.kind === 'ENUM') return def.fields[below(def.fields.length)].name;
  return randomObject(types, def, depth + 1, 3);
}

// A random value of a definition; a message field is present with probability 1/odds.
function randomObject(types, def, depth, odds) {
  const out = {};
  for (const field of def.fields) {
    const target = types.get(field.type);
    const nested = target && target.kind === 'MESSAGE';
    if (def.kind === 'MESSAGE') {
      if (isExcluded(def, field) || (nested && depth > 2) || below(odds) !== 0) continue;
    }
    if (field.isArray) {
      const n = depth > 2 ? 0 : below(4);
      const list = [];
      for (let i = 0; i < n; i++) list.push(randomValue(types, field.type, depth));
      out[field.name] = list;
    } else {
      out[field.name] = randomValue(types, field.type, depth);
    }
  }
  return out;
}

// The records that hold a blob index and inline bytes: (index field, bytes field).
const BLOB_RECORDS = {
  Path: ['commandsBlob', 'commands'],
  VectorData: ['networkBlobIndex', 'networkBlob'],
  Glyph: ['commandsBlobIndex', 'commandsBlob'],
};

// Where node changes keep blob indices: vector data, fill and stroke geometry, the glyphs of text
// data and derived text data, and the same in the node changes of component data and
// derivedSymbolData. Records elsewhere carry their bytes inline.
const BLOB_FIELDS = {
  NodeChange: ['vectorData', 'fillGeometry', 'strokeGeometry', 'textData', 'derivedTextData', 'componentData',
               'derivedSymbolData'],
  TextData: ['glyphs'],
  DerivedTextData: ['glyphs'],
  ComponentData: ['overrides'],
};

// Points every blob index where the document keeps blobs at one of them (`indexed`), and turns
// the other records' indices into inline bytes.
function fixBlobIndices(types, type, value, blobCount, indexed) {
  const def = types.get(type);
  if (!def || def.kind === 'ENUM' || value === null || typeof value !== 'object') return;
  const record = BLOB_RECORDS[type];
  if (record && value[record[0]] !== undefined) {
    if (indexed) {
      value[record[0]] = below(blobCount);
    } else {
      delete value[record[0]];
      if (value[record[1]] === undefined) value[record[1]] = [below(256), below(256)];
    }
  }
  for (const field of def.fields) {
    const v = value[field.name];
    if (v === undefined) continue;
    const keeps = indexed && (args.stray || (BLOB_FIELDS[type] || []).includes(field.name));
    if (field.isArray) for (const e of v) fixBlobIndices(types, field.type, e, blobCount, keeps);
    else fixBlobIndices(types, field.type, v, blobCount, keeps);
  }
}

function generate() {
  const newer = args.plain ? parsed : newerSchema();
  const newerCompiled = args.plain ? compiled : kiwi.compileSchema(newer);
  const types = new Map(newer.definitions.map((d) => [d.name, d]));
  fs.mkdirSync(args.out, { recursive: true });
  fs.writeFileSync(path.join(args.out, 'peer_schema.bin'), Buffer.from(kiwi.encodeBinarySchema(newer)));
  fs.writeFileSync(path.join(args.out, 'own_schema.bin'), Buffer.from(kiwi.encodeBinarySchema(parsed)));
  const nodeDef = types.get('NodeChange');
  // Where a node sits is the document's structure; guidPath would make it an instance's sub-node.
  const structural = new Set(['guid', 'phase', 'parentIndex', 'type', 'guidPath']);
  const containers = ['FRAME', 'GROUP'];
  const leaves = ['VECTOR', 'RECTANGLE', 'ELLIPSE', 'TEXT', 'STAR', 'INSTANCE'];
  for (let d = 0; d < args.count; d++) {
    const session = 1 + below(50);
    let local = 0;
    const blobList = () => {
      const list = [];
      for (let i = 1 + below(4); i > 0; i--) {
        const bytes = [];
        for (let n = below(24); n > 0; n--) bytes.push(below(256));
        list.push({ bytes });
      }
      return list;
    };
    let blobs = blobList();
    let changes = [];
    let from = session;
    // Values of earlier nodes by field name, for --repeat.
    const past = new Map();
    const node = (type, parent, name) => {
      const change = {};
      // Random node-change fields; geometry, paints and text come often enough to matter.
      const random = randomObject(types, nodeDef, 0, 12);
      for (const key of Object.keys(random)) if (!structural.has(key)) change[key] = random[key];
      if (args.repeat) {
        for (const key of Object.keys(change)) {
          if (!past.has(key)) past.set(key, []);
          const seen = past.get(key);
          if (seen.length && below(2) === 0) change[key] = seen[below(seen.length)];
          else seen.push(change[key]);
        }
        // A few more fields copied whole from earlier nodes.
        const keys = [...past.keys()];
        for (let n = below(8); n > 0 && keys.length; n--) {
          const seen = past.get(keys[below(keys.length)]);
          if (seen.length) change[keys.find((k) => past.get(k) === seen)] = seen[below(seen.length)];
        }
        const elements = change.derivedSymbolData;
        if (elements && elements.length && below(2) === 0) change.derivedSymbolData = elements.concat([elements[0]]);
      }
      change.guid = { sessionNumber: from, localNumber: ++local };
      change.type = type;
      if (name !== undefined) change.name = name;
      if (parent) change.parentIndex = { guid: parent.guid, position: String.fromCharCode(33 + below(90)) + local };
      if (from !== session) change.phase = 'CREATED';
      fixBlobIndices(types, 'NodeChange', change, blobs.length, true);
      changes.push(change);
      return change;
    };
    const doc = node('DOCUMENT', null, 'Document');
    const containersSoFar = [];
    for (let p = 1 + below(3); p > 0; p--) containersSoFar.push(node('PAGE', doc, 'Page ' + p));
    for (let n = Math.min(args.nodes, 4 + below(20)); n > 0; n--) {
      const parent = containersSoFar[below(containersSoFar.length)];
      if (below(3) === 0) containersSoFar.push(node(containers[below(containers.length)], parent));
      else node(leaves[below(leaves.length)], parent);
    }
    const message = { type: 0, version: { nodeChanges: changes, blobs } };
    fs.writeFileSync(path.join(args.out, `doc${d}.bin`), Buffer.from(newerCompiled.encodeMessage(message)));
    if (args.plain)
      fs.writeFileSync(path.join(args.out, `version${d}.bin`), Buffer.from(compiled.encodeVersion(message.version)));
    if (!args.traffic) continue;
    // Another user's nodes, each message with its own blob list.
    from = 9;
    local = 0;
    const traffic = (name, ack, graft, fill) => {
      blobs = blobList();
      changes = [];
      fill();
      const mutation = { nodeChanges: changes, blobs };
      if (graft) mutation.pageGraft = true;
      const out = { type: 1, sessionID: from, ackID: ack, mutation };
      fs.writeFileSync(path.join(args.out, `${name}${d}.bin`), Buffer.from(newerCompiled.encodeMessage(out)));
    };
    const plainLeaves = leaves.filter((t) => t !== 'INSTANCE');
    traffic('mutation', 1, false, () => {
      for (let n = 2 + below(6); n > 0; n--)
        node(plainLeaves[below(plainLeaves.length)], containersSoFar[below(containersSoFar.length)]);
    });
    traffic('graft', 2, true, () => {
      const page = node('PAGE', doc, 'Grafted page');
      const frame = node('FRAME', page);
      for (let n = 2 + below(6); n > 0; n--) node(plainLeaves[below(plainLeaves.length)], below(2) ? page : frame);
    });
  }
  console.log(`ok ${args.count}`);
}

// A canonical text of a value by the base schema: excluded and unknown fields left out, blob
// records by their bytes.
function canonical(type, value, blobs) {
  if (value === undefined) return 'undefined';
  if (typeof value === 'bigint') return value.toString() + 'n';
  if (typeof value === 'number') return Object.is(value, -0) ? '-0' : String(value);
  if (typeof value !== 'object' || value === null) return JSON.stringify(value);
  if (value instanceof Uint8Array) return 'bytes:' + Buffer.from(value).toString('hex');
  const def = defs.get(type);
  if (!def) return JSON.stringify(value);
  const parts = [];
  const record = BLOB_RECORDS[type];
  for (const field of def.fields) {
    if (def.kind === 'MESSAGE' && isExcluded(def, field)) continue;
    if (record && (field.name === record[0] || field.name === record[1])) continue;
    const v = value[field.name];
    if (v === undefined) continue;
    const one = (e) => canonical(field.type, e, blobs);
    parts.push(field.name + '=' + (field.isArray ? '[' + Array.from(v, one).join(',') + ']' : one(v)));
  }
  if (record) {
    let bytes = value[record[1]];
    const index = value[record[0]];
    if (index !== undefined) bytes = index < blobs.length ? blobs[index].bytes : undefined;
    parts.push('blob=' + (bytes === undefined ? 'none' : Buffer.from(bytes).toString('hex')));
  }
  return '{' + parts.join(';') + '}';
}

// The node changes of a version or a mutation by guid, each field's canonical text by name; a
// mutation's phases are left out (a saved version holds none).
function nodeChangesOf(bytes, codec, out = new Map()) {
  const message = codec.decodeMessage(bytes);
  const version = message.version || message.mutation || {};
  const blobs = version.blobs || [];
  for (const change of version.nodeChanges || []) {
    if (!change.guid) continue;
    // Field by field, so that a difference names its field.
    const fields = new Map();
    for (const field of defs.get('NodeChange').fields) {
      if (isExcluded(defs.get('NodeChange'), field) || change[field.name] === undefined) continue;
      if (message.mutation && field.name === 'phase') continue;
      fields.set(field.name, canonical('NodeChange', { [field.name]: change[field.name] }, blobs));
    }
    out.set(`${change.guid.sessionNumber}:${change.guid.localNumber}`, fields);
  }
  return out;
}

// Where two canonical texts part: the text around the first differing character of each.
function firstDifference(a, b) {
  if (b === undefined) return 'not saved';
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  const from = Math.max(0, i - 160);
  return `\n  input ...${a.slice(from, i + 80)}\n  saved ...${b.slice(from, i + 80)}`;
}

function compare() {
  const peerCompiled = kiwi.compileSchema(newerSchema());
  const input = new Map();
  for (const file of args.files.slice(0, -1)) nodeChangesOf(fs.readFileSync(file), peerCompiled, input);
  const saved = nodeChangesOf(fs.readFileSync(args.files[args.files.length - 1]), compiled);
  const failures = [];
  for (const [id, want] of input) {
    const got = saved.get(id);
    if (got === undefined) {
      failures.push(`${id}: not saved`);
      continue;
    }
    for (const [name, text] of want)
      if (got.get(name) !== text) failures.push(`${id} ${name}: ${firstDifference(text, got.get(name))}`);
    for (const name of got.keys()) if (!want.has(name)) failures.push(`${id} ${name}: saved but not in the input`);
  }
  for (const id of saved.keys()) if (!input.has(id)) failures.push(`${id}: saved but not in the input`);
  if (failures.length) {
    for (const f of failures.slice(0, 5)) console.log('FAIL ' + f);
    console.log(`${failures.length} differences`);
    process.exit(1);
  }
  console.log(`ok ${input.size}`);
}

// A presence entry's fields merge at these declaration positions (the session id is position 1).
const MERGED_POSITIONS = new Set([6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30]);

function userChanges() {
  const types = new Map(parsed.definitions.map((d) => [d.name, d]));
  const def = types.get('UserChange');
  fs.mkdirSync(args.out, { recursive: true });
  const base = randomObject(types, def, 0, 1);
  base.sessionID = 4;
  fs.writeFileSync(path.join(args.out, 'base.bin'), Buffer.from(compiled.encodeUserChange(base)));
  def.fields.forEach((field, i) => {
    if (i === 0) return;
    // Another value than the base's, and a list with elements.
    for (let attempt = 0; ; attempt++) {
      const value = randomObject(types, { kind: 'STRUCT', fields: [field] }, 0, 1)[field.name];
      const differs = canonical('UserChange', { [field.name]: value }) !== canonical('UserChange', { [field.name]: base[field.name] });
      if ((differs && (!field.isArray || value.length > 0)) || attempt > 50) {
        const next = { sessionID: 4, [field.name]: value };
        fs.writeFileSync(path.join(args.out, `next${field.value}.bin`), Buffer.from(compiled.encodeUserChange(next)));
        return;
      }
    }
  });
  console.log(`ok ${def.fields.length}`);
}

function checkMerge() {
  const dir = args.files[0];
  const def = defs.get('UserChange');
  const read = (name) => compiled.decodeUserChange(fs.readFileSync(path.join(dir, name)));
  const text = (value, field) => canonical('UserChange', { [field.name]: value[field.name] });
  const base = read('base.bin');
  const failures = [];
  def.fields.forEach((field, i) => {
    if (i === 0) return;
    const next = read(`next${field.value}.bin`);
    const merged = read(`merged${field.value}.bin`);
    const merges = MERGED_POSITIONS.has(i + 1);
    for (const other of def.fields) {
      const want = other === field && merges ? text(next, other) : text(base, other);
      if (text(merged, other) !== want)
        failures.push(`next${field.value}: field ${other.name} ${text(merged, other)}, expected ${want}`);
    }
  });
  if (failures.length) {
    for (const f of failures.slice(0, 8)) console.log('FAIL ' + f);
    process.exit(1);
  }
  console.log(`ok ${def.fields.length - 1}`);
}

if (args.mode === 'generate') generate();
else if (args.mode === 'userchanges') userChanges();
else if (args.mode === 'check-merge') checkMerge();
else if (args.mode === 'compare') compare();
else {
  console.error('usage: random_versions.js generate|compare ...');
  process.exit(2);
}
