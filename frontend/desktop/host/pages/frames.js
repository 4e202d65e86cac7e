// Lets the canvas tick for a while (about ten frames at 60 a second on the virtual clock), then
// finishes; the host writes each presented frame as a PNG.
'use strict';
(function () {
  setTimeout(() => { pageHost.done = true; }, 170);
})();
