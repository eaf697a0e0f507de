#include "platform/core/FieldReflection.h"
#include "platform/ui/Text.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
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
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

namespace inv {

namespace {

constexpr int kTabColumns = 4;
constexpr std::uint32_t kReplacement = 0xFFFD;
// Code points one line may hold before it is broken anyway: glyphs without width (combining
// marks, controls) would otherwise let a single line run on for the whole text.
constexpr int kMaxGlyphsPerLine = 2048;
// How far an unwrapped line is measured for its alignment: past this it is wider than any
// screen, and is drawn from the rectangle's left side.
constexpr float kMeasureLimit = 65536;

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

// One code point of UTF-8 at `p`; a byte that starts no valid sequence reads as U+FFFD on its own.
std::uint32_t decodeUtf8(const unsigned char* p, const unsigned char* end, int& length) {
    const unsigned char b = *p;
    length = 1;
    if (b < 0x80) return b;
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) {
        if (!cont(1)) return kReplacement;
        length = 2;
        return (std::uint32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2)) return kReplacement;
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) return kReplacement; // overlong, surrogate
        length = 3;
        return (std::uint32_t(b & 0x0F) << 12) | (std::uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return kReplacement;
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F)) return kReplacement; // overlong, too high
        length = 4;
        return (std::uint32_t(b & 0x07) << 18) | (std::uint32_t(p[1] & 0x3F) << 12) | (std::uint32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
    }
    return kReplacement;
}

void encodeUtf8(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// What one step through a label's text meets, after the rules of displayForm.
struct Unit {
    enum Kind { Glyph, Tab, Break, Nothing } kind = Glyph;
    std::uint32_t codePoint = 0;
    int length = 1; // bytes of the text it takes
};

Unit unitAt(const unsigned char* p, const unsigned char* end) {
    Unit u;
    if (*p == '\n') {
        u.kind = Unit::Break;
    } else if (*p == '\r') {
        u.kind = Unit::Break;
        if (p + 1 < end && p[1] == '\n') u.length = 2;
    } else if (*p == '\t') {
        u.kind = Unit::Tab;
    } else if (*p == 0) {
        u.kind = Unit::Nothing; // the C renderer would end the text there: it draws nothing instead
    } else {
        u.codePoint = decodeUtf8(p, end, u.length);
    }
    return u;
}

int tabSpaces(int column) { return kTabColumns - column % kTabColumns; }

#if INVERTIA_HAS_TTF

// A font at one size and style, with the advance of every glyph it has been asked for.
struct FontFace {
    TTF_Font* font = nullptr;
    int height = 0;   // of one line
    int lineSkip = 0; // from one line's top to the next
    std::array<std::unique_ptr<std::array<std::int32_t, 256>>, 0x1100> pages;

    int advance(std::uint32_t cp) {
        auto& page = pages[cp >> 8];
        if (!page) {
            page = std::make_unique<std::array<std::int32_t, 256>>();
            page->fill(-1);
        }
        std::int32_t& slot = (*page)[cp & 0xFF];
        if (slot < 0) {
            int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
            slot = TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &adv) == 0 ? std::max(adv, 0) : 0;
        }
        return slot;
    }
};

// Fonts open once per file, size and style, for the whole process.
class FontCache {
public:
    ~FontCache() {
        for (auto& [key, face] : faces_)
            if (face && face->font) TTF_CloseFont(face->font);
        faces_.clear();
        if (initialised_) TTF_Quit();
    }

    FontFace* get(const std::string& path, int size, bool bold) {
        // Looked up through references: every rendering of a label asks, and a copied key would allocate.
        if (auto it = faces_.find(std::forward_as_tuple(path, size, bold)); it != faces_.end()) return it->second.get();
        std::unique_ptr<FontFace>& slot = faces_[std::make_tuple(path, size, bold)];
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
        TTF_Font* f = TTF_OpenFont(file.string().c_str(), size);
        if (!f) {
            reportOnce("text labels: font " + file.string() + " can't be opened: " + TTF_GetError());
            return nullptr;
        }
        if (synthesiseBold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        slot = std::make_unique<FontFace>();
        slot->font = f;
        slot->height = std::max(1, TTF_FontHeight(f));
        slot->lineSkip = std::max(1, TTF_FontLineSkip(f));
        return slot.get();
    }

private:
    std::map<std::tuple<std::string, int, bool>, std::unique_ptr<FontFace>, std::less<>> faces_;
    bool initialised_ = false;
};

FontCache& fonts() {
    static FontCache cache;
    return cache;
}

constexpr int kMaxFontSize = 512;

#else

struct FontFace {
    int height = 1, lineSkip = 1;
    int advance(std::uint32_t) { return 0; }
};

#endif

int horizontalOf(Text::Alignment a) { return static_cast<int>(a) % 3; } // 0 left, 1 centre, 2 right
int verticalOf(Text::Alignment a) { return static_cast<int>(a) / 3; }   // 0 upper, 1 middle, 2 lower

// Labels holding a texture, so a pass over the canvases can take them back from those it did not draw.
std::vector<Text*>& texturedLabels() {
    static std::vector<Text*> list;
    return list;
}
std::uint64_t g_drawPass = 0;

} // namespace

// ---- layout ----

// One line as laid out: where its text lies, how wide it is and where the next line begins.
struct TextLine {
    std::size_t start = 0, end = 0, next = 0;
    int column = 0;      // tab column at its start (a wrapped line goes on counting its line's columns)
    float width = 0;     // of [start, end) in pixels
    bool tooWide = false; // wider than it was measured: drawn from the rectangle's left side
};

struct Text::Layout {
    std::uint64_t textVersion = 0;
    FontFace* face = nullptr;
    int wrapWidth = 0; // 0: lines are not wrapped
    std::vector<TextLine> lines;
    bool complete = false;
    std::size_t resume = 0;
    int resumeColumn = 0;
    std::size_t end = 0; // the text without its trailing line ends
    std::uint64_t examined = 0;
    // Where the next line ends lie, found once per stretch of text: looking again for every line
    // would read a text without any line end to its end once per line.
    std::size_t nextLf = 0, nextCr = 0;
    bool lfKnown = false, crKnown = false;

    std::size_t nextBreak(const std::string& text, std::size_t from) {
        const char* base = text.data();
        if (!lfKnown || nextLf < from) {
            const void* f = std::memchr(base + from, '\n', end - from);
            nextLf = f ? static_cast<std::size_t>(static_cast<const char*>(f) - base) : end;
            lfKnown = true;
        }
        if (!crKnown || nextCr < from) {
            const void* f = std::memchr(base + from, '\r', end - from);
            nextCr = f ? static_cast<std::size_t>(static_cast<const char*>(f) - base) : end;
            crKnown = true;
        }
        return std::min(nextLf, nextCr);
    }

    // Lays out one line from `pos`.
    TextLine layOut(const std::string& text, std::size_t pos, int column) {
        const auto* base = reinterpret_cast<const unsigned char*>(text.data());
        const unsigned char* stop = base + end;
        TextLine line;
        line.start = pos;
        line.column = column;
        float x = 0;
        int col = column, glyphs = 0;
        bool prevSpace = false;
        // The last place to wrap at: the end of the words before a run of spaces, and the first word after it.
        std::size_t breakEnd = std::string::npos, breakNext = 0;
        float breakWidth = 0;
        int breakColumn = 0;
        // Where the spaces at the line's present end begin: a line broken inside them ends there.
        std::size_t spacesFrom = std::string::npos;
        float spacesX = 0;
        const float limit = wrapWidth > 0 ? static_cast<float>(wrapWidth) : kMeasureLimit;
        std::size_t i = pos;
        while (i < end) {
            const Unit u = unitAt(base + i, stop);
            if (u.kind == Unit::Break) {
                examined += i - pos + static_cast<std::size_t>(u.length);
                line.end = i;
                line.next = i + static_cast<std::size_t>(u.length);
                line.width = x;
                resumeColumn = 0;
                return line;
            }
            // A NUL draws nothing, but counts towards the line's length like a glyph without width.
            const bool nothing = u.kind == Unit::Nothing;
            const bool space = u.kind == Unit::Tab || (!nothing && u.codePoint == ' ');
            const int spaces = u.kind == Unit::Tab ? tabSpaces(col) : nothing ? 0 : 1;
            const float w = nothing ? 0.0f
                                    : static_cast<float>(u.kind == Unit::Tab ? spaces * face->advance(' ')
                                                                             : face->advance(u.codePoint));
            if (!space && prevSpace && breakEnd != std::string::npos) {
                breakNext = i;
                breakColumn = col;
            }
            // Spaces may hang past the edge (they are trimmed off the line), but not without end.
            if (wrapWidth > 0 && glyphs > 0 && ((!space && x + w > limit) || glyphs >= kMaxGlyphsPerLine)) {
                examined += i - pos;
                if (breakEnd != std::string::npos && breakNext > breakEnd) {
                    line.end = breakEnd;
                    line.next = breakNext;
                    line.width = breakWidth;
                    resumeColumn = breakColumn;
                } else {
                    line.end = line.next = i;
                    line.width = x;
                    if (spacesFrom != std::string::npos) {
                        line.end = spacesFrom;
                        line.width = spacesX;
                    }
                    resumeColumn = col;
                }
                return line;
            }
            if (wrapWidth <= 0 && (x + w > limit || glyphs >= kMaxGlyphsPerLine)) {
                // Too wide to place by its width: the rest of the line is only passed over to its end.
                examined += i - pos;
                const std::size_t lineEnd = nextBreak(text, i);
                line.end = lineEnd;
                line.width = x;
                line.tooWide = true;
                const Unit b = lineEnd < end ? unitAt(base + lineEnd, stop) : Unit{};
                line.next = lineEnd < end ? lineEnd + static_cast<std::size_t>(b.length) : end;
                resumeColumn = 0;
                return line;
            }
            if (space && !prevSpace && glyphs > 0) {
                breakEnd = i;
                breakWidth = x;
            }
            if (space && !prevSpace) {
                spacesFrom = i;
                spacesX = x;
            } else if (!space && !nothing) {
                spacesFrom = std::string::npos;
            }
            prevSpace = space;
            x += w;
            col += spaces;
            ++glyphs;
            i += static_cast<std::size_t>(u.length);
        }
        examined += i - pos;
        line.end = line.next = end;
        line.width = x;
        resumeColumn = 0;
        return line;
    }

    // Lays out lines until there are `count` of them or the text ends.
    void ensure(const std::string& text, std::size_t count) {
        while (!complete && lines.size() < count) {
            const TextLine line = layOut(text, resume, resumeColumn);
            lines.push_back(line);
            resume = line.next;
            if (resume >= end) complete = true;
        }
    }
};

Text::Layout* Text::layoutFor(void* font, int wrapWidth) {
    auto* face = static_cast<FontFace*>(font);
    if (!layout_ || layout_->textVersion != textVersion_ || layout_->face != face || layout_->wrapWidth != wrapWidth) {
        if (!layout_) layout_ = std::make_unique<Layout>();
        Layout& l = *layout_;
        l.textVersion = textVersion_;
        l.face = face;
        l.wrapWidth = wrapWidth;
        l.lines.clear();
        l.resume = 0;
        l.resumeColumn = 0;
        l.lfKnown = l.crKnown = false;
        l.examined = 0;
        std::size_t end = text_.size();
        while (end > 0 && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) --end;
        l.end = end;
        l.complete = end == 0;
    }
    return layout_.get();
}

// ---- the label ----

std::string Text::displayForm(const std::string& text) {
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
            const int spaces = tabSpaces(column);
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

Text::~Text() {
    if (listed_) std::erase(texturedLabels(), this);
}

void Text::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    ++textVersion_;
}

bool Text::Key::operator==(const Key& o) const {
    return textVersion == o.textVersion && font == o.font && horizontal == o.horizontal && vertical == o.vertical &&
           hOverflow == o.hOverflow && vOverflow == o.vOverflow && rect.x == o.rect.x && rect.y == o.rect.y &&
           rect.width == o.rect.width && rect.height == o.rect.height && std::equal(window, window + 4, o.window);
}

std::size_t Text::textureBytes() const { return texture_ && textureValid_ ? texture_->pixels().size() : 0; }

std::uint64_t Text::laidOutBytes() const {
    return layout_ && layout_->textVersion == textVersion_ ? layout_->examined : 0;
}

void Text::dropTexture() {
    texture_.reset();
    std::vector<std::uint8_t>().swap(spare_); // `= {}` would keep the room
    textureValid_ = false;
    if (listed_) {
        std::erase(texturedLabels(), this);
        listed_ = false;
    }
}

void Text::releaseTexture() {
    dropTexture();
    hasRendered_ = false;
}

void Text::onDisable() { releaseTexture(); }

void Text::beginDrawPass() { ++g_drawPass; }

void Text::endDrawPass() {
    // From the back: releasing takes a label off the list.
    std::vector<Text*>& list = texturedLabels();
    for (std::size_t i = list.size(); i-- > 0;)
        if (i < list.size() && list[i]->drawnInPass_ != g_drawPass) list[i]->releaseTexture();
}

const Texture* Text::texture() {
    Rect local, visible;
    if (!ui::visibleRegionOf(sceneObject(), local, visible)) {
        // Not under a canvas: its own rectangle, as far as a screen could show it.
        const LayoutRect* rt = getComponent<LayoutRect>();
        local = rt ? Rect{-rt->pivot.x * rt->sizeDelta.x, -rt->pivot.y * rt->sizeDelta.y, rt->sizeDelta.x, rt->sizeDelta.y}
                   : Rect{};
        const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
        visible = {local.x, local.y + local.height - h, w, h};
        if (!sceneObject().activeInHierarchy()) {
            releaseTexture();
            return nullptr;
        }
    }
    return renderVisible(local, visible);
}

void Text::buildQuads(const Rect& localRect, std::vector<UiLocalQuad>& out) {
    Rect local, visible;
    if (!ui::visibleRegionOf(sceneObject(), local, visible)) visible = localRect;
    buildVisibleQuads(localRect, visible, out);
}

void Text::buildVisibleQuads(const Rect& r, const Rect& visible, std::vector<UiLocalQuad>& out) {
    drawnInPass_ = g_drawPass;
    const Texture* t = renderVisible(r, visible);
    if (!t) return;
    UiLocalQuad q;
    q.texture = t;
    q.rect = {static_cast<float>(placedLeft_), static_cast<float>(placedBottom_), static_cast<float>(t->width()),
              static_cast<float>(t->height())};
    q.color = color;
    out.push_back(q);
}

const Texture* Text::renderVisible(const Rect& r, const Rect& visibleIn) {
    if (text_.empty() || fontSize <= 0) {
        releaseTexture();
        return nullptr;
    }
#if INVERTIA_HAS_TTF
    FontFace* face = fonts().get(font, std::min(fontSize, kMaxFontSize), bold);
    if (!face) {
        releaseTexture();
        return nullptr;
    }
    const int horizontal = horizontalOf(alignment), vertical = verticalOf(alignment);
    const bool cut = horizontalOverflow == HorizontalOverflow::Cut;
    const bool truncate = verticalOverflow == VerticalOverflow::Truncate;
    const float rectRight = r.x + r.width, rectTop = r.y + r.height;

    // What can be seen: the masks and the screen, and the rectangle itself on the sides the label cuts at.
    float winLeft = visibleIn.x, winRight = visibleIn.x + visibleIn.width;
    float winBottom = visibleIn.y, winTop = visibleIn.y + visibleIn.height;
    if (cut) {
        winLeft = std::max(winLeft, r.x);
        winRight = std::min(winRight, rectRight);
    }
    if (truncate) {
        winBottom = std::max(winBottom, r.y);
        winTop = std::min(winTop, rectTop);
    }
    if (!(winLeft < winRight && winBottom < winTop) || !std::isfinite(r.x) || !std::isfinite(r.y) ||
        !std::isfinite(r.width) || !std::isfinite(r.height)) {
        releaseTexture();
        return nullptr;
    }
    // Whole pixels of the label's own space: a window that moves by a fraction renders nothing new.
    auto clampPx = [](float v) { return static_cast<int>(std::clamp(v, -1e8f, 1e8f)); };
    const int wl = clampPx(std::floor(winLeft)), wr = clampPx(std::ceil(winRight));
    const int wb = clampPx(std::floor(winBottom)), wt = clampPx(std::ceil(winTop));

    const int wrapWidth = cut ? 0 : (r.width >= 1 ? static_cast<int>(std::min(std::floor(r.width), 1e8f)) : 0);
    Key key;
    key.textVersion = textVersion_;
    key.font = face;
    key.horizontal = horizontal;
    key.vertical = vertical;
    key.hOverflow = cut;
    key.vOverflow = truncate;
    key.rect = r;
    const int window[4] = {wl, wb, wr, wt};
    std::copy(window, window + 4, key.window);
    // Compared field by field: this runs for every label in every frame, and mostly finds nothing changed.
    if (hasRendered_ && rendered_ == key) return textureValid_ ? texture_.get() : nullptr;

    Layout& layout = *layoutFor(face, wrapWidth);
    const float height = static_cast<float>(face->height), skip = static_cast<float>(face->lineSkip);

    // How many whole lines the rectangle holds, and so whether the text is taller than it.
    const double fitting = r.height >= height ? 1.0 + std::floor((static_cast<double>(r.height) - height) / skip) : 0.0;
    const std::size_t fit = static_cast<std::size_t>(std::min(fitting, 1e7));
    const std::size_t room = std::max<std::size_t>(fit, 1);
    std::size_t lineLimit = SIZE_MAX; // lines that may show at all
    if (truncate) lineLimit = fit;
    // The block's bottom is rounded to a whole pixel, as a label drawn as one picture always was;
    // from the top down, the first line's bottom stands for it.
    float blockTop = std::round(rectTop - height) + height;
    if (vertical != 0) {
        layout.ensure(text_, room + 1);
        const bool fits = layout.complete && layout.lines.size() <= room;
        std::size_t shown = 0;
        if (fits) shown = layout.lines.size();
        else if (truncate) shown = fit;
        if (shown > 0) {
            const float blockHeight = static_cast<float>(shown - 1) * skip + height;
            const float bottom = vertical == 1 ? r.y + (r.height - blockHeight) * 0.5f : r.y;
            blockTop = std::round(bottom) + blockHeight;
        }
    }

    // The lines in view: line i covers [blockTop - i * skip - height, blockTop - i * skip].
    const double firstD = std::floor((static_cast<double>(blockTop) - height - wt) / skip);
    const double lastD = std::ceil((static_cast<double>(blockTop) - wb) / skip);
    std::size_t first = firstD > 0 ? static_cast<std::size_t>(std::min(firstD, 1e12)) : 0;
    std::size_t last = lastD > 0 ? static_cast<std::size_t>(std::min(lastD, 1e12)) : 0;
    if (lastD < 0) last = 0, first = 1; // every line lies below the window: none shows
    last = std::min(last, lineLimit == 0 ? 0 : lineLimit - 1);
    if (lineLimit == 0) first = 1;

    struct Run {
        std::string utf8;
        int x = 0, top = 0;
        bool whole = false; // the whole line: placed by its rendered width, as a one-line label always was
        bool placedLeft = false;
    };
    std::vector<Run> runs;
    if (first <= last) {
        layout.ensure(text_, last + 1);
        last = std::min(last, layout.lines.empty() ? 0 : layout.lines.size() - 1);
        const auto* base = reinterpret_cast<const unsigned char*>(text_.data());
        const unsigned char* stop = base + layout.end;
        for (std::size_t i = first; i <= last && i < layout.lines.size(); ++i) {
            const TextLine& line = layout.lines[i];
            const int top = static_cast<int>(blockTop - static_cast<float>(i) * skip);
            if (top - height >= wt || top <= wb) continue;
            // Cut lines were measured only as far as a screen: past the rectangle they go from its left.
            const bool placedLeft = line.tooWide || (cut && line.width > r.width);
            float x = r.x;
            if (!placedLeft && horizontal == 1) x = r.x + (r.width - line.width) * 0.5f;
            else if (!placedLeft && horizontal == 2) x = rectRight - line.width;
            x = std::round(x);
            // The glyphs in view, and one more on each side for ink that reaches past its advance.
            Run run;
            int col = line.column;
            float pen = x;
            bool started = false;
            const std::size_t maxGlyphs = static_cast<std::size_t>(std::max(0, wr - wl)) * 4 + 64;
            std::size_t glyphs = 0;
            std::size_t j = line.start;
            std::uint32_t pendingCp = 0;
            int pendingSpaces = 0;
            float pendingPen = 0;
            bool pending = false;
            while (j < line.end && glyphs < maxGlyphs) {
                const Unit u = unitAt(base + j, stop);
                j += static_cast<std::size_t>(u.length);
                if (u.kind == Unit::Nothing || u.kind == Unit::Break) {
                    ++glyphs; // a run of NULs ends the run as glyphs would
                    continue;
                }
                const int spaces = u.kind == Unit::Tab ? tabSpaces(col) : 1;
                const std::uint32_t cp = u.kind == Unit::Tab ? ' ' : u.codePoint;
                const float w = static_cast<float>(spaces * face->advance(cp));
                col += spaces;
                if (!started) {
                    if (pen + w < static_cast<float>(wl)) {
                        // Wholly left of the window: kept as the glyph before it, in case its ink reaches in.
                        pending = true;
                        pendingCp = cp;
                        pendingSpaces = spaces;
                        pendingPen = pen;
                        pen += w;
                        continue;
                    }
                    started = true;
                    run.x = static_cast<int>(pen);
                    if (pending) {
                        run.x = static_cast<int>(pendingPen);
                        for (int k = 0; k < pendingSpaces; ++k) encodeUtf8(pendingCp, run.utf8);
                    }
                }
                for (int k = 0; k < spaces; ++k) encodeUtf8(cp, run.utf8);
                ++glyphs;
                if (pen > static_cast<float>(wr)) break; // this one only for its ink
                pen += w;
            }
            if (run.utf8.empty()) continue;
            run.top = top;
            run.whole = !pending && j >= line.end;
            run.placedLeft = placedLeft;
            runs.push_back(std::move(run));
        }
    }

    // Each run rendered alone, then composed into one picture of the part in view.
    struct Rendered {
        SDL_Surface* surface;
        int x, top;
    };
    std::vector<Rendered> rendered;
    int left = INT32_MAX, right = INT32_MIN, bottom = INT32_MAX, upper = INT32_MIN;
    const SDL_Color white{255, 255, 255, 255};
    for (const Run& run : runs) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(face->font, run.utf8.c_str(), white);
        if (!s) {
            reportOnce("text labels: '" + name() + "' can't be rendered: " + TTF_GetError());
            continue;
        }
        if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
            SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(s);
            if (!c) continue;
            s = c;
        }
        int x = run.x;
        if (run.whole && !run.placedLeft && horizontal != 0) {
            const float w = static_cast<float>(s->w);
            x = static_cast<int>(std::round(horizontal == 1 ? r.x + (r.width - w) * 0.5f : rectRight - w));
        }
        rendered.push_back({s, x, run.top});
        left = std::min(left, std::max(x, wl));
        right = std::max(right, std::min(x + s->w, wr));
        upper = std::max(upper, std::min(run.top, wt));
        bottom = std::min(bottom, std::max(run.top - s->h, wb));
    }
    // Nothing in view is a result too: the next frame with the same view looks no further.
    rendered_ = key;
    hasRendered_ = true;
    if (rendered.empty() || left >= right || bottom >= upper) {
        for (auto& part : rendered) SDL_FreeSurface(part.surface);
        dropTexture();
        return nullptr;
    }
    ++renderCount_;
    const int w = right - left, h = upper - bottom;
    // The pixels go into the buffer the texture gave back last time: a label that changes often
    // (the score) renders without asking the heap for a new image each time.
    std::vector<std::uint8_t>& pixels = spare_;
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    // Some room to spare: the score's width moves by a pixel or two from one number to the next.
    if (pixels.capacity() < bytes) pixels.reserve(bytes + bytes / 4);
    pixels.assign(bytes, 0);
    for (const Rendered& part : rendered) {
        SDL_Surface* s = part.surface;
        SDL_LockSurface(s);
        // Texture rows run from the top down: the picture's top is `upper`.
        for (int sy = 0; sy < s->h; ++sy) {
            const int ty = upper - (part.top - sy); // row in the texture
            if (ty < 0 || ty >= h) continue;
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                     static_cast<std::ptrdiff_t>(sy) * s->pitch);
            const int x0 = std::max(0, left - part.x), x1 = std::min(s->w, right - part.x);
            std::uint8_t* out = pixels.data() + (static_cast<std::size_t>(ty) * static_cast<std::size_t>(w) +
                                                 static_cast<std::size_t>(part.x + x0 - left)) * 4;
            for (int sx = x0; sx < x1; ++sx, out += 4) {
                const std::uint32_t argb = row[sx];
                const std::uint8_t a = static_cast<std::uint8_t>(argb >> 24);
                if (out[3] == 0) {
                    // SDL_ttf's blended output reordered into RGBA bytes, as a conversion through SDL gave.
                    out[0] = static_cast<std::uint8_t>(argb >> 16);
                    out[1] = static_cast<std::uint8_t>(argb >> 8);
                    out[2] = static_cast<std::uint8_t>(argb);
                    out[3] = a;
                } else if (a) {
                    // Lines that overlap (a font whose lines stand closer than their height): ink over ink.
                    out[3] = static_cast<std::uint8_t>(out[3] + a * (255 - out[3]) / 255);
                }
            }
        }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
    }
    placedLeft_ = left;
    placedBottom_ = bottom;
    if (texture_) texture_->swapPixels(w, h, pixels);
    else texture_ = std::make_shared<Texture>("Text " + name(), w, h, std::move(pixels));
    pixels.clear();
    textureValid_ = true;
    if (!listed_) {
        texturedLabels().push_back(this);
        listed_ = true;
    }
    return texture_.get();
#else
    (void)r;
    (void)visibleIn;
    reportOnce("text labels: this build has no SDL_ttf; labels draw nothing");
    return nullptr;
#endif
}

float Text::preferredHeight() {
    if (text_.empty() || fontSize <= 0) return 0;
#if INVERTIA_HAS_TTF
    FontFace* face = fonts().get(font, std::min(fontSize, kMaxFontSize), bold);
    if (!face) return 0;
    int wrapWidth = 0;
    if (horizontalOverflow == HorizontalOverflow::Wrap) {
        const UiPlacement p = ui::placementOf(sceneObject());
        float width = 0;
        if (p.valid) width = p.local.width;
        else if (const LayoutRect* rt = getComponent<LayoutRect>()) width = rt->sizeDelta.x;
        wrapWidth = width >= 1 ? static_cast<int>(std::min(std::floor(width), 1e8f)) : 0;
    }
    Layout& layout = *layoutFor(face, wrapWidth);
    layout.ensure(text_, SIZE_MAX);
    if (layout.lines.empty()) return 0;
    return static_cast<float>(layout.lines.size() - 1) * static_cast<float>(face->lineSkip) + static_cast<float>(face->height);
#else
    return 0;
#endif
}

float Text::preferredWidth() {
    if (text_.empty() || fontSize <= 0) return 0;
#if INVERTIA_HAS_TTF
    FontFace* face = fonts().get(font, std::min(fontSize, kMaxFontSize), bold);
    if (!face) return 0;
    const auto* base = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t end = text_.size();
    while (end > 0 && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) --end;
    const unsigned char* stop = base + end;
    float widest = 0, x = 0;
    int col = 0;
    for (std::size_t i = 0; i < end;) {
        const Unit u = unitAt(base + i, stop);
        i += static_cast<std::size_t>(u.length);
        if (u.kind == Unit::Break) {
            widest = std::max(widest, x);
            x = 0;
            col = 0;
        } else if (u.kind == Unit::Tab) {
            const int spaces = tabSpaces(col);
            x += static_cast<float>(spaces * face->advance(' '));
            col += spaces;
        } else if (u.kind == Unit::Glyph) {
            x += static_cast<float>(face->advance(u.codePoint));
            ++col;
        }
    }
    return std::max(widest, x);
#else
    return 0;
#endif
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
            [](Text& d, const Text& s, CloneContext&) { d.alignment = s.alignment; })
        .customField(
            "horizontalOverflow",
            [](Text& t, const Json& j, LoadContext&) {
                if (j == "Wrap") t.horizontalOverflow = HorizontalOverflow::Wrap;
                else if (j == "Cut") t.horizontalOverflow = HorizontalOverflow::Cut;
                else throw FieldError("expected a horizontal overflow (\"Wrap\" or \"Cut\"), found " + j.dump());
            },
            [](Text& d, const Text& s, CloneContext&) { d.horizontalOverflow = s.horizontalOverflow; })
        .customField(
            "verticalOverflow",
            [](Text& t, const Json& j, LoadContext&) {
                if (j == "Overflow") t.verticalOverflow = VerticalOverflow::Overflow;
                else if (j == "Truncate") t.verticalOverflow = VerticalOverflow::Truncate;
                else throw FieldError("expected a vertical overflow (\"Overflow\" or \"Truncate\"), found " + j.dump());
            },
            [](Text& d, const Text& s, CloneContext&) { d.verticalOverflow = s.verticalOverflow; });
}

} // namespace inv
