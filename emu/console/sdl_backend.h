// SdlBackend: an SDL2 window showing the framebuffer (scaled when the window
// is resized), with keyboard and mouse input for the consoles.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "emu/console/display_backend.h"

namespace emu {

class SdlBackend : public DisplayBackend {
 public:
  // Initialises SDL video and opens the window; nullptr with *error when
  // either fails.
  static std::unique_ptr<SdlBackend> Create(const std::string& title, uint32_t width, uint32_t height,
                                            std::string* error);
  ~SdlBackend() override;

  const char* Name() const override { return "sdl"; }
  bool Interactive() const override { return true; }
  void Present(const Framebuffer& fb) override;
  void Poll(DisplaySink& sink) override;
  // One SDL event, as Poll handles it (tests feed synthetic events).
  void HandleEvent(const SDL_Event& e, DisplaySink& sink);

 private:
  SdlBackend() = default;
  bool EnsureTexture(uint32_t width, uint32_t height);

  SDL_Window* Window_ = nullptr;
  SDL_Renderer* Renderer_ = nullptr;
  SDL_Texture* Texture_ = nullptr;
  uint32_t TexWidth_ = 0;
  uint32_t TexHeight_ = 0;
  int32_t PointerX_ = 0;
  int32_t PointerY_ = 0;
  bool Left_ = false;
  bool Right_ = false;
};

}  // namespace emu
