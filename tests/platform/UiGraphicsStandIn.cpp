// TEST-ONLY STAND-IN for the drawing functions that platform/Graphics.h declares
// (Texture, Sprite, RenderQueue and their field loaders), so the interface toolkit
// links and runs before the renderer lands. Delete this file when the renderer is
// merged; every definition is weak, so the renderer's own ones win if both are present.
//
// Texture::Load reads PNG files with SDL_image from the engine's resource folder.

#include "platform/Engine.h"
#include "platform/Graphics.h"

#include <SDL.h>
#include <SDL_image.h>

#include <map>

// Goes on each function defined here that the header declares. A new one without it would clash
// with the renderer's definition as a duplicate symbol at link time.
#define INV_STANDIN __attribute__((weak))

namespace inv {

INV_STANDIN Texture::Texture(std::string name, int width, int height, std::vector<std::uint8_t> rgba)
    : name_(std::move(name)), width_(width), height_(height), pixels_(std::move(rgba)) {}

INV_STANDIN Texture::~Texture() = default;

INV_STANDIN void Texture::setPixels(int width, int height, std::vector<std::uint8_t> rgba) {
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    // The object stays the same when its pixels are replaced, so the version is how a holder of
    // the texture can tell that they changed.
    ++version_;
}

// Loaded images stay in a map for the life of the process, and a repeated request returns the same
// shared texture. Failures are not stored: the result is null and the next call tries the file
// again.
INV_STANDIN std::shared_ptr<Texture> Texture::Load(const std::string& resourcePath) {
    static std::map<std::string, std::shared_ptr<Texture>> loaded;
    Engine* engine = Engine::currentOrNull();
    // The folder becomes part of the key, so the same resource path under two folders gives two
    // textures.
    const std::filesystem::path file = (engine ? engine->config().resourceDir : resourceRoot()) / (resourcePath + ".png");
    const std::string key = file.string();
    if (auto it = loaded.find(key); it != loaded.end()) return it->second;
    SDL_Surface* s = IMG_Load(key.c_str());
    if (!s) return nullptr;
    // This format has the bytes in the order red, green, blue, alpha on any machine, whatever the
    // file used.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return nullptr;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rgba->w * rgba->h * 4));
    for (int y = 0; y < rgba->h; ++y) {
        // A surface's rows may be longer than width * 4 bytes, so each row starts at a multiple of
        // the pitch, while the copy is packed without gaps.
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
        std::copy(row, row + rgba->w * 4, pixels.begin() + y * rgba->w * 4);
    }
    auto t = std::make_shared<Texture>(file.stem().string(), rgba->w, rgba->h, std::move(pixels));
    SDL_FreeSurface(rgba);
    loaded[key] = t;
    return t;
}

INV_STANDIN std::shared_ptr<Texture> Texture::white() {
    static auto t = std::make_shared<Texture>("White", 1, 1, std::vector<std::uint8_t>{255, 255, 255, 255});
    return t;
}

INV_STANDIN std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect pixelRect, Vec2 pivot,
                                                   float pixelsPerUnit) {
    auto s = std::make_shared<Sprite>();
    s->texture_ = std::move(texture);
    s->rect_ = pixelRect;
    s->pivot_ = pivot;
    s->pixelsPerUnit_ = pixelsPerUnit;
    if (s->texture_) s->name_ = s->texture_->name();
    return s;
}

INV_STANDIN Rect Sprite::uv() const {
    // Covers a sprite without a texture and also keeps the division below from a zero size.
    // Otherwise pixels become fractions: {16, 0, 16, 32} in a 64 x 32 texture gives {0.25, 0,
    // 0.25, 1}.
    if (!texture_ || texture_->width() == 0 || texture_->height() == 0) return {0, 0, 1, 1};
    const float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
    return {rect_.x / w, rect_.y / h, rect_.width / w, rect_.height / h};
}

namespace {
// Not owned: whoever sets a queue keeps it alive while it is current. Null until the first
// setCurrent.
RenderQueue* g_queue = nullptr;
}

INV_STANDIN RenderQueue* RenderQueue::current() { return g_queue; }
INV_STANDIN void RenderQueue::setCurrent(RenderQueue* queue) { g_queue = queue; }

INV_STANDIN void FieldOps<std::shared_ptr<Sprite>>::load(std::shared_ptr<Sprite>& v, const Json& j, LoadContext&) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) throw FieldError("the stand-in loads sprites from a path only, found " + j.dump());
    auto t = Texture::Load(j.get<std::string>());
    // Load answers a missing file with null; a scene field that names one is an error instead, and
    // v keeps its former value.
    if (!t) throw FieldError("no image " + j.get<std::string>());
    const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    // The sprite spans the whole image with its pivot in the middle. At 32 pixels per unit a 64 px
    // image is 2 units wide; the texture whose file stem is "Square" uses 4.
    v = Sprite::Create(t, {0, 0, w, h}, {0.5f, 0.5f}, t->name() == "Square" ? 4.0f : 32.0f);
}

INV_STANDIN void FieldOps<std::shared_ptr<Texture>>::load(std::shared_ptr<Texture>& v, const Json& j, LoadContext&) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) throw FieldError("expected a texture path, found " + j.dump());
    v = Texture::Load(j.get<std::string>());
    if (!v) throw FieldError("no image " + j.get<std::string>());
}

} // namespace inv
