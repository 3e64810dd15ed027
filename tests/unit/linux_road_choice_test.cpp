// Which road the picture takes: SDL's hints first, then what the default renderer says it is.
#include "linux_road_choice.h"

#include <gtest/gtest.h>

namespace {

using linux_host::Road;

// Neither hint needs to be set, and the driver hint outranks the framebuffer one: "opengles2" with
// "0" still gives GPU, though "0" alone forces SOFTWARE.
TEST(RoadChoice, SdlHintsForceARoadAndTheRenderDriverComesFirst) {
    struct Case {
        const char* render_driver;
        const char* framebuffer_acceleration;
        // Holds nullopt when no hint settles the matter.
        std::optional<Road> road;
    };
    // "Software" with "1" checks two rules at once: the driver name is matched whatever its case,
    // and it wins over a "1" that alone would give GPU.
    const Case cases[] = {
        {nullptr, nullptr, std::nullopt},      {"", "", std::nullopt},
        {"software", nullptr, Road::SOFTWARE}, {"Software", "1", Road::SOFTWARE},
        {"opengl", nullptr, Road::GPU},        {"opengles2", "0", Road::GPU},
        {nullptr, "0", Road::SOFTWARE},        {nullptr, "false", Road::SOFTWARE},
        {"", "software", Road::SOFTWARE},      {nullptr, "1", Road::GPU},
        {nullptr, "true", Road::GPU},          {nullptr, "opengl", Road::GPU},
    };
    for (const Case& c : cases) {
        // Either hint can be a null pointer, which std::string must not be built from, so a null
        // one is traced as "(unset)".
        SCOPED_TRACE(std::string(c.render_driver ? c.render_driver : "(unset)") + " / " +
                     (c.framebuffer_acceleration ? c.framebuffer_acceleration : "(unset)"));
        EXPECT_EQ(linux_host::forced_road(c.render_driver, c.framebuffer_acceleration), c.road);
    }
}

TEST(RoadChoice, OnlyARendererDrawnByAGraphicsCardTakesTheGpuRoad) {
    struct Case {
        linux_host::RendererReport report;
        Road road;
    };
    // The llvmpipe and navi23 strings both contain "LLVM", yet only the first is a software
    // rasterizer. Matching on "LLVM" alone would therefore send a real graphics card down the
    // SOFTWARE road.
    const Case cases[] = {
        {{false, "", false, ""}, Road::SOFTWARE},
        {{true, "software", true, ""}, Road::SOFTWARE},
        {{true, "opengl", false, "llvmpipe (LLVM 15.0.6, 256 bits)"}, Road::SOFTWARE},
        {{true, "opengl", false, "softpipe"}, Road::SOFTWARE},
        {{true, "opengles2", false, "Mesa swrast"}, Road::SOFTWARE},
        {{true, "opengl", false, "Software Rasterizer"}, Road::SOFTWARE},
        {{true, "opengl", false, ""}, Road::SOFTWARE},
        {{true, "opengl", false, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"}, Road::GPU},
        {{true, "opengles2", false, "Mali-G52"}, Road::GPU},
        {{true, "opengl", false, "NVIDIA GeForce GTX 1060/PCIe/SSE2"}, Road::GPU},
        {{true, "direct3d11", false, ""}, Road::GPU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report.name + " / " + c.report.gl_renderer);
        EXPECT_EQ(linux_host::road_for(c.report), c.road);
    }
}

}  // namespace
