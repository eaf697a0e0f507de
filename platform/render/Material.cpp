/*
 * Loads shared materials and multiplies a rendered picture by one. A material is built the first
 * time its name is asked for, takes starting values from a JSON file if there is one, and then
 * stays in a process-wide map, so later field loads get the same object. The full-screen pass
 * reads that object's current values on each call, so a change made anywhere shows in the next
 * picture processed. It works in two stages: a table of three byte factors per pixel, rebuilt when
 * the size or a material value differs from the last call, then a multiplication of the picture by
 * that table.
 */
#include "platform/core/FieldReflection.h"
#include "platform/render/Material.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>

namespace inv {

namespace {

// An absent key keeps the fallback, but a key that is present with another shape, null included,
// throws, which makes readMaterialFile drop the whole file. The contains check must come first,
// because indexing a const Json object with a missing key is undefined.
Vec2 vec2Of(const Json& j, const char* key, Vec2 fallback) {
    if (!j.contains(key)) return fallback;
    const Json& v = j[key];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw std::runtime_error(std::string("\"") + key + "\" must be [x, y]");
    return {v[0].get<float>(), v[1].get<float>()};
}

// Expects a material still at its defaults, since absent keys keep what it already holds.
// Exceptions derived from std::exception end here, so Material::shared still gets a usable
// material from a bad file.
void readMaterialFile(Material& m) {
    const std::filesystem::path dir = Engine::currentOrNull() ? Engine::current().config().resourceDir : resourceRoot();
    const std::filesystem::path file = (dir.empty() ? resourceRoot() : dir) / (m.name() + ".json");
    std::error_code ec;
    // The error_code overload reports a missing file or folder as false instead of throwing, so
    // having no file is silent.
    if (!std::filesystem::is_regular_file(file, ec)) return;
    try {
        std::ifstream in(file, std::ios::binary);
        const Json j = Json::parse(in);
        if (!j.is_object()) throw std::runtime_error("a material file must be a JSON object");
        if (j.contains("color")) {
            const Json& c = j["color"];
            if (!c.is_array() || (c.size() != 3 && c.size() != 4))
                throw std::runtime_error("\"color\" must be [r, g, b] or [r, g, b, a]");
            // A non-number element makes get throw, which the handler below catches. Three
            // elements give alpha 1.
            m.color = {c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c.size() == 4 ? c[3].get<float>() : 1.0f};
        }
        m.mainTextureOffset = vec2Of(j, "mainTextureOffset", m.mainTextureOffset);
        m.mainTextureScale = vec2Of(j, "mainTextureScale", m.mainTextureScale);
        if (j.contains("mainTexture") && !j["mainTexture"].is_null()) {
            const std::string path = j["mainTexture"].get<std::string>();
            m.mainTexture = Texture::load(path);
            if (!m.mainTexture) throw std::runtime_error("no image for \"" + path + "\"");
        }
    } catch (const std::exception& e) {
        // Values are assigned as they are read, so a failure at the texture can come after the
        // colour was set; all four are put back so that no half-read material remains.
        Log::error("material " + file.string() + " not read: " + e.what());
        m.color = Color::white();
        m.mainTextureOffset = {0, 0};
        m.mainTextureScale = {1, 1};
        m.mainTexture = nullptr;
    }
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5, stored as 128. The negated test
// also sends NaN to 0, keeping it away from lround.
std::uint8_t byteOf(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// Which texel of `size` a coordinate in texture units falls on, wrapping around.
int wrapIndex(float t, int size) {
    // Subtracting the floor wraps negatives too: t = -0.25 with size 4 gives 0.75, texel 3. A tiny
    // negative t can round to exactly 1.0, which the upper clamp below keeps inside the texture.
    const float f = t - std::floor(t);
    const int i = static_cast<int>(f * static_cast<float>(size));
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

} // namespace

std::shared_ptr<Material> Material::shared(const std::string& name) {
    static std::map<std::string, std::shared_ptr<Material>> materials;
    // Indexing creates an empty slot on first use. Once filled it is not read from disk again, so
    // later edits to the file don't reach a material already in the map.
    auto& slot = materials[name];
    if (!slot) {
        slot = std::make_shared<Material>(name);
        readMaterialFile(*slot);
    }
    return slot;
}

void FieldOps<std::shared_ptr<Material>>::load(std::shared_ptr<Material>& v, const Json& j, LoadContext&) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string() || j.get<std::string>().empty()) throw FieldError("expected a material name, found " + j.dump());
    v = Material::shared(j.get<std::string>());
}

// Must agree with the early returns in process: a pass reported inactive is left out, so any new
// effect there needs its condition here as well.
bool MaterialPass::active() const {
    if (!material) return false;
    const bool textured = material->mainTexture && material->mainTexture->width() > 0 && material->mainTexture->height() > 0;
    return textured || !(material->color == Color::white());
}

void MaterialPass::process(std::vector<std::uint8_t>& rgba, int width, int height) {
    if (!material || width <= 0 || height <= 0) return;
    const Material& m = *material;
    const Texture* tex = m.mainTexture && m.mainTexture->width() > 0 && m.mainTexture->height() > 0 ? m.mainTexture.get() : nullptr;
    if (!tex && m.color == Color::white()) return; // a white, untextured material changes nothing
    // Every input of the factor table has to be compared here, or the picture keeps stale factors.
    // The version catches a texture whose pixels were replaced while its address stayed the same.
    const bool same = cached_ && width == width_ && height == height_ && tex == texture_ &&
                      (!tex || tex->version() == textureVersion_) && m.mainTextureOffset == offset_ &&
                      m.mainTextureScale == scale_ && m.color == color_;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!same) {
        // The factor of every pixel: colour times texel, worked out once for this size and these values.
        factors_.resize(pixels * 3);
        const std::uint32_t cr = byteOf(m.color.r), cg = byteOf(m.color.g), cb = byteOf(m.color.b);
        for (int y = 0; y < height; ++y) {
            // Screen v runs down the texture, as a sprite's does; the offset is y up.
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * m.mainTextureScale.y - m.mainTextureOffset.y;
            const int ty = tex ? wrapIndex(v, tex->height()) : 0;
            for (int x = 0; x < width; ++x) {
                std::uint32_t r = cr, g = cg, b = cb;
                if (tex) {
                    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * m.mainTextureScale.x + m.mainTextureOffset.x;
                    const std::uint8_t* t = tex->pixels().data() +
                                            (static_cast<std::size_t>(ty) * static_cast<std::size_t>(tex->width()) +
                                             static_cast<std::size_t>(wrapIndex(u, tex->width()))) * 4;
                    // Adding 127 before dividing rounds to nearest, and 255 acts as exactly one:
                    // (200 * 255 + 127) / 255 is 200.
                    r = (r * t[0] + 127) / 255;
                    g = (g * t[1] + 127) / 255;
                    b = (b * t[2] + 127) / 255;
                }
                std::uint8_t* f = factors_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
                f[0] = static_cast<std::uint8_t>(r);
                f[1] = static_cast<std::uint8_t>(g);
                f[2] = static_cast<std::uint8_t>(b);
            }
        }
        cached_ = true;
        width_ = width;
        height_ = height;
        texture_ = tex;
        textureVersion_ = tex ? tex->version() : 0;
        offset_ = m.mainTextureOffset;
        scale_ = m.mainTextureScale;
        color_ = m.color;
    }
    // Needs at least width * height * 4 bytes in rgba. The fourth byte of each pixel is stepped
    // over, so the picture's alpha is untouched and the material colour's alpha has no effect on
    // the result.
    std::uint8_t* p = rgba.data();
    const std::uint8_t* f = factors_.data();
    for (std::size_t i = 0; i < pixels; ++i, p += 4, f += 3) {
        p[0] = static_cast<std::uint8_t>((p[0] * f[0] + 127) / 255);
        p[1] = static_cast<std::uint8_t>((p[1] * f[1] + 127) / 255);
        p[2] = static_cast<std::uint8_t>((p[2] * f[2] + 127) / 255);
    }
}

} // namespace inv
