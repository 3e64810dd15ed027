#include "commands/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "encode/speed.h"
#include "fit/look_options.h"
#include "tool_error.h"

namespace {

int16_t parse_speed(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < 0 || v > 32767)
        throw ToolError("--speed wants a whole number from 0 to 32767, not '" + text + "'");
    return static_cast<int16_t>(v);
}

int16_t parse_fps(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Slower than one frame in 32767 steps (some 7.6 minutes) cannot be stored.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0.0025)
        throw ToolError("--fps wants a number of frames a second, at least 0.0025, not '" + text +
                        "'");
    return speed_for_ms(1000.0 / v);
}

}  // namespace

CommandLine parse_command_line(const Args& args, const std::string& command) {
    CommandLine line;
    bool options = true;
    bool fit_given = false;
    auto value = [&](size_t& i, const std::string& name) -> std::string {
        const std::string& a = args[i];
        if (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0)
            return a.substr(name.size() + 1);
        if (i + 1 == args.size())
            throw ToolError(name + " wants a value (see flitool " + command + " --help)");
        return args[++i];
    };
    auto is = [](const std::string& a, const std::string& name) {
        return a == name || a.rfind(name + "=", 0) == 0;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options || a.size() < 2 || a[0] != '-') {
            line.operands.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (is(a, "--speed")) {
            line.build.speed = parse_speed(value(i, "--speed"));
        } else if (is(a, "--fps")) {
            line.build.speed = parse_fps(value(i, "--fps"));
        } else if (a == "--fill" || a == "--stretch") {
            const FitMode mode = a == "--fill" ? FitMode::fill : FitMode::stretch;
            if (fit_given && line.build.fit != mode)
                throw ToolError(
                    "--fill and --stretch cannot both be given: --fill crops the "
                    "picture to the screen's shape, --stretch distorts it to it; "
                    "choose one");
            fit_given = true;
            line.build.fit = mode;
        } else if (is(a, "--dither")) {
            // Alone, as it was first given, it is Floyd-Steinberg.
            const bool named = a != "--dither" ||
                               (i + 1 < args.size() && (args[i + 1] == "none" ||
                                                        args[i + 1] == "floyd-steinberg" ||
                                                        args[i + 1] == "ordered"));
            line.build.colours.dither =
                named ? parse_dither(value(i, "--dither")) : Dither::floyd_steinberg;
        } else if (is(a, "--colors")) {
            line.build.colours.colours = parse_colour_count(value(i, "--colors"));
        } else if (is(a, "--palette")) {
            line.build.colours.palette = palette_from_file(value(i, "--palette"));
        } else if (is(a, "--filter")) {
            line.build.style.filter = parse_filter(value(i, "--filter"));
        } else if (is(a, "--background")) {
            line.build.style.background = parse_colour(value(i, "--background"));
        } else if (a == "--force") {
            line.force = true;
        } else {
            throw ToolError("unknown option '" + a + "' (see flitool " + command + " --help)");
        }
    }
    if (line.build.colours.colours < 256 && !line.build.colours.palette.empty())
        throw ToolError("--colors and --palette cannot both be given: --palette fixes the "
                        "colours; choose one");
    return line;
}
