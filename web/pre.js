// Runs inside the game's JavaScript before the program starts (emcc --pre-js).
//
// - The store's folder, /progress (the store and the best rides kept beside it), is on the
//   browser's persistent storage (IndexedDB): it is loaded before main() and written back
//   after every change (the program calls Module.ridgelineSyncStore from the store's commit
//   hook and after keeping a ride), and again when the page is hidden or left.
// - Writing to IndexedDB takes a while (about 200 ms), and a page reloaded or closed in that
//   time loses the write. So every change is first copied, at once, into localStorage (a
//   synchronous store that the browser keeps across reloads): the folder's files as they
//   were at that moment. The copy is dropped once IndexedDB holds the same, and put back
//   into the folder at the next start when it is still there.
// - The program finds its assets where the page packs them (/assets).
// - Sound is resumed by the first tap (see below).
// - The address's autopilot=1 switch is passed on as a yes or no, and the build's ride server
//   as --server (see below).
// - Module.ridgeline (and window.ridgeline) holds counters that the page's tests and
//   measurements read.
// - The screen: the canvas's pixel density from the render scale, fullscreen and landscape at
//   the first ride and from the menus' button, and a wake lock while a ride runs (see below).
(function () {
  'use strict';
  var inPage = typeof window === 'object' && typeof document === 'object';
  var storeDir = '/progress';
  var state = {
    firstFrameMs: -1,   // performance.now() when the first frame had been drawn
    frames: 0,          // frames run so far
    frameWorkMs: 0,     // the time those frames took to run and draw, milliseconds
    stopped: false,     // the program ended its frame loop
    persistent: false,  // the store's folder was loaded from browser storage
    syncing: false,
    syncs: 0,  // completed write-backs to browser storage
    syncFailures: 0,
    journalWrites: 0,        // copies of the folder written into localStorage
    journalRestored: false,  // this start found a copy newer than IndexedDB and put it back
    // Start-up, performance.now() at each step (milliseconds from the page's navigation):
    // script (index.js runs), depsReady (the module compiled and index.data downloaded),
    // storeRead (saved progress read from IndexedDB), mainStart (main() is called),
    // firstFrameStart (the first frame begins; before it main() set everything up).
    marks: {},
  };
  Module['ridgeline'] = state;
  if (inPage) window['ridgeline'] = state;

  function mark(name) {
    if (typeof performance === 'object' && !(name in state.marks)) state.marks[name] = performance.now();
  }
  mark('script');

  Module['ridgelineFrameDone'] = function (ms) {
    state.frames++;
    state.frameWorkMs += ms;
    if (state.firstFrameMs < 0) {
      state.firstFrameMs = performance.now();
      state.marks.firstFrameStart = state.firstFrameMs - ms;
    }
  };
  Module['ridgelineStopped'] = function () {
    state.stopped = true;
  };

  // --- the copy in localStorage ---------------------------------------------------------------

  var journalKey = 'ridgeline-unsynced-progress';
  var journalGeneration = 0;  // bumped by every copy written
  var local = null;
  try {
    if (inPage && window.localStorage) local = window.localStorage;
  } catch (e) {
    local = null;  // storage turned off for this page
  }

  function filesUnder(dir, out) {
    FS.readdir(dir).forEach(function(name) {
      if (name === '.' || name === '..') return;
      var path = dir + '/' + name;
      var mode = FS.stat(path).mode;
      if (FS.isDir(mode))
        filesUnder(path, out);
      else if (FS.isFile(mode))
        out.push(path);
    });
    return out;
  }

  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function fromBase64(text) {
    var raw = atob(text);
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // Copies the whole folder into localStorage, synchronously: a few kilobytes of store and
  // rides. Without localStorage (or over its quota) only IndexedDB is left, as before.
  function writeJournal() {
    if (!local) return;
    var files = {};
    filesUnder(storeDir, []).forEach(function(path) {
      files[path.substring(storeDir.length + 1)] = toBase64(FS.readFile(path));
    });
    try {
      local.setItem(journalKey, JSON.stringify({files: files}));
      journalGeneration++;
      state.journalWrites++;
    } catch (e) {
      console.warn(
          'ridgeline: progress could not be copied into localStorage (' + e + '); it reaches ' +
          'browser storage a moment later');
    }
  }

  // At start, after IndexedDB was read: a copy still there is newer than what IndexedDB held
  // (the page went away before the write-back ended), so the folder becomes that copy.
  function restoreJournal() {
    if (!local) return false;
    var text = local.getItem(journalKey);
    if (!text) return false;
    var files;
    try {
      files = JSON.parse(text).files;
      if (!files || typeof files !== 'object') throw new Error('no files');
      Object.keys(files).forEach(function(name) { fromBase64(files[name]); });
    } catch (e) {
      console.error(
          'ridgeline: the copy of progress in localStorage is damaged (' + e + '); it is ignored');
      local.removeItem(journalKey);
      return false;
    }
    filesUnder(storeDir, []).forEach(function(path) { FS.unlink(path); });
    Object.keys(files).forEach(function(name) {
      var path = storeDir + '/' + name;
      var parts = name.split('/');
      var dir = storeDir;
      for (var i = 0; i + 1 < parts.length; i++) {
        dir += '/' + parts[i];
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      FS.writeFile(path, fromBase64(files[name]));
    });
    return true;
  }

  // --- the write-back to IndexedDB -------------------------------------------------------------

  // One write-back at a time; changes made while one runs are covered by one more after it.
  // The copy in localStorage is dropped once a write-back that began after it has ended.
  var again = false;
  function syncToBrowserStorage() {
    if (state.syncing) {
      again = true;
      return;
    }
    state.syncing = true;
    var covers = journalGeneration;
    FS.syncfs(false, function (err) {
      state.syncing = false;
      if (err) {
        state.syncFailures++;
        console.error('ridgeline: progress could not be written to browser storage (' + err + ')');
      } else {
        state.syncs++;
        if (local && covers === journalGeneration && !again) local.removeItem(journalKey);
      }
      if (again) {
        again = false;
        syncToBrowserStorage();
      }
    });
  }

  // Called by the program after each change to the folder.
  Module['ridgelineSyncStore'] = function() {
    // When loading failed, writing back would replace what is stored with an empty folder.
    if (!state.persistent) return;
    writeJournal();
    syncToBrowserStorage();
  };

  // A hidden page may be closed without another word; a page being left is about to go.
  if (inPage) {
    var flush = function() {
      if (!state.persistent) return;
      writeJournal();
      syncToBrowserStorage();
    };
    document.addEventListener('visibilitychange', function() {
      if (document.visibilityState === 'hidden') flush();
    });
    window.addEventListener('pagehide', flush);
  }

  var runtimeReady = Module['onRuntimeInitialized'];
  Module['onRuntimeInitialized'] = function () {
    mark('mainStart');
    if (runtimeReady) runtimeReady();
  };

  Module['preRun'] = [].concat(Module['preRun'] || []);
  Module['preRun'].push(function () {
    mark('depsReady');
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
        if (restoreJournal()) {
          state.journalRestored = true;
          console.info('ridgeline: progress saved just before the page was left was put back');
          syncToBrowserStorage();
        }
      }
      mark('storeRead');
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

  // --- the screen: pixel density, fullscreen and landscape, wake lock -------------------------

  // The canvas's pixels per CSS pixel, from the render scale the program hands over (the
  // store's renderScale: 0 auto, 1 sharp, 2 fast). Sharp draws at the screen's own density,
  // fast at one pixel per CSS pixel; auto at most at autoPixelRatioCap, the density at which
  // a mid phone drawing with software GL holds 60 frames a second at 844 x 390
  // (web-measure.sh --ratios measures it). SDL reads the density through
  // emscripten_get_device_pixel_ratio (web/library.js).
  state.autoPixelRatioCap = 1.1;
  state.renderScale = 0;
  Module['ridgelinePixelRatio'] = function (screenRatio) {
    if (state.renderScale === 1) return screenRatio;
    if (state.renderScale === 2) return Math.min(screenRatio, 1);
    return Math.min(screenRatio, state.autoPixelRatioCap);
  };
  Module['ridgelineSetRenderScale'] = function (scale) {
    var changed = state.renderScale !== scale;
    state.renderScale = scale;
    // SDL sizes the canvas again on a resize event, reading the density anew.
    if (changed && inPage && state.frames > 0) window.dispatchEvent(new Event('resize'));
  };

  var screenState = {
    fullscreenAsked: false,  // the first ride's start asked for fullscreen
    wakeLockWanted: false,   // a ride runs
    wakeLockHeld: false,     // the browser granted the lock and has not taken it back
    wakeLockRequests: 0,
    wakeLockReleases: 0,
  };
  state.screen = screenState;

  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }

  // Landscape where the browser lets a page hold it (most do only in fullscreen); nothing is
  // said where it does not.
  function lockLandscape() {
    try {
      if (screen.orientation && screen.orientation.lock)
        screen.orientation.lock('landscape').catch(function () {});
    } catch (e) {
      // no orientation lock here
    }
  }

  // The whole page goes fullscreen (not the canvas alone), so the turn prompt shows there too.
  function enterFullscreen() {
    var root = document.documentElement;
    var ask = root.requestFullscreen || root.webkitRequestFullscreen;
    if (!ask || fullscreenElement()) return;
    try {
      var asked = ask.call(root, { navigationUI: 'hide' });
      if (asked && asked.then) asked.then(lockLandscape, function () {});
      else lockLandscape();
    } catch (e) {
      // refused: the page plays in its window
    }
  }

  // A ride starts (its scene loaded). The first time, just after the tap that started it,
  // the page asks for fullscreen and landscape; a browser that wants no such thing is not
  // asked again.
  Module['ridgelineRideStarting'] = function () {
    if (!inPage || screenState.fullscreenAsked) return;
    screenState.fullscreenAsked = true;
    enterFullscreen();
  };

  // The menus' fullscreen button.
  Module['ridgelineToggleFullscreen'] = function () {
    if (!inPage) return;
    if (!fullscreenElement()) {
      enterFullscreen();
      return;
    }
    var leave = document.exitFullscreen || document.webkitExitFullscreen;
    try {
      var left = leave.call(document);
      if (left && left.catch) left.catch(function () {});
    } catch (e) {
      // already out
    }
  };

  // The screen stays on while a ride runs, and may sleep again once it is paused or over. The
  // browser takes the lock back when the page is hidden; it is asked for again when the
  // page shows while a ride runs. A refusal is taken as it is until the next ride.
  var wakeLock = null;
  var wakeLockPending = false;
  var wakeLockRefused = false;
  Module['ridgelineWakeLock'] = function (riding) {
    riding = !!riding;
    if (!riding) wakeLockRefused = false;
    screenState.wakeLockWanted = riding;
    if (!inPage || !navigator.wakeLock) return;
    if (riding && !wakeLock && !wakeLockPending && !wakeLockRefused &&
        document.visibilityState === 'visible') {
      wakeLockPending = true;
      screenState.wakeLockRequests++;
      navigator.wakeLock.request('screen').then(function (lock) {
        wakeLockPending = false;
        if (!screenState.wakeLockWanted) {
          lock.release().catch(function () {});
          return;
        }
        wakeLock = lock;
        screenState.wakeLockHeld = true;
        lock.addEventListener('release', function () {
          if (wakeLock !== lock) return;
          wakeLock = null;
          screenState.wakeLockHeld = false;
        });
      }, function () {
        wakeLockPending = false;
        wakeLockRefused = true;
      });
    } else if (!riding && wakeLock) {
      var held = wakeLock;
      wakeLock = null;
      screenState.wakeLockHeld = false;
      screenState.wakeLockReleases++;
      held.release().catch(function () {});
    }
  };

  // The program's options are fixed here. Of the page's address one switch is read, and only
  // as yes or no: autopilot=1 lets the autopilot ride each level (app/backends/web_platform.h).
  // The ride server is the build's (index.html's ridgeline-server, written by
  // tools/web_page.py), never the address's: with none the program is given none.
  if (inPage) {
    Module['arguments'] = ['--data-dir', storeDir];
    var serverTag = document.querySelector('meta[name="ridgeline-server"]');
    var server = serverTag ? serverTag.getAttribute('content') || '' : '';
    if (/^https?:\/\//.test(server)) Module['arguments'].push('--server', server);
    Module['ridgelineAutopilot'] = new URLSearchParams(window.location.search).get('autopilot') === '1';
  }
})();
