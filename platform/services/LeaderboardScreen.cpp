#include "platform/services/LeaderboardScreen.h"

#include "platform/core/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Text.h"

namespace inv {

namespace {

// Opaque, so whatever scene lies behind never shows through; light text on it reads at any size.
const Color kPanel{0.09f, 0.11f, 0.17f, 1};
const Color kHeader{0.14f, 0.17f, 0.26f, 1};
const Color kTitle{1, 0.83f, 0.3f, 1};
const Color kRow{0.95f, 0.96f, 1, 1};
const Color kQuiet{0.78f, 0.82f, 0.9f, 1};

Text& label(Engine& e, Transform& parent, const std::string& name, const std::string& text, Vec2 position, Vec2 size,
            int fontSize, Text::Alignment alignment, Color color, bool bold = false) {
    SceneObject& o = e.createObject(name, &parent);
    LayoutRect::addTo(o, {0.5f, 1}, {0.5f, 1}, position, size);
    auto& t = o.addComponent<Text>();
    t.fontSize = fontSize;
    t.alignment = alignment;
    t.raycastTarget = false;
    t.color = color;
    t.bold = bold;
    t.setText(text);
    return t;
}

} // namespace

LeaderboardScreen::Texts LeaderboardScreen::textsFor(const std::string& language) {
    if (language == "es") return {"Mejores Puntuaciones", "Aun no hay puntuaciones"};
    return {"Best Scores", "No scores yet"};
}

SceneObject& LeaderboardScreen::open(const std::vector<LeaderboardEntry>& entries, std::function<void()> onClose) {
    Engine& e = Engine::current();
    const Texts texts = textsFor(Application::systemLanguage());
    SceneObject& root = e.createObject("Leaderboard Screen");
    root.addComponent<Canvas>().sortingOrder = 1000; // over every canvas of the game
    Ref<SceneObject> rootRef = &root;
    auto close = [rootRef, onClose] {
        if (SceneObject* r = rootRef.get()) destroy(r);
        if (onClose) onClose();
    };

    SceneObject& dim = e.createObject("Dim", &root.transform());
    LayoutRect::addTo(dim, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    dim.addComponent<Image>().color = {0, 0, 0, 0.75f};
    dim.addComponent<Button>().onClick.addListener(close);

    // 640 x 560 stays clear of a 720-pixel screen's edges at 16:9 and at 4:3.
    SceneObject& panel = e.createObject("Panel", &root.transform());
    LayoutRect::addTo(panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {640, 560});
    panel.addComponent<Image>().color = kPanel;

    SceneObject& header = e.createObject("Header", &panel.transform());
    LayoutRect::addTo(header, {0, 1}, {1, 1}, {0, -44}, {0, 88});
    Image& headerImage = header.addComponent<Image>();
    headerImage.color = kHeader;
    headerImage.raycastTarget = false;

    // The title stops short of the close button at the header's right end.
    label(e, panel.transform(), "Title", texts.title, {-20, -44}, {500, 60}, 36, Text::Alignment::MiddleCenter, kTitle, true);
    if (entries.empty()) {
        label(e, panel.transform(), "Empty", texts.empty, {0, -280}, {560, 50}, 28, Text::Alignment::MiddleCenter, kQuiet);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const float y = -124.0f - 42.0f * static_cast<float>(i);
        label(e, panel.transform(), "Rank", std::to_string(i + 1) + ".", {-245, y}, {70, 38}, 26,
              Text::Alignment::MiddleRight, kQuiet, true);
        label(e, panel.transform(), "Player", entries[i].playerName, {-55, y}, {290, 38}, 26,
              Text::Alignment::MiddleLeft, kRow);
        // Wide enough for any 32-bit score with its sign.
        label(e, panel.transform(), "Score", std::to_string(entries[i].score), {195, y}, {210, 38}, 26,
              Text::Alignment::MiddleRight, kRow, true);
    }

    SceneObject& closeButton = e.createObject("Close", &panel.transform());
    LayoutRect::addTo(closeButton, {1, 1}, {1, 1}, {-44, -44}, {64, 64});
    closeButton.addComponent<Image>().color = {0.78f, 0.22f, 0.22f, 1};
    closeButton.addComponent<Button>().onClick.addListener(close);
    label(e, closeButton.transform(), "X", "X", {0, -32}, {64, 64}, 32, Text::Alignment::MiddleCenter, {1, 1, 1, 1}, true);
    return root;
}

} // namespace inv
