// The GPU road: an SDL renderer scales the picture. Crisp as on the software road: nearest-
// neighbour up to a whole multiple of 320x200 at least as large as the picture's place, then
// one linear step down to it; in one pass, nearest-neighbour, where the place is a whole
// multiple itself or the renderer has no render targets. Each present draws the whole window,
// bars and picture, then swaps, so nothing half-drawn is ever seen.
#include "host_picture_scaler.h"
#include "linux_road.h"

namespace linux_host {
namespace {

int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

class RendererRoad : public WindowRoad {
  public:
    explicit RendererRoad(SDL_Window* window) : window_(window) {}
    ~RendererRoad() override;
    RendererRoad(const RendererRoad&) = delete;
    RendererRoad& operator=(const RendererRoad&) = delete;

    bool start();
    void show(const uint8_t* pixels, const uint8_t* dac) override;
    void repaint() override { present(); }
    void render_reset(bool device) override;

  private:
    bool make_picture_texture();
    void make_scaled_texture(int output_width, int output_height);
    void present();

    SDL_Window* window_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;  // 320x200, as the VGA sends it
    SDL_Texture* scaled_ = nullptr;   // a whole multiple of it, pixels kept square-edged
    int scaled_for_width_ = 0;
    int scaled_for_height_ = 0;
    bool have_picture_ = false;
    uint32_t palette_[256] = {};
    picture::PictureColours colours_;
};

RendererRoad::~RendererRoad() {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

bool RendererRoad::start() {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr || !make_picture_texture()) return false;
    present();
    return true;
}

bool RendererRoad::make_picture_texture() {
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 picture::WIDTH, picture::HEIGHT);
    if (picture_ == nullptr) return false;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    if (have_picture_) {
        SDL_UpdateTexture(picture_, nullptr, colours_.pixels(), picture::WIDTH * 4);
    }
    return true;
}

void RendererRoad::show(const uint8_t* pixels, const uint8_t* dac) {
    if (picture_ == nullptr) return;
    picture::dac_palette(dac, {}, palette_);
    const picture::RowSpan rows = colours_.update(pixels, palette_);
    if (rows.empty() && have_picture_) return;
    const SDL_Rect changed = {0, rows.first, picture::WIDTH, rows.end - rows.first};
    SDL_UpdateTexture(picture_, &changed, colours_.pixels() + rows.first * picture::WIDTH,
                      picture::WIDTH * 4);
    have_picture_ = true;
    present();
}

void RendererRoad::make_scaled_texture(int output_width, int output_height) {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = nullptr;
    scaled_for_width_ = output_width;
    scaled_for_height_ = output_height;
    const SDL_Rect place = picture_rect(output_width, output_height);
    int across = ceil_div(place.w, picture::WIDTH);
    int down = ceil_div(place.h, picture::HEIGHT);
    if (across * picture::WIDTH == place.w && down * picture::HEIGHT == place.h) return;
    if (!SDL_RenderTargetSupported(renderer_)) return;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        while (across > 1 && info.max_texture_width > 0 &&
               across * picture::WIDTH > info.max_texture_width) {
            --across;
        }
        while (down > 1 && info.max_texture_height > 0 &&
               down * picture::HEIGHT > info.max_texture_height) {
            --down;
        }
    }
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                across * picture::WIDTH, down * picture::HEIGHT);
    if (scaled_ != nullptr) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
}

void RendererRoad::present() {
    if (renderer_ == nullptr) return;
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
        return;
    }
    if (width != scaled_for_width_ || height != scaled_for_height_) {
        make_scaled_texture(width, height);
    }
    const SDL_Rect place = picture_rect(width, height);
    bool scaled = false;
    if (have_picture_ && scaled_ != nullptr && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        scaled = SDL_RenderCopy(renderer_, picture_, nullptr, nullptr) == 0;
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (have_picture_) SDL_RenderCopy(renderer_, scaled ? scaled_ : picture_, nullptr, &place);
    SDL_RenderPresent(renderer_);
}

void RendererRoad::render_reset(bool device) {
    if (device) {
        // Every texture is gone: make them again, the picture from what was last shown.
        if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
        scaled_ = nullptr;
        scaled_for_width_ = 0;
        if (!make_picture_texture()) have_picture_ = false;
    }
    present();
}

}  // namespace

std::unique_ptr<WindowRoad> open_renderer_road(SDL_Window* window) {
    auto road = std::make_unique<RendererRoad>(window);
    if (!road->start()) return nullptr;
    return road;
}

}  // namespace linux_host
