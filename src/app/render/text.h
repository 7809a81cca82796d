// Text with SDL2_ttf and the DejaVu fonts. Rendered once per (text, pixel size,
// weight) into a white texture, tinted when drawn; textures not drawn for a while
// are freed. Texts that change from frame to frame (clocks, counters: digits and
// their punctuation only) are drawn instead from a glyph atlas made once per
// pixel size and weight, so a change makes no texture.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/color.h"

namespace rl::app {

enum class FontWeight { Regular, Bold };

struct TextSize {
  int width = 0;  // pixels
  int height = 0;
};

class TextCache {
 public:
  TextCache() = default;
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // Reads the fonts in `fontDir` (the asset folder's fonts/; TTF must be initialised)
  // through the capped input reader. False with the reason when neither font file can
  // be read; text then draws nothing.
  bool open(const std::filesystem::path& fontDir, std::string* error);
  void setRenderer(SDL_Renderer* renderer);
  // Frees every font and texture; before TTF_Quit and before the renderer goes.
  void close();

  TextSize measure(const std::string& text, int pixelSize, FontWeight weight);
  // Draws with the top left corner at (x, y) pixels.
  void draw(const std::string& text, int pixelSize, FontWeight weight, float x, float y,
            Color color);
  // Ends a frame: frees textures unused for a number of frames.
  void endFrame();
  size_t cachedTextures() const { return entries_.size(); }
  size_t glyphAtlases() const { return atlases_.size(); }
  // Whether a text is drawn from the glyph atlas.
  static bool fromAtlas(const std::string& text);
  // For a text drawn from the atlas: each glyph's top left corner, in whole
  // pixels, and size as draw() places them with the text's corner at (x, y);
  // false when the atlas cannot be made.
  struct Glyph {
    char c;
    int x, y, width, height;
  };
  bool layOut(const std::string& text, int pixelSize, FontWeight weight, float x, float y,
              std::vector<Glyph>* glyphs);

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    uint64_t lastUsed = 0;
  };
  struct Atlas {
    SDL_Texture* texture = nullptr;  // null when the font could not be read
    int width = 0, height = 0;       // of the texture, pixels
    int lineHeight = 0;
    struct Glyph {
      SDL_Rect rect{};       // in the texture; as wide as the glyph rendered alone
      float advance = 0.0f;  // pixels
    };
    Glyph glyphs[128];
  };
  using Key = std::tuple<std::string, int, int>;
  Atlas* atlas(int pixelSize, FontWeight weight);
  void drawFromAtlas(const Atlas& a, const std::string& text, float x, float y, Color color);
  TTF_Font* font(int pixelSize, FontWeight weight);
  Entry* entry(const std::string& text, int pixelSize, FontWeight weight);
  void clear();

  SDL_Renderer* renderer_ = nullptr;
  std::string regularData_, boldData_;  // the font files' bytes; empty: none
  std::map<std::pair<int, int>, TTF_Font*> fonts_;
  std::map<Key, Entry> entries_;
  std::map<std::pair<int, int>, Atlas> atlases_;
  uint64_t frame_ = 0;
};

}  // namespace rl::app
