// The program where it cannot play, on a private X server: from a terminal nothing is put on
// the screen, only the one line; from the desktop entry the line is shown in a small window
// too; however short memory is, it ends with a status and a line of its own, never an abort.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "linux_error_window.h"
#include "still_picture.h"
#include "x_session.h"

using namespace window_test;

namespace {

// A directory of the files a person may hand the program.
class Files {
  public:
    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "karvelo-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        std::vector<uint8_t> still = still_fli(picture, 5);
        write_file(path("still.fli"), still);
        // An FLC file's header: the same, with the magic AF12h.
        std::vector<uint8_t> flc = still;
        flc[4] = 0x12;
        flc[5] = 0xAF;
        write_file(path("anim.flc"), flc);
        std::filesystem::create_directory(path("folder.fli"));
    }
    ~Files() { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const StillPicture picture = test_picture();

  private:
    std::string dir_;
};

std::vector<std::string> on_display(const Xvfb& x) {
    return {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
}

}  // namespace

TEST(Failures, AFileThatCannotBePlayedMapsNoWindowAndOneThatCanMapsIt) {
    Xvfb x(1920, 1080);
    ASSERT_TRUE(x.running());
    Files files;
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"missing.fli", "Can't find file\n"},
        {"folder.fli", "Can't find file\n"},
        {"anim.flc", "Not correct type of file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapWatch watch(x.display());
        ASSERT_TRUE(watch.ok());
        Child karvelo({KARVELO_BINARY, files.path(c.name)}, on_display(x));
        ASSERT_TRUE(karvelo.wait(10));
        EXPECT_EQ(karvelo.status(), 1);
        EXPECT_EQ(karvelo.out(), c.line);
        EXPECT_EQ(karvelo.err(), "");
        EXPECT_TRUE(watch.mapped().empty());
    }

    // The watch sees a window that is mapped: the program's own, once there is a picture.
    MapWatch watch(x.display());
    Child karvelo({KARVELO_BINARY, files.path("still.fli")}, on_display(x));
    ASSERT_TRUE(eventually(10, [&] { return !watch.mapped().empty(); }));
    std::string why = "no screenshot";
    eventually(5, [&] {
        const auto shot = grab_screen(x.display());
        if (shot) why = compare_screen(*shot, files.picture);
        return why.empty();
    });
    EXPECT_EQ(why, "");
    kill(karvelo.pid(), SIGTERM);
    ASSERT_TRUE(karvelo.wait(10));
    EXPECT_EQ(karvelo.status(), 0);
    EXPECT_EQ(watch.mapped().size(), 1u);
}

// From a limit too small for the program to be loaded at all up to one that is enough: each
// run that gets as far as the program itself ends with status 0 or 1 and at most one line it
// knows, the display given back.
TEST(Failures, UnderAnAddressSpaceLimitEveryRunEndsWithAStatusAndAKnownLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
    Xvfb x(1920, 1080);
    ASSERT_TRUE(x.running());
    Files files;
    constexpr size_t MIB = 1 << 20;
    constexpr size_t STEP = 256 << 10;

    // The smallest limit the loader can start the program under: below it, no code of the
    // program's runs and the loader's own message is all there is.
    size_t floor = 0;
    for (size_t limit = 4 * MIB; limit < 256 * MIB && floor == 0; limit += STEP) {
        Child version({KARVELO_BINARY, "--version"}, {}, limit);
        ASSERT_TRUE(version.wait(10));
        if (version.status() == 0) floor = limit;
    }
    ASSERT_NE(floor, 0u);

    const std::set<std::string> known = {"", "Pas de carte VGA.\n", "Out of memory\n"};
    std::set<std::string> seen;
    bool played = false;
    for (size_t limit = floor; limit <= floor + 24 * MIB; limit += STEP) {
        SCOPED_TRACE(std::to_string(limit / 1024) + " KiB");
        MapWatch watch(x.display());
        Child karvelo({KARVELO_BINARY, files.path("still.fli")}, on_display(x), limit);
        // Playing, it runs until stopped: stopped once its window is up.
        eventually(10, [&] { return !karvelo.running() || !watch.mapped().empty(); });
        const bool mapped = !watch.mapped().empty();
        if (karvelo.running()) kill(karvelo.pid(), SIGTERM);
        ASSERT_TRUE(karvelo.wait(10));
        EXPECT_TRUE(karvelo.status() == 0 || karvelo.status() == 1) << karvelo.status();
        EXPECT_TRUE(known.count(karvelo.out()) == 1) << karvelo.out();
        EXPECT_EQ(karvelo.err(), "");
        seen.insert(karvelo.out());
        if (karvelo.status() == 0 && mapped) played = true;
        // However it ended, nothing of it is left on the screen.
        EXPECT_TRUE(top_windows(x.display()).empty());
    }
    EXPECT_EQ(seen.count("Pas de carte VGA.\n"), 1u) << "no limit was too small for a window";
    EXPECT_TRUE(played) << "no limit was enough to play";
}

// Memory that runs out while the window is showing (here: a window made far larger than the
// room left for it) ends playback with "Out of memory", status 1, and the window gone.
TEST(Failures, MemoryRunningOutWhileTheWindowShowsClosesItAndSaysOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
    Xvfb x(1920, 1080);
    ASSERT_TRUE(x.running());
    Files files;
    const std::string title = "karvelo - " + files.path("still.fli");
    // The smallest limit, in steps of 1 MiB, under which the picture comes up at all.
    for (size_t limit = 16 << 20; limit < 256u << 20; limit += 1 << 20) {
        Child karvelo({KARVELO_BINARY, files.path("still.fli")}, on_display(x), limit);
        std::optional<WindowInfo> window;
        eventually(10, [&] {
            for (const WindowInfo& w : top_windows(x.display())) {
                if (w.title == title) window = w;
            }
            return window.has_value() || !karvelo.running();
        });
        if (!window) {
            ASSERT_TRUE(karvelo.wait(10));
            continue;
        }
        SCOPED_TRACE(std::to_string(limit >> 20) + " MiB");
        // Four times the screen's area: far more than the room the window keeps over.
        ASSERT_TRUE(
            xdotool(x.display(), {"windowsize", std::to_string(window->id), "3840", "2160"}));
        ASSERT_TRUE(karvelo.wait(10));
        EXPECT_EQ(karvelo.status(), 1);
        EXPECT_EQ(karvelo.out(), "Out of memory\n");
        EXPECT_EQ(karvelo.err(), "");
        EXPECT_TRUE(top_windows(x.display()).empty());
        return;
    }
    FAIL() << "no limit was enough to play";
}

namespace {

// The desktop entry's command for this file: its Exec line, the program's own path for
// karvelo and the file for %f.
std::vector<std::string> desktop_command(const std::string& file) {
    std::ifstream entry(KARVELO_DESKTOP_ENTRY);
    std::vector<std::string> args;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("Exec=", 0) != 0) continue;
        std::istringstream words(line.substr(5));
        for (std::string word; words >> word;) {
            args.push_back(word == "%f" ? file : args.empty() ? KARVELO_BINARY : word);
        }
    }
    return args;
}

// The OK button's middle: up the message window's middle column from its bottom edge, the
// first run of pixels unlike the window's own background.
std::optional<std::pair<int, int>> button_of(const std::string& display, const WindowInfo& box) {
    const auto shot = grab_screen(display);
    if (!shot) return std::nullopt;
    const int x = box.x + box.width / 2;
    const Rgb background = shot->at(box.x + 4, box.y + box.height - 4);
    int bottom = -1;
    for (int y = box.y + box.height - 4; y > box.y; --y) {
        const bool other = !(shot->at(x, y) == background);
        if (bottom < 0 && other) bottom = y;
        if (bottom >= 0 && !other) return std::pair{x, (y + bottom) / 2};
    }
    return std::nullopt;
}

}  // namespace

TEST(Failures, FromTheDesktopEntryAFailureIsShownInAWindowThatAKeyOrAClickCloses) {
    Xvfb x(1280, 800);
    ASSERT_TRUE(x.running());
    Files files;
    enum Dismiss { ESCAPE, RETURN, CLICK };
    const struct {
        const char* name;
        const char* line;
        Dismiss dismiss;
    } cases[] = {
        {"missing.fli", "Can't find file\n", ESCAPE},
        {"anim.flc", "Not correct type of file\n", RETURN},
        {"folder.fli", "Can't find file\n", CLICK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> command = desktop_command(files.path(c.name));
        ASSERT_GE(command.size(), 2u);
        Child karvelo(command, on_display(x));
        std::vector<WindowInfo> windows;
        // The message window, by its title (which may come a moment after the window).
        ASSERT_TRUE(eventually(10,
                               [&] {
                                   windows = top_windows(x.display());
                                   return windows.size() == 1 && windows[0].title == "karvelo";
                               }))
            << karvelo.out() << karvelo.err();
        // The line is on standard output all the same, and the program waits for the person.
        EXPECT_TRUE(eventually(5, [&] { return karvelo.out() == c.line; })) << karvelo.out();
        EXPECT_TRUE(karvelo.running());

        const WindowInfo& box = windows[0];
        if (c.dismiss == CLICK) {
            const auto button = button_of(x.display(), box);
            ASSERT_TRUE(button.has_value());
            ASSERT_TRUE(xdotool(x.display(), {"mousemove", std::to_string(button->first),
                                              std::to_string(button->second), "click", "1"}));
        } else {
            // Without a window manager the keys go to the window under the pointer.
            ASSERT_TRUE(xdotool(
                x.display(), {"mousemove", std::to_string(box.x + 10), std::to_string(box.y + 10),
                              "key", c.dismiss == ESCAPE ? "Escape" : "Return"}));
        }
        ASSERT_TRUE(karvelo.wait(10));
        EXPECT_EQ(karvelo.status(), 1);
        EXPECT_EQ(karvelo.out(), c.line);
        EXPECT_EQ(karvelo.err(), "");
        EXPECT_TRUE(top_windows(x.display()).empty());
    }
}

// What the message window says: the line, and for an FLC file the flitool command that makes
// an FLI file of it, ready to paste into a shell.
TEST(Failures, TheMessageWindowTellsHowToMakeAnFliFileOfAnFlcFile) {
    Files files;
    const std::string flc = files.path("anim.flc");
    EXPECT_EQ(linux_host::error_window_text(flc, "Not correct type of file"),
              "Not correct type of file\nThis is an FLC file. Make an FLI file of it with: "
              "flitool convert " +
                  flc + " " + files.path("anim.fli"));
    // Not an FLC file, or none at all: the line alone.
    EXPECT_EQ(linux_host::error_window_text(files.path("still.fli"), "Not correct type of file"),
              "Not correct type of file");
    EXPECT_EQ(linux_host::error_window_text(files.path("missing.flc"), "Can't find file"),
              "Can't find file");
    // A name a shell would split is quoted.
    const std::string spaced = files.path("my anim's.FLC");
    std::filesystem::copy_file(flc, spaced);
    const std::string text = linux_host::error_window_text(spaced, "Not correct type of file");
    EXPECT_NE(text.find("flitool convert '" + files.path("my anim'\\''s.FLC") + "' '" +
                        files.path("my anim'\\''s.fli") + "'"),
              std::string::npos)
        << text;
}
