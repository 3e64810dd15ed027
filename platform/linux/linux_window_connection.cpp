// The window's connection to the X server, for the real clock to sleep on. Apart from the
// window's own code: Xlib's header brings macros (None, Bool, Status) nothing else wants.
#include <SDL.h>
#include <SDL_syswm.h>

#include "linux_input_wait.h"

namespace linux_host {

int window_connection_fd(void* sdl_window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
        return ConnectionNumber(info.info.x11.display);
    }
#else
    (void)sdl_window;
#endif
    return -1;
}

}  // namespace linux_host
