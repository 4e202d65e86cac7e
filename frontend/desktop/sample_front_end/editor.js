// The editor page of the sample front end. Through window.cefExtension it encodes a BridgeRequest,
// hands it over with bufferToHandle, calls the engine with callApi and decodes the answer from
// handleToBuffer; it fetches the document of the tab (/documents/<fileId>.zst) and logs what it
// did. Needs the kiwi-schema bundle (`kiwi`) and the bridge schema text (`bridgeSchemaText`).
'use strict';
(function () {
  const ext = window.cefExtension;
  if (!ext || typeof ext.callApi !== 'function') {
    console.log('editor: no cefExtension on this page');
    return;
  }
  const schema = kiwi.compileSchema(kiwi.parseSchema(bridgeSchemaText));
  const toArrayBuffer = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
  const call = (api, request) => {
    const handle = ext.bufferToHandle(toArrayBuffer(schema.encodeBridgeRequest(request)));
    const responseHandle = ext.callApi(api, handle);
    if (responseHandle === 4294967295) return null;
    return schema.decodeBridgeResponse(new Uint8Array(ext.handleToBuffer(responseHandle)));
  };

  const boot = call('bootstrapService', { bootstrapService: {} });
  console.log('editor: ' + ext.getApis().length + ' APIs, bootstrapService code ' +
    (boot && boot.result ? boot.result.code : 'none'));

  const match = /\/file\/([0-9A-Za-z_-]+)/.exec(location.pathname);
  const fileId = match ? match[1] : '1';
  fetch('/documents/' + fileId + '.zst')
    .then((response) => {
      if (!response.ok) throw new Error('status ' + response.status);
      return response.arrayBuffer();
    })
    .then((buffer) => {
      console.log('editor: document ' + fileId + ' fetched, ' + buffer.byteLength + ' bytes');
      const tree = call('nodeService', { nodeService: {} });
      console.log('editor: nodeService code ' + (tree && tree.result ? tree.result.code : 'none'));
    })
    .catch((error) => console.log('editor: document ' + fileId + ' not fetched: ' + error.message));
})();
