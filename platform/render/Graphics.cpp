// Textures, sprites and their scene-file values. Images are decoded by
// SDL_image and kept as RGBA8 in memory; the renderer uploads them itself.

#include "platform/core/FieldReflection.h"
#include "platform/render/Graphics.h"

#include "platform/core/Engine.h"
#include "platform/render/SdlSurface.h"

#include <nlohmann/json.hpp>
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace inv {

namespace {

RenderQueue* g_queue = nullptr;

std::filesystem::path resourceDir() {
    if (Engine* e = Engine::currentOrNull()) return e->config().resourceDir;
    return resourceRoot();
}

std::filesystem::path imagePath(const std::string& resourcePath) {
    return resourceDir() / (resourcePath + ".png");
}

// Keyed by the full file path: tests and tools may point engines at different resource folders.
std::map<std::string, std::shared_ptr<Texture>>& textureCache() {
    static std::map<std::string, std::shared_ptr<Texture>> cache;
    return cache;
}
std::map<std::string, std::shared_ptr<Sprite>>& spriteCache() {
    static std::map<std::string, std::shared_ptr<Sprite>> cache;
    return cache;
}

std::string stemOf(const std::string& resourcePath) {
    const auto slash = resourcePath.find_last_of('/');
    return slash == std::string::npos ? resourcePath : resourcePath.substr(slash + 1);
}

std::shared_ptr<Texture> decode(const std::filesystem::path& file, const std::string& name) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;
    if (!takeRgbaPixels(IMG_Load(file.string().c_str()), w, h, pixels)) return nullptr;
    return std::make_shared<Texture>(name, w, h, std::move(pixels));
}

std::string missingImage(const std::string& resourcePath) {
    return "no image for \"" + resourcePath + "\" (looked for " + imagePath(resourcePath).string() + ")";
}

} // namespace

// ---- textures ----

Texture::Texture(std::string name, int width, int height, std::vector<std::uint8_t> rgba)
    : name_(std::move(name)) {
    setPixels(width, height, std::move(rgba));
    version_ = 1;
}

Texture::~Texture() = default;

void Texture::setPixels(int width, int height, std::vector<std::uint8_t> rgba) { swapPixels(width, height, rgba); }

void Texture::swapPixels(int width, int height, std::vector<std::uint8_t>& rgba) {
    if (width < 0 || height < 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw std::invalid_argument("texture '" + name_ + "': " + std::to_string(rgba.size()) +
                                    " bytes do not make a " + std::to_string(width) + "x" + std::to_string(height) +
                                    " RGBA image");
    width_ = width;
    height_ = height;
    pixels_.swap(rgba); // the caller gets the old buffer back to render into next time
    uniform_ = !pixels_.empty();
    // Stops at the first texel that differs, which in a real image comes at once.
    for (std::size_t i = 4; uniform_ && i < pixels_.size(); i += 4)
        uniform_ = std::memcmp(pixels_.data(), pixels_.data() + i, 4) == 0;
    opaque_ = !pixels_.empty();
    for (std::size_t i = 3; opaque_ && i < pixels_.size(); i += 4) opaque_ = pixels_[i] == 255;
    ++version_;
}

std::shared_ptr<Texture> Texture::load(const std::string& resourcePath) {
    const std::filesystem::path file = imagePath(resourcePath);
    const std::string key = file.lexically_normal().string();
    auto& cache = textureCache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::shared_ptr<Texture> texture = decode(file, stemOf(resourcePath));
    // A missing file is not remembered: it may be written later (tools, tests).
    if (texture) cache.emplace(key, texture);
    return texture;
}

std::shared_ptr<Texture> Texture::white() {
    static const std::shared_ptr<Texture> white =
        std::make_shared<Texture>("White", 1, 1, std::vector<std::uint8_t>{255, 255, 255, 255});
    return white;
}

// ---- sprites ----

std::shared_ptr<Sprite> Sprite::create(std::shared_ptr<Texture> texture, Rect pixelRect, Vec2 pivot,
                                       float pixelsPerUnit) {
    if (!texture) throw std::invalid_argument("a sprite needs a texture");
    if (!(pixelsPerUnit > 0)) throw std::invalid_argument("a sprite's pixels per unit must be more than 0");
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    if (!(pixelRect.width > 0 && pixelRect.height > 0) || pixelRect.x < 0 || pixelRect.y < 0 ||
        pixelRect.x + pixelRect.width > tw || pixelRect.y + pixelRect.height > th)
        throw std::invalid_argument("the sprite rectangle [" + std::to_string(pixelRect.x) + ", " +
                                    std::to_string(pixelRect.y) + ", " + std::to_string(pixelRect.width) + ", " +
                                    std::to_string(pixelRect.height) + "] is not inside the " +
                                    std::to_string(texture->width()) + "x" + std::to_string(texture->height()) +
                                    " texture '" + texture->name() + "'");
    auto sprite = std::make_shared<Sprite>();
    sprite->name_ = texture->name();
    sprite->texture_ = std::move(texture);
    sprite->rect_ = pixelRect;
    sprite->pivot_ = pivot;
    sprite->pixelsPerUnit_ = pixelsPerUnit;
    return sprite;
}

std::shared_ptr<Sprite> Sprite::create(std::shared_ptr<Texture> texture, float pixelsPerUnit) {
    if (!texture) throw std::invalid_argument("a sprite needs a texture");
    const Rect whole{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    return create(std::move(texture), whole, {0.5f, 0.5f}, pixelsPerUnit);
}

Rect Sprite::uv() const {
    if (!texture_ || texture_->width() == 0 || texture_->height() == 0) return {0, 0, 1, 1};
    const float tw = static_cast<float>(texture_->width()), th = static_cast<float>(texture_->height());
    return {rect_.x / tw, rect_.y / th, rect_.width / tw, rect_.height / th};
}

float defaultPixelsPerUnit(const std::string& textureName) {
    // The project's import settings (resources/Sprites/README.md): every sprite is one unit high.
    if (textureName == "Square" || textureName == "White" || textureName == "EndMarker") return 4;
    if (textureName == "Gradient") return 64;
    return 32;
}

std::shared_ptr<Sprite> defaultSprite(const std::string& resourcePath) {
    std::shared_ptr<Texture> texture = Texture::load(resourcePath);
    if (!texture) return nullptr;
    const std::string key = imagePath(resourcePath).lexically_normal().string();
    auto& cache = spriteCache();
    if (auto it = cache.find(key); it != cache.end() && it->second->texture() == texture) return it->second;
    auto sprite = Sprite::create(texture, defaultPixelsPerUnit(texture->name()));
    cache[key] = sprite;
    return sprite;
}

// ---- the queue ----

RenderQueue* RenderQueue::current() { return g_queue; }
void RenderQueue::setCurrent(RenderQueue* queue) { g_queue = queue; }

// ---- field values ----

void FieldOps<std::shared_ptr<Texture>>::load(std::shared_ptr<Texture>& v, const Json& j, LoadContext&) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) throw FieldError("expected a texture path such as \"Sprites/Coin\", found " + j.dump());
    const std::string path = j.get<std::string>();
    v = Texture::load(path);
    if (!v) throw FieldError(missingImage(path));
}

void FieldOps<std::shared_ptr<Sprite>>::load(std::shared_ptr<Sprite>& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (j.is_string()) {
        const std::string path = j.get<std::string>();
        v = defaultSprite(path);
        if (!v) throw FieldError(missingImage(path));
        return;
    }
    if (!j.is_object())
        throw FieldError("expected a sprite: \"Sprites/Name\" or {\"texture\": ..., \"rect\": ..., \"pivot\": ..., "
                         "\"pixelsPerUnit\": ...}, found " + j.dump());
    for (const auto& [key, value] : j.items()) {
        if (key != "texture" && key != "rect" && key != "pivot" && key != "pixelsPerUnit" && key != "name")
            throw FieldError("unknown sprite key \"" + key + "\" (texture, rect, pivot, pixelsPerUnit, name)");
    }
    if (!j.contains("texture")) throw FieldError("a sprite needs a \"texture\"");
    std::shared_ptr<Texture> texture;
    FieldOps<std::shared_ptr<Texture>>::load(texture, j["texture"], ctx);
    if (!texture) throw FieldError("a sprite needs a texture, not null");
    Rect rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    if (j.contains("rect")) FieldOps<Rect>::load(rect, j["rect"], ctx);
    Vec2 pivot{0.5f, 0.5f};
    if (j.contains("pivot")) FieldOps<Vec2>::load(pivot, j["pivot"], ctx);
    float ppu = defaultPixelsPerUnit(texture->name());
    if (j.contains("pixelsPerUnit")) ppu = jsonNumber(j["pixelsPerUnit"], "pixelsPerUnit");
    try {
        v = Sprite::create(texture, rect, pivot, ppu);
    } catch (const std::invalid_argument& e) {
        throw FieldError(e.what());
    }
    if (j.contains("name")) {
        if (!j["name"].is_string()) throw FieldError("a sprite's \"name\" must be a text");
        v->setName(j["name"].get<std::string>());
    }
}

} // namespace inv
