// A phone's keyboard for the game's text fields on the page. In a browser SDL's text input
// comes only from a physical keyboard's key presses, and nothing brings a phone's keyboard
// up; so while a field has the focus, an invisible text box of the page lies over it. A
// tap on the box is the browser's own focus, which brings the keyboard up (a phone shows it
// only for a tap), and the box holds the field's text both ways: what is typed into it
// becomes the field's text (through TextField::type, so the cap and the checks hold), and a
// change the game makes (a physical Backspace, a cut at the cap) is written back. Enter and
// Escape reach the game as keys (the box's events rise to SDL's listeners on the window).
// Nothing here exists in the desktop build.
#pragma once

#ifdef __EMSCRIPTEN__

namespace rl {
class Engine;
}

namespace rl::app {

// Once a frame, after the events: lays the box over the focused field (or takes it away
// when none has the focus) and passes the text between them.
void syncPageKeyboard(Engine& engine);

}  // namespace rl::app

#endif
