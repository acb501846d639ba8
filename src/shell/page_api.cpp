/*
 * Builds the script that links the page to the host, by filling four marks in a JavaScript
 * template. Inside the page a call takes one of two ways: arguments of up to 65536 characters of
 * JSON go as one script message, whose reply settle() unpacks, while raw bytes and larger
 * arguments are posted to the bridge URL, where the X-Bridge-Outcome header tells a result from an
 * error. Events come the other way, from the host through __SHELL_DISPATCH__ to the handlers that
 * listen() stored. The script has to run before the page's own, since it takes its copies of
 * postMessage, fetch and the JSON functions at its start.
 */
#include "shell/page_api.h"

#include <nlohmann/json.hpp>

#include "shell/bridge_message.h"

namespace rm::shell {

namespace {
// Keep in step with web/bridge/shell.ts (the typed wrapper the page uses).
const char* kScript = R"JS((function () {
  'use strict';
  if (window.__SHELL__) return;
  const TOKEN = '@TOKEN@';
  // Where calls with large arguments go: an absolute URL, so that nothing in
  // the document (a <base> element, its address) can send them elsewhere.
  const BRIDGE_URL = @BRIDGE_URL@;
  const LARGE = 65536;  // characters; larger arguments go as a request body
  const MAX = @MAX@;  // the host takes no call larger than this
  const TOO_LARGE = @TOO_LARGE@;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.reelmint;
  // Taken before any page script runs: the token must reach no function
  // that page code could replace later, and no object of ours may look
  // anything up on a prototype that page code can change (a setter or getter
  // there would see the token): the objects that hold it have no prototype
  // and are frozen.
  const send = handler ? handler.postMessage.bind(handler) : null;
  const nativeFetch = window.fetch.bind(window);
  const freeze = Object.freeze;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextId = 1;

  // The host answers a message through the reply's error text, "[true,
  // <value>]" or "[false,<error text>]"; any other text is the engine's own.
  function settle(reply) {
    const text = reply !== null && typeof reply === 'object' && typeof reply.message === 'string'
      ? reply.message : String(reply);
    let r = null;
    try { r = parse(text); } catch (e) { throw text; }
    if (Array.isArray(r) && r.length === 2 && r[0] === true) return r[1];
    if (Array.isArray(r) && r.length === 2 && r[0] === false) throw r[1];
    throw text;
  }

  // `headers` is a frozen object without prototype, the token among its keys.
  function post(headers, body) {
    if (!BRIDGE_URL) return Promise.reject('The command bridge is not available');
    return nativeFetch(BRIDGE_URL, freeze({
      __proto__: null,
      method: 'POST',
      headers: headers,
      body: body,
      cache: 'no-store',
      credentials: 'omit',
    })).then(async (res) => {
      const text = await res.text();
      if (res.headers.get('X-Bridge-Outcome') !== 'ok') throw text;
      return text === '' ? null : parse(text);
    }, (err) => { throw String(err); });
  }

  function call(cmd, args) {
    if (!send) return Promise.reject('The command bridge is not available');
    cmd = String(cmd);
    if (args === undefined) args = {};
    const name = encode(cmd);
    // Raw bytes (a typed array or a buffer) travel as they are, not as JSON.
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      if (args.byteLength > MAX) return Promise.reject(TOO_LARGE);
      return post(freeze({ __proto__: null, 'X-Bridge-Command': name, 'X-Bridge-Token': TOKEN,
                           'X-Bridge-Payload': 'bytes' }), args);
    }
    // A large top-level string (a frame, a sound, a document) is sent as the
    // body of a request, so the host takes it as it is instead of parsing it.
    const big = args !== null && typeof args === 'object' && !Array.isArray(args)
      ? Object.keys(args).filter((k) => typeof args[k] === 'string' && args[k].length > LARGE)
      : [];
    // Refused before anything is copied: a string longer than the limit is
    // larger in UTF-8 too.
    if (big.some((k) => args[k].length > MAX)) return Promise.reject(TOO_LARGE);
    if (big.length === 1) {
      const head = Object.assign({}, args);
      delete head[big[0]];
      return post(freeze({ __proto__: null, 'X-Bridge-Command': name, 'X-Bridge-Token': TOKEN,
                           'X-Bridge-Payload': 'text', 'X-Bridge-Args': encode(stringify(head)),
                           'X-Bridge-Body-Key': encode(big[0]) }), args[big[0]]);
    }
    const text = stringify(args);
    if (text.length > MAX) return Promise.reject(TOO_LARGE);
    if (text.length > LARGE) {
      return post(freeze({ __proto__: null, 'X-Bridge-Command': name, 'X-Bridge-Token': TOKEN,
                           'X-Bridge-Payload': 'text' }), text);
    }
    // The name goes as a JSON string, so that any name arrives as it was sent.
    return send(TOKEN + '\n' + stringify(cmd) + '\n' + text).then(settle, settle);
  }

  function invoke(cmd, args) {
    try {
      return call(cmd, args);
    } catch (e) {
      return Promise.reject(String(e));
    }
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

// Fills the template and returns the finished script. The four marks stand in two kinds of place:
// @TOKEN@ sits inside quotes in the template, while the other three stand bare and must be
// replaced by a complete JavaScript literal. A change to a mark in the template therefore needs
// the same change here, quotes included. The result carries the token as plain text.
std::string page_api_script(const std::string& token, const std::string& bridge_url) {
  // A fresh copy for each call: the template itself keeps its marks, so a later call can fill in
  // another token or URL.
  std::string s = kScript;
  // Replaces the first place where the mark occurs, and only that one, so a mark must stand
  // exactly once in the template, comments included. If it is absent, find() returns npos and
  // replace() throws std::out_of_range. The search starts at the front each time and also sees
  // values already put in, so no value may contain a mark that is filled after it.
  auto put = [&s](std::string_view mark, const std::string& value) { s.replace(s.find(mark), mark.size(), value); };
  // Goes between the template's single quotes without escaping, so the token may hold no quote,
  // backslash or line break. The host's random_token() meets this: four numbers of eight
  // hexadecimal digits each, 32 characters in all.
  put("@TOKEN@", token);
  // dump() writes the quotes and the escapes itself, which is why this mark has none around it in
  // the template. An empty URL becomes an empty string literal, which is false in JavaScript, so
  // post() rejects the call before any request is made.
  put("@BRIDGE_URL@", nlohmann::json(bridge_url).dump());
  // Written as a bare number. The script compares it with byteLength for raw bytes but with a
  // count of UTF-16 units for text, and a text can take more bytes than units: ten "é" are 10
  // units and 20 bytes. A text that passes in the page can thus still exceed the limit, and
  // handle_message() in the host measures the bytes again.
  put("@MAX@", std::to_string(kMaxCallBytes));
  // The same constant that the host answers with, so the page gets one error text whichever side
  // refuses the call.
  put("@TOO_LARGE@", nlohmann::json(kTooLarge).dump());
  return s;
}

}  // namespace rm::shell
