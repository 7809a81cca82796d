// The program's window and the SDL renderer that draws into it; or, for a headless run's
// screenshots, a surface in memory drawn by SDL's software renderer. The only owner of a
// window in the game.
#pragma once

#include <filesystem>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace rl {
class Log;
}

namespace rl::app {

struct CliOptions;

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() { close(); }

  // A resizable window of the command line's size (--fullscreen: the whole display) and its
  // renderer, presents waiting for the display's refresh when paced by it. False when there
  // is none, the reason on standard error; a missing icon is only a warning on `log`.
  bool open(const CliOptions& options, const std::filesystem::path& assetDir, Log& log);
  // Headless: a width x height surface in memory, drawn by the software renderer.
  bool openCanvas(int width, int height);
  void close();

  SDL_Window* window() const { return window_; }        // none headless
  SDL_Renderer* renderer() const { return renderer_; }  // none until opened
  void present();
  void toggleFullscreen();
  // The display's refresh rate in hertz; 0 when unknown or without a window.
  int refreshHz() const;

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* canvas_ = nullptr;
};

}  // namespace rl::app
