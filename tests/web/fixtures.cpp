// The files the page's browser tests play, and the pictures they must see: made here with
// the project's own writer so that each test shows what it depends on.
//
//   web_fixtures DIR    writes into DIR:
//     demo-1.rgb        the demo's first picture, 320x200, three bytes a pixel
//     demo-still.fli    that picture alone, never changing
//     grid.fli          three pictures of fine detail in many colours, speed 5
//     grid-1.rgb        its first picture
//     still.fli         one picture that never changes
//     cut.fli           grid.fli cut short inside its first frame
//     steps.fli         ten such pictures, each with a corner of its own colour, speed 5
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "animation.h"
#include "atomic_file.h"
#include "demo_pictures.h"
#include "fli_writer.h"
#include "picture.h"

namespace {

// Single-pixel detail that any blur or misplaced pixel would show: one-pixel checks, a
// ramp of colours across, diagonal lines, and a frame around the edge.
Picture grid_picture(int t) {
    Picture p;
    for (int i = 0; i < 256; ++i) {
        p.palette[3 * i] = static_cast<uint8_t>((i * 7 + t * 11) % 64);
        p.palette[3 * i + 1] = static_cast<uint8_t>((i * 13) % 64);
        p.palette[3 * i + 2] = static_cast<uint8_t>((i * 29 + 5) % 64);
    }
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            uint8_t colour;
            if (x == 0 || y == 0 || x == PICTURE_WIDTH - 1 || y == PICTURE_HEIGHT - 1) {
                colour = 255;
            } else if (y < 40) {
                colour = static_cast<uint8_t>(((x + y + t) & 1) ? 1 + t : 200);
            } else if (y < 120) {
                colour = static_cast<uint8_t>((x + 3 * t) % 250);
            } else {
                colour = static_cast<uint8_t>((x + y) % 9 == 0   ? 100 + t
                                              : (x - y) % 7 == 0 ? 2
                                                                 : 50);
            }
            p.pixels[y * PICTURE_WIDTH + x] = colour;
        }
    }
    return p;
}

std::vector<uint8_t> rgb(const Picture& p) {
    return picture_to_rgb(p.pixels.data(), p.palette.data());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_fixtures DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const auto write = [&dir](const char* name, const std::vector<uint8_t>& bytes) {
        write_file_atomically(dir + name, bytes, false);
    };
    try {
        write("demo-1.rgb", rgb(demo_picture(0)));
        write("demo-still.fli", encode_animation({demo_picture(0)}, 5, nullptr, nullptr));
        std::vector<Picture> grid;
        for (int t = 0; t < 3; ++t) grid.push_back(grid_picture(t));
        const std::vector<uint8_t> grid_file = encode_animation(grid, 5, nullptr, nullptr);
        write("grid.fli", grid_file);
        write("grid-1.rgb", rgb(grid[0]));
        write("still.fli", encode_animation({grid[0]}, 5, nullptr, nullptr));
        // The top left corner's colour (255) tells the ten pictures apart.
        std::vector<Picture> steps;
        for (int t = 0; t < 10; ++t) steps.push_back(grid_picture(t));
        write("steps.fli", encode_animation(steps, 5, nullptr, nullptr));
        // The header and half of the first frame.
        write("cut.fli", fli_writer::cut(grid_file, 128 + 5000));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "web_fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
