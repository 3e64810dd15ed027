// The chunk decoders on full-screen chunks, beside memcpy and memset of one picture.
// Bytes per second count the picture's bytes (the colour map's for COLOR); frames per second
// count chunks decoded.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "decoders.h"
#include "encode.h"
#include "fli.h"
#include "machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs of a few to a few hundred pixels with some noise, as drawn pictures have; or pure
// noise, where every packet is a literal.
Bytes picture(unsigned seed, bool noise) {
    std::mt19937 rng(seed);
    Bytes p(SCREEN_BYTES);
    for (size_t i = 0; i < p.size();) {
        const size_t n = std::min<size_t>(p.size() - i, noise ? 1 : 2 + rng() % 120);
        const uint8_t v = static_cast<uint8_t>(rng());
        for (size_t k = 0; k < n; ++k) p[i + k] = rng() % 8 ? v : static_cast<uint8_t>(rng());
        i += n;
    }
    return p;
}

void count(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_memcpy(benchmark::State& state) {
    Bytes src = picture(1, false), dst(SCREEN_BYTES);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), SCREEN_BYTES);
        benchmark::ClobberMemory();
    }
    count(state, SCREEN_BYTES);
}

void BM_memset(benchmark::State& state) {
    Bytes dst(SCREEN_BYTES);
    for (auto _ : state) {
        std::memset(dst.data(), 0, SCREEN_BYTES);
        benchmark::ClobberMemory();
    }
    count(state, SCREEN_BYTES);
}

void BM_decode_copy(benchmark::State& state) {
    Bytes src = fli_writer::encode_copy(picture(1, false)), dst(SCREEN_BYTES);
    for (auto _ : state) {
        decode_copy(far_from_near(src.data()), static_cast<uint16_t>(src.size()),
                    far_from_near(dst.data()), 32000);
        benchmark::ClobberMemory();
    }
    count(state, SCREEN_BYTES);
}

void BM_decode_black(benchmark::State& state) {
    Bytes dst(SCREEN_BYTES, 1);
    for (auto _ : state) {
        decode_black(far_from_near(dst.data()), 32000);
        benchmark::ClobberMemory();
    }
    count(state, SCREEN_BYTES);
}

void BM_decode_brun(benchmark::State& state) {
    const Bytes payload = fli_writer::encode_brun(picture(2, state.range(0) != 0));
    Bytes dst(SCREEN_BYTES);
    state.SetLabel(std::to_string(payload.size()) + " byte payload");
    for (auto _ : state) {
        decode_brun(far_from_near(payload.data()), static_cast<uint16_t>(payload.size()),
                    far_from_near(dst.data()), SCREEN_HEIGHT);
        benchmark::ClobberMemory();
    }
    count(state, SCREEN_BYTES);
}

// Every line changed against the picture before it: the whole screen redrawn as changes.
void BM_decode_lc(benchmark::State& state) {
    const bool noise = state.range(0) != 0;
    const Bytes before = picture(3, noise), after = picture(4, noise);
    const Bytes payload = fli_writer::encode_lc(after, before);
    Bytes dst = before;
    state.SetLabel(std::to_string(payload.size()) + " byte payload");
    for (auto _ : state) {
        decode_lc(far_from_near(payload.data()), static_cast<uint16_t>(payload.size()),
                  far_from_near(dst.data()));
        benchmark::ClobberMemory();
    }
    count(state, SCREEN_BYTES);
}

Bytes all_colours() {
    Bytes palette(COLOUR_MAP_BYTES);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
    return fli_writer::encode_color(palette);
}

void BM_decode_color(benchmark::State& state) {
    const Bytes payload = all_colours();
    Bytes map(COLOUR_MAP_BYTES);
    for (auto _ : state) {
        decode_color(far_from_near(payload.data()), static_cast<uint16_t>(payload.size()),
                     far_from_near(map.data()));
        benchmark::ClobberMemory();
    }
    count(state, COLOUR_MAP_BYTES);
}

// Through the virtual PC's ports, so this measures the port path as much as the decoder.
void BM_decode_color_to_dac(benchmark::State& state) {
    testing_pc::TestMachine machine;
    const Bytes payload = all_colours();
    for (auto _ : state) {
        decode_color_to_dac(far_from_near(payload.data()), static_cast<uint16_t>(payload.size()));
    }
    count(state, COLOUR_MAP_BYTES);
}

}  // namespace

BENCHMARK(BM_memcpy);
BENCHMARK(BM_memset);
BENCHMARK(BM_decode_copy);
BENCHMARK(BM_decode_black);
BENCHMARK(BM_decode_brun)->ArgName("noise")->Arg(0)->Arg(1);
BENCHMARK(BM_decode_lc)->ArgName("noise")->Arg(0)->Arg(1);
BENCHMARK(BM_decode_color);
BENCHMARK(BM_decode_color_to_dac);

BENCHMARK_MAIN();
