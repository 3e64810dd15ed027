// The software road's work for one picture: VGA memory and DAC to 32-bit colours, and the
// crisp scale into the picture's place on common screens (every row changed, as at speed 0
// with a new picture each frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host_picture_scaler.h"

namespace {

std::vector<uint32_t> noise_picture() {
    std::mt19937 random(3);
    std::vector<uint32_t> p(picture::WIDTH * picture::HEIGHT);
    for (uint32_t& v : p) v = random() | 0xFF000000u;
    return p;
}

// Arguments: the place's width and height (4:3 on 1366x768, 1920x1080, 3840x2160).
void BM_scale_whole_picture(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<uint32_t> pic = noise_picture();
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    picture::PictureScaler scaler;
    scaler.resize(width, height);
    std::array<bool, picture::HEIGHT> all;
    all.fill(true);
    for (auto _ : state) {
        scaler.scale(pic.data(), all, reinterpret_cast<uint8_t*>(out.data()), width * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_scale_whole_picture)->Args({1024, 768})->Args({1440, 1080})->Args({2880, 2160});

void BM_colours_new_picture(benchmark::State& state) {
    std::mt19937 random(5);
    std::vector<uint8_t> a(64000), b(64000), dac(768);
    for (uint8_t& v : a) v = static_cast<uint8_t>(random());
    for (uint8_t& v : b) v = static_cast<uint8_t>(random());
    for (uint8_t& v : dac) v = static_cast<uint8_t>(random() & 63);
    picture::PictureColours colours;
    uint32_t palette[256];
    bool flip = false;
    for (auto _ : state) {
        picture::dac_palette(dac.data(), {}, palette);
        benchmark::DoNotOptimize(colours.update((flip ? a : b).data(), palette));
        flip = !flip;
    }
}
BENCHMARK(BM_colours_new_picture);

}  // namespace

BENCHMARK_MAIN();
