#include "platform/cef/src/page_runtime.h"

namespace cef {

const char* pageRuntimeScript() {
  return R"JS((function (native, info) {
'use strict';
const g = globalThis;
const report = (e) => { try { native.reportError(e); } catch (_) {} };

// Events ------------------------------------------------------------------------------------
class Event {
  constructor(type, init) {
    init = init || {};
    this.type = String(type);
    this.bubbles = !!init.bubbles;
    this.cancelable = !!init.cancelable;
    this.defaultPrevented = false;
    this.target = null;
    this.currentTarget = null;
    this.eventPhase = 0;
    this.isTrusted = false;
    this.timeStamp = native.now();
    Object.defineProperty(this, '_flags', {value: {stop: false, stopNow: false}, enumerable: false});
    for (const k of Object.keys(init)) if (!(k in this)) this[k] = init[k];
  }
  preventDefault() { if (this.cancelable) this.defaultPrevented = true; }
  stopPropagation() { this._flags.stop = true; }
  stopImmediatePropagation() { this._flags.stop = true; this._flags.stopNow = true; }
}
const withDefaults = (defaults) => class extends Event {
  constructor(type, init) { super(type, Object.assign({}, defaults, init || {})); }
};
const modifiers = {altKey: false, ctrlKey: false, metaKey: false, shiftKey: false};
class UIEvent extends withDefaults({detail: 0}) {}
class FocusEvent extends withDefaults({relatedTarget: null}) {}
class MouseEvent extends withDefaults(Object.assign({clientX: 0, clientY: 0, screenX: 0, screenY: 0,
    movementX: 0, movementY: 0, button: 0, buttons: 0, relatedTarget: null}, modifiers)) {}
class WheelEvent extends withDefaults(Object.assign({clientX: 0, clientY: 0, deltaX: 0, deltaY: 0,
    deltaZ: 0, deltaMode: 0, buttons: 0}, modifiers)) {}
class KeyboardEvent extends withDefaults(Object.assign({key: '', code: '', repeat: false}, modifiers)) {}
class TouchEvent extends withDefaults(Object.assign({touches: [], targetTouches: [], changedTouches: []},
    modifiers)) {}
class CustomEvent extends Event {
  constructor(type, init) { super(type, init); this.detail = init && 'detail' in init ? init.detail : null; }
}

const listeners = new WeakMap();
function addEventListener(type, fn, opts) {
  if (typeof fn !== 'function' && !(fn && typeof fn.handleEvent === 'function')) return;
  const capture = typeof opts === 'boolean' ? opts : !!(opts && opts.capture);
  const once = !!(opts && typeof opts === 'object' && opts.once);
  let map = listeners.get(this);
  if (!map) listeners.set(this, map = new Map());
  let list = map.get(String(type));
  if (!list) map.set(String(type), list = []);
  if (!list.some((l) => l.fn === fn && l.capture === capture)) list.push({fn, capture, once});
}
function removeEventListener(type, fn, opts) {
  const capture = typeof opts === 'boolean' ? opts : !!(opts && opts.capture);
  const list = listeners.get(this) && listeners.get(this).get(String(type));
  if (!list) return;
  const i = list.findIndex((l) => l.fn === fn && l.capture === capture);
  if (i >= 0) list.splice(i, 1);
}
function invoke(node, ev, capturePhase) {
  const list = listeners.get(node) && listeners.get(node).get(ev.type);
  ev.currentTarget = node;
  for (const l of list ? list.slice() : []) {
    if (ev._flags.stopNow) break;
    if (ev.eventPhase !== 2 && l.capture !== capturePhase) continue;
    if (l.once) removeEventListener.call(node, ev.type, l.fn, l.capture);
    try {
      if (typeof l.fn === 'function') l.fn.call(node, ev); else l.fn.handleEvent(ev);
    } catch (e) { report(e); }
  }
  const attr = node['on' + ev.type];
  if (!capturePhase && typeof attr === 'function' && !ev._flags.stopNow) {
    try { if (attr.call(node, ev) === false) ev.preventDefault(); } catch (e) { report(e); }
  }
}
function dispatchEvent(ev) {
  if (!(ev instanceof Event)) throw new TypeError('dispatchEvent needs an Event');
  ev.target = this;
  const path = [];
  if (this !== g) {
    for (let n = this.parentNode; n; n = n.parentNode) path.push(n);
    // A connected node's chain ends at the document, whose parent is the window.
    if ((path.length ? path[path.length - 1] : this) === document) path.push(g);
  }
  ev.eventPhase = 1;
  for (let i = path.length - 1; i >= 0 && !ev._flags.stop; --i) invoke(path[i], ev, true);
  ev.eventPhase = 2;
  if (!ev._flags.stop) invoke(this, ev, false);
  ev.eventPhase = 3;
  if (ev.bubbles) for (let i = 0; i < path.length && !ev._flags.stop; ++i) invoke(path[i], ev, false);
  ev.eventPhase = 0;
  ev.currentTarget = null;
  return !ev.defaultPrevented;
}
class EventTarget {}
Object.assign(EventTarget.prototype, {addEventListener, removeEventListener, dispatchEvent});

// Mutation observers ---------------------------------------------------------------------------
const observers = new Set();
function notify(mo) {
  if (mo._queued) return;
  mo._queued = true;
  Promise.resolve().then(() => {
    mo._queued = false;
    const records = mo.takeRecords();
    if (records.length) { try { mo._callback.call(mo, records, mo); } catch (e) { report(e); } }
  });
}
function mutated(target, type, extra) {
  for (const mo of observers) {
    for (const {node, options} of mo._targets) {
      if (node !== target && !(options.subtree && node.contains(target))) continue;
      if (type === 'childList' && !options.childList) continue;
      if (type === 'characterData' && !options.characterData) continue;
      if (type === 'attributes' && (!options.attributes ||
          (options.attributeFilter && !options.attributeFilter.includes(extra.attributeName)))) continue;
      const keepOld = type === 'attributes' ? options.attributeOldValue : options.characterDataOldValue;
      mo._records.push(Object.assign({type, target, addedNodes: [], removedNodes: [], previousSibling: null,
          nextSibling: null, attributeName: null}, extra, {oldValue: keepOld ? extra.oldValue : null}));
      notify(mo);
      break;
    }
  }
}
class MutationObserver {
  constructor(callback) {
    if (typeof callback !== 'function') throw new TypeError('MutationObserver needs a callback');
    this._callback = callback; this._targets = []; this._records = []; this._queued = false;
  }
  observe(node, options) {
    options = Object.assign({}, options || {});
    if (options.attributeOldValue || options.attributeFilter) options.attributes = options.attributes !== false;
    if (options.characterDataOldValue) options.characterData = options.characterData !== false;
    if (!options.childList && !options.attributes && !options.characterData)
      throw new TypeError('observe needs childList, attributes or characterData');
    this._targets = this._targets.filter((t) => t.node !== node);
    this._targets.push({node, options});
    observers.add(this);
  }
  disconnect() { this._targets = []; this._records = []; observers.delete(this); }
  takeRecords() { const r = this._records; this._records = []; return r; }
}

// Nodes ----------------------------------------------------------------------------------------
class Node extends EventTarget {
  constructor(type, name) { super(); this.nodeType = type; this.nodeName = name; this.parentNode = null; this.childNodes = []; }
  get ownerDocument() { return this === document ? null : document; }
  get parentElement() { return this.parentNode && this.parentNode.nodeType === 1 ? this.parentNode : null; }
  get firstChild() { return this.childNodes[0] || null; }
  get lastChild() { return this.childNodes[this.childNodes.length - 1] || null; }
  get nextSibling() { const p = this.parentNode; return p ? p.childNodes[p.childNodes.indexOf(this) + 1] || null : null; }
  get previousSibling() { const p = this.parentNode; return p ? p.childNodes[p.childNodes.indexOf(this) - 1] || null : null; }
  get isConnected() { let n = this; while (n.parentNode) n = n.parentNode; return n === document; }
  hasChildNodes() { return this.childNodes.length > 0; }
  contains(n) { for (; n; n = n.parentNode) if (n === this) return true; return false; }
  insertBefore(child, ref) {
    if (!(child instanceof Node)) throw new TypeError('insertBefore needs a Node');
    if (child.contains(this)) throw new Error('HierarchyRequestError');
    if (ref && ref.parentNode !== this) throw new Error('NotFoundError');
    if (child.parentNode) child.parentNode.removeChild(child);
    const at = ref ? this.childNodes.indexOf(ref) : this.childNodes.length;
    this.childNodes.splice(at, 0, child);
    child.parentNode = this;
    mutated(this, 'childList', {addedNodes: [child], previousSibling: this.childNodes[at - 1] || null,
        nextSibling: ref || null});
    return child;
  }
  appendChild(child) { return this.insertBefore(child, null); }
  removeChild(child) {
    const at = this.childNodes.indexOf(child);
    if (at < 0) throw new Error('NotFoundError');
    const active = document.activeElement;
    this.childNodes.splice(at, 1);
    child.parentNode = null;
    mutated(this, 'childList', {removedNodes: [child], previousSibling: this.childNodes[at - 1] || null,
        nextSibling: this.childNodes[at] || null});
    if (active && child.contains(active)) document._focus(null);
    return child;
  }
  remove() { if (this.parentNode) this.parentNode.removeChild(this); }
  get textContent() { return this.childNodes.map((n) => n.textContent).join(''); }
  set textContent(text) {
    while (this.childNodes.length) this.removeChild(this.childNodes[0]);
    if (String(text) !== '') this.appendChild(new Text(text));
  }
}
class Text extends Node {
  constructor(data) { super(3, '#text'); this._data = String(data); }
  get data() { return this._data; }
  set data(v) { const old = this._data; this._data = String(v); mutated(this, 'characterData', {oldValue: old}); }
  get nodeValue() { return this._data; }
  get textContent() { return this._data; }
  set textContent(v) { this.data = v; }
}
function matches(el, sel) {
  sel = sel.trim();
  if (sel.startsWith('#')) return el.id === sel.slice(1);
  if (sel.startsWith('.')) return el.classList.contains(sel.slice(1));
  return el.tagName === sel.toUpperCase();
}
function* walk(root) {
  for (const c of root.childNodes) { if (c.nodeType === 1) { yield c; yield* walk(c); } }
}
class Element extends Node {
  constructor(tag) {
    super(1, String(tag).toUpperCase());
    this._attrs = new Map();
    this.style = {};
    this.value = '';
    this.disabled = false;
    this.readOnly = false;
    this.contentEditable = 'inherit';
  }
  get tagName() { return this.nodeName; }
  get localName() { return this.nodeName.toLowerCase(); }
  get id() { return this.getAttribute('id') || ''; }
  set id(v) { this.setAttribute('id', v); }
  get className() { return this.getAttribute('class') || ''; }
  set className(v) { this.setAttribute('class', v); }
  get classList() {
    const el = this;
    const list = () => el.className.split(/\s+/).filter(Boolean);
    return {
      contains: (c) => list().includes(c),
      add: (...cs) => { el.className = [...new Set([...list(), ...cs])].join(' '); },
      remove: (...cs) => { el.className = list().filter((c) => !cs.includes(c)).join(' '); },
      toggle: (c) => { const has = list().includes(c); el.className = (has ? list().filter((x) => x !== c) : [...list(), c]).join(' '); return !has; },
    };
  }
  get attributes() { return [...this._attrs].map(([name, value]) => ({name, value})); }
  getAttribute(n) { n = String(n).toLowerCase(); return this._attrs.has(n) ? this._attrs.get(n) : null; }
  hasAttribute(n) { return this._attrs.has(String(n).toLowerCase()); }
  setAttribute(n, v) {
    n = String(n).toLowerCase();
    const old = this.getAttribute(n);
    this._attrs.set(n, String(v));
    mutated(this, 'attributes', {attributeName: n, oldValue: old});
  }
  removeAttribute(n) {
    n = String(n).toLowerCase();
    if (!this._attrs.has(n)) return;
    const old = this._attrs.get(n);
    this._attrs.delete(n);
    mutated(this, 'attributes', {attributeName: n, oldValue: old});
  }
  get children() { return this.childNodes.filter((n) => n.nodeType === 1); }
  get innerText() { return this.textContent; }
  set innerText(v) { this.textContent = v; }
  get isContentEditable() {
    for (let n = this; n && n.nodeType === 1; n = n.parentNode) {
      const v = n.contentEditable !== 'inherit' ? String(n.contentEditable) : n.getAttribute('contenteditable');
      if (v === 'true' || v === '') return true;
      if (v === 'false') return false;
    }
    return false;
  }
  matches(sel) { return matches(this, sel); }
  querySelector(sel) { for (const e of walk(this)) if (matches(e, sel)) return e; return null; }
  querySelectorAll(sel) { return [...walk(this)].filter((e) => matches(e, sel)); }
  getElementsByTagName(tag) { return [...walk(this)].filter((e) => tag === '*' || e.tagName === tag.toUpperCase()); }
  focus() { if (this.isConnected) document._focus(this); }
  blur() { if (document.activeElement === this) document._focus(null); }
  click() { this.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true})); }
  // No layout: the box is the element's style left/top/width/height in pixels.
  getBoundingClientRect() {
    const px = (v) => { const n = parseFloat(v); return Number.isFinite(n) ? n : 0; };
    const x = px(this.style.left), y = px(this.style.top), width = px(this.style.width), height = px(this.style.height);
    return {x, y, width, height, left: x, top: y, right: x + width, bottom: y + height};
  }
}
class Document extends Node {
  constructor() {
    super(9, '#document');
    this._hidden = false;
    this.title = '';
    this.readyState = 'complete';
  }
  get documentElement() { return this.childNodes[0] || null; }
  get head() { return this.documentElement && this.documentElement.children.find((e) => e.tagName === 'HEAD') || null; }
  get body() { return this.documentElement && this.documentElement.children.find((e) => e.tagName === 'BODY') || null; }
  get hidden() { return this._hidden; }
  get visibilityState() { return this._hidden ? 'hidden' : 'visible'; }
  get activeElement() { return this._active && this._active.isConnected ? this._active : this.body; }
  get defaultView() { return g; }
  get location() { return g.location; }
  createElement(tag) { return new Element(tag); }
  createTextNode(text) { return new Text(text); }
  createEvent() { return new Event(''); }
  getElementById(id) { for (const e of walk(this)) if (e.id === String(id)) return e; return null; }
  querySelector(sel) { for (const e of walk(this)) if (matches(e, sel)) return e; return null; }
  querySelectorAll(sel) { return [...walk(this)].filter((e) => matches(e, sel)); }
  getElementsByTagName(tag) { return [...walk(this)].filter((e) => tag === '*' || e.tagName === tag.toUpperCase()); }
  hasFocus() { return true; }
  _focus(el) {
    const prev = this._active && this._active.isConnected ? this._active : null;
    if (el === this.body) el = null;
    if (prev === el) return;
    this._active = el;
    if (prev) {
      prev.dispatchEvent(new FocusEvent('blur', {relatedTarget: el}));
      prev.dispatchEvent(new FocusEvent('focusout', {bubbles: true, relatedTarget: el}));
    }
    if (el) {
      el.dispatchEvent(new FocusEvent('focus', {relatedTarget: prev}));
      el.dispatchEvent(new FocusEvent('focusin', {bubbles: true, relatedTarget: prev}));
    }
    native.focusChanged(el);
  }
}
const document = new Document();
const html = document.appendChild(new Element('html'));
html.appendChild(new Element('head'));
html.appendChild(new Element('body'));

// Window ---------------------------------------------------------------------------------------
const timers = new Map();
let nextTimer = 1;
function addTimer(fn, delay, args, repeat) {
  const id = nextTimer++;
  delay = Math.max(repeat ? 1 : 0, Math.floor(Number(delay)) || 0);
  timers.set(id, {fn, args, delay, repeat});
  native.schedule(id, delay);
  return id;
}
function fireTimer(id) {
  const t = timers.get(id);
  if (!t) return;
  if (t.repeat) native.schedule(id, t.delay); else timers.delete(id);
  if (typeof t.fn !== 'function') return;
  try { t.fn.apply(g, t.args); } catch (e) { report(e); }
}
const clearTimer = (id) => { timers.delete(Number(id)); };

function text(v) {
  if (typeof v === 'string') return v;
  if (v instanceof Error) return String(v.stack || v);
  try { const s = JSON.stringify(v); return s === undefined ? String(v) : s; } catch (_) { return String(v); }
}
const log = (level) => (...args) => native.console(level, args.map(text).join(' '));

const url = String(info.url || 'about:blank');
const m = /^([a-zA-Z][a-zA-Z0-9+.-]*:)(?:\/\/([^/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/.exec(url) || [];
const location = {
  href: url, protocol: m[1] || '', host: m[2] || '', hostname: (m[2] || '').replace(/:\d+$/, ''),
  port: ((m[2] || '').match(/:(\d+)$/) || ['', ''])[1], pathname: m[3] || '', search: m[4] || '', hash: m[5] || '',
  get origin() { return this.host ? this.protocol + '//' + this.host : 'null'; },
  toString() { return this.href; },
};

const storage = {
  getItem: (k) => native.storage('get', String(k)),
  setItem: (k, v) => { native.storage('set', String(k), String(v)); },
  removeItem: (k) => { native.storage('remove', String(k)); },
  clear: () => { native.storage('clear'); },
  key: (i) => { const keys = native.storage('keys'); return i >= 0 && i < keys.length ? keys[i] : null; },
  get length() { return native.storage('keys').length; },
};

Object.assign(g, {addEventListener, removeEventListener, dispatchEvent});
const define = (name, value) => Object.defineProperty(g, name, {value, writable: true, configurable: true});
define('window', g);
define('self', g);
define('name', String(info.name || ''));
define('parent', info.parent || g);
define('top', info.top || g);
define('opener', info.opener || null);
define('document', document);
define('location', location);
define('localStorage', storage);
define('performance', {now: () => native.now()});
define('console', {log: log('log'), info: log('info'), warn: log('warn'), error: log('error'), debug: log('debug')});
define('setTimeout', (fn, delay, ...args) => addTimer(fn, delay, args, false));
define('setInterval', (fn, delay, ...args) => addTimer(fn, delay, args, true));
define('clearTimeout', clearTimer);
define('clearInterval', clearTimer);
define('requestAnimationFrame', (fn) => addTimer(() => fn(native.now()), 16, [], false));
define('cancelAnimationFrame', clearTimer);
define('queueMicrotask', (fn) => { Promise.resolve().then(() => { try { fn(); } catch (e) { report(e); } }); });

// fetch: the host loads the URL and calls back with {status, statusText, url, headers, text,
// buffer}, or null when nothing came.
class Headers {
  constructor(pairs) { this._pairs = (pairs || []).map(([k, v]) => [String(k).toLowerCase(), String(v)]); }
  get(name) {
    const n = String(name).toLowerCase();
    const found = this._pairs.filter(([k]) => k === n).map(([, v]) => v);
    return found.length ? found.join(', ') : null;
  }
  has(name) { return this.get(name) !== null; }
  forEach(fn) { for (const [k, v] of this._pairs) fn(v, k, this); }
}
class Response {
  constructor(r) {
    this.status = r.status;
    this.statusText = r.statusText;
    this.ok = r.status >= 200 && r.status < 300;
    this.url = r.url;
    this.headers = new Headers(r.headers);
    this.bodyUsed = false;
    Object.defineProperty(this, '_r', {value: r, enumerable: false});
  }
  _take() {
    if (this.bodyUsed) return Promise.reject(new TypeError('body stream already read'));
    this.bodyUsed = true;
    return Promise.resolve(this._r);
  }
  text() { return this._take().then((r) => r.text); }
  json() { return this._take().then((r) => JSON.parse(r.text)); }
  arrayBuffer() { return this._take().then((r) => r.buffer); }
}
if (typeof native.fetch === 'function') {
  define('fetch', (input, init) => new Promise((resolve, reject) => {
    const target = input && typeof input === 'object' && 'url' in input ? input.url : input;
    const method = String((init && init.method) || 'GET').toUpperCase();
    native.fetch(String(target), method, (r) => {
      if (r) resolve(new Response(r)); else reject(new TypeError('Failed to fetch'));
    });
  }));
  define('Headers', Headers);
  define('Response', Response);
}
for (const [k, v] of Object.entries({Event, CustomEvent, UIEvent, FocusEvent, MouseEvent, WheelEvent, KeyboardEvent,
    TouchEvent, EventTarget, Node, Text, Element, HTMLElement: Element, Document, MutationObserver})) define(k, v);

function nodeInfo(node) {
  if (!(node instanceof Node)) return null;
  const el = node.nodeType === 1 ? node : null;
  const tag = el ? el.tagName : '';
  const formControl = ['INPUT', 'TEXTAREA', 'SELECT', 'BUTTON'].includes(tag);
  const textual = tag === 'TEXTAREA' || (tag === 'INPUT' &&
      !['button', 'checkbox', 'radio', 'submit', 'reset', 'file', 'image', 'hidden', 'range', 'color']
          .includes(String(el.getAttribute('type') || 'text').toLowerCase()));
  const editable = !!el && ((textual && !el.disabled && !el.readOnly && !el.hasAttribute('disabled') &&
      !el.hasAttribute('readonly')) || el.isContentEditable);
  return {type: node.nodeType, name: node.nodeName, value: node.nodeType === 3 ? node.data : (formControl ? String(el.value) : ''),
      tag, editable, formControl, text: node.textContent};
}

return {
  fireTimer,
  setHidden(hidden) {
    hidden = !!hidden;
    if (document._hidden === hidden) return;
    document._hidden = hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  },
  windowEvent(type) { g.dispatchEvent(new (type === 'focus' || type === 'blur' ? FocusEvent : Event)(type)); },
  nodeInfo,
};
}))JS";
}

}  // namespace cef
