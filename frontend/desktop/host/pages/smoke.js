// A short session of the editor page: the API list, round trips before and after the engine
// accepts document calls, an event listener and a utility, with the outcome in pageHost.
'use strict';
(function () {
  const fail = (text) => pageHost.failures.push(text);
  const expect = (what, actual, expected) => {
    const a = JSON.stringify(actual), e = JSON.stringify(expected);
    if (a !== e) fail(what + ': got ' + a + ', expected ' + e);
  };
  const apis = cefExtension.getApis();
  expect('API count', apis.length, 81);
  expect('bootstrap round trip', page.call('bootstrapService', { bootstrapService: {} }),
    { result: { code: 0 }, bootstrapService: {} });
  const refused = page.call('nodeService', { nodeService: {} });
  expect('document call before the tree', refused && refused.result.code, 1);
  page.listen();
  page.serveUtility('wordTokenizer', () => ({}));
  console.log('session: ' + apis.length + ' APIs, first ' + apis[0]);
  // Finish on a timer, after the host's first frame ticks.
  setTimeout(() => { pageHost.done = true; }, 50);
})();
