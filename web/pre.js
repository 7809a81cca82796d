// Runs inside the game's JavaScript before the program starts (emcc --pre-js).
//
// - The store's folder, /progress, is on the browser's persistent storage (IndexedDB): it is
//   loaded before main() and written back after every committed write (the program calls
//   Module.ridgelineSyncStore from the store's commit hook).
// - The program finds its assets where the page packs them (/assets).
// - Sound is resumed by the first tap (see below).
// - The address's autopilot=1 switch is passed on as a yes or no (see below).
// - Module.ridgeline (and window.ridgeline) holds counters that the page's tests and
//   measurements read.
(function () {
  'use strict';
  var inPage = typeof window === 'object' && typeof document === 'object';
  var storeDir = '/progress';
  var state = {
    firstFrameMs: -1,  // performance.now() when the first frame had been drawn
    frames: 0,         // frames run so far
    frameWorkMs: 0,    // the time those frames took to run and draw, milliseconds
    stopped: false,    // the program ended its frame loop
    persistent: false, // the store's folder was loaded from browser storage
    syncing: false,
    syncs: 0,          // completed write-backs to browser storage
    syncFailures: 0,
  };
  Module['ridgeline'] = state;
  if (inPage) window['ridgeline'] = state;

  Module['ridgelineFrameDone'] = function (ms) {
    state.frames++;
    state.frameWorkMs += ms;
    if (state.firstFrameMs < 0) state.firstFrameMs = performance.now();
  };
  Module['ridgelineStopped'] = function () {
    state.stopped = true;
  };

  // One write-back at a time; commits made while one runs are covered by one more after it.
  var again = false;
  Module['ridgelineSyncStore'] = function () {
    // When loading failed, writing back would replace what is stored with an empty folder.
    if (!state.persistent) return;
    if (state.syncing) {
      again = true;
      return;
    }
    state.syncing = true;
    FS.syncfs(false, function (err) {
      state.syncing = false;
      if (err) {
        state.syncFailures++;
        console.error('ridgeline: progress could not be written to browser storage (' + err + ')');
      } else {
        state.syncs++;
      }
      if (again) {
        again = false;
        Module['ridgelineSyncStore']();
      }
    });
  };

  Module['preRun'] = [].concat(Module['preRun'] || []);
  Module['preRun'].push(function () {
    ENV['RIDGELINE_ASSETS'] = '/assets';
    if (!inPage) return;
    FS.mkdir(storeDir);
    if (typeof indexedDB === 'undefined') {
      console.warn('ridgeline: this browser offers no IndexedDB; progress lasts until the page is closed');
      return;
    }
    FS.mount(IDBFS, {}, storeDir);
    addRunDependency('ridgeline-progress');
    FS.syncfs(true, function (err) {
      if (err) {
        console.error('ridgeline: saved progress could not be read from browser storage (' + err +
                      '); this visit starts afresh and leaves what is stored untouched');
      } else {
        state.persistent = true;
      }
      removeRunDependency('ridgeline-progress');
    });
  });

  // Sound starts with the first tap. Phone browsers let a page start its audio only once the
  // user has interacted with it, and a touch counts only when it ends, so the sound is resumed
  // from the events that do count (not from touchstart, which comes too early), for as long as
  // it is not running: the browser may also suspend it again while the page is hidden.
  if (inPage) {
    var resumeSound = function () {
      var sdl = Module['SDL2'];
      var ctx = sdl && sdl.audioContext;
      if (ctx && ctx.state !== 'running' && ctx.state !== 'closed') ctx.resume();
    };
    ['touchend', 'pointerup', 'mousedown', 'keydown', 'click'].forEach(function (type) {
      window.addEventListener(type, resumeSound, true);
    });
  }

  // The program's options are fixed here. Of the page's address one switch is read, and only
  // as yes or no: autopilot=1 lets the autopilot ride each level (app/web_platform.h).
  if (inPage) {
    Module['arguments'] = ['--data-dir', storeDir];
    Module['ridgelineAutopilot'] = new URLSearchParams(window.location.search).get('autopilot') === '1';
  }
})();
