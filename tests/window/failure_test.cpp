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

#include "linux_error_dialog.h"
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
    EXPECT_EQ(karvelo.status(), -SIGTERM);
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
        // Playing, it runs until stopped: stopped once its window is up, and then it ends by
        // the signal.
        eventually(10, [&] { return !karvelo.running() || !watch.mapped().empty(); });
        const bool mapped = !watch.mapped().empty();
        const bool stopped = karvelo.running();
        if (stopped) kill(karvelo.pid(), SIGTERM);
        ASSERT_TRUE(karvelo.wait(10));
        EXPECT_TRUE(karvelo.status() == 0 || karvelo.status() == 1 ||
                    (stopped && karvelo.status() == -SIGTERM))
            << karvelo.status();
        EXPECT_TRUE(known.count(karvelo.out()) == 1) << karvelo.out();
        EXPECT_EQ(karvelo.err(), "");
        seen.insert(karvelo.out());
        if (karvelo.status() != 1 && mapped) played = true;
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

// With no window manager (Xvfb alone) and no dialog tool on PATH, karvelo's own window:
// it takes the keyboard itself, wherever the pointer is, and Esc, Enter, Space or a click
// closes it. A long name is wrapped to a window that fits the screen.
TEST(Failures, FromTheDesktopEntryAFailureIsShownInAWindowThatAKeyOrAClickCloses) {
    Xvfb x(1280, 800);
    ASSERT_TRUE(x.running());
    Files files;
    const std::string long_name = std::string(200, 'n') + ".fli";
    enum Dismiss { ESCAPE, RETURN, SPACE, CLICK };
    const struct {
        std::string name;
        const char* line;
        Dismiss dismiss;
    } cases[] = {
        {"missing.fli", "Can't find file\n", ESCAPE},
        {"anim.flc", "Not correct type of file\n", RETURN},
        {long_name, "Can't find file\n", SPACE},
        {"folder.fli", "Can't find file\n", CLICK},
    };
    std::vector<std::string> env = on_display(x);
    env.push_back("PATH=" + files.path("no-tools"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        const std::vector<std::string> command = desktop_command(files.path(c.name));
        ASSERT_GE(command.size(), 2u);
        Child karvelo(command, env);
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
        EXPECT_LE(box.width, x.width());
        if (c.dismiss == CLICK) {
            const auto button = button_of(x.display(), box);
            ASSERT_TRUE(button.has_value());
            ASSERT_TRUE(xdotool(x.display(), {"mousemove", std::to_string(button->first),
                                              std::to_string(button->second), "click", "1"}));
        } else {
            // The pointer away from the window: the keys go to the window that has the focus.
            ASSERT_TRUE(xdotool(x.display(), {"mousemove", "0", "0", "key",
                                              c.dismiss == ESCAPE   ? "Escape"
                                              : c.dismiss == RETURN ? "Return"
                                                                    : "space"}));
        }
        ASSERT_TRUE(karvelo.wait(10));
        EXPECT_EQ(karvelo.status(), 1);
        EXPECT_EQ(karvelo.out(), c.line);
        EXPECT_EQ(karvelo.err(), "");
        EXPECT_TRUE(top_windows(x.display()).empty());
    }
}

// Where the desktop has zenity, it shows the failure: as an error, titled karvelo, the text
// given as one argument (never through a shell, whatever the name holds), and the line
// still on standard output alone. Here a stand-in zenity that records its arguments.
TEST(Failures, TheDesktopsDialogToolIsGivenTheFileAndTheLineAsArguments) {
    Xvfb x(640, 480);
    ASSERT_TRUE(x.running());
    Files files;
    const std::string tools = files.path("tools");
    std::filesystem::create_directory(tools);
    const std::string said = files.path("said");
    {
        std::ofstream zenity(tools + "/zenity");
        zenity << "#!/bin/sh\nprintf '%s\\n--\\n' \"$@\" >\"$SAID\"\necho noise\n";
    }
    std::filesystem::permissions(tools + "/zenity", std::filesystem::perms::owner_all);
    // A name with a shell's specials and a byte that is no UTF-8.
    const std::string name = files.path("$(touch gotcha) \xE9t\xE9.flc");
    std::filesystem::copy_file(files.path("anim.flc"), name);
    std::vector<std::string> env = on_display(x);
    env.push_back("PATH=" + tools + ":/usr/bin:/bin");
    env.push_back("SAID=" + said);
    env.push_back("LANG=C");
    Child karvelo(desktop_command(name), env);
    ASSERT_TRUE(karvelo.wait(10));
    EXPECT_EQ(karvelo.status(), 1);
    EXPECT_EQ(karvelo.out(), "Not correct type of file\n");
    std::ifstream in(said);
    std::vector<std::string> args;
    std::string arg;
    for (std::string line; std::getline(in, line);) {
        if (line == "--") {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += (arg.empty() ? "" : "\n") + line;
        }
    }
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[0], "--error");
    EXPECT_EQ(args[1], "--title=karvelo");
    const std::string text = linux_host::error_window_text(name, "Not correct type of file");
    EXPECT_EQ(args.back(), "--text=" + text);
    EXPECT_NE(text.find(files.path("$(touch gotcha) \\xE9t\\xE9.flc\nNot correct type of file")),
              std::string::npos)
        << text;
    EXPECT_FALSE(std::filesystem::exists("gotcha"));
}

// What the message window says: the file's name, the line, and for an FLC file the flitool
// command that makes an FLI file of it, ready to paste into a shell.
TEST(Failures, TheMessageWindowNamesTheFileAndTellsHowToMakeAnFliFileOfAnFlcFile) {
    Files files;
    const std::string flc = files.path("anim.flc");
    EXPECT_EQ(linux_host::error_window_text(flc, "Not correct type of file"),
              flc +
                  "\nNot correct type of file\n\nThis is an FLC file. Make an FLI file of it "
                  "with:\nflitool convert " +
                  flc + " " + files.path("anim.fli"));
    // Not an FLC file, or none at all: the name and the line.
    EXPECT_EQ(linux_host::error_window_text(files.path("still.fli"), "Not correct type of file"),
              files.path("still.fli") + "\nNot correct type of file");
    EXPECT_EQ(linux_host::error_window_text(files.path("missing.flc"), "Can't find file"),
              files.path("missing.flc") + "\nCan't find file");
    // A name a shell would split is quoted; one with bytes that are no text is spelled out
    // for bash, and shown with those bytes as \xNN.
    const struct {
        std::string name;
        std::string shown;
        std::string quoted;
    } names[] = {
        {"my anim's.FLC", "my anim's.FLC",
         "'" + files.path("my anim'\\''s.FLC") + "' '" + files.path("my anim'\\''s.fli") + "'"},
        {"\xE9t\xE9 \\.flc", "\\xE9t\\xE9 \\.flc",
         "$'" + files.path("\\xE9t\\xE9 \\\\.flc") + "' $'" + files.path("\\xE9t\\xE9 \\\\.fli") +
             "'"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.shown);
        const std::string path = files.path(n.name);
        std::filesystem::copy_file(flc, path);
        const std::string text = linux_host::error_window_text(path, "Not correct type of file");
        EXPECT_EQ(text.substr(0, text.find('\n')), files.path(n.shown));
        EXPECT_NE(text.find("flitool convert " + n.quoted), std::string::npos) << text;
    }
}

// The window's lines: a name longer than a line is cut where it must be and loses nothing.
TEST(Failures, TheOwnWindowWrapsLongNamesWithoutLosingACharacter) {
    const std::string name = "/home/user/" + std::string(150, 'x') +
                             "/caf\xC3\xA9"
                             " anim.fli";
    const auto lines = linux_host::dialog_lines(name + "\nCan't find file", 60);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size() - (line.find("\xC3") != std::string::npos ? 1 : 0), 60u) << line;
        joined += line;
    }
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "Can't find file");
    // Cut inside the name, where it has no space near the end of a line: nothing is lost.
    EXPECT_EQ(joined, name + "Can't find file");
}
