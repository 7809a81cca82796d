// JavaScript library functions of the page (emcc --js-library), in place of emscripten's own.
mergeInto(LibraryManager.library, {
  // SDL sizes the canvas at this many pixels per CSS pixel: the screen's own density as the
  // player's render scale allows it (web/pre.js).
  emscripten_get_device_pixel_ratio: function () {
    var screenRatio = (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
    return Module['ridgelinePixelRatio'] ? Module['ridgelinePixelRatio'](screenRatio) : screenRatio;
  },
});
