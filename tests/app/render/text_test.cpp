// Texts that change every frame (clocks, counters) come from a glyph atlas: they
// must look and measure as the string renderer makes them, and make no texture
// per change. Drawn with SDL's software renderer into memory.
#include "app/render/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace rl::app {
namespace {

// Checks the text cache by pixels. The fixture points the cache at a software renderer that draws
// into a memory surface of this size, so a test can draw, read the surface back as one brightness
// per pixel, and compare. Two references are used: SDL_ttf's own rendering of the same string,
// compared through its inked columns and rows, and the cache's drawing of each glyph alone,
// compared pixel for pixel. The last test looks at the cache's counters instead of the picture.
constexpr int kWidth = 400;
constexpr int kHeight = 120;

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    target_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target_, nullptr);
    renderer_ = SDL_CreateSoftwareRenderer(target_);
    ASSERT_NE(renderer_, nullptr);
    std::string error;
    ASSERT_TRUE(text_.open(std::filesystem::path(RIDGELINE_ASSET_DIR) / "fonts", &error)) << error;
    text_.setRenderer(renderer_);
  }
  // GoogleTest calls this even when an ASSERT in SetUp failed, hence the null checks. The cache
  // closes first, while the renderer it was given and SDL_ttf still exist; the surface outlives
  // the renderer that draws into it.
  void TearDown() override {
    text_.close();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (target_) SDL_FreeSurface(target_);
    TTF_Quit();
  }

  // White text on black at (10, 10); the brightness of each pixel.
  std::vector<int> drawn(const std::string& s, int size, FontWeight weight) {
    return drawnBy([&] { text_.draw(s, size, weight, 10.0f, 10.0f, Color{255, 255, 255, 255}); });
  }
  template <typename Draw>
  std::vector<int> drawnBy(Draw draw) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    draw();
    // Presenting flushes the queued draw commands, so the surface holds the finished picture
    // before it is read.
    SDL_RenderPresent(renderer_);
    std::vector<int> out(kWidth * kHeight);
    const auto* px = static_cast<const uint32_t*>(target_->pixels);
    for (int y = 0; y < kHeight; ++y) {
      // The shift picks the green byte of ARGB8888, which equals the brightness because the tests
      // draw only white on black. Rows step by the pitch, in bytes, so it is divided by 4 to count
      // pixels.
      for (int x = 0; x < kWidth; ++x)
        out[y * kWidth + x] = (px[y * (target_->pitch / 4) + x] >> 8) & 0xFF;
    }
    return out;
  }

  // The same text as the string renderer makes it, at (10, 10).
  static std::vector<int> reference(TTF_Font* font, const std::string& s) {
    std::vector<int> out(kWidth * kHeight, 0);
    SDL_Surface* r = TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{255, 255, 255, 255});
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(r, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(r);
    const auto* px = static_cast<const uint32_t*>(argb->pixels);
    // Takes the alpha byte, the glyph's coverage, which is what white blended over black leaves in
    // drawnBy's picture. The offset of 10 matches where drawn() starts, and anything past the
    // canvas is cut off.
    for (int y = 0; y < argb->h && y + 10 < kHeight; ++y) {
      for (int x = 0; x < argb->w && x + 10 < kWidth; ++x)
        out[(y + 10) * kWidth + x + 10] = px[y * (argb->pitch / 4) + x] >> 24;
    }
    SDL_FreeSurface(argb);
    return out;
  }

  // Runs are half open but rows are inclusive: ink in columns 10 to 13 gives {10, 14}, ink in rows
  // 12 to 40 gives top 12 and bottom 40. Both rows stay -1 when nothing is inked.
  struct Ink {
    std::vector<std::pair<int, int>> runs;  // [first, last) inked columns
    int top = -1, bottom = -1;              // inked rows
  };
  static Ink inkOf(const std::vector<int>& img) {
    Ink ink;
    int start = -1;
    // Goes one column past the edge: that column counts as blank, so a run touching the right edge
    // is still closed and stored.
    for (int x = 0; x <= kWidth; ++x) {
      bool inked = false;
      for (int y = 0; x < kWidth && y < kHeight; ++y) {
        // Only pixels brighter than half count, so faint antialiased edges neither join
        // neighbouring glyphs nor widen them.
        if (img[y * kWidth + x] > 128) {
          inked = true;
          if (ink.top < 0 || y < ink.top) ink.top = y;
          ink.bottom = std::max(ink.bottom, y);
        }
      }
      if (inked && start < 0) start = x;
      if (!inked && start >= 0) {
        ink.runs.push_back({start, x});
        start = -1;
      }
    }
    return ink;
  }

  SDL_Surface* target_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  TextCache text_;
};

TEST_F(TextTest, OnlyDigitsAndTheirPunctuationComeFromTheAtlas) {
  for (const char* s : {"00:00:00", "12.5", "-3", "+40", "1/3", "100%", "1,250", "3 2"}) {
    EXPECT_TRUE(TextCache::fromAtlas(s)) << s;
  }
  // One character outside the set rules out the whole string, as the final letter of "00:00:0a"
  // shows; so does an empty string.
  for (const char* s : {"", "Level 3", "x2", "00:00:0a", "é"})
    EXPECT_FALSE(TextCache::fromAtlas(s)) << s;
}

TEST_F(TextTest, AtlasTextLooksAndMeasuresAsTheStringRendererMakesIt) {
  struct Case {
    const char* text;
    int size;
    FontWeight weight;
  };
  for (const Case& c :
       {Case{"00:00:00", 40, FontWeight::Bold}, Case{"01:23:45", 40, FontWeight::Bold},
        Case{"1,250 - 3.5%", 24, FontWeight::Regular}, Case{"7 / 9", 18, FontWeight::Bold}}) {
    SCOPED_TRACE(c.text);
    TTF_Font* font = TTF_OpenFont(c.weight == FontWeight::Bold
                                      ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                      : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  c.size);
    // Skipping leaves the whole test, not just this case, since another font would make the
    // comparison meaningless.
    if (!font) GTEST_SKIP() << "the DejaVu fonts are not where the cache looks first";
    // Hinting alters glyph shapes and widths, so it is set before the reference is measured or
    // drawn.
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(font, c.text, &w, &h), 0);
    const TextSize size = text_.measure(c.text, c.size, c.weight);
    EXPECT_NEAR(size.width, w, 1);
    EXPECT_EQ(size.height, h);

    const std::vector<int> got = drawn(c.text, c.size, c.weight), want = reference(font, c.text);
    TTF_CloseFont(font);
    // Glyph by glyph (runs of inked columns), within the pixel or two the
    // atlas's whole-pixel pen may differ by; and the same rows.
    const Ink a = inkOf(got), b = inkOf(want);
    // Must stop here on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(a.runs.size(), b.runs.size());
    for (size_t i = 0; i < a.runs.size(); ++i) {
      EXPECT_NEAR(a.runs[i].first, b.runs[i].first, 2) << "glyph run " << i;
      EXPECT_NEAR(a.runs[i].second - a.runs[i].first, b.runs[i].second - b.runs[i].first, 1)
          << "glyph run " << i;
    }
    EXPECT_NEAR(a.top, b.top, 1);
    EXPECT_NEAR(a.bottom, b.bottom, 1);
  }
}

// Clocks are drawn glyph by glyph where the whole text was laid out: each glyph
// drawn alone at its place must make the same picture, wherever the text starts.
TEST_F(TextTest, GlyphsLaidOutOneByOneDrawTheWholeText) {
  struct Case {
    const char* text;
    int size;
    float x, y;
  };
  // Fractional starts such as 12.4 and 8.6 check that layOut and draw settle on the same pixels.
  for (const Case& c : {Case{"00:00:00", 40, 10.0f, 10.0f}, Case{"01:23:45", 37, 12.4f, 8.6f},
                        Case{"1,250 - 3.5%", 24, 7.5f, 30.5f}}) {
    SCOPED_TRACE(c.text);
    std::vector<TextCache::Glyph> glyphs;
    ASSERT_TRUE(text_.layOut(c.text, c.size, FontWeight::Bold, c.x, c.y, &glyphs));
    const Color white{255, 255, 255, 255};
    const std::vector<int> whole =
        drawnBy([&] { text_.draw(c.text, c.size, FontWeight::Bold, c.x, c.y, white); });
    const std::vector<int> pieces = drawnBy([&] {
      for (const TextCache::Glyph& g : glyphs)
        text_.draw(std::string(1, g.c), c.size, FontWeight::Bold, static_cast<float>(g.x),
                   static_cast<float>(g.y), white);
    });
    EXPECT_TRUE(whole == pieces);
    const std::string text = c.text;
    // Spaces yield no glyph: "1,250 - 3.5%" has 12 characters, 2 of them spaces, so 10 glyphs.
    EXPECT_EQ(glyphs.size(),
              text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), ' ')));
    // Two blank pictures would also compare equal.
    EXPECT_FALSE(inkOf(whole).runs.empty());
  }
  std::vector<TextCache::Glyph> glyphs;
  EXPECT_FALSE(text_.layOut("Paused", 40, FontWeight::Bold, 0.0f, 0.0f, &glyphs));
}

TEST_F(TextTest, AChangingClockMakesNoTextureAndOneAtlasPerSize) {
  // Runs from 00:00:00 to 00:01:29, 90 different strings with a frame ended after each.
  for (int second = 0; second < 90; ++second) {
    char clock[16];
    std::snprintf(clock, sizeof clock, "00:%02d:%02d", second / 60, second % 60);
    drawn(clock, 40, FontWeight::Bold);
    text_.endFrame();
  }
  EXPECT_EQ(text_.cachedTextures(), 0u);
  EXPECT_EQ(text_.glyphAtlases(), 1u);
  drawn("Paused", 40, FontWeight::Bold);
  EXPECT_EQ(text_.cachedTextures(), 1u);
  // Same weight but a new size, so a second atlas is due.
  drawn("12", 20, FontWeight::Bold);
  EXPECT_EQ(text_.glyphAtlases(), 2u);
}

}  // namespace
}  // namespace rl::app
