// JavaScript library functions of the page (emcc --js-library), in place of emscripten's own.
mergeInto(LibraryManager.library, {
  // SDL sizes the canvas at this many pixels per CSS pixel: the screen's own density as the
  // player's render scale allows it (web/pre.js).
  emscripten_get_device_pixel_ratio: function () {
    var screenRatio = (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
    return Module['ridgelinePixelRatio'] ? Module['ridgelinePixelRatio'](screenRatio) : screenRatio;
  },

  // --- the line to a ride server (app/backends/fetch_link.h) ---------------------------------
  //
  // A request is the browser's fetch, never waited on: its answer lands in a table by the
  // request's number, and the program takes it from there in a later frame. Each request
  // ends within its time limit (an AbortController); a body past `maxBytes` is cut off and
  // is no answer. An answer is { status, body (bytes), error, retryAfter }, status 0 with
  // the reason in `error` when there was none.
  $ridgelineWorld: { answers: {}, aborts: {} },

  ridgeline_world_fetch__deps: ['$ridgelineWorld'],
  ridgeline_world_fetch: function (id, method, url, body, bodyLength, token, timeoutMs, maxBytes) {
    var world = ridgelineWorld;
    method = UTF8ToString(method);
    url = UTF8ToString(url);
    token = UTF8ToString(token);
    // A copy: the program's buffer may be gone by the time the browser sends.
    var sent = bodyLength > 0 ? HEAPU8.slice(body, body + bodyLength) : null;
    var timer = 0;
    var answer = function (status, bytes, error, retryAfter) {
      clearTimeout(timer);
      delete world.aborts[id];
      world.answers[id] = { status: status, body: bytes || new Uint8Array(0), error: error || '',
                            retryAfter: retryAfter || 0 };
    };
    if (typeof fetch !== 'function' || typeof AbortController !== 'function') {
      answer(0, null, 'this browser cannot make requests');
      return;
    }
    var abort = new AbortController();
    var timedOut = false;
    timer = setTimeout(function () {
      timedOut = true;
      abort.abort();
    }, timeoutMs);
    world.aborts[id] = abort;
    var headers = { 'Accept': 'application/json' };
    if (sent) headers['Content-Type'] = 'application/json';
    if (token) headers['Authorization'] = 'Bearer ' + token;

    // The body, read as it comes: past maxBytes the stream is given up.
    var readCapped = function (response) {
      var declared = Number(response.headers.get('Content-Length'));
      if (declared > maxBytes) return Promise.resolve(null);
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (b) {
          return b.byteLength > maxBytes ? null : new Uint8Array(b);
        });
      }
      var reader = response.body.getReader();
      var chunks = [];
      var total = 0;
      var next = function () {
        return reader.read().then(function (part) {
          if (part.done) {
            var all = new Uint8Array(total);
            var at = 0;
            chunks.forEach(function (c) { all.set(c, at); at += c.length; });
            return all;
          }
          total += part.value.length;
          if (total > maxBytes) {
            reader.cancel().catch(function () {});
            return null;
          }
          chunks.push(part.value);
          return next();
        });
      };
      return next();
    };

    fetch(url, { method: method, headers: headers, body: sent, signal: abort.signal, mode: 'cors',
                 credentials: 'omit', cache: 'no-store', redirect: 'manual' })
      .then(function (response) {
        // An answer, not a redirect, is what counts (a redirect's target is not shown to a page).
        if (response.type === 'opaqueredirect') {
          answer(0, null, 'the server answered with a redirect');
          return;
        }
        // Readable from another origin only when the server exposes it (docs/server.md).
        var retry = parseInt(response.headers.get('Retry-After') || '', 10);
        retry = retry > 0 && retry < 86400 ? retry : 0;
        return readCapped(response).then(function (bytes) {
          if (bytes === null) answer(0, null, 'answer over ' + maxBytes + ' bytes', 0);
          else answer(response.status, bytes, '', retry);
        });
      })
      .catch(function (e) {
        if (world.answers[id] || !world.aborts[id]) return;  // answered, or forgotten
        answer(0, null, timedOut ? 'no answer within ' + Math.round(timeoutMs / 1000) + ' s'
                                 : 'no answer (' + ((e && e.message) || e) + ')');
      });
  },

  // -1 while the request runs; then the answer's body length in bytes.
  ridgeline_world_poll__deps: ['$ridgelineWorld'],
  ridgeline_world_poll: function (id) {
    var a = ridgelineWorld.answers[id];
    return a ? a.body.length : -1;
  },

  // Copies a polled answer into the program's buffers (`body`: its polled length; `error`:
  // `errorCap` bytes with the ending zero) and forgets it. Returns its HTTP status.
  ridgeline_world_take__deps: ['$ridgelineWorld'],
  ridgeline_world_take: function (id, body, retryAfter, error, errorCap) {
    var a = ridgelineWorld.answers[id];
    delete ridgelineWorld.answers[id];
    if (!a) return 0;
    HEAPU8.set(a.body, body);
    HEAP32[retryAfter >> 2] = a.retryAfter;
    stringToUTF8(a.error, error, errorCap);
    return a.status;
  },

  // A request nobody waits for any more: stopped, and its answer (if any) dropped.
  ridgeline_world_forget__deps: ['$ridgelineWorld'],
  ridgeline_world_forget: function (id) {
    var abort = ridgelineWorld.aborts[id];
    delete ridgelineWorld.aborts[id];
    delete ridgelineWorld.answers[id];
    if (abort) abort.abort();
  },
});
