// The real program in its window: the keys a PC's BIOS keeps from a DOS program leave
// playback running, as on DOS, and an ordinary key after them stops it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "still_picture.h"
#include "x_session.h"

using namespace window_test;

TEST(StopKeys, F11F12AndTheOtherEnhancedKeysLeavePlaybackRunning) {
    Xvfb x(640, 480);
    ASSERT_TRUE(x.running());
    std::string pattern = (std::filesystem::temp_directory_path() / "karvelo-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    const StillPicture picture = test_picture();
    write_file(dir + "/still.fli", still_fli(picture, 5));

    Child karvelo({KARVELO_BINARY, dir + "/still.fli"},
                  {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
    std::string why = "no screenshot";
    eventually(5, [&] {
        const auto shot = grab_screen(x.display());
        if (shot) why = compare_screen(*shot, picture);
        return why.empty();
    });
    ASSERT_EQ(why, "") << karvelo.out() << karvelo.err();

    // Xvfb starts with Num Lock off: keypad 5 is one of them, keypad 1 is End.
    for (const char* key :
         {"F11", "F12", "shift+F12", "ctrl+F11", "alt+F12", "ctrl+Up", "ctrl+Delete", "KP_Begin"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(xdotool(x.display(), {"key", key}));
        EXPECT_FALSE(karvelo.wait(0.3)) << "stopped by " << key;
    }
    ASSERT_TRUE(xdotool(x.display(), {"key", "KP_End"}));
    ASSERT_TRUE(karvelo.wait(10));
    EXPECT_EQ(karvelo.status(), 0);
    EXPECT_EQ(karvelo.out(), "");
    std::filesystem::remove_all(dir);
}
