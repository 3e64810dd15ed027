#include "sdl_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "bios_keys.h"
#include "picture_scaler.h"
#include "vpc_keyboard.h"
#include "window_icon.h"

namespace vpc {
namespace {

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 200;
// The size the window falls back to should it ever leave full screen.
constexpr int WINDOWED_WIDTH = 640;
constexpr int WINDOWED_HEIGHT = 480;

// poll_events comes thousands of times a second; looking this often is enough for a key to
// be seen at once, and cheap.
constexpr std::chrono::milliseconds LOOK_EVERY{2};

// Drivers that give a window nobody can see.
bool shows_nothing(const char* driver) {
    if (driver == nullptr) return true;
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

bool driver_asked_for() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked != nullptr && asked[0] != '\0';
}

// Video drivers that find nothing to talk to may say so on standard error; the program's
// own one line ("Pas de carte VGA.") is all a user should read.
class QuietErrors {
  public:
    QuietErrors() : saved_(dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietErrors() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

  private:
    int saved_;
};

bool init_video() {
    QuietErrors quiet;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

// Six-bit DAC values spread over eight bits so that 63 is full brightness.
uint32_t dac_colour(const uint8_t* entry) {
    auto widen = [](uint8_t v) -> uint32_t {
        v &= 0x3F;
        return static_cast<uint32_t>((v << 2) | (v >> 4));
    };
    return 0xFF000000u | widen(entry[0]) << 16 | widen(entry[1]) << 8 | widen(entry[2]);
}

}  // namespace

SdlDisplay::~SdlDisplay() {
    if (window_ != nullptr) close();
}

SDL_Rect SdlDisplay::picture_rect(int output_width, int output_height) {
    const picture::Place p = picture::place_in(output_width, output_height);
    return SDL_Rect{p.x, p.y, p.width, p.height};
}

bool SdlDisplay::open(const std::string& title) {
    // Signals are the virtual PC's to turn into keys, not SDL's to turn into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!init_video()) return false;
    if (shows_nothing(SDL_GetCurrentVideoDriver()) && !driver_asked_for()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    // Full screen is the window manager's to grant; made as large as the desktop from the
    // start, the window covers it even where there is none.
    SDL_Rect desk = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOWED_WIDTH,
                     WINDOWED_HEIGHT};
    if (SDL_GetDisplayBounds(0, &desk) != 0 || desk.w <= 0 || desk.h <= 0) {
        desk = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOWED_WIDTH, WINDOWED_HEIGHT};
    }
    window_ = SDL_CreateWindow(title.c_str(), desk.x, desk.y, desk.w, desk.h,
                               SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
    set_window_icon(window_);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr) {
        picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH, PICTURE_HEIGHT);
    }
    if (picture_ == nullptr) {
        close();
        return false;
    }
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StopTextInput();
    rgb_.assign(PICTURE_WIDTH * PICTURE_HEIGHT, 0xFF000000u);
    have_picture_ = false;
    quit_pushed_ = false;
    next_look_ = {};
    present();
    return true;
}

void SdlDisplay::destroy() {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    scaled_ = nullptr;
    picture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    scaled_for_width_ = 0;
    scaled_for_height_ = 0;
}

void SdlDisplay::close() {
    destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void SdlDisplay::show(const uint8_t* pixels, const uint8_t* dac, uint64_t) {
    if (picture_ == nullptr) return;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = dac_colour(dac + 3 * i);
    for (size_t i = 0; i < rgb_.size(); ++i) rgb_[i] = palette[pixels[i]];
    SDL_UpdateTexture(picture_, nullptr, rgb_.data(), PICTURE_WIDTH * 4);
    have_picture_ = true;
    present();
}

// The crisp road: nearest-neighbour up to a whole multiple of 320x200 at least as large as
// the picture's place, then one smooth step down to it. Without render targets the picture
// goes straight to its place, nearest-neighbour.
bool SdlDisplay::make_scaled_texture(int output_width, int output_height) {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = nullptr;
    scaled_for_width_ = output_width;
    scaled_for_height_ = output_height;
    if (!SDL_RenderTargetSupported(renderer_)) return false;
    const SDL_Rect place = picture_rect(output_width, output_height);
    int across = ceil_div(place.w, PICTURE_WIDTH);
    int down = ceil_div(place.h, PICTURE_HEIGHT);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        while (across > 1 && info.max_texture_width > 0 &&
               across * PICTURE_WIDTH > info.max_texture_width) {
            --across;
        }
        while (down > 1 && info.max_texture_height > 0 &&
               down * PICTURE_HEIGHT > info.max_texture_height) {
            --down;
        }
    }
    if (across < 1) across = 1;
    if (down < 1) down = 1;
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                across * PICTURE_WIDTH, down * PICTURE_HEIGHT);
    if (scaled_ == nullptr) return false;
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    return true;
}

// A whole picture each time: black bars, the picture, then one swap, so nothing half-drawn
// is ever seen.
void SdlDisplay::present() {
    if (renderer_ == nullptr) return;
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
        return;
    }
    if (width != scaled_for_width_ || height != scaled_for_height_) {
        make_scaled_texture(width, height);
    }
    const SDL_Rect place = picture_rect(width, height);
    bool scaled = false;
    if (have_picture_ && scaled_ != nullptr && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        scaled = SDL_RenderCopy(renderer_, picture_, nullptr, nullptr) == 0;
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (have_picture_) {
        SDL_RenderCopy(renderer_, scaled ? scaled_ : picture_, nullptr, &place);
    }
    SDL_RenderPresent(renderer_);
}

void SdlDisplay::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN: {
            const uint16_t code = bios_key_code(event.key.keysym.scancode, event.key.keysym.mod);
            if (code != 0) key_push(code);
            break;
        }
        case SDL_QUIT:
            // Closing the window: Esc, so that playback stops the way it does for a key.
            if (!quit_pushed_) key_push(KEY_ESC);
            quit_pushed_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                if (!quit_pushed_) key_push(KEY_ESC);
                quit_pushed_ = true;
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                present();
            }
            break;
        case SDL_RENDER_DEVICE_RESET:
            // Every texture is gone: make the picture again from what was last shown.
            if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
            scaled_ = nullptr;
            scaled_for_width_ = 0;
            if (picture_ != nullptr) SDL_DestroyTexture(picture_);
            picture_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  PICTURE_WIDTH, PICTURE_HEIGHT);
            if (picture_ == nullptr) {
                have_picture_ = false;
                break;
            }
            SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
            SDL_UpdateTexture(picture_, nullptr, rgb_.data(), PICTURE_WIDTH * 4);
            present();
            break;
        case SDL_RENDER_TARGETS_RESET:
            present();
            break;
        default:
            break;
    }
}

void SdlDisplay::poll_events() {
    if (window_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_look_) return;
    next_look_ = now + LOOK_EVERY;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
}

}  // namespace vpc
