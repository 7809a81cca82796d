// The interface half of the renderer: widgets on the letterboxed canvas, then the
// simulated ads.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/render/render_geometry.h"
#include "app/render/renderer.h"
#include "platform/styles.h"
#include "platform/ui.h"

namespace rl::app {
namespace {

// Converts each widget's canvas rectangle to window pixels once, in drawWidget(), and hands x, y,
// w and h in pixels to a painter chosen first by style, then by the widget's dynamic type.
// Painters build a picture from shapes laid over one another through paint_, so the order of calls
// decides what covers what; captions go through text(), which flushes paint_ first and so stays
// above the shapes under it. Sizes given in canvas units are multiplied by box_.scale, often with
// a lower limit in pixels so that thin edges survive in a small window. Pictures that repeat from
// frame to frame go through drawSprite() under a key that must hold every value that changes their
// look.
constexpr float kPi = 3.14159265358979f;

// Alpha is ignored, so a half-faded white still counts as white.
bool isWhite(Color c) {
  return c.r == 255 && c.g == 255 && c.b == 255;
}

// The widget's own colour, or the style's colour where the scene left it white.
Color themed(const Widget& w, Color fallback) {
  // Only the alpha of the widget's colour is kept: white at alpha 128 gives the fallback at alpha
  // 128. The fallback's own alpha is replaced too, so a panel colour given with 230 comes out at
  // 255 for an opaque white widget.
  return isWhite(w.color) ? withAlpha(fallback, w.color.a) : w.color;
}

}  // namespace

namespace {

// The control buttons' styles, in the order of their actions (lean back, lean forward,
// brake, accelerate).
enum : int { kLeanBack = 0, kLeanForward = 1, kBrake = 2, kAccelerate = 3 };

// Maps a style to the number that drawControlButton() switches on and that goes into the sprite
// key; -1 marks a style that is no control button, which drawWidget() tests for.
int controlAction(Style style) {
  switch (style) {
    case Style::ControlLeanBack:
      return kLeanBack;
    case Style::ControlLeanForward:
      return kLeanForward;
    case Style::ControlBrake:
      return kBrake;
    case Style::ControlAccelerate:
      return kAccelerate;
    default:
      return -1;
  }
}

}  // namespace

// The control styles are tested before the widget's type, so such a widget is drawn as a control
// button whatever class it has.
void Renderer::drawWidget(const Widget& widget) {
  const Vec2 c = widget.canvasCentre();
  // Canvas y grows upwards and pixel y downwards, so the top edge is the centre plus half the
  // height.
  const Vec2 topLeft = box_.toPixel({c.x - widget.size.x * 0.5f, c.y + widget.size.y * 0.5f});
  const float x = topLeft.x, y = topLeft.y;
  const float w = widget.size.x * box_.scale, h = widget.size.y * box_.scale;

  const Style style = styleOf(widget.style);
  // Every action number is zero or more, including kLeanBack, so the test must be >= 0 and not a
  // plain truth test.
  if (const int action = controlAction(style); action >= 0) {
    // Held is what the bike holds (Widget::held): a key and a finger look the same.
    const bool held = widget.held;
    // The same every frame but for its state: a sprite per state.
    const bool inert = !widget.interactive;
    // The outer disc has a radius of 0.48 + 0.025 = 0.505 of the smaller side, a little more than
    // half. For a 200 pixel button that is 101, one pixel past the box, and the margin is 2 + 3 =
    // 5.
    const float m = std::ceil(std::min(w, h) * 0.01f) + 3.0f;  // the shadow's and edges' reach
    // The sprite starts on a whole pixel, rounded outwards; its size is taken from the rounded-up
    // far edge minus this corner, so a fractional x or y cannot cut off the last column or row.
    const int left = static_cast<int>(std::floor(x - m)), top = static_cast<int>(std::floor(y - m));
    // The leading 2 keeps these keys apart from the other kinds of sprite, which start with 3, 4,
    // 5 or 7. Anything new that alters the button's look has to join the key, or a stored picture
    // of another state could be shown.
    drawSprite(render::spriteKey({2.0f, static_cast<float>(action), held ? 1.0f : 0.0f,
                                  inert ? 1.0f : 0.0f, x, y, w, h}),
               left, top, static_cast<int>(std::ceil(x + w + m)) - left,
               static_cast<int>(std::ceil(y + h + m)) - top, [&](float dx, float dy, uint8_t) {
                 drawControlButton(action, held, inert, x + dx, y + dy, w, h);
               });
    return;
  }
  // The first matching type wins: a class derived from one tested earlier would be drawn as that
  // earlier one unless its own test is put before it.
  if (auto* label = dynamic_cast<const Label*>(&widget)) {
    drawLabel(*label, style, x, y, w, h);
  } else if (auto* button = dynamic_cast<const Button*>(&widget)) {
    drawButton(*button, style, x, y, w, h);
  } else if (auto* toggle = dynamic_cast<const Toggle*>(&widget)) {
    drawToggle(*toggle, style, x, y, w, h);
  } else if (auto* field = dynamic_cast<const TextField*>(&widget)) {
    drawTextField(*field, x, y, w, h);
  } else if (auto* image = dynamic_cast<const Image*>(&widget)) {
    drawImage(*image, style, x, y, w, h);
  } else {
    // Any other kind of widget is a rounded box in its own colour.
    paint_.roundedRect(x, y, w, h, std::min(w, h) * 0.15f, widget.color);
  }
}

// Settles weight, alignment and colour from the label and its style, then leaves fitting and
// placing to text(). The alignment becomes the sign text() expects: -1 left, 0 centre, 1 right.
void Renderer::drawLabel(const Label& label, Style style, float x, float y, float w, float h) {
  const bool bold =
      label.bold || style == Style::Title || style == Style::Heading || style == Style::Next;
  int align = 0;
  if (label.align == TextAlign::Left) align = -1;
  if (label.align == TextAlign::Right) align = 1;
  Color col = label.color;
  if (style == Style::Title) {
    // The game's name: warm, with a deep shadow and an outline.
    const Color title = isWhite(col) ? Color{255, 206, 84, col.a} : col;
    // The shadow's offset follows the label's nominal pixel size: at 100 pixels it is 6, and it
    // never falls below 2.
    const int px = std::max(4, static_cast<int>(std::lround(label.fontSize * box_.scale)));
    const float off = std::max(2.0f, px * 0.06f);
    text(label.text, label.fontSize, true, x + off, y + off, w, h, Color{60, 24, 10, 200}, align,
         false);
    // Four copies at the diagonal corners, 1.5 pixels out, make the outline. They come after the
    // shadow and before the face, since each later copy covers the earlier ones; text()'s own
    // shadow is off for all of them.
    for (float dx : {-1.5f, 1.5f})
      for (float dy : {-1.5f, 1.5f})
        text(label.text, label.fontSize, true, x + dx, y + dy, w, h, Color{90, 40, 12, 255}, align,
             false);
    text(label.text, label.fontSize, true, x, y, w, h, title, align, false);
    return;
  }
  // The plate goes down before the caption. It covers the middle 84% of the width and 60% of the
  // height, so it is smaller than the label's box.
  if (style == Style::Next) {
    paint_.roundedRect(x + w * 0.08f, y + h * 0.2f, w * 0.84f, h * 0.6f, h * 0.12f,
                       Color{60, 76, 106, 230});
  }
  // A colour set in the scene wins; only white turns to gold, with its alpha kept.
  if (style == Style::Points && isWhite(col)) col = Color{255, 226, 130, col.a};
  text(label.text, label.fontSize, bold, x, y, w, h, col, align, true);
}

// A link is plain text with an underline; every other style shares one raised button and differs
// only in colour, corner radius and caption size.
void Renderer::drawButton(const Button& button, Style style, float x, float y, float w, float h) {
  const bool down = button.pressed();
  if (style == Style::Link) {
    const Color col = down ? Color{170, 200, 255, 255} : Color{130, 175, 250, 255};
    // Starts from the same pixel size as text(), with the same rounding and lower limit of 4, so
    // that for a caption that fits its box the underline is as wide as the drawn words.
    const TextSize size = text_.measure(
        button.caption, std::max(4, static_cast<int>(std::lround(button.fontSize * box_.scale))),
        FontWeight::Regular);
    text(button.caption, button.fontSize, false, x, y, w, h, col, 0, true);
    // The caption is centred on the box, so its lower edge lies half its height below the middle;
    // 0.42 puts the line just above that. In a box 60 high with text 40 high, the text ends at 50
    // and the line starts at 46.8.
    const float uy = y + h * 0.5f + size.height * 0.42f;
    paint_.rect(x + (w - size.width) * 0.5f, uy, static_cast<float>(size.width),
                std::max(1.0f, 2.0f * box_.scale * 1.5f), withAlpha(col, 170), withAlpha(col, 170));
    return;
  }

  // The default look, also used for styles not named below. Each branch calls themed() afresh, so
  // a colour set in the scene beats the style's colour in all of them.
  Color base = themed(button, Color{245, 146, 32, 255});
  float radius = std::min(w, h) * 0.28f;
  bool boldCaption = true;
  float captionSize = button.fontSize;
  if (style == Style::Level) {
    base = themed(button, Color{58, 132, 214, 255});
    radius = std::min(w, h) * 0.18f;
    // Raises small captions to 90 canvas units; text() still shrinks one that is too wide for its
    // tile.
    captionSize = std::max(button.fontSize, 90.0f);
  } else if (style == Style::Chapter) {
    base = themed(button, Color{70, 160, 110, 255});
    radius = std::min(w, h) * 0.16f;
  } else if (style == Style::Arrow) {
    base = themed(button, Color{90, 104, 140, 255});
    // Half the smaller side makes the ends fully round; a square arrow button becomes a circle.
    radius = std::min(w, h) * 0.5f;
  }
  // The lip is 10 canvas units deep, at least 2 pixels. Pressed, the face drops by 0.7 of it: at
  // scale 1 it moves 7 pixels and 3 pixels of lip still show.
  const float lip = std::max(2.0f, 10.0f * box_.scale);
  const float sink = down ? lip * 0.7f : 0.0f;
  // Shadow and the darker lip below give the button its depth; pressed, it sinks.
  paint_.roundedRect(x + lip * 0.4f, y + lip * 1.6f, w, h, radius, Color{0, 0, 0, 70});
  // The lip stays where it is when the button is pressed; only the face, its gloss and the caption
  // take the sink. It must be painted before the face, which covers all but its lower edge.
  paint_.roundedRect(x, y + lip, w, h, radius, shade(base, 0.62f));
  // Unpressed, the face runs from lighter than the base to slightly darker; pressed, both ends are
  // darker than the base.
  const Color top = down ? shade(base, 0.88f) : shade(base, 1.18f);
  const Color bottom = down ? shade(base, 0.75f) : shade(base, 0.92f);
  paint_.roundedRect(x, y + sink, w, h, radius, top, bottom);
  // A gloss on the upper half.
  paint_.roundedRect(x + w * 0.04f, y + sink + h * 0.06f, w * 0.92f, h * 0.38f, radius * 0.8f,
                     Color{255, 255, 255, 60}, Color{255, 255, 255, 10});
  text(button.caption, captionSize, boldCaption, x, y + sink, w, h, Color{255, 255, 255, 255}, 0,
       true);
}

void Renderer::drawToggle(const Toggle& toggle, Style style, float x, float y, float w, float h) {
  if (style == Style::PauseSwitch) {
    const bool on = toggle.isOn(), pressed = toggle.pressed();
    // Pressed, the shadow's centre is 0.04 + 0.06 = 0.1 of the size below the middle and its
    // radius is 0.46, so it reaches 0.56, past the box's half. At 100 pixels that is 6 pixels
    // outside, within the margin of 12 + 3 = 15.
    const float m = std::ceil(std::min(w, h) * 0.12f) + 3.0f;  // the sunk shadow's reach
    const int left = static_cast<int>(std::floor(x - m)), top = static_cast<int>(std::floor(y - m));
    drawSprite(
        render::spriteKey({3.0f, on ? 1.0f : 0.0f, pressed ? 1.0f : 0.0f, x, y, w, h}), left, top,
        static_cast<int>(std::ceil(x + w + m)) - left, static_cast<int>(std::ceil(y + h + m)) - top,
        [&](float dx, float dy, uint8_t) { drawPauseSwitch(on, pressed, x + dx, y + dy, w, h); });
    return;
  }
  // A captioned switch: a panel with the caption and a sliding knob.
  const Color panel = themed(toggle, Color{40, 52, 74, 230});
  paint_.roundedRect(x, y, w, h, h * 0.5f, shade(panel, toggle.pressed() ? 0.85f : 1.0f));
  const float trackW = h * 0.95f, trackH = h * 0.46f;
  // The track is set in from the right edge by 0.28 of the height and centred vertically. With x =
  // 0, w = 400 and h = 100 it is 95 wide and starts at 277.
  const float tx = x + w - trackW - h * 0.28f, ty = y + (h - trackH) * 0.5f;
  const Color track = toggle.isOn() ? Color{80, 200, 110, 255} : Color{110, 116, 130, 255};
  paint_.roundedRect(tx, ty, trackW, trackH, trackH * 0.5f, track);
  const float knobR = trackH * 0.42f;
  // The knob's centre stays half a track height from the track's end, which is the centre of the
  // rounded end. In that example it sits at 300 when off and at 349 when on.
  const float kx = toggle.isOn() ? tx + trackW - trackH * 0.5f : tx + trackH * 0.5f;
  // The knob's shadow, one pixel lower, has to be painted before the knob.
  paint_.circle({kx, ty + trackH * 0.5f + 1.0f}, knobR, Color{0, 0, 0, 60});
  paint_.circle({kx, ty + trackH * 0.5f}, knobR, Color{255, 255, 255, 255});
  // The caption takes the room left of the track, with a gap before it.
  const float captionLeft = x + h * 0.3f;
  // Ends 0.15 of the height before the track: for the same 400 by 100 switch the caption starts at
  // 30 and gets 277 - 15 - 30 = 232 pixels; a longer one is shrunk by text().
  text(toggle.caption, toggle.fontSize, true, captionLeft, y,
       std::max(0.0f, tx - h * 0.15f - captionLeft), h, Color{255, 255, 255, 255}, -1, true);
}

// A text field: a dark well with its text from the left; with the keyboard focus, a
// bright frame and a caret after the text, and the text on blue while it is selected.
void Renderer::drawTextField(const TextField& field, float x, float y, float w, float h) {
  const bool focused = field.focused();
  const float r = std::min(w, h) * 0.16f;
  paint_.roundedRect(x, y, w, h, r, Color{14, 18, 28, 240}, Color{26, 32, 46, 240});
  // Focus widens the frame as well as brightening it; the lower limits of 3 and 1.5 pixels keep
  // the two states apart at small scales.
  const float edge = std::max(focused ? 3.0f : 1.5f, (focused ? 8.0f : 3.0f) * box_.scale);
  paint_.roundedFrame(x, y, w, h, r, edge,
                      focused ? Color{255, 196, 40, 255} : Color{140, 150, 172, 255});
  const float pad = 34.0f * box_.scale;
  const float caretRoom = 20.0f * box_.scale;
  // Room for the caret is taken off beforehand, so text that fills the whole width still leaves it
  // space inside the right padding.
  const float room = std::max(0.0f, w - 2.0f * pad - caretRoom);
  // The size text() draws at: smaller where the text would not fit.
  int px = std::max(4, static_cast<int>(std::lround(field.fontSize * box_.scale)));
  // Stays 0 for an empty field, which puts the caret at the start of the line.
  float width = 0.0f;
  if (!field.text.empty()) {
    TextSize size = text_.measure(field.text, px, FontWeight::Regular);
    // Repeats the fitting done in text(), because the selection and the caret need the final size
    // and width here. Keep the two in step.
    if (static_cast<float>(size.width) > room && size.width > 0) {
      // Scales the size by room over width and rounds down: 40 pixels, 500 wide, in a room of 400
      // gives 32. The text is then measured again, as glyph widths need not scale exactly.
      px = std::max(4, static_cast<int>(std::floor(static_cast<float>(px) * room /
                                                   static_cast<float>(size.width))));
      size = text_.measure(field.text, px, FontWeight::Regular);
    }
    width = static_cast<float>(size.width);
    if (focused && field.selected) {
      // The whole text is selected: typing replaces it.
      const float selH = static_cast<float>(px) * 1.25f;
      // Painted before the text so that the words stay readable on it; it reaches 4 canvas units
      // past them on each side.
      paint_.rect(x + pad - 4.0f * box_.scale, y + (h - selH) * 0.5f, width + 8.0f * box_.scale,
                  selH, Color{60, 110, 200, 255}, Color{60, 110, 200, 255});
    }
    // text() takes canvas units and multiplies by the scale, so the fitted pixel size is divided
    // by it first: 32 pixels at scale 0.5 goes in as 64 and comes out as 32 again.
    text(field.text, static_cast<float>(px) / box_.scale, false, x + pad, y, room, h,
         Color{255, 255, 255, 255}, -1, false);
  }
  if (focused) {
    const float caretH = static_cast<float>(px) * 1.1f;
    // The caret starts 3 canvas units after the text and is 5 wide, which fits in the 20 kept free
    // for it unless the 2 pixel minimum takes over. Its height follows the fitted size, not the
    // field's nominal one.
    paint_.rect(x + pad + width + 3.0f * box_.scale, y + (h - caretH) * 0.5f,
                std::max(2.0f, 5.0f * box_.scale), caretH, Color{255, 196, 40, 255},
                Color{255, 196, 40, 255});
  }
}

// A round switch: pause bars while riding, a play triangle while paused.
void Renderer::drawPauseSwitch(bool on, bool pressed, float x, float y, float w, float h) {
  // Everything is measured from the smaller side, so the switch stays round in an oblong box.
  // Pressing shifts the shared centre down, and the shadow, disc and symbol move with it.
  const float d = std::min(w, h);
  const Vec2 c{x + w * 0.5f, y + h * 0.5f + (pressed ? d * 0.04f : 0.0f)};
  paint_.circle({c.x + d * 0.03f, c.y + d * 0.06f}, d * 0.46f, Color{0, 0, 0, 70});
  paint_.circle(c, d * 0.46f, Color{255, 255, 255, 235});
  paint_.circle(c, d * 0.4f, on ? Color{70, 170, 90, 255} : Color{40, 52, 74, 255});
  const Color ink{255, 255, 255, 255};
  if (on) {
    const float s = d * 0.17f;
    paint_.triangle({c.x - s * 0.7f, c.y - s}, {c.x + s, c.y}, {c.x - s * 0.7f, c.y + s}, ink);
  } else {
    const float bw = d * 0.09f, bh = d * 0.34f;
    // The bars span -1.5 to -0.5 and 0.5 to 1.5 bar widths about the centre, which leaves a gap of
    // one bar. At a size of 100 each is 9 wide and they begin at -13.5 and 4.5.
    paint_.roundedRect(c.x - bw * 1.5f, c.y - bh * 0.5f, bw, bh, bw * 0.3f, ink);
    paint_.roundedRect(c.x + bw * 0.5f, c.y - bh * 0.5f, bw, bh, bw * 0.3f, ink);
  }
}

// An image by its style; a style of no image of its own draws a plain box.
void Renderer::drawImage(const Image& image, Style style, float x, float y, float w, float h) {
  const Color c = image.color;
  switch (style) {
    // The backdrop takes only the colour: it ignores the widget's rectangle and covers the window.
    case Style::Backdrop:
      return drawMenuBackdrop(c);
    case Style::Panel:
      return drawPanel(c, x, y, w, h);
    case Style::Lock:
      return drawLockImage(image, x, y, w, h);
    case Style::ButtonLock:
      return drawLockedButton(x, y, w, h);
    case Style::MedalGold:
    case Style::MedalSilver:
    case Style::MedalBronze:
      return drawMedal(style, x, y, w, h);
    case Style::Tick:
      return drawTick(c, x, y, w, h);
    case Style::Strip:
      return drawStrip(c, x, y, w, h);
    case Style::Marker:
      return drawMarker(c, x, y, w, h);
    case Style::Bike1:
      return drawBikeIcon(1, x, y, w, h, c);
    case Style::Bike2:
      return drawBikeIcon(2, x, y, w, h, c);
    case Style::Bike3:
      return drawBikeIcon(3, x, y, w, h, c);
    default:
      return drawPlainBox(c, x, y, w, h);
  }
}

void Renderer::drawPanel(Color c, float x, float y, float w, float h) {
  const float r = std::min(w, h) * 0.06f + 6.0f * box_.scale;
  // The shadow's alpha is 30% of the panel's, so a faded panel has a fainter shadow: 230 gives 69.
  paint_.roundedRect(x + 6 * box_.scale, y + 12 * box_.scale, w, h, r,
                     Color{0, 0, 0, static_cast<uint8_t>(c.a * 0.3f)});
  paint_.roundedRect(x, y, w, h, r, shade(c, 1.12f), shade(c, 0.85f));
  // The frame takes its brightness from shade() but is given the panel's own alpha, so both fade
  // alike.
  paint_.roundedFrame(x, y, w, h, r, std::max(1.5f, 4.0f * box_.scale),
                      withAlpha(shade(c, 1.6f), c.a));
}

void Renderer::drawLockImage(const Image& image, float x, float y, float w, float h) {
  // On a level tile the lock sits above the tile's number, which stays readable.
  const SceneObject* parent = image.object().parent();
  // The lock may have no parent, or a parent without a Button; both give null and lead to the
  // plain lock below.
  const Button* tile = parent ? parent->get<Button>() : nullptr;
  if (tile && styleOf(tile->style) == Style::Level) {
    // Opaque, so it hides what was already painted under the image's box, the tile's caption
    // included; that is why the caption is drawn again further down.
    paint_.roundedRect(x, y, w, h, std::min(w, h) * 0.18f, Color{70, 76, 92, 255},
                       Color{48, 52, 64, 255});
    // A fully transparent plate: only the lock itself is added, on the tile just painted. On a 200
    // pixel square tile the lock's box is 100 pixels at a top of 8 and the body ends at about 92,
    // where the caption's box begins.
    drawLock(x + w * 0.25f, y + h * 0.04f, w * 0.5f, h * 0.5f, Color{0, 0, 0, 0});
    text(tile->caption, 84, true, x, y + h * 0.46f, w, h * 0.46f, Color{200, 204, 214, 255}, 0,
         true);
    return;
  }
  drawLock(x, y, w, h, image.color);
}

// A locked bike's SELECT: flat and grey with a small lock, plainly not a button to press.
void Renderer::drawLockedButton(float x, float y, float w, float h) {
  paint_.roundedRect(x, y, w, h, std::min(w, h) * 0.28f, Color{72, 76, 88, 255},
                     Color{56, 60, 70, 255});
  const float s = h * 0.62f;
  drawLock(x + h * 0.2f, y + (h - s) * 0.5f, s, s, Color{0, 0, 0, 0});
  // The text starts at 0.8 of the lock's box, not after it, because the lock fills only the
  // middle: with h = 100 the box runs from 20 to 82, the body ends near 65 and the text's room
  // begins at 69.6.
  text("LOCKED", 38, true, x + h * 0.2f + s * 0.8f, y, w - h * 0.2f - s * 0.8f, h,
       Color{190, 194, 204, 255}, 0, false);
}

// A finished level's best medal: a disc in its metal's colour with a ribbon notch.
void Renderer::drawMedal(Style style, float x, float y, float w, float h) {
  // Anything that is neither gold nor silver is painted as bronze; drawImage() passes only the
  // three medal styles.
  const Color metal = style == Style::MedalGold     ? Color{245, 196, 48, 255}
                      : style == Style::MedalSilver ? Color{200, 206, 216, 255}
                                                    : Color{205, 127, 62, 255};
  const float d = std::min(w, h);
  const Vec2 c{x + w * 0.5f, y + h * 0.5f};
  // The two ribbon tails come first: their tips reach the middle of the box, where the disc then
  // covers them.
  paint_.triangle({c.x - d * 0.3f, y}, {c.x - d * 0.05f, y}, {c.x - d * 0.18f, c.y},
                  Color{60, 110, 200, 255});
  paint_.triangle({c.x + d * 0.05f, y}, {c.x + d * 0.3f, y}, {c.x + d * 0.18f, c.y},
                  Color{200, 60, 60, 255});
  // The darker disc is larger, 0.4 against 0.33, and shows as a rim 0.07 of the size wide around
  // the metal.
  paint_.circle({c.x, c.y + d * 0.08f}, d * 0.4f, shade(metal, 0.6f));
  paint_.circle({c.x, c.y + d * 0.08f}, d * 0.33f, metal);
  paint_.circle({c.x - d * 0.1f, c.y - d * 0.02f}, d * 0.09f, Color{255, 255, 255, 120});
}

void Renderer::drawTick(Color color, float x, float y, float w, float h) {
  const float d = std::min(w, h);
  const Vec2 c{x + w * 0.5f, y + h * 0.5f};
  paint_.circle(c, d * 0.5f, Color{20, 60, 30, 255});
  paint_.circle(c, d * 0.44f, color);
  const float k = d * 0.22f;
  const Color ink{255, 255, 255, 255};
  // The two strokes share the corner at a quarter of k left and three quarters of k below the
  // centre. At a size of 100, k is 22 and the tick runs from (-22, 0) through (-5.5, 16.5) to (22,
  // -15.4).
  paint_.line({c.x - k, c.y}, {c.x - k * 0.25f, c.y + k * 0.75f}, d * 0.11f, ink, true);
  paint_.line({c.x - k * 0.25f, c.y + k * 0.75f}, {c.x + k, c.y - k * 0.7f}, d * 0.11f, ink, true);
}

void Renderer::drawStrip(Color color, float x, float y, float w, float h) {
  const float r = std::min(w, h) * 0.12f;
  paint_.roundedRect(x, y, w, h, r, color);
  paint_.roundedFrame(x, y, w, h, r, std::max(1.0f, 2.0f * box_.scale), Color{255, 255, 255, 40});
}

void Renderer::drawMarker(Color color, float x, float y, float w, float h) {
  const float r = std::min(w, h) * 0.12f;
  // A glow of three frames, from the outside in: 18 canvas units out at strength 0.12, 12 at 0.24
  // and 6 at 0.36. The radius grows by the same distance, so the corners stay concentric.
  for (int i = 3; i >= 1; --i) {
    const float g = i * 6.0f * box_.scale;
    paint_.roundedFrame(x - g, y - g, w + 2 * g, h + 2 * g, r + g, 5.0f * box_.scale,
                        fade(color, 0.12f * (4 - i)));
  }
  paint_.roundedFrame(x, y, w, h, r, std::max(2.0f, 9.0f * box_.scale), color);
}

// A plain box (a hint's back): the same every frame, so a sprite.
void Renderer::drawPlainBox(Color c, float x, float y, float w, float h) {
  // Two spare pixels on each side leave room for soft edges. They are taken off the corner here
  // and added to the far edge below.
  const int left = static_cast<int>(std::floor(x)) - 2, top = static_cast<int>(std::floor(y)) - 2;
  // The colour's alpha is part of the key because the box is painted with it and the alpha handed
  // to the callback is ignored; text() does the opposite, leaving alpha out and passing it to
  // drawSprite().
  drawSprite(render::spriteKey({5.0f, x, y, w, h, static_cast<float>(c.r), static_cast<float>(c.g),
                                static_cast<float>(c.b), static_cast<float>(c.a)}),
             left, top, static_cast<int>(std::ceil(x + w)) + 2 - left,
             static_cast<int>(std::ceil(y + h)) + 2 - top, [&](float dx, float dy, uint8_t) {
               paint_.roundedRect(x + dx, y + dy, w, h, std::min(w, h) * 0.12f, c);
             });
}

// The menus' backdrop fills the whole window (no bars): a dusk sky over ridges.
void Renderer::drawMenuBackdrop(Color base) {
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);
  const Color top = shade(base, 0.8f);
  const Color horizon = mix(base, Color{236, 128, 84, 255}, 0.55f);
  // An opaque sky has nothing to blend with, so blending is switched off for the two large areas.
  // It has to come back on before the sun, whose rings are translucent.
  paint_.setBlending(base.a < 255);
  paint_.rect(0, 0, W, H * 0.7f, top, horizon);
  // Starts half a pixel above the end of the upper part and runs half a pixel past the bottom, so
  // rounding cannot leave a gap between the two.
  paint_.rect(0, H * 0.7f - 0.5f, W, H * 0.3f + 1.0f, horizon, shade(horizon, 0.8f));
  paint_.setBlending(true);
  // A low sun.
  const Vec2 sun{W * 0.5f, H * 0.7f};
  // From the largest ring to the smallest: radius 0.34 of the height at alpha 8 down to 0.14 at
  // alpha 28. They overlap, so the glow builds up towards the sun.
  for (int i = 5; i >= 1; --i)
    paint_.circle(sun, H * (0.09f + 0.05f * i),
                  Color{255, 190, 120, static_cast<uint8_t>(8 + 5 * (5 - i))});
  paint_.circle(sun, H * 0.09f, Color{255, 220, 150, 255});
  // Stars.
  for (int i = 0; i < 60; ++i) {
    // The fractional part of a multiple of the index scatters the stars without a random source,
    // so they stay put in every frame: star 0 is at 0.13 of the width, star 1 at about 0.748. The
    // second sequence keeps them in the upper half.
    const float sx = W * std::fmod(i * 0.61803f + 0.13f, 1.0f);
    const float sy = H * 0.5f * std::fmod(i * 0.41421f + 0.07f, 1.0f);
    paint_.circle({sx, sy}, std::max(1.0f, H * 0.0015f * (1 + i % 3)),
                  Color{255, 255, 255, static_cast<uint8_t>(60 + (i * 37) % 120)});
  }
  // Three ridges, darker towards the front; the nearest carries a rider's track.
  const Color ridgeColors[3] = {mix(base, Color{120, 70, 90, 255}, 0.5f),
                                mix(base, Color{60, 40, 60, 255}, 0.4f), shade(base, 0.55f)};
  // Painted back to front, since each ridge is filled down to the window's bottom and covers the
  // one behind. Base lines lie at 0.68, 0.78 and 0.88 of the height, and the waves get lower:
  // 0.12, 0.095 and 0.07.
  for (int r = 0; r < 3; ++r) {
    const float baseY = H * (0.68f + 0.1f * r);
    const float amp = H * (0.12f - 0.025f * r);
    std::vector<Vec2> ridge;
    const int steps = 64;
    for (int i = 0; i <= steps; ++i) {
      const float u = static_cast<float>(i) / steps;
      // The weights add up to 0.85, so v stays within -0.85 and 0.85 and the crest within 0.075 to
      // 0.925 of amp above the base line. In a window 1000 high the back ridge lies between 569
      // and 671.
      const float v = std::sin(u * (5.0f + r * 2.3f) + r * 1.3f) * 0.6f +
                      std::sin(u * (13.0f + r * 3.1f) + r) * 0.25f;
      ridge.push_back({u * W, baseY - amp * (0.5f + 0.5f * v)});
    }
    paint_.setBlending(base.a < 255);
    // 64 steps made 65 points, so i + 1 is still in range at the last step. Each quad joins two
    // neighbouring points to the bottom edge.
    for (int i = 0; i < steps; ++i) {
      const Vec2 a = ridge[static_cast<size_t>(i)], b = ridge[static_cast<size_t>(i) + 1];
      paint_.quad(a, b, {b.x, H}, {a.x, H}, ridgeColors[r], ridgeColors[r],
                  shade(ridgeColors[r], 0.7f), shade(ridgeColors[r], 0.7f));
    }
    // Blending is restored inside the loop, before the crest line, so it is also on when the
    // method returns.
    paint_.setBlending(true);
    paint_.polyline(ridge, std::max(1.0f, H * 0.003f), shade(ridgeColors[r], 1.35f));
  }
}

// Paints a plate over the whole box, then a lock sized by the smaller side at its centre. Callers
// that already have a background pass a transparent colour for the plate.
void Renderer::drawLock(float x, float y, float w, float h, Color shadeColor) {
  paint_.roundedRect(x, y, w, h, std::min(w, h) * 0.18f, shadeColor);
  const float s = std::min(w, h) * 0.36f;
  const Vec2 c{x + w * 0.5f, y + h * 0.5f};
  const Color metal{235, 200, 90, 255};
  // With y growing downwards, the angles from pi to two pi are the upper half of the circle, which
  // gives the shackle's bow.
  paint_.arc({c.x, c.y - s * 0.15f}, s * 0.42f, s * 0.16f, kPi, 2.0f * kPi,
             Color{190, 196, 206, 255});
  // The shackle's legs run from the ends of the bow to 0.1 s below the centre, a little past the
  // body's top at 0.05 s; the body is painted afterwards and hides their ends.
  paint_.line({c.x - s * 0.42f, c.y - s * 0.15f}, {c.x - s * 0.42f, c.y + s * 0.1f}, s * 0.16f,
              Color{190, 196, 206, 255});
  paint_.line({c.x + s * 0.42f, c.y - s * 0.15f}, {c.x + s * 0.42f, c.y + s * 0.1f}, s * 0.16f,
              Color{190, 196, 206, 255});
  paint_.roundedRect(c.x - s * 0.62f, c.y + s * 0.05f, s * 1.24f, s * 0.9f, s * 0.14f,
                     shade(metal, 1.1f), shade(metal, 0.8f));
  paint_.circle({c.x, c.y + s * 0.4f}, s * 0.12f, Color{70, 50, 20, 255});
  paint_.line({c.x, c.y + s * 0.45f}, {c.x, c.y + s * 0.68f}, s * 0.09f, Color{70, 50, 20, 255},
              true);
}

void Renderer::drawBikeIcon(int number, float x, float y, float w, float h, Color tint) {
  const Color frames[3] = {{200, 45, 40, 255}, {40, 90, 200, 255}, {40, 170, 70, 255}};
  // The number is clamped for the colour only: 5 would take the third colour, while the caption
  // would still read BIKE 5.
  const Color frame = frames[std::clamp(number, 1, 3) - 1];
  const Color panel = withAlpha(shade(tint, 0.32f), 235);
  paint_.roundedRect(x, y, w, h, std::min(w, h) * 0.12f, shade(panel, 1.25f), panel);
  // One drawing unit is the largest that fits 4 across and 2.6 down. The wheels, at 1.3 either
  // side with a radius of 0.55, need 3.7 of the 4.
  const float u = std::min(w / 4.0f, h / 2.6f);
  const Vec2 o{x + w * 0.5f, y + h * 0.62f};
  // Turns drawing units into pixels, with y upwards from the line of the axles. In a box of 400 by
  // 260 at the origin, u is 100 and the axles lie at 161.2, so P(-1.3, 0) is (70, 161.2).
  auto P = [&](float px, float py) { return Vec2{o.x + px * u, o.y - py * u}; };
  const Color tyre{30, 30, 36, 255}, rim{200, 204, 214, 255};
  for (float wx : {-1.3f, 1.3f}) {
    paint_.circle(P(wx, 0), 0.55f * u, tyre);
    paint_.ring(P(wx, 0), 0.36f * u, 0.06f * u, rim);
    // Six spokes, 60 degrees apart, ending just inside the rim.
    for (int i = 0; i < 6; ++i) {
      const float a = i * kPi / 3.0f;
      paint_.line(P(wx, 0), P(wx + 0.34f * std::cos(a), 0.34f * std::sin(a)),
                  std::max(1.0f, 0.03f * u), rim);
    }
  }
  // This bar and the next link the wheels to the frame; they come before the body, which covers
  // their inner ends.
  paint_.line(P(-1.3f, 0), P(-0.3f, 0.35f), 0.14f * u, Color{90, 90, 100, 255}, true);
  paint_.line(P(1.3f, 0), P(0.95f, 0.9f), 0.12f * u, Color{150, 150, 160, 255}, true);
  const Vec2 body[7] = {P(-0.95f, 0.6f), P(-0.5f, 0.05f), P(0.3f, 0.0f),  P(0.85f, 0.2f),
                        P(0.95f, 1.0f),  P(0.5f, 0.9f),   P(-0.2f, 0.75f)};
  std::vector<Vec2> outline(body, body + 7);
  paint_.convex(body, 7, frame);
  paint_.polyline(outline, std::max(1.0f, 0.05f * u), Color{25, 25, 30, 255}, true);
  paint_.line(P(-0.85f, 1.05f), P(-0.1f, 1.15f), 0.16f * u, Color{28, 28, 32, 255}, true);
  paint_.circle(P(1.0f, 0.85f), 0.1f * u, Color{255, 240, 170, 255});
  text("BIKE " + std::to_string(number), 34.0f, true, x, y + h * 0.04f, w, h * 0.2f,
       Color{255, 255, 255, 230}, 0, true);
}

// Builds the button from the outside in: dark disc, inner disc, rings, then the symbol. Each alpha
// goes through the local alpha(), so an inert button fades evenly; a layer added without it would
// stand out under a panel.
void Renderer::drawControlButton(int action, bool pressed, bool inert, float x, float y, float w,
                                 float h) {
  const float d = std::min(w, h);
  const Vec2 c{x + w * 0.5f, y + h * 0.5f};
  const float r = d * (pressed ? 0.45f : 0.48f);
  // Seen on snow, sky and dark ground alike: a dark see-through disc inside a white
  // ring that has a dark edge on both sides. Under a panel the button fades.
  const float a = inert ? 0.45f : 1.0f;
  // Cuts off the fraction: for an inert button 110 becomes 49.
  const auto alpha = [a](int v) { return static_cast<uint8_t>(static_cast<float>(v) * a); };
  paint_.circle(c, r + d * 0.025f, Color{0, 0, 0, alpha(110)});
  {
    // The ring covers the disc's edge: the disc needs no soft edge of its own.
    HardEdges hard(paint_);
    // The braces end the life of hard right after this circle, so the rings and the symbol are
    // painted outside its scope.
    paint_.circle(c, r - 0.5f,
                  pressed ? Color{255, 255, 255, alpha(170)} : Color{16, 22, 36, alpha(105)});
  }
  paint_.ring(c, r - d * 0.025f, d * 0.05f, Color{255, 255, 255, alpha(225)});
  paint_.ring(c, r - d * 0.075f, d * 0.012f, Color{0, 0, 0, alpha(90)});
  // Pressed, the contrast is reversed: dark ink on a light disc instead of white on dark.
  const Color ink = pressed ? Color{30, 40, 60, alpha(255)} : Color{255, 255, 255, alpha(240)};
  const float s = d * 0.2f;
  // The symbol's shadow: drawn first, once, offset down.
  if (!pressed) {
    const Color dark{0, 0, 0, alpha(120)};
    const Vec2 o{d * 0.012f, d * 0.02f};
    switch (action) {
      case kAccelerate:
        paint_.triangle({c.x - s * 0.75f + o.x, c.y - s + o.y}, {c.x + s + o.x, c.y + o.y},
                        {c.x - s * 0.75f + o.x, c.y + s + o.y}, dark);
        break;
      case kBrake:
        paint_.roundedRect(c.x - s * 0.8f + o.x, c.y - s * 0.8f + o.y, s * 1.6f, s * 1.6f,
                           s * 0.25f, dark);
        break;
      // Both lean actions share this arc, as their symbols differ only in the arrowhead.
      default:
        paint_.arc({c.x + o.x, c.y + o.y}, s * 0.95f, s * 0.32f, -0.82f * kPi, -0.18f * kPi, dark);
        break;
    }
  }
  switch (action) {
    case kAccelerate:
      paint_.triangle({c.x - s * 0.75f, c.y - s}, {c.x + s, c.y}, {c.x - s * 0.75f, c.y + s}, ink);
      break;
    case kBrake:
      paint_.roundedRect(c.x - s * 0.8f, c.y - s * 0.8f, s * 1.6f, s * 1.6f, s * 0.25f, ink);
      break;
    case kLeanBack:
    case kLeanForward: {
      // A curved arrow over the top: its head on the left, pointing down, for
      // leaning back (anticlockwise); on the right for leaning forward.
      const bool back = action == kLeanBack;
      paint_.arc(c, s * 0.95f, s * 0.32f, -0.82f * kPi, -0.18f * kPi, ink);
      // The head sits at the arc's end on its own side. For leaning back the angle is -147.6
      // degrees, so the tip is about 0.80 s left of the centre and 0.51 s above it; leaning
      // forward mirrors this.
      const float tipA = back ? -0.82f * kPi : -0.18f * kPi;
      const Vec2 tip{c.x + s * 0.95f * std::cos(tipA), c.y + s * 0.95f * std::sin(tipA)};
      // The tangent at that end, signed to lead out of the arc. With y downwards it is about
      // (-0.54, 0.84) for back and (0.54, 0.84) for forward, so both heads point down and
      // outwards.
      const Vec2 along =
          back ? Vec2{std::sin(tipA), -std::cos(tipA)} : Vec2{-std::sin(tipA), std::cos(tipA)};
      // Points outwards from the arc's centre, so the head's base lies across the stroke: 0.9 s
      // wide against a stroke of 0.32 s, with its point 0.6 s further along.
      const Vec2 normal{std::cos(tipA), std::sin(tipA)};
      paint_.triangle(tip + along * (s * 0.6f), tip + normal * (s * 0.45f),
                      tip - normal * (s * 0.45f), ink);
      break;
    }
    default:
      break;
  }
}

// The two ads are independent and both may be visible; the full-screen one comes second and covers
// the banner.
void Renderer::drawAds(const AdsView& ads) {
  if (ads.bannerVisible) {
    const CanvasRect& b = ads.banner;
    const Vec2 tl = box_.toPixel({b.centre.x - b.size.x * 0.5f, b.centre.y + b.size.y * 0.5f});
    const float w = b.size.x * box_.scale, h = b.size.y * box_.scale;
    paint_.rect(tl.x, tl.y, w, h, Color{250, 250, 252, 255}, Color{226, 230, 238, 255});
    paint_.rect(tl.x, tl.y + h - 2.0f, w, 2.0f, Color{180, 186, 200, 255},
                Color{180, 186, 200, 255});
    // The badge is painted over the banner's left end, and its word is centred in the same
    // rectangle.
    paint_.roundedRect(tl.x + 14 * box_.scale, tl.y + h * 0.25f, 70 * box_.scale, h * 0.5f,
                       6 * box_.scale, Color{250, 190, 40, 255});
    text("Ad", 30, true, tl.x + 14 * box_.scale, tl.y + h * 0.25f, 70 * box_.scale, h * 0.5f,
         Color{60, 40, 0, 255}, 0, false);
    // Centred on the whole banner, not on the space beside the badge.
    text("Sample banner ad  -  test ads are shown on this build", 34, false, tl.x, tl.y, w, h,
         Color{60, 66, 80, 255}, 0, false);
  }
  if (ads.interstitialVisible) {
    const CanvasRect& r = ads.interstitial;
    const Vec2 tl = box_.toPixel({r.centre.x - r.size.x * 0.5f, r.centre.y + r.size.y * 0.5f});
    const float w = r.size.x * box_.scale, h = r.size.y * box_.scale;
    // Covers the whole window in an opaque colour, including what lies outside the canvas, before
    // the ad's own rectangle is painted.
    paint_.rect(0, 0, static_cast<float>(width_), static_cast<float>(height_),
                Color{12, 14, 22, 255}, Color{12, 14, 22, 255});
    paint_.rect(tl.x, tl.y, w, h, Color{52, 60, 110, 255}, Color{24, 120, 140, 255});
    // The white card is centred and takes 46% of the height, from 27% to 73%; both lines of text,
    // between 30% and 58%, fall on it.
    const float cw = w * 0.62f, ch = h * 0.46f;
    paint_.roundedRect(tl.x + (w - cw) * 0.5f, tl.y + (h - ch) * 0.5f, cw, ch, 24 * box_.scale,
                       Color{255, 255, 255, 240});
    text("Test Ad", 96, true, tl.x, tl.y + h * 0.3f, w, h * 0.16f, Color{40, 50, 90, 255}, 0,
         false);
    text("A full-screen sample ad. Close it to go on riding.", 38, false, tl.x, tl.y + h * 0.48f, w,
         h * 0.1f, Color{70, 80, 110, 255}, 0, false);
    const CanvasRect& cb = ads.closeBox;
    const Vec2 ctl = box_.toPixel({cb.centre.x - cb.size.x * 0.5f, cb.centre.y + cb.size.y * 0.5f});
    // Only the width of the close box is used, for both directions, so the box is taken to be
    // square.
    const float cs = cb.size.x * box_.scale;
    const Vec2 cc{ctl.x + cs * 0.5f, ctl.y + cs * 0.5f};
    paint_.circle(cc, cs * 0.42f, Color{0, 0, 0, 150});
    paint_.ring(cc, cs * 0.42f, cs * 0.04f, Color{255, 255, 255, 220});
    // The cross reaches 0.16 of the box each way from the centre, about 0.23 along the diagonal,
    // and so stays inside the ring at 0.42.
    const float k = cs * 0.16f;
    paint_.line({cc.x - k, cc.y - k}, {cc.x + k, cc.y + k}, cs * 0.06f, Color{255, 255, 255, 255},
                true);
    paint_.line({cc.x - k, cc.y + k}, {cc.x + k, cc.y - k}, cs * 0.06f, Color{255, 255, 255, 255},
                true);
  }
}

}  // namespace rl::app
