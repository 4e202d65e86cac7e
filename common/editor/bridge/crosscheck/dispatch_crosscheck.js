// The page's half of an API call, played by the npm kiwi-schema codec: requests it encodes run
// through the engine's dispatcher (the tool) and the responses must decode here as expected.
//
//   node dispatch_crosscheck.js --tool <dispatch tool> --modules <node_modules dir> FILE.kiwi...
'use strict';

const fs = require('fs');
const path = require('path');
const assert = require('assert');
const { spawnSync } = require('child_process');

const args = { files: [] };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--tool') args.tool = argv[++i];
  else if (argv[i] === '--modules') args.modules = argv[++i];
  else args.files.push(argv[i]);
}
const kiwi = require(path.resolve(args.modules, 'kiwi-schema'));
const schema = kiwi.compileSchema(kiwi.parseSchema(args.files.map((f) => fs.readFileSync(f, 'utf8')).join('\n')));

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const cases = [
  // [name, api, tree ready, request bytes, check(response)]
  ['tagged call', 'nodeService', 1,
    schema.encodeBridgeRequest({ header: { contextType: 3, contextValue: 'undo-1' }, nodeService: { nodeId: '1:2' } }),
    (r) => {
      assert.strictEqual(r.result.code, 0);
      assert.strictEqual(r.result.message, undefined);
      assert.strictEqual(r.nodeService.nodeId, '1:2|3|undo-1');
    }],
  ['no header', 'nodeService', 1, schema.encodeBridgeRequest({ nodeService: { nodeId: '4:5' } }),
    (r) => assert.strictEqual(r.nodeService.nodeId, '4:5|0|')],
  ['header kind without tag', 'nodeService', 1,
    schema.encodeBridgeRequest({ header: { contextType: 2 }, nodeService: { nodeId: 'x' } }),
    (r) => assert.strictEqual(r.nodeService.nodeId, 'x|2|')],
  ['absent request field', 'nodeService', 1, schema.encodeBridgeRequest({}),
    (r) => {
      assert.strictEqual(r.result.code, 2);
      assert.strictEqual(r.result.message, 'no request');
      assert.deepStrictEqual(r.nodeService, {});
    }],
  ["another API's field", 'nodeService', 1, schema.encodeBridgeRequest({ bootstrapService: { method: 1 } }),
    (r) => assert.strictEqual(r.result.code, 2)],
  ['service throws', 'nodeService', 1, schema.encodeBridgeRequest({ nodeService: { nodeId: 'throw' } }),
    (r) => {
      assert.strictEqual(r.result.code, 2);
      assert.strictEqual(r.result.message, 'Invalid AlignmentType');
    }],
  ['garbage', 'nodeService', 1, [0xff, 0xff, 0xff, 0xff, 0x0f, 0x41],
    (r) => assert.strictEqual(r.result.code, 2)],
  ['refused before the tree', 'nodeService', 0, schema.encodeBridgeRequest({ nodeService: { nodeId: '1:2' } }),
    (r) => {
      assert.strictEqual(r.result.code, 1);
      assert.strictEqual(r.result.message, 'API nodeService blocked: tree not ready');
      assert.deepStrictEqual(r.nodeService, {});
    }],
  ['allowed before the tree', 'bootstrapService', 0, schema.encodeBridgeRequest({ bootstrapService: { method: 2 } }),
    (r) => {
      assert.strictEqual(r.result.code, 0);
      assert.deepStrictEqual(r.bootstrapService, {});
    }],
];

const input = cases.map(([, api, ready, bytes]) => `${api} ${ready} ${hex(bytes)}`).join('\n') + '\n';
const run = spawnSync(args.tool, [], { input, encoding: 'utf8' });
if (run.status !== 0) throw new Error(`tool failed: ${run.stderr}`);
const lines = run.stdout.trim().split('\n');
assert.strictEqual(lines.length, cases.length);
let failed = 0;
cases.forEach(([name, , , , check], i) => {
  const [responseHex, liveBuffers] = lines[i].split(' ');
  try {
    assert.notStrictEqual(responseHex, '-1');
    assert.strictEqual(liveBuffers, '0', 'buffers left in the table');
    check(schema.decodeBridgeResponse(new Uint8Array(Buffer.from(responseHex, 'hex'))));
    console.log(`ok   ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.message}`);
  }
});

// Every editor event the engine builds decodes here with its code and exactly one event field, the
// envelope field that the event's code travels in.
const fieldOfCode = {
  0: 10, 10: 2, 13: 3, 14: 4, 15: 5, 16: 8, 17: 28, 18: 7, 19: 44, 20: 6, 30: 24, 31: 30, 32: 33, 33: 35,
  34: 45, 35: 46, 100: 9, 200: 11, 210: 12, 220: 13, 300: 14, 301: 15, 302: 29, 310: 16, 311: 36, 320: 17,
  331: 18, 332: 19, 333: 20, 334: 21, 336: 32, 337: 37, 338: 38, 339: 40, 340: 41, 341: 31, 342: 55, 343: 56,
  344: 39, 345: 58, 410: 23, 500: 26, 501: 27, 502: 49, 503: 52, 600: 53, 601: 54, 602: 57, 660: 34, 680: 42,
  700: 25, 850: 22, 870: 50, 871: 51,
};
const envelopeDef = kiwi.parseSchema(args.files.map((f) => fs.readFileSync(f, 'utf8')).join('\n'))
  .definitions.find((d) => d.name === 'BridgeLongLivedCallback');
const nameOfField = new Map(envelopeDef.fields.map((f) => [f.value, f.name]));
const expectedField = Object.fromEntries(
  Object.entries(fieldOfCode).map(([code, field]) => [code, nameOfField.get(field)]));
const built = [0, 10, 13, 14, 15, 16, 17, 18, 19, 20, 30, 31, 32, 33, 34, 35, 100, 200, 210, 220, 300, 301, 302, 310, 311, 320,
  331, 332, 333, 334, 336, 337, 338, 339, 340, 341, 342, 343, 344, 345, 410, 500, 501, 502, 503, 600, 601, 602, 660,
  680, 700, 850, 870, 871];
const events = spawnSync(args.tool, ['--events'], { encoding: 'utf8' });
if (events.status !== 0) throw new Error(`tool failed: ${events.stderr}`);
const seen = new Set();
for (const line of events.stdout.trim().split('\n')) {
  const envelope = schema.decodeBridgeLongLivedCallback(new Uint8Array(Buffer.from(line, 'hex')));
  const fields = Object.keys(envelope).filter((k) => k !== 'eventCode');
  try {
    assert.deepStrictEqual(fields, [expectedField[envelope.eventCode]], `event ${envelope.eventCode}`);
    assert.ok(!('unsent43' in envelope));
    if (envelope.eventCode === 18) {
      assert.deepStrictEqual(envelope.layersUpdated.entries[0].values, [22, 10001]);
    }
    if (envelope.eventCode === 660) {
      assert.strictEqual(envelope.logSend.tag, 'line');
      assert.strictEqual(envelope.logSend.message, '12-17 10:00:00.000');
      assert.deepStrictEqual(envelope.logSend.attributes, [{ kind: 1, value: 'a.cpp' }, { kind: 2, value: '7' }]);
    }
    if (envelope.eventCode === 0) assert.strictEqual(envelope.collabMessageSend.messageKind, 3);
    if (envelope.eventCode === 345) {
      assert.strictEqual(envelope.autoLayoutSpacingEdit.value, 44);
      assert.deepStrictEqual(envelope.autoLayoutSpacingEdit.endPosition, { x: 0, y: 8 });
    }
    if (envelope.eventCode === 601) {
      assert.strictEqual(envelope.motionPlaybackChanged.playbackState.playbackStatus, 1);
      assert.strictEqual(Number(envelope.motionPlaybackChanged.playbackState.currentTimeUs), -20);
    }
    if (envelope.eventCode === 680) {
      assert.deepStrictEqual(envelope.perfHintDetected.values, [10, 10]);
      assert.strictEqual(envelope.perfHintDetected.complexity.elapsedSeconds, 2.5);
    }
    seen.add(envelope.eventCode);
  } catch (e) {
    failed++;
    console.log(`FAIL event ${envelope.eventCode}: ${e.message}`);
  }
}
for (const code of built) {
  if (!seen.has(Number(code))) {
    failed++;
    console.log(`FAIL event ${code} never sent`);
  }
}
console.log(`${seen.size} event types decoded`);
process.exit(failed ? 1 : 0);
