/*
 * Turns a command's arguments into a CommandLine in one walk from left to right. The small parsers
 * turn an option's text into a number or a choice and throw ToolError on text they refuse. Timing
 * and fit options are checked against earlier ones during the walk; the colour count and the
 * palette are compared once it is over.
 */
#include "commands/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "encode/speed.h"
#include "fit/look_options.h"
#include "progress.h"
#include "tool_error.h"

namespace {

int16_t parse_speed(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // An empty text leaves end at its terminator just as a full parse does, so it needs its own
    // test; "12x" stops at the x. The range makes the cast to int16_t lossless.
    if (text.empty() || *end != '\0' || errno != 0 || v < 0 || v > 32767)
        throw ToolError("--speed wants a whole number from 0 to 32767, not '" + text + "'");
    return static_cast<int16_t>(v);
}

// Callers must look at good before using the result. strtod reads "inf" and "nan" without an
// error, hence the test for a finite value.
double parse_number(const std::string& text, bool* good) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    *good = !text.empty() && *end == '\0' && errno == 0 && std::isfinite(v);
    return v;
}

// A picture's time in milliseconds. Longer than 32767 steps (some 7.6 minutes) cannot be stored.
double parse_fps(const std::string& text) {
    bool good = false;
    const double v = parse_number(text, &good);
    // The limit keeps zero away from the division and matches the ceiling of --delay: 1000 /
    // 0.0025 is 400000 ms.
    if (!good || v < 0.0025)
        throw ToolError("--fps wants a number of pictures a second, at least 0.0025, not '" + text +
                        "'");
    return 1000.0 / v;
}

double parse_delay(const std::string& text) {
    bool good = false;
    const double v = parse_number(text, &good);
    // 400000 ms are about 28674 steps of 13.95 ms, or 28000 of 1/70 s: within 32767 on either
    // clock.
    if (!good || v < 0 || v > 400000)
        throw ToolError("--delay wants the milliseconds each picture is shown, 0 to 400000, not '" +
                        text + "'");
    return v;
}

double parse_clock(const std::string& text) {
    if (text == "karvelo") return SPEED_STEP_MS;
    if (text == "nominal") return NOMINAL_STEP_MS;
    throw ToolError(
        "--clock wants karvelo (its step of 13.95 ms) or nominal (1/70 s, for other "
        "FLI players), not '" +
        text + "'");
}

bool parse_sort(const std::string& text) {
    if (text == "numbers") return true;
    if (text == "given") return false;
    throw ToolError(
        "--sort wants numbers (frame2 before frame10) or given (the order on the "
        "command line), not '" +
        text + "'");
}

// Two ways of giving the same thing: refused, so that neither is dropped silently.
void check_together(const std::string& first, const std::string& second) {
    // An empty first means no timing option came before. The same option twice passes, and its
    // later value replaces the earlier.
    if (first.empty() || second.empty() || first == second) return;
    throw ToolError(first + " and " + second +
                    " cannot both be given: --speed N holds every frame N steps, --fps N and "
                    "--delay MS time each picture and keep the loop's length; give one of them");
}

}  // namespace

CommandLine parse_command_line(const Args& args, const std::string& command) {
    CommandLine line;
    bool options = true;
    bool fit_given = false;
    // Takes the 5 of "--speed=5" from the argument itself; for "--speed 5" it moves i onto the 5,
    // so that the loop's increment then passes it by. The next argument is taken even if it starts
    // with a dash.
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
    std::string timing_given;  // the first of --speed, --fps and --delay given
    auto timing = [&](const std::string& name) {
        check_together(timing_given, name);
        timing_given = name;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty argument count as operands, as does everything after "--", a
        // second "--" included.
        if (!options || a.size() < 2 || a[0] != '-') {
            line.operands.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (is(a, "--speed")) {
            timing("--speed");
            line.build.speed = parse_speed(value(i, "--speed"));
        } else if (is(a, "--fps")) {
            timing("--fps");
            line.build.delay_ms = parse_fps(value(i, "--fps"));
        } else if (is(a, "--delay")) {
            timing("--delay");
            line.build.delay_ms = parse_delay(value(i, "--delay"));
        } else if (is(a, "--clock")) {
            line.build.step_ms = parse_clock(value(i, "--clock"));
        } else if (is(a, "--sort")) {
            line.sort_numbers = parse_sort(value(i, "--sort"));
        } else if (a == "--quiet" || a == "-q") {
            set_quiet(true);
        } else if (a == "--fill" || a == "--stretch") {
            const FitMode mode = a == "--fill" ? FitMode::fill : FitMode::stretch;
            // fit_given tells a first choice from the default, which is neither of the two; the
            // same option may be repeated.
            if (fit_given && line.build.fit != mode)
                throw ToolError(
                    "--fill and --stretch cannot both be given: --fill crops the "
                    "picture to the screen's shape, --stretch distorts it to it; "
                    "choose one");
            fit_given = true;
            line.build.fit = mode;
        } else if (is(a, "--dither")) {
            // Alone, as it was first given, it is Floyd-Steinberg.
            const bool named =
                a != "--dither" || (i + 1 < args.size() &&
                                    (args[i + 1] == "none" || args[i + 1] == "floyd-steinberg" ||
                                     args[i + 1] == "ordered"));
            // With "--dither photo.png" the next word is no method, so photo.png stays an operand;
            // "--dither ordered" uses up both words.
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
    // Done after the loop so that the order of the two options does not matter. The count itself
    // is tested, so 256 passes beside a palette.
    if (line.build.colours.colours < 256 && !line.build.colours.palette.empty())
        throw ToolError(
            "--colors and --palette cannot both be given: --palette fixes the "
            "colours; choose one");
    return line;
}
