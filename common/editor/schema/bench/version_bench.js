// kiwi-schema's side of the Version benchmark: the same 100k node changes as version_bench.cpp.
//   node version_bench.js <node_modules dir> document.kiwi [bridge.kiwi]
'use strict';
const fs = require('fs');
const path = require('path');
const kiwi = require(path.resolve(process.argv[2], 'kiwi-schema'));
const text = process.argv.slice(3).map((f) => fs.readFileSync(f, 'utf8')).join('\n');
const schema = kiwi.compileSchema(kiwi.parseSchema(text));

const nodeChanges = [];
for (let i = 0; i < 100000; i++) {
  nodeChanges.push({
    guid: { sessionNumber: 1, localNumber: i },
    phase: 'CREATED',
    parentIndex: { guid: { sessionNumber: 1, localNumber: Math.floor(i / 10) }, position: 'a' + (i % 7) },
    type: 'FRAME',
    name: 'Node ' + i,
    visible: true,
    opacity: 0.5,
    size: { x: 100, y: 50 },
    transform: { m00: 1, m01: 0, m02: i % 1000, m10: 0, m11: 1, m12: Math.floor(i / 1000) },
    fillPaints: [{ type: 'SOLID', color: { r: 0.25, g: 0.5, b: 0.75, a: 1 }, opacity: 1, visible: true }],
  });
}
const version = { nodeChanges };

function measure(name, fn, bytes) {
  fn();
  const runs = 5;
  const start = process.hrtime.bigint();
  for (let i = 0; i < runs; i++) fn();
  const ms = Number(process.hrtime.bigint() - start) / 1e6 / runs;
  console.log(`kiwi-schema ${name}: ${ms.toFixed(1)} ms, ${(bytes / 1e6 / (ms / 1000)).toFixed(1)} MB/s`);
}

const encoded = schema.encodeVersion(version);
console.log(`kiwi-schema Version bytes: ${encoded.length}`);
measure('encode', () => schema.encodeVersion(version), encoded.length);
measure('decode', () => schema.decodeVersion(encoded), encoded.length);
