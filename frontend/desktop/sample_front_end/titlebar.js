// The title bar of the sample front end: reports that it is there through velquinApp.
'use strict';
(function () {
  const app = window.velquinApp;
  if (!app || typeof app.sendMessage !== 'function') {
    console.log('titlebar: no velquinApp on this page');
    return;
  }
  console.log('titlebar: velquinApp ' + app.platform + ' ' + app.appVersion);
})();
