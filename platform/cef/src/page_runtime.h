#pragma once
// The script every frame's context runs first: the small browser environment pages rely on
// (window, document with elements, events and MutationObserver, localStorage, timers, console).
// It is a function expression called with (native, info) and returns the runtime's hooks:
//   native: schedule(timerId, delayMs), console(level, text), storage(op, key, value),
//           focusChanged(elementOrNull), reportError(error), now(),
//           fetch(url, method, callback) (optional: without it the page has no fetch)
//   info:   {url, name, parent, top, opener}
//   hooks:  fireTimer(id), setHidden(bool), windowEvent(type), nodeInfo(node)

namespace cef {
const char* pageRuntimeScript();
}
