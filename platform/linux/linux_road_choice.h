// Which way the picture reaches the window. On the software road karvelo scales it itself
// straight into the window's surface; on the GPU road an SDL renderer scales it. A renderer
// that is itself software (Mesa's llvmpipe, softpipe or swrast, SDL's own) would spend far more
// than the picture is worth, and its thread pool with it, so the GPU road is taken only where a
// graphics card draws.
#ifndef KARVELO_LINUX_ROAD_CHOICE_H
#define KARVELO_LINUX_ROAD_CHOICE_H

#include <optional>
#include <string>

namespace linux_host {

enum class Road { SOFTWARE, GPU };

// A road forced by SDL's own hints (null or "" when unset):
// - SDL_RENDER_DRIVER "software" forces the software road; any other driver the GPU road on it.
// - Otherwise SDL_FRAMEBUFFER_ACCELERATION "0" or "false" forces the software road; "software"
//   too; any other value (a renderer's name, "1", "true") the GPU road.
// Nothing forced: nullopt, and the renderer decides.
std::optional<Road> forced_road(const char* render_driver, const char* framebuffer_acceleration);

// What SDL's default renderer says of itself.
struct RendererReport {
    bool found = false;       // a renderer could be made at all
    std::string name;         // SDL's driver name: "opengl", "opengles2", "software", ...
    bool software = false;    // SDL_RENDERER_SOFTWARE
    std::string gl_renderer;  // GL_RENDERER, where the driver is OpenGL
};

Road road_for(const RendererReport& report);

// Whether a graphics card could be drawing for us: a DRM or NVIDIA device on this machine, or
// an X server elsewhere (DISPLAY names a host). Without one, any renderer is software, and
// asking one what it is would only load it.
bool graphics_device_reachable();

// Makes SDL's default renderer in a child process, on a hidden window of its own, and returns
// what it reports; whatever the renderer loads or starts (a GL driver, LLVM, a pool of
// threads) ends with the child. To be called before SDL's video is started in this process.
RendererReport probe_renderer();

}  // namespace linux_host

#endif
