// The editor page of the sample front end. It fetches the document of the tab
// (/documents/<fileId>.zst) and, through window.cefExtension, encodes a BridgeRequest, hands it
// over with bufferToHandle, calls the engine with callApi and decodes the answer from
// handleToBuffer; it logs what it did. Needs the kiwi-schema bundle (`kiwi`) and the bridge schema
// text (`bridgeSchemaText`).
'use strict';
(function () {
  const ext = window.cefExtension;
  const engine = !!ext && typeof ext.callApi === 'function';
  if (!engine) console.log('editor: no cefExtension on this page');
  const schema = engine ? kiwi.compileSchema(kiwi.parseSchema(bridgeSchemaText)) : null;
  const toArrayBuffer = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
  const call = (api, request) => {
    const handle = ext.bufferToHandle(toArrayBuffer(schema.encodeBridgeRequest(request)));
    const responseHandle = ext.callApi(api, handle);
    if (responseHandle === 4294967295) return null;
    return schema.decodeBridgeResponse(new Uint8Array(ext.handleToBuffer(responseHandle)));
  };
  const codeOf = (response) => (response && response.result ? response.result.code : 'none');

  if (engine) {
    const boot = call('bootstrapService', { bootstrapService: {} });
    console.log('editor: ' + ext.getApis().length + ' APIs, bootstrapService code ' + codeOf(boot));
  }

  const match = /\/file\/([0-9A-Za-z_-]+)/.exec(location.pathname);
  const fileId = match ? match[1] : '1';
  fetch('/documents/' + fileId + '.zst')
    .then((response) => {
      if (!response.ok) throw new Error('status ' + response.status);
      return response.arrayBuffer();
    })
    .then((buffer) => {
      console.log('editor: document ' + fileId + ' fetched, ' + buffer.byteLength + ' bytes');
      if (engine) console.log('editor: nodeService code ' + codeOf(call('nodeService', { nodeService: {} })));
    })
    .catch((error) => console.log('editor: document ' + fileId + ' not fetched: ' + error.message));
})();
