// The SDL2 window backend: see sdl_backend.h.
#include "emu/console/sdl_backend.h"

#include "emu/console/sdl_keymap.h"

// SDL's D-Bus connection leaves a buffer the D-Bus library never frees;
// the leak checker of sanitizer builds is told to pass over it. Weak, so a
// program can give its own list.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace emu {

std::unique_ptr<SdlBackend> SdlBackend::Create(const std::string& title, uint32_t width, uint32_t height,
                                               std::string* error) {
  // A framebuffer blit needs no GPU: the software renderer starts fast and
  // loads no GL stack (the environment can still choose another).
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlBackend> b(new SdlBackend());
  b->Window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, (int)width,
                                (int)height, SDL_WINDOW_RESIZABLE);
  if (b->Window_) b->Renderer_ = SDL_CreateRenderer(b->Window_, -1, 0);
  if (!b->Window_ || !b->Renderer_) {
    if (error) *error = std::string("SDL window: ") + SDL_GetError();
    return nullptr;  // the destructor closes what was opened
  }
  SDL_StartTextInput();
  return b;
}

SdlBackend::~SdlBackend() {
  if (Texture_) SDL_DestroyTexture(Texture_);
  if (Renderer_) SDL_DestroyRenderer(Renderer_);
  if (Window_) SDL_DestroyWindow(Window_);
  // SDL video stays initialised: shutting it down unloads the windowing
  // libraries, whose last allocations would then show as leaks of unknown
  // code under the leak checker. A later window reuses it.
}

bool SdlBackend::EnsureTexture(uint32_t width, uint32_t height) {
  if (Texture_ && TexWidth_ == width && TexHeight_ == height) return true;
  if (Texture_) SDL_DestroyTexture(Texture_);
  // ARGB8888 in a little-endian word is B, G, R, A in memory: the BLT pixel.
  Texture_ = SDL_CreateTexture(Renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, (int)width,
                               (int)height);
  if (!Texture_) return false;
  TexWidth_ = width;
  TexHeight_ = height;
  SDL_SetWindowSize(Window_, (int)width, (int)height);
  SDL_RenderSetLogicalSize(Renderer_, (int)width, (int)height);
  return true;
}

void SdlBackend::Present(const Framebuffer& fb) {
  if (fb.Width() == 0 || fb.Height() == 0 || !EnsureTexture(fb.Width(), fb.Height())) return;
  SDL_UpdateTexture(Texture_, nullptr, fb.Pixels(), (int)(fb.Width() * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL)));
  SDL_RenderClear(Renderer_);
  SDL_RenderCopy(Renderer_, Texture_, nullptr, nullptr);
  SDL_RenderPresent(Renderer_);
}

void SdlBackend::Poll(DisplaySink& sink) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e, sink);
}

void SdlBackend::HandleEvent(const SDL_Event& e, DisplaySink& sink) {
  switch (e.type) {
    case SDL_QUIT:
      sink.DisplayClosed();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) sink.DisplayClosed();
      break;
    case SDL_KEYDOWN: {
      EFI_KEY_DATA k;
      if (SdlKeyDownToEfi(e.key, &k)) sink.DisplayKey(k);
      break;
    }
    case SDL_TEXTINPUT:
      for (const EFI_KEY_DATA& k : SdlTextToEfi(e.text.text, (Uint16)SDL_GetModState())) sink.DisplayKey(k);
      break;
    case SDL_MOUSEMOTION:
      PointerX_ = e.motion.x;
      PointerY_ = e.motion.y;
      sink.DisplayPointer(PointerX_, PointerY_, 0, Left_, Right_);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (e.button.button == SDL_BUTTON_LEFT) Left_ = down;
      if (e.button.button == SDL_BUTTON_RIGHT) Right_ = down;
      PointerX_ = e.button.x;
      PointerY_ = e.button.y;
      sink.DisplayPointer(PointerX_, PointerY_, 0, Left_, Right_);
      break;
    }
    case SDL_MOUSEWHEEL:
      sink.DisplayPointer(PointerX_, PointerY_, -e.wheel.y, Left_, Right_);
      break;
    default:
      break;
  }
}

}  // namespace emu
