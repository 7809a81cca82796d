#include "app/render/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/input_file.h"

namespace rl::app {
namespace {

constexpr uint64_t kKeepFrames = 240;  // frames a texture survives without use
constexpr const char* kAtlasCharacters = "0123456789:.,-+/% ";

// DejaVu Sans is under a megabyte; far more than any font the game ships.
constexpr size_t kMaxFontBytes = size_t{32} * 1024 * 1024;

// The whole of the first of `paths` that the capped reader reads (a FIFO or a device
// in a font's place is refused, never opened for the font library to block on);
// empty when none is. A file there that is refused adds its reason to *refused.
std::string firstReadable(std::initializer_list<std::filesystem::path> paths,
                          std::string* refused) {
  for (const std::filesystem::path& p : paths) {
    InputFile in = readInputFile(p, kMaxFontBytes);
    if (in.ok() && !in.text.empty()) return std::move(in.text);
    if (!in.missing) *refused += (refused->empty() ? "" : "; ") + in.error;
  }
  return "";
}

}  // namespace

TextCache::~TextCache() {
  close();
}

void TextCache::close() {
  clear();
  for (auto& [key, f] : fonts_) {
    if (f) TTF_CloseFont(f);
  }
  fonts_.clear();
  renderer_ = nullptr;
}

bool TextCache::open(const std::filesystem::path& fontDir, std::string* error) {
  // The game's own copies first; a system's copies of the same fonts where an install left
  // the asset folder's fonts out.
  std::string refused;
  regularData_ = firstReadable(
      {fontDir / "DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}, &refused);
  boldData_ = firstReadable(
      {fontDir / "DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      &refused);
  if (regularData_.empty() && boldData_.empty()) {
    if (error) {
      *error = "no font found: " +
               (refused.empty() ? (fontDir / "DejaVuSans.ttf").string() + " is missing" : refused);
    }
    return false;
  }
  if (regularData_.empty()) regularData_ = boldData_;
  if (boldData_.empty()) boldData_ = regularData_;
  return true;
}

void TextCache::setRenderer(SDL_Renderer* renderer) {
  if (renderer != renderer_) clear();
  renderer_ = renderer;
}

void TextCache::clear() {
  for (auto& [key, e] : entries_) SDL_DestroyTexture(e.texture);
  entries_.clear();
  for (auto& [key, a] : atlases_) {
    if (a.texture) SDL_DestroyTexture(a.texture);
  }
  atlases_.clear();
}

bool TextCache::fromAtlas(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c == '\0' || !std::strchr(kAtlasCharacters, c)) return false;
  }
  return true;
}

// Each character rendered alone, as the string renderer would place it, laid
// side by side in one white texture with a pixel of space between.
TextCache::Atlas* TextCache::atlas(int pixelSize, FontWeight weight) {
  const auto key = std::make_pair(pixelSize, static_cast<int>(weight));
  if (auto it = atlases_.find(key); it != atlases_.end())
    return it->second.texture ? &it->second : nullptr;
  Atlas& a = atlases_[key];  // a failure is remembered, so it is not retried every frame
  TTF_Font* f = font(pixelSize, weight);
  if (!f || !renderer_) return nullptr;
  a.lineHeight = TTF_FontHeight(f);
  std::vector<SDL_Surface*> surfaces;
  int width = 1;
  for (const char* c = kAtlasCharacters; *c; ++c) {
    const char text[2] = {*c == ' ' ? '0' : *c, '\0'};
    SDL_Surface* glyph = TTF_RenderUTF8_Blended(f, text, SDL_Color{255, 255, 255, 255});
    // The advance as the string layout makes it, to a fraction of a pixel: ten
    // in a row are nine advances wider than one.
    const char one[2] = {*c, '\0'};
    const std::string ten(10, *c);
    int w1 = 0, w10 = 0;
    if (!glyph || TTF_SizeUTF8(f, one, &w1, nullptr) != 0 ||
        TTF_SizeUTF8(f, ten.c_str(), &w10, nullptr) != 0) {
      if (glyph) SDL_FreeSurface(glyph);
      for (SDL_Surface* g : surfaces) SDL_FreeSurface(g);
      return nullptr;
    }
    const float advance = static_cast<float>(w10 - w1) / 9.0f;
    const auto index = static_cast<unsigned char>(*c);
    a.glyphs[index].advance = advance;
    // A space takes its advance and draws nothing.
    a.glyphs[index].rect =
        *c == ' ' ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{width, 0, glyph->w, glyph->h};
    if (*c != ' ') width += glyph->w + 1;
    surfaces.push_back(glyph);
  }
  int height = a.lineHeight;
  for (SDL_Surface* g : surfaces) height = std::max(height, g->h);
  SDL_Surface* sheet =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (sheet) {
    SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 255, 255, 255, 0));
    size_t i = 0;
    for (const char* c = kAtlasCharacters; *c; ++c, ++i) {
      if (*c == ' ') continue;
      SDL_Rect to = a.glyphs[static_cast<unsigned char>(*c)].rect;
      SDL_SetSurfaceBlendMode(surfaces[i], SDL_BLENDMODE_NONE);
      SDL_BlitSurface(surfaces[i], nullptr, sheet, &to);
    }
    a.texture = SDL_CreateTextureFromSurface(renderer_, sheet);
    a.width = sheet->w;
    a.height = sheet->h;
    SDL_FreeSurface(sheet);
  }
  for (SDL_Surface* g : surfaces) SDL_FreeSurface(g);
  if (!a.texture) return nullptr;
  SDL_SetTextureBlendMode(a.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(a.texture, SDL_ScaleModeNearest);  // see draw()
  return &a;
}

void TextCache::drawFromAtlas(const Atlas& a, const std::string& text, float x, float y,
                              Color color) {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  vertices.reserve(text.size() * 4);
  indices.reserve(text.size() * 6);
  const SDL_Color tint{color.r, color.g, color.b, color.a};
  const float tw = static_cast<float>(a.width), th = static_cast<float>(a.height);
  x = std::round(x);  // whole pixels, as draw() places text
  y = std::round(y);
  float pen = x;
  for (char c : text) {
    const Atlas::Glyph& g = a.glyphs[static_cast<unsigned char>(c)];
    if (g.rect.w > 0) {
      const float x0 = x + std::round(pen - x), y0 = y, x1 = x0 + static_cast<float>(g.rect.w),
                  y1 = y + static_cast<float>(g.rect.h);
      const float u0 = static_cast<float>(g.rect.x) / tw,
                  u1 = static_cast<float>(g.rect.x + g.rect.w) / tw;
      const float v0 = static_cast<float>(g.rect.y) / th,
                  v1 = static_cast<float>(g.rect.y + g.rect.h) / th;
      const int first = static_cast<int>(vertices.size());
      vertices.push_back({{x0, y0}, tint, {u0, v0}});
      vertices.push_back({{x1, y0}, tint, {u1, v0}});
      vertices.push_back({{x1, y1}, tint, {u1, v1}});
      vertices.push_back({{x0, y1}, tint, {u0, v1}});
      indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    pen += g.advance;
  }
  if (indices.empty()) return;
  SDL_RenderGeometry(renderer_, a.texture, vertices.data(), static_cast<int>(vertices.size()),
                     indices.data(), static_cast<int>(indices.size()));
}

bool TextCache::layOut(const std::string& text, int pixelSize, FontWeight weight, float x, float y,
                       std::vector<Glyph>* glyphs) {
  glyphs->clear();
  const Atlas* a = fromAtlas(text) ? atlas(std::clamp(pixelSize, 4, 400), weight) : nullptr;
  if (!a) return false;
  x = std::round(x);  // as drawFromAtlas places them
  y = std::round(y);
  float pen = x;
  for (char c : text) {
    const Atlas::Glyph& g = a->glyphs[static_cast<unsigned char>(c)];
    if (g.rect.w > 0) {
      glyphs->push_back(
          {c, static_cast<int>(x + std::round(pen - x)), static_cast<int>(y), g.rect.w, g.rect.h});
    }
    pen += g.advance;
  }
  return true;
}

TTF_Font* TextCache::font(int pixelSize, FontWeight weight) {
  const auto key = std::make_pair(pixelSize, static_cast<int>(weight));
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  // From the bytes read at open(), which outlive every font made from them.
  const std::string& data = weight == FontWeight::Bold ? boldData_ : regularData_;
  TTF_Font* f = data.empty()
                    ? nullptr
                    : TTF_OpenFontRW(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())),
                                     1, pixelSize);
  if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  fonts_[key] = f;  // a failure is remembered too, so it is not retried every frame
  return f;
}

TextCache::Entry* TextCache::entry(const std::string& text, int pixelSize, FontWeight weight) {
  if (text.empty() || !renderer_) return nullptr;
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
  SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeNearest);  // see draw()
  return &entries_.emplace(key, e).first->second;
}

TextSize TextCache::measure(const std::string& text, int pixelSize, FontWeight weight) {
  if (fromAtlas(text)) {
    // Layout alone, no rasterising: the size the string renderer would make.
    TTF_Font* f = font(std::clamp(pixelSize, 4, 400), weight);
    TextSize size;
    if (!f || TTF_SizeUTF8(f, text.c_str(), &size.width, &size.height) != 0) return {};
    return size;
  }
  Entry* e = entry(text, pixelSize, weight);
  return e ? TextSize{e->width, e->height} : TextSize{};
}

void TextCache::draw(const std::string& text, int pixelSize, FontWeight weight, float x, float y,
                     Color color) {
  if (fromAtlas(text)) {
    if (color.a == 0) return;
    if (const Atlas* a = atlas(std::clamp(pixelSize, 4, 400), weight))
      drawFromAtlas(*a, text, x, y, color);
    return;
  }
  Entry* e = entry(text, pixelSize, weight);
  if (!e || color.a == 0) return;
  SDL_SetTextureColorMod(e->texture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(e->texture, color.a);
  // Text is copied texel for texel onto whole pixels: nearest sampling then gives
  // what linear would, at a fraction of its cost on software rasterisers.
  const SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(e->width),
                      static_cast<float>(e->height)};
  SDL_RenderCopyF(renderer_, e->texture, nullptr, &dst);
}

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
