// Whole files through read_frame, frame after frame as playback reads them, drawn into a
// picture of our own without waiting for the retrace, so that only reading and decoding count.
//
//   bench_whole_files FILE.fli ...           ten passes over every stored frame of each FILE;
//                                            the last line is "decode: N frames/s"
//   bench_whole_files --make DIR             writes the animations bench/run measures
//   bench_whole_files --peak KARVELO FILE    the real program's peak resident memory while it
//                                            plays FILE for two seconds
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform.h"
#include "encode.h"
#include "fli_writer.h"
#include "vpc_heap.h"
#include "player.h"

namespace {

using fli_writer::Bytes;

const int PASSES = 10;

struct Decoded {
    StatusCode status = ST_OK;
    long frames = 0;          // frames decoded over all passes
    int32_t frame_bytes = 0;  // one pass's frames, headers included
    double seconds = 0;
    size_t peak_heap = 0;
};

Decoded decode_file(const char* path) {
    Decoded d;
    AnimHeader header;
    const int16_t opened = open_animation(path, &header);
    if (opened < 0) {
        d.status = opened;
        return d;
    }
    const uint16_t handle = static_cast<uint16_t>(opened);
    const int32_t end = file_seek(handle, 0, SEEK_FROM_END);
    d.frame_bytes = end - ANIM_HEADER_SIZE;

    std::vector<uint8_t> pixels(SCREEN_BYTES), colours(COLOUR_MAP_BYTES);
    ScreenDesc screen = {SCREEN_HEIGHT, pixels.data(), colours.data()};
    // One pass that is not timed, so that the file is in the page cache and the caches are
    // warm; then the ten that count.
    const auto pass = [&](long* frames) {
        file_seek(handle, ANIM_HEADER_SIZE, SEEK_FROM_START);
        while (file_tell(handle) < end) {
            d.status = read_frame(handle, &screen, 0);
            if (d.status != ST_OK) return;
            ++*frames;
        }
    };
    long untimed = 0;
    vpc::heap_reset_peak();
    pass(&untimed);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < PASSES && d.status == ST_OK; ++i) pass(&d.frames);
    d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    d.peak_heap = vpc::heap_peak_bytes();
    file_close(handle);
    return d;
}

int report_files(int count, char** paths) {
    double rate = 0;
    for (int i = 0; i < count; ++i) {
        const Decoded d = decode_file(paths[i]);
        if (d.status != ST_OK) {
            std::printf("%s: %s\n", paths[i], status_text(d.status));
            return 1;
        }
        rate = d.frames / d.seconds;
        std::printf(
            "%s: %ld frames a pass, %d bytes, %d passes: %.0f frames/s, %.1f MB/s of frame data, "
            "peak heap %zu bytes\n",
            paths[i], d.frames / PASSES, d.frame_bytes, PASSES, rate,
            d.frame_bytes * static_cast<double>(PASSES) / d.seconds / 1e6, d.peak_heap);
    }
    std::printf("decode: %.0f frames/s\n", rate);
    return 0;
}

// Pictures drawn as animations are: a backdrop of bands and a shape that moves over it.
Bytes backdrop(int shift) {
    Bytes p(SCREEN_BYTES);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            p[y * SCREEN_WIDTH + x] = static_cast<uint8_t>(((x + shift) / 8 + y / 10) % 64);
        }
    }
    return p;
}

void draw_box(Bytes& p, int left, int top, int size, uint8_t colour) {
    for (int y = top; y < top + size && y < SCREEN_HEIGHT; ++y) {
        for (int x = left; x < left + size && x < SCREEN_WIDTH; ++x) {
            p[y * SCREEN_WIDTH + x] = colour;
        }
    }
}

Bytes noise(std::mt19937& random) {
    Bytes p(SCREEN_BYTES);
    for (uint8_t& b : p) b = static_cast<uint8_t>(random());
    return p;
}

Bytes grey_palette(int turn) {
    Bytes palette(COLOUR_MAP_BYTES);
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>((i + turn) % 64);
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = v;
    }
    return palette;
}

// Frames 1 to N and the ring frame back to picture 1; each change frame the smallest of LC,
// BRUN and COPY, as the tool that makes animations chooses.
Bytes animation(const std::vector<Bytes>& pictures, const std::vector<Bytes>& palettes) {
    fli_writer::Animation anim;
    anim.header.frames = static_cast<int16_t>(pictures.size());
    for (size_t i = 0; i <= pictures.size(); ++i) {
        const size_t at = i % pictures.size();
        fli_writer::Frame& frame = i == pictures.size() ? anim.add_ring() : anim.add_frame();
        const Bytes& before = i == 0 ? palettes[at] : palettes[i - 1];
        if (i == 0) {
            frame.chunk(CHUNK_COLOR, fli_writer::encode_color(palettes[0]));
        } else if (palettes[at] != before) {
            frame.chunk(CHUNK_COLOR, fli_writer::encode_color(palettes[at], before));
        }
        Bytes best = fli_writer::encode_brun(pictures[at]);
        uint16_t type = CHUNK_BRUN;
        if (i > 0) {
            Bytes lc = fli_writer::encode_lc(pictures[at], pictures[i - 1]);
            if (lc.size() < best.size()) best = std::move(lc), type = CHUNK_LC;
        }
        if (best.size() > SCREEN_BYTES) {
            best = fli_writer::encode_copy(pictures[at]);
            type = CHUNK_COPY;
        }
        frame.chunk(type, std::move(best));
    }
    return anim.bytes();
}

// Every frame as BRUN, or frame 1 as BRUN and the others as LC, so that a file measures one
// decoder.
Bytes animation_of(const std::vector<Bytes>& pictures, uint16_t type, int16_t speed) {
    fli_writer::Animation anim;
    anim.header.frames = static_cast<int16_t>(pictures.size());
    anim.header.speed = speed;
    for (size_t i = 0; i <= pictures.size(); ++i) {
        const Bytes& picture = pictures[i % pictures.size()];
        fli_writer::Frame& frame = i == pictures.size() ? anim.add_ring() : anim.add_frame();
        if (i == 0) frame.chunk(CHUNK_COLOR, fli_writer::encode_color(grey_palette(0)));
        if (i == 0 || type == CHUNK_BRUN) {
            frame.chunk(CHUNK_BRUN, fli_writer::encode_brun(picture));
        } else {
            frame.chunk(CHUNK_LC, fli_writer::encode_lc(picture, pictures[i - 1]));
        }
    }
    return anim.bytes();
}

// A full screen of runs and literals of 4 to 36 pixels in turn: about 16 packets a line.
Bytes runs_and_literals(std::mt19937& random) {
    Bytes p(SCREEN_BYTES);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        bool run = (y & 1) != 0;
        for (int x = 0; x < SCREEN_WIDTH; run = !run) {
            const int n = std::min<int>(SCREEN_WIDTH - x, 4 + static_cast<int>(random() % 33));
            const uint8_t value = static_cast<uint8_t>(random());
            for (int k = 0; k < n; ++k, ++x) {
                p[y * SCREEN_WIDTH + x] = run ? value : static_cast<uint8_t>(random());
            }
        }
    }
    return p;
}

// Runs of 2 to 121 pixels with one pixel in eight stray, as a drawn picture has: many short
// packets, about 14,000 a frame.
Bytes drawn(std::mt19937& random) {
    Bytes p(SCREEN_BYTES);
    for (size_t i = 0; i < p.size();) {
        const size_t n = std::min<size_t>(p.size() - i, 2 + random() % 120);
        const uint8_t v = static_cast<uint8_t>(random());
        for (size_t k = 0; k < n; ++k) p[i + k] = random() % 8 ? v : static_cast<uint8_t>(random());
        i += n;
    }
    return p;
}

// `before` with about three quarters of every line new, in pieces of 6 to 16 pixels
// between unchanged gaps of 2 to 6: about 21 LC packets a line.
Bytes changed_lines(const Bytes& before, std::mt19937& random) {
    Bytes p = before;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        int x = 2 + static_cast<int>(random() % 5);
        for (bool run = (y & 1) != 0; x < SCREEN_WIDTH; run = !run) {
            const int n = std::min<int>(SCREEN_WIDTH - x, 6 + static_cast<int>(random() % 11));
            uint8_t value = static_cast<uint8_t>(random());
            for (int k = 0; k < n; ++k, ++x) {
                uint8_t& b = p[y * SCREEN_WIDTH + x];
                if (!run) value = static_cast<uint8_t>(random());
                // A pixel that kept its value would end the change there.
                b = value == b ? static_cast<uint8_t>(value + 1) : value;
            }
            x += 2 + static_cast<int>(random() % 5);
        }
    }
    return p;
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

int make_files(const std::string& dir) {
    const int frames = 32;
    std::vector<Bytes> box, scroll, static_noise, palettes, turning;
    std::mt19937 random(1);
    for (int f = 0; f < frames; ++f) {
        Bytes p = backdrop(0);
        draw_box(p, 8 * f, 60 + f, 40, 255);
        box.push_back(std::move(p));
        scroll.push_back(backdrop(3 * f));
        static_noise.push_back(noise(random));
        palettes.push_back(grey_palette(0));
        turning.push_back(grey_palette(f));
    }
    // A small shape moving: LC of a few lines a frame.
    write_file(dir + "/box.fli", animation(box, palettes));
    // The whole picture moving, its palette turning: large LC or BRUN and a COLOR each frame.
    write_file(dir + "/scroll.fli", animation(scroll, turning));
    // Nothing to compress: COPY every frame.
    write_file(dir + "/noise.fli", animation(static_noise, palettes));
    // One decoder each, the whole screen every frame, at speed 2 (27.9 ms a frame).
    std::vector<Bytes> brun, lc{runs_and_literals(random)}, drawn_brun;
    for (int f = 0; f < frames; ++f) brun.push_back(runs_and_literals(random));
    for (int f = 0; f < frames; ++f) drawn_brun.push_back(drawn(random));
    for (int f = 1; f < frames; ++f) lc.push_back(changed_lines(lc.back(), random));
    write_file(dir + "/brun.fli", animation_of(brun, CHUNK_BRUN, 2));
    write_file(dir + "/lc.fli", animation_of(lc, CHUNK_LC, 2));
    write_file(dir + "/drawn.fli", animation_of(drawn_brun, CHUNK_BRUN, 2));
    return 0;
}

int peak_memory(const char* program, const char* file) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execl(program, program, file, static_cast<char*>(nullptr));
        _exit(127);
    }
    sleep(2);
    // SIGTERM comes in as Ctrl+C: the player stops as on a key, puts the display back and
    // ends by the signal.
    kill(child, SIGTERM);
    int status = 0;
    rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child ||
        !(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))) {
        std::printf("peak memory: %s did not end normally\n", program);
        return 1;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        std::printf("peak memory: %s did not play (exit status %d)\n", program,
                    WEXITSTATUS(status));
        return 1;
    }
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--make" && argc == 3) return make_files(argv[2]);
    if (first == "--peak" && argc == 4) return peak_memory(argv[2], argv[3]);
    if (argc >= 2 && first.rfind("--", 0) != 0) return report_files(argc - 1, argv + 1);
    std::fprintf(stderr,
                 "usage: bench_whole_files FILE.fli ... | --make DIR | --peak KARVELO FILE\n");
    return 2;
}
