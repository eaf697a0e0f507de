// Text layout: any bytes as a label's text (invalid UTF-8, controls, huge: the input may ask for
// its text to be repeated up to a megabyte), at any rectangle, font size, alignment and
// overflow, in or out of a mask, turned or mirrored, then drawn. Besides crashes and undefined
// behaviour it checks that a label never holds more than what can be seen of it.
//
// The first 12 bytes set the label up (see Setup below); the rest is the text.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Registration.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class NullQueue final : public inv::RenderQueue {
public:
    void submitWorld(const inv::DrawQuad&, int) override {}
    void submitScreen(const inv::DrawQuad&, int) override {}
};

struct Scene {
    inv::Engine* engine = nullptr;
    inv::SceneObject* canvas = nullptr;
    inv::SceneObject* mask = nullptr;
    inv::SceneObject* label = nullptr;
};

Scene& scene() {
    // Never destroyed: at exit the engine would outlive the fonts and pools it draws on.
    static Scene s = [] {
        Scene made;
        inv::Log::setEchoToStderr(false);
        inv::registerInterface();
        inv::EngineConfig config;
        config.headless = true;
        made.engine = new inv::Engine(config);
        made.canvas = &made.engine->createObject("Canvas");
        made.canvas->addComponent<inv::Canvas>();
        made.mask = &made.engine->createObject("Mask", &made.canvas->transform());
        inv::LayoutRect::addTo(*made.mask, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 200});
        made.mask->addComponent<inv::RectMask>();
        made.label = &made.engine->createObject("Label", &made.canvas->transform());
        inv::LayoutRect::addTo(*made.label, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
        made.label->addComponent<inv::Text>();
        return made;
    }();
    return s;
}

int int16At(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

void fail(const char* what, long value, long bound) {
    std::fprintf(stderr, "text layout: %s is %ld, more than %ld\n", what, value, bound);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kSetup = 12;
    if (size < kSetup) return 0;
    Scene& s = scene();
    // Setup: width, height (signed 16 bits each), font size, alignment, flags, x, y (signed 16
    // bits each), repeat.
    const int width = int16At(data), height = int16At(data + 2);
    const int fontSize = data[4] * 3 - 20;
    const int alignment = data[5] % 9;
    const std::uint8_t flags = data[6];
    const int x = int16At(data + 7), y = int16At(data + 9);
    const std::size_t repeat = 1 + static_cast<std::size_t>(data[11]) * data[11] * 16;
    const std::string piece(reinterpret_cast<const char*>(data + kSetup), size - kSetup);
    std::string text;
    const std::size_t limit = 1u << 20;
    for (std::size_t i = 0; i < repeat && text.size() + piece.size() <= limit; ++i) text += piece;

    inv::SceneObject& o = *s.label;
    o.transform().setParent(flags & 8 ? &s.mask->transform() : &s.canvas->transform(), false);
    o.transform().setLocalRotation(flags & 16 ? 30.0f : 0.0f);
    o.transform().setLocalScale({1, flags & 32 ? -1.0f : 1.0f, 1});
    auto& rect = *o.getComponent<inv::LayoutRect>();
    rect.sizeDelta = {static_cast<float>(width), static_cast<float>(height)};
    rect.anchoredPosition = {static_cast<float>(x), static_cast<float>(y)};
    auto& label = *o.getComponent<inv::Text>();
    label.fontSize = fontSize;
    label.alignment = static_cast<inv::Text::Alignment>(alignment);
    label.horizontalOverflow = flags & 1 ? inv::Text::HorizontalOverflow::Cut : inv::Text::HorizontalOverflow::Wrap;
    label.verticalOverflow = flags & 2 ? inv::Text::VerticalOverflow::Truncate : inv::Text::VerticalOverflow::Overflow;
    label.bold = flags & 4;
    label.setText(""); // a text laid out afresh, whatever the last input was
    label.setText(std::move(text));
    o.setActive(!(flags & 64));

    NullQueue queue;
    inv::ui::drawCanvases(queue);
    // What it holds is what can be seen of it: never more than the screen (turned, its bounds).
    if (const inv::Texture* t = label.texture()) {
        const long w = t->width(), h = t->height();
        constexpr long kMost = 1500; // the 1280x720 screen's diagonal, and a pixel or two
        if (w > kMost) fail("the texture's width", w, kMost);
        if (h > kMost) fail("the texture's height", h, kMost);
        if (flags & 1 && !(flags & 16) && w > std::max(width, 0) + 2) fail("a cut label's texture width", w, width + 2);
        if (flags & 2 && !(flags & 16) && h > std::max(height, 0) + 2) fail("a truncated label's texture height", h, height + 2);
    }
    // The layout goes only as far as the lines in view need (and, for a centred or lower text, the
    // lines that fit its rectangle): from the text's start down to the bottom of what can be seen,
    // each line at least a font size tall and of at most 2,048 glyphs of 4 bytes. So a small box
    // costs little, whatever the text's length; text running on past the box's bottom costs as far
    // down as a mask lets it be seen.
    inv::Rect local, visible;
    float below = 0;
    if (inv::ui::visibleRegionOf(o, local, visible) && visible.height > 0)
        below = std::max(0.0f, local.y + local.height - visible.y);
    const long pixels = std::clamp(fontSize, 1, 512);
    const long lines = static_cast<long>(std::min(below, 1e9f)) / pixels + std::abs(height) / pixels + 1500 / pixels + 8;
    const long laidOut = static_cast<long>(label.laidOutBytes());
    if (fontSize > 0 && laidOut > lines * 8192) fail("the bytes laid out", laidOut, lines * 8192);
    // Asked for the whole text's size, the layout reads it all once, and must not fail on it (only
    // for shorter texts: reading a megabyte is the fuzzer's time, not a finding).
    if (label.text().size() <= (16u << 10)) {
        (void)label.preferredHeight();
        (void)label.preferredWidth();
    }
    inv::Log::clearHistory();
    return 0;
}
