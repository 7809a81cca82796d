// The page's text box over a focused field; see app/backends/web_keyboard.h. Empty in the
// desktop build.
#ifdef __EMSCRIPTEN__

#include "app/backends/web_keyboard.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"

// The formatter reads the JavaScript inside EM_JS as C++ and splits "!==" and "===":
// this file is kept as written.
// clang-format off

// Makes the box once: a text input of the page, invisible, over the canvas. Its font is
// 16 CSS pixels, below which a phone zooms the page in on focus.
EM_JS(void, ridgeline_text_box_make, (), {
  if (Module.ridgelineTextBox) return;
  const box = document.createElement('input');
  box.type = 'text';
  box.id = 'ridgeline-text-box';
  box.autocomplete = 'off';
  box.setAttribute('autocapitalize', 'off');
  box.setAttribute('autocorrect', 'off');
  box.spellcheck = false;
  box.setAttribute('aria-label', 'Display name');
  box.style.cssText = 'position:fixed;display:none;opacity:0;border:0;padding:0;margin:0;' +
                      'font-size:16px;background:transparent;color:transparent;z-index:5';
  const state = {box: box, typed: null};
  box.addEventListener('input', function() { state.typed = box.value; });
  document.body.appendChild(box);
  Module.ridgelineTextBox = state;
});

EM_JS(void, ridgeline_text_box_hide, (), {
  const s = Module.ridgelineTextBox;
  if (!s) return;
  s.box.blur();
  s.box.style.display = 'none';
  s.typed = null;
});

// Over the field: x, y from the canvas's top left, CSS pixels. `fresh`: the field has just
// taken the focus, so the box takes its text (selected when the field's is) and the focus.
EM_JS(void, ridgeline_text_box_place, (float x, float y, float w, float h, int fresh,
                                       const char* text, int selected), {
  const s = Module.ridgelineTextBox;
  const canvas = Module.canvas.getBoundingClientRect();
  s.box.style.left = (canvas.left + x) + 'px';
  s.box.style.top = (canvas.top + y) + 'px';
  s.box.style.width = w + 'px';
  s.box.style.height = h + 'px';
  if (fresh) {
    s.box.value = UTF8ToString(text);
    s.typed = null;
    s.box.style.display = 'block';
    // A desktop browser takes this focus; a phone shows its keyboard on the tap.
    s.box.focus({preventScroll: true});
    if (selected) s.box.select();  // so the phone's keyboard types over it
  }
});

// What was typed into the box since the last call (to be freed), or none.
EM_JS(char*, ridgeline_text_box_take, (), {
  const s = Module.ridgelineTextBox;
  if (s.typed === null) return 0;
  const text = s.typed;
  s.typed = null;
  return stringToNewUTF8(text);
});

EM_JS(void, ridgeline_text_box_write, (const char* text), {
  const s = Module.ridgelineTextBox;
  const value = UTF8ToString(text);
  if (s.box.value !== value) s.box.value = value;
});

namespace rl::app {
namespace {

// The field the box was last laid over; none while no field has the focus.
Ref<TextField>& boxField() {
  static Ref<TextField> field;
  return field;
}

}  // namespace

void syncPageKeyboard(Engine& engine) {
  TextField* field = engine.ui().textFocus();
  Ref<TextField>& shown = boxField();
  if (!field) {
    if (shown.wasSet()) ridgeline_text_box_hide();
    shown = nullptr;
    return;
  }
  ridgeline_text_box_make();
  const ScreenLayout& l = engine.ui().screen();
  const UiRect r = field->visibleRect();
  const float k = l.cssPixelsPerUnit;
  ridgeline_text_box_place((r.left - l.screen.left) * k, (l.screen.top - r.top) * k,
                           r.width() * k, r.height() * k, shown.get() != field ? 1 : 0,
                           field->text.c_str(), field->selected ? 1 : 0);
  shown = Ref<TextField>(field);
  // What was typed into the box becomes the field's text; and the field's text is the
  // box's where the game changed it (a cut at the cap, a physical Backspace, whose default
  // the page's key listener prevents).
  if (char* typed = ridgeline_text_box_take()) {
    field->text.clear();
    field->type(typed);
    std::free(typed);
  }
  ridgeline_text_box_write(field->text.c_str());
}

}  // namespace rl::app

#endif
