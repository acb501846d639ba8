#include "shell/page_api.h"

namespace shell {

namespace {
// Keep in step with web/bridge/shell.ts (the typed wrapper the page uses).
const char* kScript = R"JS((function () {
  'use strict';
  if (window.__SHELL__) return;
  const TOKEN = '@TOKEN@';
  const LARGE = 65536;  // characters; larger arguments go as a request body
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.reelmint;
  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextId = 1;

  function post(cmd, headers, body) {
    return fetch('/__bridge__', {
      method: 'POST',
      headers: Object.assign({ 'X-Bridge-Token': TOKEN, 'X-Bridge-Command': encodeURIComponent(cmd) }, headers),
      body: body,
      cache: 'no-store',
    }).then(async (res) => {
      const text = await res.text();
      if (res.headers.get('X-Bridge-Outcome') !== 'ok') throw text;
      return text === '' ? null : JSON.parse(text);
    }, (err) => { throw String(err); });
  }

  function invoke(cmd, args) {
    if (!handler) return Promise.reject('The command bridge is not available');
    if (args === undefined) args = {};
    // A large top-level string (a frame, a sound, a document) is sent as the
    // body of a request, so the host takes it as it is instead of parsing it.
    const big = args !== null && typeof args === 'object' && !Array.isArray(args)
      ? Object.keys(args).filter((k) => typeof args[k] === 'string' && args[k].length > LARGE)
      : [];
    let text;
    try {
      if (big.length === 1) {
        const head = Object.assign({}, args);
        delete head[big[0]];
        return post(cmd, { 'X-Bridge-Args': encodeURIComponent(JSON.stringify(head)),
                           'X-Bridge-Body-Key': encodeURIComponent(big[0]) }, args[big[0]]);
      }
      text = JSON.stringify(args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (text.length > LARGE) return post(cmd, {}, text);
    return handler.postMessage(TOKEN + '\n' + cmd + '\n' + text).then(
      (reply) => (reply === undefined || reply === null || reply === '' ? null : JSON.parse(reply)),
      (err) => { throw (err && err.message !== undefined) ? err.message : String(err); });
  }

  function convertFileSrc(path, protocol) {
    const scheme = protocol || 'asset';
    return scheme + '://localhost/' + encodeURIComponent(path);
  }

  async function listen(event, fn) {
    const id = nextId++;
    await invoke('plugin:event|listen', { event: event, handler: id });
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, fn);
    return function unlisten() {
      const m = listeners.get(event);
      if (m && m.delete(id)) invoke('plugin:event|unlisten', { event: event, eventId: id }).catch(() => {});
    };
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }

  // Called by the host for every event.
  function dispatch(event, payloadText) {
    const m = listeners.get(event);
    if (!m) return;
    let payload = null;
    try { payload = JSON.parse(payloadText); } catch (e) { payload = payloadText; }
    for (const [id, fn] of Array.from(m.entries())) {
      try { fn({ event: event, id: id, payload: payload }); } catch (e) { console.error(e); }
    }
  }

  const api = {
    invoke: invoke,
    convertFileSrc: convertFileSrc,
    listen: listen,
    emit: emit,
    open: (options) => invoke('plugin:dialog|open', { options: options || {} }),
    save: (options) => invoke('plugin:dialog|save', { options: options || {} }),
    message: (message, options) => {
      const o = typeof options === 'string' ? { title: options } : (options || {});
      return invoke('plugin:dialog|message', { message: String(message), title: o.title || null, kind: o.kind || null });
    },
    onDragDropEvent: (fn) => listen('window-drop', fn),
  };
  Object.defineProperty(window, '__SHELL__', { value: Object.freeze(api), writable: false, configurable: false });
  Object.defineProperty(window, '__SHELL_DISPATCH__', { value: dispatch, writable: false, configurable: false });
})();
)JS";
}  // namespace

std::string page_api_script(const std::string& token) {
  std::string s = kScript;
  auto pos = s.find("@TOKEN@");
  s.replace(pos, 7, token);
  return s;
}

}  // namespace shell
