// The web front end's use of window.cefExtension, as plain page script: Kiwi-encoded requests go
// through a native buffer into callApi, responses come back through handleToBuffer. Needs the
// kiwi-schema bundle as `kiwi` and the bridge schema text as `bridgeSchemaText`.
'use strict';
(function () {
  const ext = window.cefExtension;
  const schema = kiwi.compileSchema(kiwi.parseSchema(bridgeSchemaText));
  const toArrayBuffer = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);

  const page = {
    schema,
    events: [],
    utilityCalls: [],
    // One API round trip: the decoded BridgeResponse, or null when the engine gave no buffer.
    call(api, request) {
      const handle = ext.bufferToHandle(toArrayBuffer(schema.encodeBridgeRequest(request)));
      const responseHandle = ext.callApi(api, handle);
      if (responseHandle === 4294967295) return null;
      return schema.decodeBridgeResponse(new Uint8Array(ext.handleToBuffer(responseHandle)));
    },
    // Receives editor events: the kind and the decoded envelope.
    listen() {
      ext.registerCallback((kind, handle) => {
        const bytes = new Uint8Array(ext.handleToBuffer(handle));
        page.events.push({ kind, event: kind === 0 ? schema.decodeBridgeLongLivedCallback(bytes) : bytes.length });
      });
    },
    // Answers a utility call with `answer(invoke)` encoded as a BridgeJsUtilCallback.
    serveUtility(name, answer) {
      ext.registerJsUtils(name, (handle, id) => {
        const invoke = schema.decodeBridgeJsUtilInvoke(new Uint8Array(ext.handleToBuffer(handle)));
        page.utilityCalls.push({ name, id, invoke });
        const reply = schema.encodeBridgeJsUtilCallback(answer(invoke));
        ext.callbackJsUtil(ext.bufferToHandle(toArrayBuffer(reply)), id);
      });
    },
    // The message of what `fn` throws, or the type of what it returns.
    outcome(fn) {
      try {
        const value = fn();
        return value === undefined ? 'undefined' : typeof value;
      } catch (e) {
        return 'threw: ' + e.message;
      }
    },
  };
  window.page = page;
})();
