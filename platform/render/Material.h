#pragma once
// A material: how a surface samples its main texture. One material per name for the whole
// process, shared by everything that names it, so an offset set on it by one image shows on
// every other image with it, and stays across scene loads.
//
// The main texture is sampled at uv * mainTextureScale + mainTextureOffset (the offset y up) and
// wraps around (repeat), so a texture can scroll for ever; `color` multiplies what is drawn.
// Interface images draw their sprite through it (platform/ui/Image.h); a camera's full-screen
// pass draws the rendered picture through it (MaterialPass below), multiplied by `mainTexture`
// stretched over the screen when the material has one.
//
// A material named "Materials/Vignette" takes its first values from
// resources/Materials/Vignette.json when that file exists:
//   { "color": [r, g, b, a], "mainTexture": "Sprites/Vignette",
//     "mainTextureOffset": [x, y], "mainTextureScale": [x, y] }     (every key optional)
// Without a file the material starts white, untextured, offset (0, 0), scale (1, 1). A file
// that does not read is logged once and the material starts as if there were none.

#include "platform/render/Graphics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace inv {

class Material {
public:
    explicit Material(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    Vec2 mainTextureOffset{0, 0};
    Vec2 mainTextureScale{1, 1};
    Color color = Color::white();
    std::shared_ptr<Texture> mainTexture;

    static std::shared_ptr<Material> shared(const std::string& name);

private:
    std::string name_;
};

template <>
struct FieldOps<std::shared_ptr<Material>> {
    // A material name ("Materials/Scroll"), or null for none.
    static void load(std::shared_ptr<Material>& v, const Json& j, LoadContext&);
    static void copy(std::shared_ptr<Material>& d, const std::shared_ptr<Material>& s, CloneContext&) { d = s; }
};

// The rendered picture drawn again through a material, as a camera's post-process: every pixel
// times the material's colour and, when it has a main texture, times that texture sampled over
// the screen (nearest, wrapping, with the material's scale and offset). Alpha stays opaque.
class MaterialPass final : public PostProcess {
public:
    std::shared_ptr<Material> material; // none: the picture is left as it is
    void process(std::vector<std::uint8_t>& rgba, int width, int height) override;
    bool active() const override;

private:
    // Per-pixel factors of the last picture size and material values, so a steady frame only
    // multiplies.
    std::vector<std::uint8_t> factors_;
    int width_ = 0, height_ = 0;
    std::uint64_t textureVersion_ = 0;
    const Texture* texture_ = nullptr;
    Vec2 offset_, scale_;
    Color color_;
    bool cached_ = false;
};

} // namespace inv
