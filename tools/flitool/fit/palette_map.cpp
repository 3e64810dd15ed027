#include "fit/palette_map.h"

#include <optional>
#include <algorithm>
#include <utility>
#include <vector>

#include "tool_error.h"

namespace {

// A 6-bit colour as one number: red << 12 | green << 6 | blue.
using Colour = uint32_t;

Colour pack(uint8_t r, uint8_t g, uint8_t b) {
    return Colour(r) << 12 | Colour(g) << 6 | b;
}

Colour entry(const std::array<uint8_t, 768>& palette, int i) {
    return pack(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
}

void set_entry(std::array<uint8_t, 768>& palette, int i, Colour c) {
    palette[3 * i] = static_cast<uint8_t>(c >> 12 & 63);
    palette[3 * i + 1] = static_cast<uint8_t>(c >> 6 & 63);
    palette[3 * i + 2] = static_cast<uint8_t>(c & 63);
}

// The frame's colours: each pixel as an id into `colours`, ids in order of first appearance.
struct Wanted {
    std::vector<uint8_t> ids;
    std::vector<Colour> colours;
    std::vector<std::pair<Colour, uint8_t>> sorted;  // each colour and its id, by colour

    // The id of colour c, or -1 where the frame does not want it.
    int id_of(Colour c) const {
        const auto it =
            std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(c, uint8_t{0}));
        return it != sorted.end() && it->first == c ? it->second : -1;
    }
};

Wanted wanted_colours(const SourcePicture& frame, const std::string& name) {
    // Ids by colour, for all 2^18 colours; only the entries set are put back afterwards.
    thread_local std::vector<int16_t> id_by_colour(1 << 18, -1);
    Wanted w;
    w.ids.resize(SCREEN_BYTES);
    auto id_for = [&](Colour c) {
        int16_t& id = id_by_colour[c];
        if (id < 0) {
            if (w.colours.size() == 256) {
                for (Colour seen : w.colours) id_by_colour[seen] = -1;
                throw ToolError(name +
                                ": more than 256 colours in the frame (counted in 6-bit "
                                "VGA values)");
            }
            id = static_cast<int16_t>(w.colours.size());
            w.colours.push_back(c);
        }
        return static_cast<uint8_t>(id);
    };
    if (frame.paletted) {
        // Each index's colour looked up once, at its first pixel.
        std::array<int16_t, 256> id_of_index;
        id_of_index.fill(-1);
        for (int p = 0; p < SCREEN_BYTES; ++p) {
            const uint8_t index = frame.indices[p];
            if (id_of_index[index] < 0) {
                const uint8_t* v = &frame.palette[3 * index];
                id_of_index[index] = id_for(pack(to_vga(v[0]), to_vga(v[1]), to_vga(v[2])));
            }
            w.ids[p] = static_cast<uint8_t>(id_of_index[index]);
        }
    } else {
        for (int p = 0; p < SCREEN_BYTES; ++p) {
            const uint8_t* v = &frame.rgb[3 * p];
            w.ids[p] = id_for(pack(to_vga(v[0]), to_vga(v[1]), to_vga(v[2])));
        }
    }
    for (size_t id = 0; id < w.colours.size(); ++id) {
        id_by_colour[w.colours[id]] = -1;
        w.sorted.emplace_back(w.colours[id], static_cast<uint8_t>(id));
    }
    std::sort(w.sorted.begin(), w.sorted.end());
    return w;
}

Picture as_stored(const SourcePicture& frame, const Picture* previous) {
    Picture out;
    if (previous) out.palette = previous->palette;
    for (int i = 0; i < frame.palette_entries && i < 256; ++i)
        for (int c = 0; c < 3; ++c) out.palette[3 * i + c] = to_vga(frame.palette[3 * i + c]);
    out.pixels = frame.indices;
    return out;
}

Picture by_first_appearance(const Wanted& w) {
    Picture out;
    for (size_t id = 0; id < w.colours.size(); ++id)
        set_entry(out.palette, static_cast<int>(id), w.colours[id]);
    for (int p = 0; p < SCREEN_BYTES; ++p) out.pixels[p] = static_cast<uint8_t>(w.ids[p]);
    return out;
}

// stays[i * 256 + id]: pixels that had index i before and want colour id now.
std::vector<int> count_stays(const Wanted& w, const Picture& previous) {
    std::vector<int> stays(256 * 256, 0);
    for (int p = 0; p < SCREEN_BYTES; ++p) ++stays[previous.pixels[p] * 256 + w.ids[p]];
    return stays;
}

// Gives each pixel its old index where that index now holds the wanted colour, otherwise the
// index of that colour that keeps the most pixels where they are.
Picture finish(const Wanted& w, const Picture& previous, const std::array<Colour, 256>& colour_of,
               const std::vector<int>& stays) {
    Picture out;
    out.palette = previous.palette;
    std::vector<int> home(w.colours.size(), -1);
    for (int i = 0; i < 256; ++i) {
        if (colour_of[i] != entry(previous.palette, i)) set_entry(out.palette, i, colour_of[i]);
        const int id = w.id_of(colour_of[i]);
        if (id < 0) continue;
        if (home[id] < 0 || stays[i * 256 + id] > stays[home[id] * 256 + id]) home[id] = i;
    }
    for (int p = 0; p < SCREEN_BYTES; ++p) {
        const uint8_t old = previous.pixels[p];
        const int id = w.ids[p];
        out.pixels[p] = colour_of[old] == w.colours[id] ? old : static_cast<uint8_t>(home[id]);
    }
    return out;
}

// Colours keep the indices they had; new colours take indices whose colour went away.
Picture colour_stable(const Wanted& w, const Picture& previous, const std::vector<int>& stays) {
    std::array<Colour, 256> colour_of;
    std::array<int, 256> id_at;                     // the wanted id of each index's colour, or -1
    std::vector<int> holder(w.colours.size(), -1);  // the index kept for each wanted colour
    for (int i = 0; i < 256; ++i) {
        colour_of[i] = entry(previous.palette, i);
        id_at[i] = w.id_of(colour_of[i]);
        const int id = id_at[i];
        if (id >= 0 && (holder[id] < 0 || stays[i * 256 + id] > stays[holder[id] * 256 + id]))
            holder[id] = i;
    }
    std::vector<int> spare;
    for (int i = 0; i < 256; ++i)
        if (id_at[i] < 0) spare.push_back(i);
    for (int i = 0; i < 256; ++i)  // duplicates of a wanted colour, if indices run short
        if (id_at[i] >= 0 && holder[id_at[i]] != i) spare.push_back(i);
    size_t next = 0;
    for (size_t id = 0; id < w.colours.size(); ++id)
        if (holder[id] < 0) {
            const int i = spare[next++];
            colour_of[i] = w.colours[id];
            holder[id] = i;
        }
    return finish(w, previous, colour_of, stays);
}

// Pixels keep their indices and the palette changes under them: a colour cycle then costs a
// COLOR chunk instead of a picture's worth of changed pixels. Fails when indices run short.
std::optional<Picture> index_stable(const Wanted& w, const Picture& previous,
                                    const std::vector<int>& stays) {
    const size_t k = w.colours.size();
    std::array<Colour, 256> colour_of;
    std::vector<bool> available(k, false);
    for (int i = 0; i < 256; ++i) {
        colour_of[i] = entry(previous.palette, i);
        int best = -1;
        for (size_t id = 0; id < k; ++id)
            if (stays[i * 256 + id] > 0 &&
                (best < 0 || stays[i * 256 + id] > stays[i * 256 + best]))
                best = static_cast<int>(id);
        if (best >= 0) {
            const int kept = w.id_of(colour_of[i]);
            const int keep = kept < 0 ? 0 : stays[i * 256 + kept];
            if (keep + 3 < stays[i * 256 + best]) colour_of[i] = w.colours[best];
        }
        const int id = w.id_of(colour_of[i]);
        if (id >= 0) available[id] = true;
    }
    std::vector<int> spare;
    for (int i = 0; i < 256; ++i)
        if (w.id_of(colour_of[i]) < 0) spare.push_back(i);
    size_t next = 0;
    for (size_t id = 0; id < k; ++id)
        if (!available[id]) {
            if (next == spare.size()) return std::nullopt;
            colour_of[spare[next++]] = w.colours[id];
        }
    return finish(w, previous, colour_of, stays);
}

// One colour throughout: index 0, so that the picture is a BLACK chunk.
Picture single_colour(const Wanted& w, const Picture& previous) {
    Picture out;
    out.palette = previous.palette;
    set_entry(out.palette, 0, w.colours[0]);
    return out;
}

}  // namespace

bool fits_vga_palette(const std::vector<uint8_t>& rgb) {
    std::vector<bool> seen(1 << 18, false);
    int count = 0;
    for (int p = 0; p < SCREEN_BYTES; ++p) {
        const Colour c = pack(to_vga(rgb[3 * p]), to_vga(rgb[3 * p + 1]), to_vga(rgb[3 * p + 2]));
        if (!seen[c]) {
            seen[c] = true;
            if (++count > 256) return false;
        }
    }
    return true;
}

long change_cost(const Picture& before, const Picture& after) {
    long cost = 0;
    bool black = true;
    for (int p = 0; p < SCREEN_BYTES; ++p) {
        cost += before.pixels[p] != after.pixels[p];
        black = black && after.pixels[p] == 0;
    }
    if (black && cost > 6) cost = 6;  // a BLACK chunk, whatever was there before
    for (int i = 0; i < 256; ++i)
        if (entry(before.palette, i) != entry(after.palette, i)) cost += 3;
    return cost;
}

Picture map_frame(const SourcePicture& frame, const Picture* previous, const std::string& name) {
    const Wanted w = wanted_colours(frame, name);
    if (previous == nullptr)
        return frame.paletted ? as_stored(frame, nullptr) : by_first_appearance(w);

    std::vector<Picture> candidates;
    if (frame.paletted) candidates.push_back(as_stored(frame, previous));
    const std::vector<int> stays = count_stays(w, *previous);
    candidates.push_back(colour_stable(w, *previous, stays));
    if (auto p = index_stable(w, *previous, stays)) candidates.push_back(std::move(*p));
    if (w.colours.size() == 1) candidates.push_back(single_colour(w, *previous));

    size_t best = 0;
    long best_cost = change_cost(*previous, candidates[0]);
    // A paletted frame keeps the indices it came with unless another mapping is less than
    // half as dear: the costs are rough, and a frame's own indices are what keep a sequence
    // alike from frame to frame, as those of an exported animation do.
    if (frame.paletted) best_cost /= 2;
    for (size_t c = 1; c < candidates.size(); ++c) {
        const long cost = change_cost(*previous, candidates[c]);
        if (cost < best_cost) {
            best = c;
            best_cost = cost;
        }
    }
    return std::move(candidates[best]);
}
