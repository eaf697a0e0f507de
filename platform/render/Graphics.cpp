// Textures, sprites and their scene-file values. Images are decoded by
// SDL_image and kept as RGBA8 in memory; the renderer uploads them itself.

#include "platform/core/FieldReflection.h"
#include "platform/render/Graphics.h"

#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/SceneFile.h"
#include "platform/render/SdlSurface.h"

#include <nlohmann/json.hpp>
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <map>
#include <set>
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

// Why a file can't be a texture. `missing`: there is no file at all, which tools and tests may
// write later and callers report in their own words.
struct Refusal {
    std::string message;
    bool missing = false;
};

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// The game ships PNG images only. SDL_image would take a dozen other formats by their contents,
// each one more decoder for a hostile file to reach, so nothing else is read; and a PNG's size is
// in its header (IHDR: width and height at bytes 16-23, big-endian), read before any pixel is
// decoded, since the decoder takes whatever size it claims (16384 x 16384 took 2.1 GB, 30000 x
// 30000 crashed it).
std::shared_ptr<Texture> decode(const std::filesystem::path& file, const std::string& name, Refusal& refusal) {
    std::string bytes;
    try {
        bytes = Files::readRegular(file, Texture::kMaxImageFileBytes, "image");
    } catch (const Files::FileError& e) {
        refusal.message = e.what();
        return nullptr;
    }
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 33 || bytes.compare(0, 8, signature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0 ||
        bigEndian32(bytes, 8) != 13) {
        refusal.message = "image '" + file.string() + "' is not a PNG file";
        return nullptr;
    }
    const std::uint32_t width = bigEndian32(bytes, 16), height = bigEndian32(bytes, 20);
    const auto largest = static_cast<std::uint32_t>(Texture::kMaxImageSide);
    if (width == 0 || height == 0 || width > largest || height > largest) {
        refusal.message = "image '" + file.string() + "' is " + std::to_string(width) + "x" + std::to_string(height) +
                          " pixels; images are at most " + std::to_string(largest) + "x" + std::to_string(largest);
        return nullptr;
    }
    // SDL_image's reader takes no notice of the end of the data: a PNG cut short sends libpng round
    // the same stale bytes for ever (a 177-byte file hung the load). So every chunk must be there
    // whole, up to the closing IEND, before the decoder sees the file.
    bool ended = false;
    for (std::size_t at = 8; !ended && bytes.size() - at >= 12;) {
        const std::uint32_t length = bigEndian32(bytes, at);
        if (length > bytes.size() - at - 12) break;
        ended = bytes.compare(at + 4, 4, "IEND") == 0;
        at += 12 + std::size_t{length};
    }
    if (!ended) {
        refusal.message = "image '" + file.string() + "' is cut short: its chunks stop before the closing IEND";
        return nullptr;
    }
    SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* surface = in ? IMG_LoadTyped_RW(in, 1, "PNG") : nullptr;
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;
    if (!takeRgbaPixels(surface, w, h, pixels)) {
        refusal.message = "image '" + file.string() + "' does not decode: " + Files::printable(IMG_GetError(), 200);
        return nullptr;
    }
    return std::make_shared<Texture>(name, w, h, std::move(pixels));
}

// What Texture::load found, without the log.
std::shared_ptr<Texture> find(const std::string& resourcePath, Refusal& refusal) {
    if (!SceneFile::isResourceName(resourcePath)) {
        refusal.message = "image '" + Files::printable(resourcePath, 200) + "' is not a path inside the resources folder";
        return nullptr;
    }
    const std::filesystem::path file = imagePath(resourcePath);
    const std::string key = file.lexically_normal().string();
    auto& cache = textureCache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) {
        refusal.missing = true;
        refusal.message = "no image for \"" + Files::printable(resourcePath, 200) + "\" (looked for " + file.string() + ")";
        return nullptr;
    }
    std::shared_ptr<Texture> texture = decode(file, stemOf(resourcePath), refusal);
    // A refused file is not remembered either: it may be mended while the game runs (tools, tests).
    if (texture) cache.emplace(key, texture);
    return texture;
}

std::string missingImage(const std::string& resourcePath, const std::string& whyNot) {
    return whyNot.empty() ? "no image for \"" + resourcePath + "\" (looked for " + imagePath(resourcePath).string() + ")"
                          : whyNot;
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

std::shared_ptr<Texture> Texture::load(const std::string& resourcePath, std::string& whyNot) {
    Refusal refusal;
    std::shared_ptr<Texture> texture = find(resourcePath, refusal);
    whyNot = texture ? std::string() : refusal.message;
    return texture;
}

std::shared_ptr<Texture> Texture::loadFile(const std::filesystem::path& file, std::string& whyNot) {
    Refusal refusal;
    std::shared_ptr<Texture> texture = decode(file, file.stem().string(), refusal);
    whyNot = texture ? std::string() : refusal.message;
    return texture;
}

std::shared_ptr<Texture> Texture::load(const std::string& resourcePath) {
    Refusal refusal;
    std::shared_ptr<Texture> texture = find(resourcePath, refusal);
    if (!texture && !refusal.missing) {
        // Once per file and reason: a skin or a frame asked for every time it shows would fill the log.
        static std::set<std::string> said;
        if (said.insert(refusal.message).second) Log::warning(refusal.message);
    }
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

namespace {
std::shared_ptr<Sprite> spriteOf(const std::string& resourcePath, std::shared_ptr<Texture> texture) {
    if (!texture) return nullptr;
    const std::string key = imagePath(resourcePath).lexically_normal().string();
    auto& cache = spriteCache();
    if (auto it = cache.find(key); it != cache.end() && it->second->texture() == texture) return it->second;
    auto sprite = Sprite::create(texture, defaultPixelsPerUnit(texture->name()));
    cache[key] = sprite;
    return sprite;
}
} // namespace

std::shared_ptr<Sprite> defaultSprite(const std::string& resourcePath) {
    return spriteOf(resourcePath, Texture::load(resourcePath));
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
    std::string whyNot;
    v = Texture::load(path, whyNot);
    if (!v) throw FieldError(missingImage(path, whyNot));
}

void FieldOps<std::shared_ptr<Sprite>>::load(std::shared_ptr<Sprite>& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (j.is_string()) {
        const std::string path = j.get<std::string>();
        std::string whyNot;
        v = spriteOf(path, Texture::load(path, whyNot));
        if (!v) throw FieldError(missingImage(path, whyNot));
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
