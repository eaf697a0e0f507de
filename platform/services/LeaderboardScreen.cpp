#include "platform/services/LeaderboardScreen.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Text.h"

namespace inv {

namespace {
Text& label(Engine& e, Transform& parent, const std::string& name, const std::string& text, Vec2 position, Vec2 size,
            int fontSize, Text::Alignment alignment) {
    SceneObject& o = e.createObject(name, &parent);
    LayoutRect::addTo(o, {0.5f, 1}, {0.5f, 1}, position, size);
    auto& t = o.addComponent<Text>();
    t.fontSize = fontSize;
    t.alignment = alignment;
    t.raycastTarget = false;
    t.setText(text);
    return t;
}
} // namespace

SceneObject& LeaderboardScreen::open(const std::string& title, const std::vector<LeaderboardEntry>& entries,
                                    std::function<void()> onClose) {
    Engine& e = Engine::current();
    SceneObject& root = e.createObject("Leaderboard Screen");
    root.addComponent<Canvas>().sortingOrder = 1000; // over every canvas of the game
    Ref<SceneObject> rootRef = &root;
    auto close = [rootRef, onClose] {
        if (SceneObject* r = rootRef.get()) destroy(r);
        if (onClose) onClose();
    };

    SceneObject& dim = e.createObject("Dim", &root.transform());
    LayoutRect::addTo(dim, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    dim.addComponent<Image>().color = {0, 0, 0, 0.7f};
    dim.addComponent<Button>().onClick.addListener(close);

    SceneObject& panel = e.createObject("Panel", &root.transform());
    LayoutRect::addTo(panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {640, 560});
    panel.addComponent<Image>().color = {0.12f, 0.14f, 0.2f, 0.96f};

    label(e, panel.transform(), "Title", title, {0, -44}, {560, 60}, 40, Text::Alignment::MiddleCenter);
    if (entries.empty()) {
        label(e, panel.transform(), "Empty", "No scores yet", {0, -260}, {560, 50}, 28, Text::Alignment::MiddleCenter);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const float y = -110.0f - 40.0f * static_cast<float>(i);
        label(e, panel.transform(), "Rank", std::to_string(i + 1) + ".", {-230, y}, {60, 36}, 26, Text::Alignment::MiddleRight);
        label(e, panel.transform(), "Player", entries[i].playerName, {-20, y}, {320, 36}, 26, Text::Alignment::MiddleLeft);
        label(e, panel.transform(), "Score", std::to_string(entries[i].score), {220, y}, {140, 36}, 26, Text::Alignment::MiddleRight);
    }

    SceneObject& closeButton = e.createObject("Close", &panel.transform());
    LayoutRect::addTo(closeButton, {1, 1}, {1, 1}, {-36, -36}, {56, 56});
    closeButton.addComponent<Image>().color = {0.85f, 0.3f, 0.3f, 1};
    closeButton.addComponent<Button>().onClick.addListener(close);
    label(e, closeButton.transform(), "X", "X", {0, -28}, {56, 56}, 30, Text::Alignment::MiddleCenter);
    return root;
}

} // namespace inv
