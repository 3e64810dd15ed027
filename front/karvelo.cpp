/*
 * Prints the banner unless given exactly one argument; otherwise it holds the current video mode,
 * switches to 320x200, plays the file and puts the held mode back.
 */
#include "karvelo.h"

#include "platform.h"
#include "player.h"
#include "video_mode.h"

namespace {

// Code page 437: 82h is e acute, 85h a grave, 88h e circumflex.
const char* const banner[] = {
    "",
    "Visualiseur d'animations au format FLI 320x200 d'AutoDesk Inc.",
    "Lecture plein \x82"
    "cran, en boucle, \x85 la vitesse du fichier.",
    "Une touche arr\x88te l'animation et rend l'\x82"
    "cran d'origine.",
    "",
    "Syntaxe : karvelo anim.fli",
};

}  // namespace

int karvelo_main(int argc, char** argv) {
    if (argc != 2) {
        for (const char* line : banner) write_line(line);
        return 0;
    }

    const uint16_t held_mode = video_get_mode();
    video_set_mode(MODE_VGA_256);
    // Setting a mode reports no failure, so the mode is read back to learn whether it took.
    if (video_get_mode() != MODE_VGA_256) {
        write_line("Pas de carte VGA.");
        return 1;
    }

    const StatusCode status = play_until_key(argv[1]);
    // Restored before the status is looked at, so a failure message is written in the user's own
    // mode.
    video_set_mode(held_mode);
    if (status < 0) {
        write_line(status_text(status));
        return 1;
    }
    return 0;
}
