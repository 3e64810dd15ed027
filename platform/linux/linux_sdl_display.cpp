#include "linux_sdl_display.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <optional>

#include "vpc_bios_keys.h"
#include "linux_input_wait.h"
#include "host_picture_scaler.h"
#include "vpc_keyboard.h"
#include "linux_window_icon.h"

namespace linux_host {
namespace {

// The window's size where the desktop's cannot be had.
constexpr int WINDOWED_WIDTH = 640;
constexpr int WINDOWED_HEIGHT = 480;

// poll_events comes thousands of times a second while a frame is drawn; looking this often
// is enough for a key to be seen at once, and cheap. An idle program sleeps on the window's
// connection (linux_clock.cpp) and looks at once when something comes on it.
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

// Xlib does not survive memory refused to it: it asserts and the program aborts. So before
// asking it for anything, make sure the address space has room for what it will take: its
// connection and tables, then the window's picture, and some over for the rest of the run.
constexpr size_t ROOM_FOR_VIDEO = 4u << 20;
constexpr size_t ROOM_TO_RUN = 4u << 20;

bool room_for(size_t bytes) {
    void* room =
        mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return false;
    munmap(room, bytes);
    return true;
}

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
    // Memory refused while the window is being made: there is no display to be had, the same
    // as a machine without one.
    try {
        return make_window(title);
    } catch (const std::bad_alloc&) {
        close();
        return false;
    }
}

bool SdlDisplay::make_window(const std::string& title) {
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
    if (!room_for(ROOM_FOR_VIDEO) || !init_video()) return false;
    if (shows_nothing(SDL_GetCurrentVideoDriver()) && !driver_asked_for()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    // A borderless window over the whole desktop shows what full screen shows, with or
    // without a window manager, without SDL's full-screen change: that waits up to 100 ms for
    // the window manager, once as the window opens and once as it closes. Hidden until there
    // is a picture, so that a file that fails to open leaves the screen as it was.
    SDL_Rect desk = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOWED_WIDTH,
                     WINDOWED_HEIGHT};
    if (SDL_GetDisplayBounds(0, &desk) != 0 || desk.w <= 0 || desk.h <= 0) {
        desk = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOWED_WIDTH, WINDOWED_HEIGHT};
    }
    if (!room_for(static_cast<size_t>(desk.w) * static_cast<size_t>(desk.h) * 4 + ROOM_TO_RUN)) {
        close();
        return false;
    }
    window_ = SDL_CreateWindow(title.c_str(), desk.x, desk.y, desk.w, desk.h,
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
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
    shown_ = false;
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
    if (picture_ == nullptr) return;
    try {
        picture_->show(pixels, dac);
        if (!shown_) {
            // What a hidden window was sent is not kept: all of it again, now it is seen.
            SDL_ShowWindow(window_);
            shown_ = true;
            picture_->repaint();
        }
    } catch (const std::bad_alloc&) {
        give_up_for_memory();
    }
}

// The screen goes back to the desktop at once and playback stops as for a key; the start-up
// then says why.
void SdlDisplay::give_up_for_memory() {
    out_of_memory_ = true;
    destroy();
    if (!quit_pushed_) vpc::key_push(vpc::KEY_ESC);
    quit_pushed_ = true;
}

void SdlDisplay::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN: {
            const uint16_t code =
                vpc::bios_key_code(event.key.keysym.scancode, event.key.keysym.mod);
            if (code != 0) vpc::key_push(code);
            break;
        }
        case SDL_QUIT:
            // Closing the window: Esc, so that playback stops the way it does for a key.
            if (!quit_pushed_) vpc::key_push(vpc::KEY_ESC);
            quit_pushed_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                if (!quit_pushed_) vpc::key_push(vpc::KEY_ESC);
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
    try {
        while (window_ != nullptr && SDL_PollEvent(&event)) handle(event);
    } catch (const std::bad_alloc&) {
        give_up_for_memory();
    }
}

}  // namespace linux_host
