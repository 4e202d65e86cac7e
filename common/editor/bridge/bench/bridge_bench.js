// kiwi-schema doing the page's half of the small API call of bridge_bench.cpp: encode the request,
// decode the response.
//   node bridge_bench.js <node_modules dir> document.kiwi bridge.kiwi
'use strict';
const fs = require('fs');
const path = require('path');
const kiwi = require(path.resolve(process.argv[2], 'kiwi-schema'));
const schema = kiwi.compileSchema(
  kiwi.parseSchema(process.argv.slice(3).map((f) => fs.readFileSync(f, 'utf8')).join('\n')));
const request = { header: { contextType: 3, contextValue: 'tag-1' }, nodeService: { nodeId: '12:345' } };
const response = schema.encodeBridgeResponse({ result: { code: 0 }, nodeService: { nodeId: '12:345' } });
const runs = 200000;
for (let i = 0; i < 10000; i++) { schema.encodeBridgeRequest(request); schema.decodeBridgeResponse(response); }
const start = process.hrtime.bigint();
for (let i = 0; i < runs; i++) {
  schema.encodeBridgeRequest(request);
  schema.decodeBridgeResponse(response);
}
const ns = Number(process.hrtime.bigint() - start) / runs;
console.log(JSON.stringify({ name: 'kiwi-schema page half', ns_per_call: ns }));
