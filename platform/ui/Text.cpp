#include "platform/core/FieldReflection.h"
#include "platform/ui/Text.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/SdlSurface.h"
#include "platform/ui/LayoutRect.h"

#if __has_include(<SDL_ttf.h>)
#include <nlohmann/json.hpp>
#include <SDL.h>
#include <SDL_ttf.h>
#define INVERTIA_HAS_TTF 1
#else
#define INVERTIA_HAS_TTF 0
#endif

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

namespace inv {

namespace {

std::vector<std::filesystem::path> fontFolders() {
    std::vector<std::filesystem::path> dirs;
    if (Engine* e = Engine::currentOrNull()) dirs.push_back(e->config().resourceDir);
    const auto root = resourceRoot();
    if (dirs.empty() || dirs.front() != root) dirs.push_back(root);
    return dirs;
}

std::filesystem::path findFontFile(const std::string& path) {
    const bool hasExtension = std::filesystem::path(path).has_extension();
    for (const auto& dir : fontFolders()) {
        const auto file = dir / (hasExtension ? path : path + ".ttf");
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return {};
}

void reportOnce(const std::string& message) {
    static std::set<std::string> reported;
    if (reported.insert(message).second) Log::error(message);
}

#if INVERTIA_HAS_TTF

// Fonts open once per file, size and style, for the whole process.
class FontCache {
public:
    ~FontCache() {
        for (auto& [key, font] : fonts_)
            if (font) TTF_CloseFont(font);
        fonts_.clear();
        if (initialised_) TTF_Quit();
    }

    TTF_Font* get(const std::string& path, int size, bool bold) {
        // Looked up through references: every rendering of a label asks, and a copied key would allocate.
        if (auto it = fonts_.find(std::forward_as_tuple(path, size, bold)); it != fonts_.end()) return it->second;
        TTF_Font*& slot = fonts_[std::make_tuple(path, size, bold)];
        if (!initialised_) {
            if (TTF_Init() != 0) {
                reportOnce(std::string("text labels: SDL_ttf failed to start: ") + TTF_GetError());
                return nullptr;
            }
            initialised_ = true;
        }
        std::filesystem::path file;
        bool synthesiseBold = false;
        if (bold) file = findFontFile(path + "-Bold");
        if (file.empty()) {
            file = findFontFile(path);
            synthesiseBold = bold;
        }
        if (file.empty()) {
            reportOnce("text labels: no font '" + path + "' under the resource folders");
            return nullptr;
        }
        slot = TTF_OpenFont(file.string().c_str(), size);
        if (!slot) {
            reportOnce("text labels: font " + file.string() + " can't be opened: " + TTF_GetError());
            return nullptr;
        }
        if (synthesiseBold) TTF_SetFontStyle(slot, TTF_STYLE_BOLD);
        return slot;
    }

private:
    std::map<std::tuple<std::string, int, bool>, TTF_Font*, std::less<>> fonts_;
    bool initialised_ = false;
};

FontCache& fonts() {
    static FontCache cache;
    return cache;
}

constexpr int kMaxFontSize = 512;

#endif

int horizontalOf(Text::Alignment a) { return static_cast<int>(a) % 3; } // 0 left, 1 centre, 2 right
int verticalOf(Text::Alignment a) { return static_cast<int>(a) / 3; }   // 0 upper, 1 middle, 2 lower

} // namespace

std::string Text::displayForm(const std::string& text) {
    constexpr int kTabColumns = 4;
    std::string out;
    out.reserve(text.size());
    int column = 0; // in code points, for the tab stops
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += '\n';
            column = 0;
        } else if (ch == '\t') {
            const int spaces = kTabColumns - column % kTabColumns;
            out.append(static_cast<std::size_t>(spaces), ' ');
            column += spaces;
        } else {
            out += ch;
            if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++column; // not a continuation byte
        }
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

Text::Text() { color = {50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1}; }

int Text::currentWrapWidth() const {
    const UiPlacement p = ui::placementOf(sceneObject());
    float width = 0;
    if (p.valid) width = p.local.width;
    else if (const LayoutRect* rt = getComponent<LayoutRect>()) width = rt->sizeDelta.x;
    return width >= 1 ? static_cast<int>(std::floor(width)) : 0;
}

const Texture* Text::texture() { return renderAt(currentWrapWidth()); }

const Texture* Text::renderAt(int wrapWidth) {
    const int size = std::clamp(fontSize, 0, 100000), horizontal = horizontalOf(alignment);
    // Compared field by field: this runs for every label in every frame, and mostly finds nothing changed.
    if (hasRendered_ && rendered_.size == size && rendered_.wrap == wrapWidth && rendered_.bold == bold &&
        rendered_.horizontal == horizontal && rendered_.text == text_ && rendered_.font == font)
        return textureValid_ ? texture_.get() : nullptr;
    // Field by field into the kept key, so its strings reuse their room.
    rendered_.text = text_;
    rendered_.font = font;
    rendered_.size = size;
    rendered_.wrap = wrapWidth;
    rendered_.bold = bold;
    rendered_.horizontal = horizontal;
    const Key& key = rendered_;
    hasRendered_ = true;
    textureValid_ = false;
    shown_ = displayForm(text_);
    if (shown_.empty() || fontSize <= 0) return nullptr;
#if INVERTIA_HAS_TTF
    TTF_Font* f = fonts().get(font, std::min(fontSize, kMaxFontSize), bold);
    if (!f) return nullptr;
#if SDL_TTF_VERSION_ATLEAST(2, 20, 0)
    static const int kAlign[3] = {TTF_WRAPPED_ALIGN_LEFT, TTF_WRAPPED_ALIGN_CENTER, TTF_WRAPPED_ALIGN_RIGHT};
    TTF_SetFontWrappedAlign(f, kAlign[key.horizontal]);
#endif
    ++renderCount_;
    // White glyphs: the label's colour is a tint of the quad, so colour fades need no new rendering.
    // A line that fits is rendered as one line, so its texture is as wide as the text (wrapped
    // rendering makes every texture as wide as the wrap width).
    const SDL_Color white{255, 255, 255, 255};
    int lineWidth = 0, lineHeight = 0;
    const bool oneLine = shown_.find('\n') == std::string::npos &&
                         (wrapWidth == 0 || (TTF_SizeUTF8(f, shown_.c_str(), &lineWidth, &lineHeight) == 0 &&
                                             lineWidth <= wrapWidth));
    SDL_Surface* glyphs = oneLine ? TTF_RenderUTF8_Blended(f, shown_.c_str(), white)
                                  : TTF_RenderUTF8_Blended_Wrapped(f, shown_.c_str(), white, static_cast<Uint32>(wrapWidth));
    if (!glyphs) {
        reportOnce("text labels: '" + name() + "' can't be rendered: " + TTF_GetError());
        return nullptr;
    }
    // The pixels go into the buffer the texture gave back last time: a label that changes often
    // (the score) renders without asking the heap for a new image each time.
    std::vector<std::uint8_t>& pixels = spare_;
    auto makeRoom = [&pixels](int w, int h) {
        const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
        // Some room to spare: the score's width moves by a pixel or two from one number to the next.
        if (pixels.capacity() < bytes) pixels.reserve(bytes + bytes / 4);
        pixels.resize(bytes);
    };
    const int w = glyphs->w, h = glyphs->h;
    if (glyphs->format->format == SDL_PIXELFORMAT_ARGB8888) {
        // SDL_ttf's blended output: reordered into RGBA bytes here in one pass, which is what a
        // conversion through SDL (a surface more and a slow generic blit) gave, byte for byte.
        makeRoom(w, h);
        SDL_LockSurface(glyphs);
        std::uint8_t* out = pixels.data();
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(glyphs->pixels) +
                                                                     static_cast<std::ptrdiff_t>(y) * glyphs->pitch);
            for (int x = 0; x < w; ++x, out += 4) {
                const std::uint32_t argb = row[x];
                out[0] = static_cast<std::uint8_t>(argb >> 16);
                out[1] = static_cast<std::uint8_t>(argb >> 8);
                out[2] = static_cast<std::uint8_t>(argb);
                out[3] = static_cast<std::uint8_t>(argb >> 24);
            }
        }
        SDL_UnlockSurface(glyphs);
        SDL_FreeSurface(glyphs);
    } else if (int cw = 0, ch = 0; !takeRgbaPixels(glyphs, cw, ch, pixels)) {
        reportOnce(std::string("text labels: pixel conversion failed: ") + SDL_GetError());
        return nullptr;
    }
    if (texture_) texture_->swapPixels(w, h, pixels);
    else texture_ = std::make_shared<Texture>("Text " + name(), w, h, std::move(pixels));
    pixels.clear();
    textureValid_ = true;
    return texture_.get();
#else
    reportOnce("text labels: this build has no SDL_ttf; labels draw nothing");
    return nullptr;
#endif
}

float Text::preferredHeight() {
    const Texture* t = texture();
    return t ? static_cast<float>(t->height()) : 0.0f;
}

float Text::preferredWidth() {
    if (text_.empty() || fontSize <= 0) return 0;
#if INVERTIA_HAS_TTF
    TTF_Font* f = fonts().get(font, std::min(fontSize, kMaxFontSize), bold);
    if (!f) return 0;
    const std::string shown = displayForm(text_);
    int widest = 0;
    std::size_t start = 0;
    while (start <= shown.size()) {
        const std::size_t end = std::min(shown.find('\n', start), shown.size());
        const std::string line = shown.substr(start, end - start);
        int w = 0, h = 0;
        if (!line.empty() && TTF_SizeUTF8(f, line.c_str(), &w, &h) == 0) widest = std::max(widest, w);
        start = end + 1;
    }
    return static_cast<float>(widest);
#else
    return 0;
#endif
}

void Text::buildQuads(const Rect& r, std::vector<UiLocalQuad>& out) {
    const Texture* t = renderAt(r.width >= 1 ? static_cast<int>(std::floor(r.width)) : 0);
    if (!t) return;
    const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    float x = r.x, y = r.y;
    switch (horizontalOf(alignment)) {
    case 0: x = r.x; break;
    case 1: x = r.x + (r.width - w) * 0.5f; break;
    default: x = r.x + r.width - w; break;
    }
    switch (verticalOf(alignment)) {
    case 0: y = r.y + r.height - h; break;
    case 1: y = r.y + (r.height - h) * 0.5f; break;
    default: y = r.y; break;
    }
    UiLocalQuad q;
    q.texture = t;
    // Whole pixels, so the glyphs are not smeared by filtering between texels.
    q.rect = {std::round(x), std::round(y), w, h};
    q.color = color;
    out.push_back(q);
}

void Text::describe(ComponentTypeBuilder<Text>& type) {
    static const std::pair<const char*, Alignment> kNames[] = {
        {"UpperLeft", Alignment::UpperLeft},       {"UpperCenter", Alignment::UpperCenter},
        {"UpperRight", Alignment::UpperRight},     {"MiddleLeft", Alignment::MiddleLeft},
        {"MiddleCenter", Alignment::MiddleCenter}, {"MiddleRight", Alignment::MiddleRight},
        {"LowerLeft", Alignment::LowerLeft},       {"LowerCenter", Alignment::LowerCenter},
        {"LowerRight", Alignment::LowerRight}};
    type.inherit<Graphic>()
        .customField(
            "text",
            [](Text& t, const Json& j, LoadContext& ctx) {
                std::string s;
                FieldOps<std::string>::load(s, j, ctx);
                t.setText(std::move(s));
            },
            [](Text& d, const Text& s, CloneContext&) { d.setText(s.text()); })
        .field("fontSize", &Text::fontSize)
        .field("font", &Text::font)
        .field("bold", &Text::bold)
        .customField(
            "alignment",
            [](Text& t, const Json& j, LoadContext&) {
                if (j.is_string())
                    for (const auto& [name, value] : kNames)
                        if (j.get<std::string>() == name) {
                            t.alignment = value;
                            return;
                        }
                throw FieldError("expected an alignment such as \"MiddleCenter\" or \"UpperLeft\", found " + j.dump());
            },
            [](Text& d, const Text& s, CloneContext&) { d.alignment = s.alignment; });
}

} // namespace inv

