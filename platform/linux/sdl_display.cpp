#include "sdl_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "bios_keys.h"
#include "input_wait.h"
#include "picture_scaler.h"
#include "vpc_keyboard.h"
#include "window_icon.h"

namespace vpc {
namespace {

// The size the window falls back to should it ever leave full screen.
constexpr int WINDOWED_WIDTH = 640;
constexpr int WINDOWED_HEIGHT = 480;

// poll_events comes thousands of times a second while a frame is drawn; looking this often
// is enough for a key to be seen at once, and cheap. An idle program sleeps on the window's
// connection (real_clock.cpp) and looks at once when something comes on it.
constexpr std::chrono::milliseconds LOOK_EVERY{1};

// Asked before the real clock sleeps: events already read from the connection (by a
// present's round trip, say) wait in SDL's queue, where the connection cannot show them.
bool events_pending() {
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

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

}  // namespace

SdlDisplay::~SdlDisplay() {
    if (window_ != nullptr) close();
}

SDL_Rect picture_rect(int output_width, int output_height) {
    const picture::Place p = picture::place_in(output_width, output_height);
    return SDL_Rect{p.x, p.y, p.width, p.height};
}

bool SdlDisplay::open(const std::string& title) {
    // Signals are the virtual PC's to turn into keys, not SDL's to turn into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The road is chosen before SDL's video starts here: the probe runs in a child of its own.
    std::optional<Road> road =
        forced_road(SDL_getenv("SDL_RENDER_DRIVER"), SDL_getenv("SDL_FRAMEBUFFER_ACCELERATION"));
    if (!road) {
        const bool nothing_to_ask =
            (driver_asked_for() && shows_nothing(SDL_getenv("SDL_VIDEODRIVER"))) ||
            !graphics_device_reachable();
        road = nothing_to_ask ? Road::SOFTWARE : road_for(probe_renderer());
    }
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
    if (window_ == nullptr) {
        close();
        return false;
    }
    set_window_icon(window_);
    // Each road stands in for the other where it cannot be had.
    road_ = *road;
    for (int tries = 0; tries < 2 && picture_ == nullptr; ++tries) {
        if (road_ == Road::SOFTWARE) {
            // The window's own surface, not one SDL would put on a renderer of its own.
            SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
            picture_ = open_surface_road(window_);
        } else {
            picture_ = open_renderer_road(window_);
        }
        if (picture_ == nullptr) road_ = road_ == Road::SOFTWARE ? Road::GPU : Road::SOFTWARE;
    }
    if (picture_ == nullptr) {
        close();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StopTextInput();
    quit_pushed_ = false;
    next_look_ = {};
    wait_for_input_on(InputWait::FD, window_connection_fd(window_), events_pending);
    return true;
}

void SdlDisplay::destroy() {
    wait_for_input_on(InputWait::NONE);
    picture_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void SdlDisplay::close() {
    destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void SdlDisplay::show(const uint8_t* pixels, const uint8_t* dac, uint64_t) {
    if (picture_ != nullptr) picture_->show(pixels, dac);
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
                if (picture_ != nullptr) picture_->repaint();
            }
            break;
        case SDL_RENDER_DEVICE_RESET:
        case SDL_RENDER_TARGETS_RESET:
            if (picture_ != nullptr) picture_->render_reset(event.type == SDL_RENDER_DEVICE_RESET);
            break;
        default:
            break;
    }
}

void SdlDisplay::poll_events() {
    if (window_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_look_ && !input_came()) return;
    next_look_ = now + LOOK_EVERY;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
}

}  // namespace vpc
