// What the program does differently inside a browser page (the WebAssembly build);
// nothing here exists in the desktop build.
//
// The page cannot block in a frame loop of its own: the browser calls one frame per
// display refresh. The store's file lives on the browser's persistent storage (web/pre.js
// mounts it and loads it before the program starts) and is flushed there after every
// committed write.
#pragma once

#ifdef __EMSCRIPTEN__

#include <functional>
#include <memory>
#include <string>

#include "platform/browser.h"
#include "platform/ui.h"

namespace rl {
class Engine;
}

namespace rl::app {

// The page's address may carry "autopilot=1" (read by web/pre.js; nothing else in the
// address is read): the autopilot then rides every level as it loads, pressing the control
// buttons as a player would. For demonstrations and the page's tests.
void applyPageSwitches(Engine& engine);

// Hands the files the game keeps beside its store (the store itself and the best rides) to
// the browser's storage: at once to a copy in localStorage, then to IndexedDB (web/pre.js).
void syncSavedFiles();

// The page's own folder as an address ending in "/" (http://host:8000/), where the page's
// other files lie (its privacy pages among them); empty outside a browser page (node).
std::string pageBaseAddress();

// The page's screen on the player's word and during rides: the engine's display hooks
// (the menus' fullscreen button, the render scale), and at each ride's start the first
// ask for fullscreen and landscape (web/pre.js; the browser may refuse, silently).
void startPageScreen(Engine& engine);

// The render scale (the store's value: 0 auto, 1 sharp, 2 fast) the canvas is drawn at,
// before the window opens and whenever the player changes it.
void setPageRenderScale(int renderScale);

// Holds the screen awake while `riding` (a wake lock, where the browser has one); lets it
// go otherwise. Called every frame; acts only on a change.
void holdScreenAwake(bool riding);

// Opens web addresses in a new browser tab, with no link back to the game's page.
std::unique_ptr<Browser> makePageBrowser();

// The page's safe area: CSS pixels kept free of notches and rounded corners at each
// edge (the viewport covers the whole screen).
SafeInsets pageSafeInsets();

// The page asks for the phone to be turned sideways (web/shell.html shows its prompt over
// the game on an upright phone): the same media query, asked once a frame.
bool pageAsksToTurn();

// Hands the frame loop to the browser: `frame` runs once per display frame until it
// returns false. Does not return to its caller; what the caller holds on its stack stays
// alive for as long as the page runs.
void runBrowserFrameLoop(std::function<bool()> frame);

}  // namespace rl::app

#endif
