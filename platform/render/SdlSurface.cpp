#include "platform/render/SdlSurface.h"

#include <algorithm>

namespace inv {

bool takeRgbaPixels(SDL_Surface* surface, int& width, int& height, std::vector<std::uint8_t>& pixels) {
    if (!surface) return false;
    // RGBA32 names the byte order R, G, B, A on any endianness, which is what Texture stores.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!rgba) return false;
    width = rgba->w;
    height = rgba->h;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    SDL_LockSurface(rgba);
    for (int y = 0; y < height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
        std::copy(row, row + static_cast<std::ptrdiff_t>(width) * 4,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

} // namespace inv
