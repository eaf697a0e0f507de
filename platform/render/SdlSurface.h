#pragma once
// SDL surfaces to the RGBA8 pixels textures keep. For the SDL backends only.

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace inv {

// Converts (and frees) `surface`; false when SDL can't convert it.
bool takeRgbaPixels(SDL_Surface* surface, int& width, int& height, std::vector<std::uint8_t>& pixels);

} // namespace inv
