// The software road: the picture scaled by karvelo itself straight into the window's surface,
// once per changed picture, and only the rows that changed sent to the screen. The black bars
// are painted when the surface is made (first, and after a size change), never per picture.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "host_picture_scaler.h"
#include "linux_road.h"

namespace linux_host {
namespace {

class SurfaceRoad : public WindowRoad {
  public:
    explicit SurfaceRoad(SDL_Window* window) : window_(window) {}
    ~SurfaceRoad() override {
        if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
    }
    SurfaceRoad(const SurfaceRoad&) = delete;
    SurfaceRoad& operator=(const SurfaceRoad&) = delete;

    bool start() { return make_surface() && paint_all(); }
    void show(const uint8_t* pixels, const uint8_t* dac) override;
    void repaint() override;

  private:
    bool make_surface();
    picture::RowSpan draw(bool all);
    bool paint_all();
    // Sends rows [first, end) of the picture's place to the screen.
    bool present(int first, int end);

    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;  // the window's own
    SDL_Surface* shadow_ = nullptr;   // 32-bit stand-in where the window's is not 32-bit
    SDL_Surface* target_ = nullptr;   // what the scaler writes: surface_ or shadow_
    picture::PixelLayout layout_;
    SDL_Rect place_ = {};
    bool have_picture_ = false;
    std::vector<uint8_t> pixels_ = std::vector<uint8_t>(picture::WIDTH * picture::HEIGHT);
    std::vector<uint8_t> dac_ = std::vector<uint8_t>(768);
    uint32_t palette_[256] = {};
    picture::PictureColours colours_;
    picture::PictureScaler scaler_;
};

// The surface is valid until the window changes size; then SDL makes a new one.
bool SurfaceRoad::make_surface() {
    SDL_ClearError();
    surface_ = SDL_GetWindowSurface(window_);
    // No memory for the surface of a larger window: as for any other memory refused while
    // the window is showing (linux_sdl_display.cpp), not a window left blank.
    if (surface_ == nullptr && std::strcmp(SDL_GetError(), "Out of memory") == 0) {
        throw std::bad_alloc();
    }
    if (surface_ == nullptr || surface_->w <= 0 || surface_->h <= 0) return false;
    if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
    target_ = surface_;
    const SDL_PixelFormat* f = surface_->format;
    const bool bytes_of_32_bits = f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 &&
                                  f->Bloss == 0 && f->Rshift % 8 == 0 && f->Gshift % 8 == 0 &&
                                  f->Bshift % 8 == 0;
    if (!bytes_of_32_bits) {
        shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32,
                                                 SDL_PIXELFORMAT_XRGB8888);
        if (shadow_ == nullptr) return false;
        target_ = shadow_;
    }
    layout_ = {target_->format->Rshift, target_->format->Gshift, target_->format->Bshift};
    place_ = picture_rect(surface_->w, surface_->h);
    scaler_.resize(place_.w, place_.h);
    // Colours are kept in the surface's layout; a new layout means new colours.
    colours_.invalidate();
    return true;
}

bool SurfaceRoad::present(int first, int end) {
    SDL_Rect rows = {place_.x, place_.y + first, place_.w, end - first};
    if (shadow_ != nullptr) {
        SDL_Rect to = rows;
        if (SDL_BlitSurface(shadow_, &rows, surface_, &to) != 0) return false;
    }
    return SDL_UpdateWindowSurfaceRects(window_, &rows, 1) == 0;
}

// Scales the picture's changed rows (all of them after a new surface) into the target.
picture::RowSpan SurfaceRoad::draw(bool all) {
    picture::dac_palette(dac_.data(), layout_, palette_);
    colours_.update(pixels_.data(), palette_);
    if (SDL_MUSTLOCK(target_) && SDL_LockSurface(target_) != 0) return {};
    uint8_t* at = static_cast<uint8_t*>(target_->pixels) + place_.y * target_->pitch + place_.x * 4;
    picture::RowSpan rows = {0, place_.h};
    if (all) {
        scaler_.scale_all(colours_.pixels(), at, target_->pitch);
    } else {
        rows = scaler_.scale(colours_.pixels(), colours_.changed(), at, target_->pitch);
    }
    if (SDL_MUSTLOCK(target_)) SDL_UnlockSurface(target_);
    return rows;
}

bool SurfaceRoad::paint_all() {
    if (SDL_MUSTLOCK(target_) && SDL_LockSurface(target_) != 0) return false;
    SDL_FillRect(target_, nullptr, SDL_MapRGB(target_->format, 0, 0, 0));
    if (SDL_MUSTLOCK(target_)) SDL_UnlockSurface(target_);
    if (have_picture_) draw(true);
    if (shadow_ != nullptr && SDL_BlitSurface(shadow_, nullptr, surface_, nullptr) != 0) {
        return false;
    }
    return SDL_UpdateWindowSurface(window_) == 0;
}

void SurfaceRoad::show(const uint8_t* pixels, const uint8_t* dac) {
    std::copy(pixels, pixels + pixels_.size(), pixels_.begin());
    std::copy(dac, dac + dac_.size(), dac_.begin());
    const bool first = !have_picture_;
    have_picture_ = true;
    if (target_ == nullptr) {
        repaint();
        return;
    }
    const picture::RowSpan rows = draw(first);
    if (rows.empty()) return;
    // A surface gone with a size change SDL has not told us of yet: start again.
    if (!present(rows.first, rows.end)) repaint();
}

void SurfaceRoad::repaint() {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    // Exposed at the same size: what the surface holds is still right.
    if (target_ != nullptr && width == surface_->w && height == surface_->h &&
        SDL_UpdateWindowSurface(window_) == 0) {
        return;
    }
    if (!make_surface() || !paint_all()) target_ = nullptr;
}

}  // namespace

std::unique_ptr<WindowRoad> open_surface_road(SDL_Window* window) {
    auto road = std::make_unique<SurfaceRoad>(window);
    if (!road->start()) return nullptr;
    return road;
}

}  // namespace linux_host
