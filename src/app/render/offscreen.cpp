/*
 * Renders engine frames into a memory surface with SDL's software renderer and reads them back as
 * bytes. The constructor starts each layer on top of the one before and stops at the first
 * failure, storing the reason; draw() then returns nothing.
 */
#include "app/render/offscreen.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "app/render/renderer.h"
#include "app/render/text.h"

namespace rl::app {

struct OffscreenRenderer::Impl {
  bool sdl = false;
  bool ttf = false;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  TextCache text;
  std::unique_ptr<Renderer> drawing;

  // Takes things down in dependency order: the drawing object uses the text cache and the SDL
  // renderer, and the renderer draws into the surface. The flags and null checks undo only what a
  // constructor that stopped early had started.
  ~Impl() {
    drawing.reset();
    text.close();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    if (ttf) TTF_Quit();
    if (sdl) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
};

OffscreenRenderer::OffscreenRenderer(int width, int height)
    : impl_(std::make_unique<Impl>()), width_(width), height_(height) {
  // SDL and the font library count their starts, so this nests inside a program
  // that has started them already.
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    error_ = SDL_GetError();
    return;
  }
  impl_->sdl = true;
  if (TTF_Init() != 0) {
    error_ = TTF_GetError();
    return;
  }
  impl_->ttf = true;
  impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (impl_->surface) impl_->renderer = SDL_CreateSoftwareRenderer(impl_->surface);
  if (!impl_->renderer) {
    error_ = SDL_GetError();
    return;
  }
  // Kept apart from error_, where any text would make ok() false.
  std::string fontError;
  impl_->text.open(std::filesystem::path(RIDGELINE_ASSET_DIR) / "fonts",
                   &fontError);  // without fonts text is left out, the rest draws
  impl_->text.setRenderer(impl_->renderer);
  impl_->drawing = std::make_unique<Renderer>(impl_->renderer, impl_->text);
}

OffscreenRenderer::~OffscreenRenderer() = default;

// A failed read-back also gives an empty vector while ok() stays true, so check the result itself.
std::vector<uint8_t> OffscreenRenderer::draw(Engine& engine, const AdsView* ads) {
  if (!ok()) return {};
  impl_->drawing->draw(engine, ads);
  std::vector<uint8_t> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
  if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(),
                           width_ * 4) != 0)
    return {};
  return pixels;
}

}  // namespace rl::app
