// The host bridge object, placed into the interface page before any of its scripts.
// The bridge key and the transport stay inside this closure; the bridge object also tells
// the page the operating system's name.
(() => {
  'use strict';
  const key = __TALLYVANE_BRIDGE_KEY__;
  const osName = __TALLYVANE_OS_NAME__;
  const commandOrigin = 'tallyvane-ipc://localhost/';
  const replyStatusHeader = 'Tallyvane-Reply-Status';

  // Reply and error ids of calls waiting on the message channel.
  const waiting = new Map();
  let lastId = 0;
  const nextId = () => {
    do lastId = (lastId + 1) >>> 0; while (lastId === 0 || waiting.has(lastId));
    return lastId;
  };
  let channelOnly = false;

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const asUint8 = (value) =>
    value instanceof ArrayBuffer ? new Uint8Array(value) : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);

  function settle(id, value) {
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(entry.callback);
    waiting.delete(entry.error);
    if (id === entry.callback) entry.resolve(value);
    else entry.reject(value);
  }

  function postToChannel(cmd, args, headers, callback, error, resolve, reject) {
    const entry = { callback, error, resolve, reject };
    waiting.set(callback, entry);
    waiting.set(error, entry);
    const payload = isBytes(args) ? Array.from(asUint8(args)) : args;
    window.webkit.messageHandlers.tallyvane.postMessage(
      JSON.stringify({ cmd, callback, error, payload, options: { headers, customProtocolIpcBlocked: true }, key }),
    );
  }

  async function readReply(response) {
    const status = response.headers.get(replyStatusHeader);
    if (status !== 'ok' && status !== 'error') throw await response.text();
    const type = response.headers.get('Content-Type') || '';
    const value = type.startsWith('application/octet-stream')
      ? new Uint8Array(await response.arrayBuffer())
      : JSON.parse(await response.text());
    if (status === 'error') throw value;
    return value;
  }

  async function invoke(cmd, args = {}, options = {}) {
    // A Blob body crashes the web view's request reader; send its bytes instead.
    if (typeof Blob !== 'undefined' && args instanceof Blob) args = await args.arrayBuffer();
    const headers = {};
    for (const [name, value] of Object.entries((options && options.headers) || {})) headers[name] = String(value);
    const callback = nextId();
    const error = nextId();
    if (!channelOnly) {
      const bytes = isBytes(args);
      let response;
      try {
        response = await fetch(commandOrigin + encodeURIComponent(cmd), {
          method: 'POST',
          body: bytes ? asUint8(args) : JSON.stringify(args),
          headers: {
            ...headers,
            'Content-Type': bytes ? 'application/octet-stream' : 'application/json',
            'Tallyvane-Bridge-Key': key,
            'Tallyvane-Callback': String(callback),
            'Tallyvane-Error': String(error),
          },
        });
      } catch {
        channelOnly = true;
      }
      if (response) return readReply(response);
    }
    return new Promise((resolve, reject) => postToChannel(cmd, args, headers, callback, error, resolve, reject));
  }

  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__TALLYVANE_REPLY__', fixed(settle));
  Object.defineProperty(window, '__TALLYVANE__', fixed(Object.freeze({ invoke, osName })));
})();
