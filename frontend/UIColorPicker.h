#pragma once
// The colour screen: every colour change of the picker becomes the stored "Color" (alpha 1),
// which the runner wears, and tints the preview; at start the saturation/value box goes back
// to the stored "Box Value".

#include "platform/core/Engine.h"

#include <optional>

namespace inv {
class BoxSlider;
class ColorPicker;
class Image;
} // namespace inv

class UIColorPicker : public inv::Component {
public:
    inv::Ref<inv::ColorPicker> colorPicker;
    inv::Ref<inv::BoxSlider> slider;
    inv::Ref<inv::Image> player;

    void onStart() override;
    void UpdateColor();
    // The stored "Box Value" as (x, y); (0, 0) when it holds no two numbers.
    inv::Vec2 StringToVector();

    static void describe(inv::ComponentTypeBuilder<UIColorPicker>& type);

private:
    inv::Color color;
};

// Keeps digits, points and commas, splits at commas and reads the first two pieces with a point
// as the decimal separator; none when there are fewer than two pieces or one is no number.
std::optional<inv::Vec2> parseBoxValue(const std::string& text);
