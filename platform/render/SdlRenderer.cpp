// The window's drawing through SDL's renderer, and PNG files.

#include "platform/render/SdlRenderer.h"

#include "platform/core/Files.h"
#include "platform/core/Log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace inv {

namespace {

std::atomic<std::uint64_t> g_nextCanvasId{1};

// An upload of a Texture to one canvas's renderer. The canvas may go first
// (SDL frees its textures with the renderer); `alive` tells the handle then.
struct SdlTextureHandle final : Texture::BackendHandle {
    std::uint64_t canvasId = 0;
    std::weak_ptr<int> alive;
    SDL_Texture* texture = nullptr;
    // The same pixels sampled linearly, made when a smooth quad first uses the texture: SDL keeps
    // one scale mode per texture, and switching it between queued draws would change them all.
    SDL_Texture* smooth = nullptr;
    std::uint64_t smoothVersion = 0;
    int width = 0, height = 0;
    ~SdlTextureHandle() override {
        if (alive.expired()) return;
        if (texture) SDL_DestroyTexture(texture);
        if (smooth) SDL_DestroyTexture(smooth);
    }
};

Uint8 toByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<Uint8>(std::lround(v * 255.0f));
}

std::runtime_error sdlError(const std::string& what) { return std::runtime_error(what + ": " + SDL_GetError()); }

// The format the software picture is uploaded in. Matching the window's surface makes SDL's copy
// there a plain memcpy; its general converter from RGBA took longer than drawing the frame. Only
// the layouts swizzleRow writes are taken.
Uint32 softwareUploadFormat(SDL_Renderer* renderer) {
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    const Uint32 f = window ? SDL_GetWindowPixelFormat(window) : Uint32{SDL_PIXELFORMAT_UNKNOWN};
    return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888 ? f : Uint32{SDL_PIXELFORMAT_RGBA32};
}

// RGBA bytes to the 32-bit words 0xAARRGGBB (ARGB8888; RGB888 is the same with the top byte unused).
void swizzleRow(const std::uint8_t* in, std::uint32_t* out, int count) {
    for (int i = 0; i < count; ++i, in += 4) {
        std::uint32_t p;
        std::memcpy(&p, in, 4); // 0xAABBGGRR as the bytes lie on a little-endian machine
        if constexpr (SDL_BYTEORDER == SDL_BIG_ENDIAN) p = SDL_Swap32(p);
        out[i] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
    }
}

} // namespace

std::unique_ptr<SdlCanvas> SdlCanvas::forWindow(SDL_Renderer* renderer, int width, int height) {
    std::unique_ptr<SdlCanvas> c(new SdlCanvas());
    c->renderer_ = renderer;
    c->id_ = g_nextCanvasId++;
    c->alive_ = std::make_shared<int>(0);
    SDL_RendererInfo info{};
    const bool software = SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
                          (info.flags & SDL_RENDERER_TARGETTEXTURE) == 0;
    if (software) c->software_ = std::make_unique<SoftwareCanvas>(width, height);
    c->makeTextures(width, height);
    return c;
}

SdlCanvas::~SdlCanvas() {
    alive_.reset(); // handles left in textures stop touching this renderer from now on
    if (passTexture_) SDL_DestroyTexture(passTexture_);
    if (target_) SDL_DestroyTexture(target_);
}

void SdlCanvas::makeTextures(int width, int height) {
    if (passTexture_) SDL_DestroyTexture(passTexture_);
    if (target_) SDL_DestroyTexture(target_);
    passTexture_ = nullptr;
    uploadFormat_ = software_ ? softwareUploadFormat(renderer_) : Uint32{SDL_PIXELFORMAT_RGBA32};
    target_ = SDL_CreateTexture(renderer_, uploadFormat_,
                                software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_TARGET, width, height);
    if (!target_) throw sdlError("cannot make the window's " + std::to_string(width) + "x" + std::to_string(height) + " picture");
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    // Scaled smoothly into the window.
    SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
    targetScaling_ = SDL_ScaleModeLinear;
    width_ = width;
    height_ = height;
    if (software_) software_->resize(width, height);
}

SDL_Texture* SdlCanvas::upload(const Texture& t) {
    auto* handle = dynamic_cast<SdlTextureHandle*>(t.backend.get());
    const bool ours = handle && handle->canvasId == id_;
    if (ours && t.backendVersion == t.version()) return handle->texture;
    if (t.width() <= 0 || t.height() <= 0) return nullptr;
    if (ours && handle->width == t.width() && handle->height == t.height()) {
        SDL_UpdateTexture(handle->texture, nullptr, t.pixels().data(), t.width() * 4);
        t.backendVersion = t.version();
        return handle->texture;
    }
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width(), t.height());
    if (!tex) {
        Log::error("cannot upload the texture '" + t.name() + "': " + SDL_GetError());
        return nullptr;
    }
    SDL_UpdateTexture(tex, nullptr, t.pixels().data(), t.width() * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // Nearest, as the software rasteriser samples: the window and headless pictures agree.
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    auto fresh = std::make_unique<SdlTextureHandle>();
    fresh->canvasId = id_;
    fresh->alive = alive_;
    fresh->texture = tex;
    fresh->width = t.width();
    fresh->height = t.height();
    t.backend = std::move(fresh); // frees an older upload of ours, or forgets a dead canvas's
    t.backendVersion = t.version();
    return tex;
}

SDL_Texture* SdlCanvas::smoothVariant(const Texture& t) {
    auto* handle = dynamic_cast<SdlTextureHandle*>(t.backend.get());
    if (!handle) return nullptr;
    if (handle->smooth && handle->smoothVersion == t.version()) return handle->smooth;
    if (!handle->smooth) {
        handle->smooth = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width(), t.height());
        if (!handle->smooth) {
            Log::error("cannot upload the texture '" + t.name() + "': " + SDL_GetError());
            return handle->texture;
        }
        SDL_SetTextureBlendMode(handle->smooth, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(handle->smooth, SDL_ScaleModeLinear);
    }
    SDL_UpdateTexture(handle->smooth, nullptr, t.pixels().data(), t.width() * 4);
    handle->smoothVersion = t.version();
    return handle->smooth;
}

void SdlCanvas::flush(SDL_Texture* texture) {
    if (indices_.empty()) return;
    SDL_RenderGeometry(renderer_, texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
    vertices_.clear();
    indices_.clear();
}

void SdlCanvas::drawItems(const std::vector<RenderModule::Item>& items, const ViewTransform* view) {
    SDL_Texture* batch = nullptr;
    Vec2 uv[4];
    for (const RenderModule::Item& item : items) {
        const DrawQuad& q = item.quad;
        const SDL_Color color{toByte(q.color.r), toByte(q.color.g), toByte(q.color.b), toByte(q.color.a)};
        if (color.a == 0) continue;
        Vec2 at[4];
        for (int k = 0; k < 4; ++k) at[k] = view ? view->worldToScreen(q.corners[k]) : q.corners[k];
        // Quads wholly off the picture stay off the card: a scrolling world submits far more than it
        // shows, and a software GL bins every triangle it gets.
        const auto [left, right] = std::minmax({at[0].x, at[1].x, at[2].x, at[3].x});
        const auto [top, bottom] = std::minmax({at[0].y, at[1].y, at[2].y, at[3].y});
        if (right <= 0 || bottom <= 0 || left >= static_cast<float>(width_) || top >= static_cast<float>(height_)) continue;
        SDL_Texture* tex = nullptr;
        if (q.texture) {
            tex = upload(*q.texture);
            if (tex && q.smooth) tex = smoothVariant(*q.texture);
            if (!tex) continue;
        }
        // Consecutive quads of one texture go to the card in one call.
        if (tex != batch) {
            flush(batch);
            batch = tex;
        }
        quadUVs(q, view != nullptr, uv);
        if (tex && q.repeat) emitRepeated(at, uv, color);
        else emitQuad(at, uv, color);
    }
    flush(batch);
}

void SdlCanvas::emitQuad(const Vec2 at[4], const Vec2 uv[4], SDL_Color color) {
    const int base = static_cast<int>(vertices_.size());
    for (int k = 0; k < 4; ++k) {
        SDL_Vertex v;
        v.position = {at[k].x, at[k].y};
        v.color = color;
        v.tex_coord = {uv[k].x, uv[k].y};
        vertices_.push_back(v);
    }
    for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
}

// SDL's renderers hold texture coordinates at the edge, so a wrapping quad goes to the card as one
// quad per whole repeat of the texture that it covers, each with coordinates inside 0..1.
void SdlCanvas::emitRepeated(const Vec2 at[4], const Vec2 uv[4], SDL_Color color) {
    const float u0 = std::min({uv[0].x, uv[1].x, uv[2].x, uv[3].x}), u1 = std::max({uv[0].x, uv[1].x, uv[2].x, uv[3].x});
    const float v0 = std::min({uv[0].y, uv[1].y, uv[2].y, uv[3].y}), v1 = std::max({uv[0].y, uv[1].y, uv[2].y, uv[3].y});
    const float du = u1 - u0, dv = v1 - v0;
    constexpr float kMostRepeats = 64; // beyond this many per axis, the quad is drawn held at the edge
    if (!(du > 0) || !(dv > 0) || !std::isfinite(u0) || !std::isfinite(v0) || du > kMostRepeats || dv > kMostRepeats) {
        emitQuad(at, uv, color);
        return;
    }
    // Each corner is at one end of each axis of the rectangle of texture coordinates.
    bool highU[4], highV[4];
    Vec2 corner[2][2]; // by (u end, v end)
    for (int k = 0; k < 4; ++k) {
        highU[k] = uv[k].x > u0 + du * 0.5f;
        highV[k] = uv[k].y > v0 + dv * 0.5f;
        corner[highU[k]][highV[k]] = at[k];
    }
    auto place = [&](float s, float t) {
        const Vec2 bottom = corner[0][0] * (1 - s) + corner[1][0] * s, top = corner[0][1] * (1 - s) + corner[1][1] * s;
        return bottom * (1 - t) + top * t;
    };
    for (float cu = std::floor(u0); cu < u1; cu += 1) {
        const float a = std::max(u0, cu), b = std::min(u1, cu + 1);
        if (!(b > a)) continue;
        for (float cv = std::floor(v0); cv < v1; cv += 1) {
            const float c = std::max(v0, cv), d = std::min(v1, cv + 1);
            if (!(d > c)) continue;
            Vec2 pos[4], tc[4];
            for (int k = 0; k < 4; ++k) {
                const float uu = highU[k] ? b : a, vv = highV[k] ? d : c;
                pos[k] = place((uu - u0) / du, (vv - v0) / dv);
                tc[k] = {uu - cu, vv - cv};
            }
            emitQuad(pos, tc, color);
        }
    }
}

void SdlCanvas::draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes, bool keep) {
    if (frame.width != width_ || frame.height != height_) makeTextures(frame.width, frame.height);
    direct_ = false;
    presented_ = false;
    if (software_) {
        intoSurface_ = !keep && drawIntoSurface(frame, passes);
        if (intoSurface_) return;
        software_->draw(frame, passes);
        uploaded_ = false; // uploaded when it is shown
        return;
    }
    // A picture that fills the window pixel for pixel is drawn straight into it: going through the
    // picture texture costs a whole extra copy of the window each frame (with a software GL, half the
    // frame). Passes need the picture to read back, and `keep` asks for a picture that outlives
    // presenting (a screenshot), so those go through the texture.
    SDL_SetRenderTarget(renderer_, nullptr);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    direct_ = !keep && passes.empty() && ow == width_ && oh == height_;
    if (!direct_) SDL_SetRenderTarget(renderer_, target_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    const Color bg = frame.background;
    SDL_SetRenderDrawColor(renderer_, toByte(bg.r), toByte(bg.g), toByte(bg.b), 255);
    SDL_RenderClear(renderer_);
    if (frame.hasCamera) drawItems(frame.world, &frame.view);
    if (!passes.empty()) {
        read(pixels_);
        runPostProcesses(passes, pixels_, width_, height_);
        if (!passTexture_) {
            passTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width_, height_);
            if (!passTexture_) throw sdlError("cannot make the post-process picture");
            SDL_SetTextureBlendMode(passTexture_, SDL_BLENDMODE_NONE);
        }
        SDL_UpdateTexture(passTexture_, nullptr, pixels_.data(), width_ * 4);
        SDL_SetRenderTarget(renderer_, target_);
        SDL_RenderCopy(renderer_, passTexture_, nullptr, nullptr);
    }
    drawItems(frame.screen, nullptr);
}

void SdlCanvas::uploadPicture() {
    const std::uint8_t* picture = software_->pixels().data();
    if (uploadFormat_ == SDL_PIXELFORMAT_RGBA32) {
        SDL_UpdateTexture(target_, nullptr, picture, width_ * 4);
        return;
    }
    // Converted straight into the texture's memory: one pass over the picture, no copy in between.
    void* memory = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(target_, nullptr, &memory, &pitch) != 0) {
        Log::error(std::string("cannot update the window's picture: ") + SDL_GetError());
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y)
        swizzleRow(picture + rowBytes * static_cast<std::size_t>(y),
                   reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory) + static_cast<std::ptrdiff_t>(pitch) * y),
                   width_);
    SDL_UnlockTexture(target_);
}

void SdlCanvas::read(std::vector<std::uint8_t>& rgba) {
    if (software_) {
        rgba = software_->pixels();
        return;
    }
    if (!readable()) throw std::runtime_error("the picture was drawn into the window and has been shown: draw it again to read it");
    rgba.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    SDL_SetRenderTarget(renderer_, direct_ ? nullptr : target_);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width_ * 4) != 0)
        throw sdlError("cannot read the picture back");
}

// The software renderer's window has a surface of its own in the window's pixel layout (on X11, the
// X server's shared-memory image). Our rasteriser draws the frame straight into it at the window's
// size; only a surface of another layout, or passes, which read an RGBA picture of their own, take
// a longer way.
bool SdlCanvas::drawIntoSurface(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes) {
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || !surface->format || surface->w <= 0 || surface->h <= 0) return false;
    const Uint32 f = surface->format->format;
    if (f != SDL_PIXELFORMAT_ARGB8888 && f != SDL_PIXELFORMAT_RGB888) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (!surfaceCanvas_) surfaceCanvas_ = std::make_unique<SoftwareCanvas>(0, 0);
    const Letterbox box = Letterbox::fit(static_cast<float>(surface->w), static_cast<float>(surface->h),
                                         static_cast<float>(width_), static_cast<float>(height_));
    auto* memory = static_cast<std::uint8_t*>(surface->pixels);
    if (passes.empty()) {
        // 0xAARRGGBB words (RGB888 leaves the top byte unused): B, G, R, A bytes on a little-endian machine.
        if constexpr (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
            // The surface keeps what was drawn into it: the next frame draws only what changed.
            surfaceCanvas_->target(memory, surface->w, surface->h, surface->pitch, true, true);
            surfaceCanvas_->draw(frame, passes, box);
        } else {
            if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
            return false;
        }
    } else {
        if (!surfaceCanvas_->ownsPicture() || surfaceCanvas_->width() != surface->w || surfaceCanvas_->height() != surface->h)
            surfaceCanvas_->resize(surface->w, surface->h);
        surfaceCanvas_->draw(frame, passes, box);
        const std::uint8_t* picture = surfaceCanvas_->pixels().data();
        const std::size_t rowBytes = static_cast<std::size_t>(surface->w) * 4;
        for (int y = 0; y < surface->h; ++y)
            swizzleRow(picture + rowBytes * static_cast<std::size_t>(y),
                       reinterpret_cast<std::uint32_t*>(memory + static_cast<std::ptrdiff_t>(surface->pitch) * y), surface->w);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return true;
}

void SdlCanvas::presentToWindow() {
    if (software_) {
        if (intoSurface_) {
            SDL_Window* window = SDL_RenderGetWindow(renderer_);
            if (window && SDL_UpdateWindowSurface(window) != 0)
                Log::error(std::string("cannot show the window's picture: ") + SDL_GetError());
            return;
        }
        if (!uploaded_) uploadPicture();
        uploaded_ = true;
        if (surfaceCanvas_) surfaceCanvas_->forgetPicture(); // SDL draws into the surface below
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    if (direct_) {
        SDL_RenderPresent(renderer_);
        presented_ = true;
        return;
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const Letterbox box = Letterbox::fit(static_cast<float>(ow), static_cast<float>(oh), static_cast<float>(width_),
                                         static_cast<float>(height_));
    const SDL_FRect dst{box.x, box.y, static_cast<float>(width_) * box.scale, static_cast<float>(height_) * box.scale};
    // Bars only where the picture leaves some: when it fills the window, clearing first would be a
    // whole window of pixels written for nothing. (Not so on a card, where a clear is how a frame
    // tells the driver that the old picture needn't be kept.)
    const bool fills = ow == width_ && oh == height_;
    if (!fills || !software_) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    // One picture pixel per window pixel is a plain copy; smooth scaling only when it is scaled.
    const SDL_ScaleMode scaling = fills ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
    if (scaling != targetScaling_) {
        SDL_SetTextureScaleMode(target_, scaling);
        targetScaling_ = scaling;
    }
    SDL_RenderCopyF(renderer_, target_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

void savePng(const std::vector<std::uint8_t>& rgba, int width, int height, const std::filesystem::path& file) {
    if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw std::runtime_error("the picture for " + file.string() + " has the wrong size");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba.data()), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw sdlError("cannot wrap the picture for " + file.string());
    // Encoded in memory and handed to the file writer, which replaces only a plain file
    // (and that atomically) and writes straight into a device or a FIFO.
    std::string png;
    SDL_RWops* sink = SDL_AllocRW();
    if (!sink) {
        SDL_FreeSurface(s);
        throw sdlError("cannot encode the picture for " + file.string());
    }
    sink->hidden.unknown.data1 = &png;
    sink->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
        static_cast<std::string*>(rw->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
        return count;
    };
    sink->size = [](SDL_RWops* rw) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
    };
    sink->seek = [](SDL_RWops* rw, Sint64, int) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
    };
    sink->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    sink->close = [](SDL_RWops* rw) -> int {
        SDL_FreeRW(rw);
        return 0;
    };
    const int rc = IMG_SavePNG_RW(s, sink, 1);
    SDL_FreeSurface(s);
    if (rc != 0) throw sdlError("cannot encode the picture for " + file.string());
    Files::write(file, png, "the screenshot");
}

} // namespace inv
