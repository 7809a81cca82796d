/*
 * Draws text by rendering a string once to a white texture, keeping it, and tinting it at each
 * draw. Measuring and drawing share one lookup by text, size and weight, which renders on a miss
 * and stamps the entry with the current frame. The end-of-frame sweep uses that stamp to drop idle
 * textures. Font paths must be found and a renderer set first; until then text measures zero and
 * draws nothing.
 */
#include "app/text.h"

#include <algorithm>
#include <filesystem>

namespace rl::app {
namespace {

constexpr uint64_t kKeepFrames = 240;  // frames a texture survives without use

std::string firstExisting(std::initializer_list<const char*> paths) {
  for (const char* p : paths) {
    // The error code overload keeps a failed check from throwing; the next path is tried instead.
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) return p;
  }
  return "";
}

}  // namespace

TextCache::~TextCache() { close(); }

void TextCache::close() {
  clear();
  for (auto& [key, f] : fonts_) {
    if (f) TTF_CloseFont(f);
  }
  fonts_.clear();
  renderer_ = nullptr;
}

bool TextCache::open(std::string* error) {
  regularPath_ = firstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                "/usr/share/fonts/dejavu/DejaVuSans.ttf"});
  boldPath_ = firstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                             "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"});
  if (regularPath_.empty() && boldPath_.empty()) {
    if (error) *error = "no DejaVu font found in /usr/share/fonts (install fonts-dejavu-core)";
    return false;
  }
  // With one weight missing, both use the font that was found.
  if (regularPath_.empty()) regularPath_ = boldPath_;
  if (boldPath_.empty()) boldPath_ = regularPath_;
  return true;
}

// Textures belong to the renderer that made them, so call this while the old one still exists:
// clearing destroys them. Fonts stay open.
void TextCache::setRenderer(SDL_Renderer* renderer) {
  if (renderer != renderer_) clear();
  renderer_ = renderer;
}

void TextCache::clear() {
  for (auto& [key, e] : entries_) SDL_DestroyTexture(e.texture);
  entries_.clear();
}

TTF_Font* TextCache::font(int pixelSize, FontWeight weight) {
  const auto key = std::make_pair(pixelSize, static_cast<int>(weight));
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const std::string& path = weight == FontWeight::Bold ? boldPath_ : regularPath_;
  TTF_Font* f = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), pixelSize);
  if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  fonts_[key] = f;  // a failure is remembered too, so it is not retried every frame
  return f;
}

TextCache::Entry* TextCache::entry(const std::string& text, int pixelSize, FontWeight weight) {
  if (text.empty() || !renderer_) return nullptr;
  // Clamped before the key is built, so sizes 1 and 4 share one entry.
  pixelSize = std::clamp(pixelSize, 4, 400);
  const Key key{text, pixelSize, static_cast<int>(weight)};
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  TTF_Font* f = font(pixelSize, weight);
  if (!f) return nullptr;
  SDL_Surface* surface = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
  if (!surface) return nullptr;
  Entry e;
  e.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  e.width = surface->w;
  e.height = surface->h;
  e.lastUsed = frame_;
  SDL_FreeSurface(surface);
  if (!e.texture) return nullptr;
  SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
  return &entries_.emplace(key, e).first->second;
}

TextSize TextCache::measure(const std::string& text, int pixelSize, FontWeight weight) {
  Entry* e = entry(text, pixelSize, weight);
  return e ? TextSize{e->width, e->height} : TextSize{};
}

void TextCache::draw(const std::string& text, int pixelSize, FontWeight weight, float x, float y,
                     Color color) {
  Entry* e = entry(text, pixelSize, weight);
  // The lookup comes first, so fully transparent text still counts as used.
  if (!e || color.a == 0) return;
  // Draws in different colours share the texture, so the tint is set again each time.
  SDL_SetTextureColorMod(e->texture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(e->texture, color.a);
  const SDL_FRect dst{x, y, static_cast<float>(e->width), static_cast<float>(e->height)};
  SDL_RenderCopyF(renderer_, e->texture, nullptr, &dst);
}

// Sweeps on every 60th frame only: an entry last used in frame 10 survives frame 240 (230 frames
// old) and goes at 300 (290).
void TextCache::endFrame() {
  ++frame_;
  if (frame_ % 60 != 0) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      SDL_DestroyTexture(it->second.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace rl::app
