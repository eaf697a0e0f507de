/*
 * Carries the colour screen's state between its widgets and the preference store. At start the
 * stored text goes through parseBoxValue to the box's two positions. After that UpdateColor takes
 * each change the other way, from the picker to the store and then to the preview.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/UIColorPicker.h"

#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/ui/ColorPicker.h"
#include "platform/ui/Image.h"
#include "run/ColorText.h"
#include "run/PreferenceKeys.h"

#include <charconv>
#include <stdexcept>
#include <vector>

std::optional<inv::Vec2> parseBoxValue(const std::string& text) {
    // Starting with one empty piece keeps back() valid from the first character; "(0.25, 0.75)"
    // ends as "0.25" and "0.75", and pieces after the second are ignored.
    std::vector<std::string> pieces(1);
    for (char ch : text) {
        if (ch == ',') pieces.emplace_back();
        else if ((ch >= '0' && ch <= '9') || ch == '.') pieces.back() += ch;
    }
    if (pieces.size() < 2) return std::nullopt;
    float xy[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& p = pieces[static_cast<std::size_t>(i)];
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), xy[i]);
        // An empty piece, as in ",5", is refused, and so is one not read to its end: "1.2.3" stops
        // after 1.2.
        if (p.empty() || ec != std::errc() || end != p.data() + p.size()) return std::nullopt;
    }
    return inv::Vec2{xy[0], xy[1]};
}

void UIColorPicker::UpdateColor() {
    inv::ColorPicker* picker = colorPicker.get();
    if (!picker) throw std::runtime_error("the colour screen has no picker");
    const inv::Color c = picker->color();
    color = {c.r, c.g, c.b, 1.0f};
    // Stored before the preview is looked up, so a missing preview throws only after the colour is
    // kept.
    inv::Prefs::setString(PreferenceKeys::color, formatColorText(color));
    inv::Image* preview = player.get();
    if (!preview) throw std::runtime_error("the colour screen has no preview");
    preview->color = color;
}

inv::Vec2 UIColorPicker::StringToVector() {
    return parseBoxValue(inv::Prefs::getShortString(PreferenceKeys::boxValue, "")).value_or(inv::Vec2{0, 0});
}

void UIColorPicker::onStart() {
    if (!inv::Prefs::hasKey(PreferenceKeys::boxValue)) return;
    const std::string stored = inv::Prefs::getShortString(PreferenceKeys::boxValue, "");
    // Nothing to restore: an empty text, or one too long to be a position (warned about as it was read).
    if (stored.empty()) return;
    // Parsed here rather than through StringToVector, whose (0, 0) for unreadable text would move
    // the box instead of leaving it in place.
    const std::optional<inv::Vec2> at = parseBoxValue(stored);
    if (!at) {
        inv::Log::warning("stored box position '" + inv::Files::printable(stored, inv::Prefs::kMaxShortText) +
                          "' is not two numbers; the box keeps its place");
        return;
    }
    // Looked up only once there is a position to restore, so a missing box raises no error before
    // that.
    inv::BoxSlider* box = slider.get();
    if (!box) throw std::runtime_error("the colour screen has no saturation/value box");
    box->setPositionX(at->x);
    box->setPositionY(at->y);
}

void UIColorPicker::describe(inv::ComponentTypeBuilder<UIColorPicker>& type) {
    type.field("colorPicker", &UIColorPicker::colorPicker)
        .field("slider", &UIColorPicker::slider)
        .field("player", &UIColorPicker::player)
        .method("UpdateColor", &UIColorPicker::UpdateColor);
}
