// Checks the generated C++ codec against the npm kiwi-schema codec, over the schema files given.
//
//   node crosscheck.js --tool <crosscheck tool> --modules <node_modules dir> [--rounds N] FILE.kiwi...
//
// For every struct and message: random values encoded here are decoded, copied, skipped and
// re-encoded by the C++ tool, which must give the same bytes; random values encoded by the tool
// are decoded and re-encoded here, which must give the same bytes. Then a "newer peer" schema with
// extra fields of every kind on every message is used: its values decode in C++ with the peer's
// binary schema (re-encoding to what this schema encodes) and fail without it. When the schema has
// the collaboration Message, Version and Mutation, their random values in both passes also go
// through the streaming parsers, which must find what the full decoders find.
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

function parseArgs(argv) {
  const args = { files: [], rounds: 12 };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--tool') args.tool = argv[++i];
    else if (argv[i] === '--modules') args.modules = argv[++i];
    else if (argv[i] === '--rounds') args.rounds = Number(argv[++i]);
    else args.files.push(argv[i]);
  }
  return args;
}

const args = parseArgs(process.argv.slice(2));
const kiwi = require(path.resolve(args.modules, 'kiwi-schema'));

const support = require('./crosscheck_support.js');
// Deterministic generator, so a failure can be reproduced.
const { rand, below, randomScalar } = support.randomGenerator(0x9e3779b9);

const text = args.files.map((f) => fs.readFileSync(f, 'utf8')).join('\n');
const parsed = kiwi.parseSchema(text);

// kiwi-schema can hold no value of an enum without members, but on the wire an enum is a uint: such
// fields are handed to it (and to the tool's own random writer) as uint, so they are exercised too.
const widened = support.widenMemberlessEnums(parsed);
const compiled = kiwi.compileSchema(parsed);
const defs = new Map(parsed.definitions.map((d) => [d.name, d]));

// Field ids that the hand-written node change reads and drops (the @dropped annotation).
const { isExcluded } = support.droppedFields(text);

function randomValue(type, depth) {
  const scalar = randomScalar(type);
  if (scalar !== undefined) return scalar;
  const def = defs.get(type);
  if (def.kind === 'ENUM') return def.fields[below(def.fields.length)].name;
  return randomObject(def, depth + 1);
}

function randomObject(def, depth) {
  const out = {};
  for (const field of def.fields) {
    const target = defs.get(field.type);
    const nested = target && target.kind === 'MESSAGE';
    if (def.kind === 'MESSAGE') {
      if (isExcluded(def, field) || (nested && depth > 3) || below(2) === 0) continue;
    }
    if (field.isArray) {
      const n = depth > 3 ? 0 : below(4);
      const list = [];
      for (let i = 0; i < n; i++) list.push(randomValue(field.type, depth));
      out[field.name] = list;
    } else {
      out[field.name] = randomValue(field.type, depth);
    }
  }
  return out;
}

const hex = (bytes) => Buffer.from(bytes).toString('hex');

function runTool(commands) {
  const result = spawnSync(args.tool, [], { input: commands.join('\n') + '\n', maxBuffer: 1 << 30 });
  if (result.status !== 0) {
    console.error(result.stderr.toString());
    throw new Error('the crosscheck tool exited with ' + result.status);
  }
  return result.stdout.toString().split('\n');
}

const failures = [];
const codecDefs = parsed.definitions.filter((d) => d.kind !== 'ENUM');
const parsedNames = ['Message', 'Version', 'Mutation'];
const parsedDefs = new Set(parsedNames.every((name) => defs.has(name)) ? parsedNames : []);
const parseStats = { messages: 0, nodeChanges: 0, blobs: 0 };

// Answers of "parse" commands: "ok <node changes> <blobs>" counts, anything else is a failure.
function checkParseAnswer(where, def, bytes, answer) {
  const m = /^ok (\d+) (\d+)$/.exec(answer || '');
  if (!m) {
    failures.push(`${where} parse ${def}: ${answer || 'no answer'} for ${bytes.slice(0, 200)}`);
    return;
  }
  parseStats.messages++;
  parseStats.nodeChanges += Number(m[1]);
  parseStats.blobs += Number(m[2]);
}

// Pass 1: this schema, both directions.
{
  const commands = ['peer none', 'self ' + hex(kiwi.encodeBinarySchema(parsed))];
  for (const def of parsed.definitions)
    for (const field of def.fields || [])
      if (def.kind === 'MESSAGE' && isExcluded(def, field)) commands.push(`exclude ${def.name} ${field.name}`);
  const checks = [];
  for (const def of codecDefs) {
    for (let round = 0; round < args.rounds; round++) {
      const value = randomObject(def, 0);
      const bytes = compiled['encode' + def.name](value);
      commands.push(`case ${def.name} ${hex(bytes)}`);
      checks.push({ kind: 'node->c++', def: def.name, expected: hex(bytes) });
      commands.push(`random ${def.name} ${rand()}`);
      checks.push({ kind: 'c++->node', def: def.name });
    }
    // The streaming parsers get more rounds: their inputs vary more (payloads, arrays, blobs).
    for (let round = 0; parsedDefs.has(def.name) && round < 4 * args.rounds; round++) {
      const bytes = hex(compiled['encode' + def.name](randomObject(def, 0)));
      commands.push(`parse ${def.name} ${bytes}`);
      checks.push({ kind: 'parse', def: def.name, bytes });
    }
  }
  const answers = runTool(commands);
  const offset = commands.length - checks.length;
  const bytesSeen = answers.reduce((n, a) => n + a.length / 2, 0);
  console.log(`this schema: ${checks.length} values in both directions, ${Math.round(bytesSeen)} bytes, ` +
              `${widened} fields of member-less enums as uint`);
  for (let i = 0; i < offset; i++)
    if (!answers[i].startsWith('ok')) failures.push(`set-up: ${commands[i].slice(0, 60)}: ${answers[i]}`);
  checks.forEach((check, i) => {
    const answer = answers[offset + i] || 'fail no answer';
    if (check.kind === 'parse') {
      checkParseAnswer('this schema', check.def, check.bytes, answer);
      return;
    }
    if (!answer.startsWith('ok ')) {
      failures.push(`${check.kind} ${check.def}: ${answer}`);
      return;
    }
    const got = answer.slice(3);
    if (check.kind === 'node->c++') {
      if (got !== check.expected) failures.push(`${check.kind} ${check.def}: sent ${check.expected} got ${got}`);
    } else {
      let again;
      try {
        again = hex(compiled['encode' + check.def](compiled['decode' + check.def](Buffer.from(got, 'hex'))));
      } catch (e) {
        failures.push(`${check.kind} ${check.def}: kiwi-schema cannot read ${got}: ${e.message}`);
        return;
      }
      if (again !== got) failures.push(`${check.kind} ${check.def}: C++ wrote ${got}, kiwi-schema re-encodes ${again}`);
    }
  });
}

// Pass 2: a newer peer with a definition of its own in front (so every index moves) and extra
// fields of every kind at the end of every message.
{
  const firstOf = (kind) => parsed.definitions.find((d) => d.kind === kind);
  const anEnum = parsed.definitions.find((d) => d.kind === 'ENUM' && d.fields.length > 0);
  const aStruct = firstOf('STRUCT');
  const aMessage = parsed.definitions.find((d) => d.kind === 'MESSAGE' && d.fields.length === 0) || firstOf('MESSAGE');
  const extraTypes = ['bool', 'byte', 'int', 'uint', 'float', 'string', 'int64', 'uint64'];
  if (anEnum) extraTypes.push(anEnum.name);
  if (aStruct) extraTypes.push(aStruct.name);
  if (aMessage) extraTypes.push(aMessage.name);
  const newer = JSON.parse(JSON.stringify(parsed, (k, v) => (typeof v === 'bigint' ? v.toString() : v)));
  for (const def of newer.definitions) {
    if (def.kind !== 'MESSAGE') continue;
    let id = def.fields.reduce((m, f) => Math.max(m, f.value), 0);
    for (const type of extraTypes) {
      for (const isArray of [false, true]) {
        def.fields.push({ name: `peerExtra${++id}`, type, isArray, isDeprecated: false, value: id });
      }
    }
  }
  newer.definitions.unshift({ name: 'PeerOnlyDefinition', kind: 'MESSAGE',
    fields: [{ name: 'a', type: 'uint', isArray: false, isDeprecated: false, value: 1 }] });
  const newerCompiled = kiwi.compileSchema(newer);
  const newerDefs = new Map(newer.definitions.map((d) => [d.name, d]));
  const commands = ['peer ' + hex(kiwi.encodeBinarySchema(newer))];
  const checks = [];
  const withSchema = [];
  for (const def of codecDefs) {
    for (let round = 0; round < Math.max(2, args.rounds / 3); round++) {
      // Values of the newer definitions, extras included where the generator picks them.
      const saved = new Map(defs);
      for (const [name, d] of newerDefs) defs.set(name, d);
      const value = randomObject(newerDefs.get(def.name), 0);
      for (const [name] of newerDefs) if (!saved.has(name)) defs.delete(name);
      for (const [name, d] of saved) defs.set(name, d);
      const newerBytes = hex(newerCompiled['encode' + def.name](value));
      const olderBytes = hex(compiled['encode' + def.name](value));
      commands.push(`case ${def.name} ${newerBytes}`);
      checks.push({ def: def.name, expected: olderBytes, newerBytes });
      if (newerBytes !== olderBytes) withSchema.push({ def: def.name, newerBytes });
      if (parsedDefs.has(def.name)) {
        commands.push(`parse ${def.name} ${newerBytes}`);
        checks.push({ def: def.name, parse: true, newerBytes });
      }
    }
  }
  commands.push('peer none');
  for (const item of withSchema) commands.push(`fails ${item.def} ${item.newerBytes}`);
  const answers = runTool(commands);
  if (!answers[0].startsWith('ok')) failures.push('newer peer schema: ' + answers[0]);
  checks.forEach((check, i) => {
    const answer = answers[1 + i] || 'fail no answer';
    if (check.parse) {
      checkParseAnswer('newer peer', check.def, check.newerBytes, answer);
      return;
    }
    if (!answer.startsWith('ok ') || answer.slice(3) !== check.expected)
      failures.push(`newer peer ${check.def}: sent ${check.newerBytes}, expected ${check.expected}, got ${answer}`);
  });
  const base = 2 + checks.length;
  withSchema.forEach((item, i) => {
    const answer = answers[base + i] || 'fail no answer';
    if (answer !== 'ok') failures.push(`newer peer without schema ${item.def}: ${answer} for ${item.newerBytes}`);
  });
  console.log(`newer peer: ${checks.length} values, ${withSchema.length} with extra fields`);
}

if (parsedDefs.size)
  console.log(`streaming parsers: ${parseStats.messages} messages, ${parseStats.nodeChanges} node changes, ` +
              `${parseStats.blobs} blobs as the full decoders found them`);
console.log(`checked ${codecDefs.length} definitions of ${args.files.map((f) => path.basename(f)).join(', ')}`);
if (failures.length) {
  for (const f of failures.slice(0, 40)) console.error('FAIL ' + f);
  console.error(`${failures.length} failures`);
  process.exit(1);
}
console.log('all cross-checks passed');
