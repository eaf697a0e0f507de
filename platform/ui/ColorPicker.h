#pragma once
// The colour picker: one colour held both as red, green, blue, alpha and as hue, saturation,
// value (each 0..1), with channel sliders and a two-axis saturation/value box that follow it.
//
// ColorPicker announces every change, in this order: the log line "Sent Event", then
// onValueChanged (the colour; scene bindings such as a preview's handler), then onHsvChanged.
// A channel is set by assignment; an assignment that leaves the channel as it was announces
// nothing. Scene fields: "color" (the starting colour), "onValueChanged", "onHsvChanged".
// The picker announces its starting colour when it starts.
//
// ColorSlider sits beside a Slider and ties it to one channel ("picker", "channel": "Red",
// "Green", "Blue", "Alpha", "Hue", "Saturation" or "Value", "storeKey"). Every change of the
// slider's value assigns its position (the fraction of its range) to that channel and stores it
// as a float under storeKey ("Hue" unless the scene says otherwise; empty stores nothing),
// whatever the channel. A hue slider puts itself back from that key when it starts (0 when
// missing). Red, green, blue and alpha sliders follow the colour announcements; hue,
// saturation and value sliders follow the hue/saturation/value announcement and log
// "Changing Hue", "Changing Saturation" or "Changing Value" as they do.
//
// BoxSlider is the saturation/value box: a horizontal and a vertical value inside one range
// ("minValue", "maxValue", "valueX", "valueY"), a "handleRect" placed at the two positions, and
// a "picker" that takes saturation from x and value from y whenever either changes. Pressing on
// the box away from its handle, and dragging, move both positions to the pointer (minus where the
// handle was grabbed) and store them as text "(x, y)", two decimals and a point whatever the
// number format, under "storeKey" ("Box Value" unless the scene says otherwise). The box follows
// the picker's saturation and value silently and tints its own Image with the pure hue.

#include "platform/ui/LayoutRect.h"
#include "platform/ui/Selectable.h"

#include <string>

namespace inv {

class Image;
class Slider;

enum class ColorChannel { Red, Green, Blue, Alpha, Hue, Saturation, Value };

Color colorFromHsv(float h, float s, float v, float a = 1);

class ColorPicker final : public Component {
public:
    Event onValueChanged; // the colour changed
    Event onHsvChanged;   // announced after onValueChanged

    Color color() const { return {r_, g_, b_, a_}; }
    float channel(ColorChannel c) const;
    float hue() const { return h_; }
    float saturation() const { return s_; }
    float value() const { return v_; }

    // The assignment of one channel: announces when it changed the channel.
    void assign(ColorChannel c, float value);
    // Saturation and value together, one announcement when either changed.
    void assignSaturationValue(float s, float v);
    void setColor(Color c); // announces when it differs

    void onStart() override;
    static void describe(ComponentTypeBuilder<ColorPicker>& type);

private:
    void takeRgb(); // hue, saturation and value from red, green and blue (hue kept where it is undefined)
    void takeHsv(); // red, green and blue from hue, saturation and value
    void announce();
    float r_ = 1, g_ = 1, b_ = 1, a_ = 1;
    float h_ = 0, s_ = 0, v_ = 1;
};

class ColorSlider final : public Component {
public:
    Ref<ColorPicker> picker;
    ColorChannel channel = ColorChannel::Hue;
    std::string storeKey = "Hue";

    void onStart() override;
    void onDestroy() override;
    static void describe(ComponentTypeBuilder<ColorSlider>& type);

private:
    void changed();
    void followColor();
    void followHsv();
    Slider* slider_ = nullptr;
    Event::ListenerId colorListener_ = 0, hsvListener_ = 0;
    FloatEvent::ListenerId valueListener_ = 0;
    Ref<ColorPicker> listenedPicker_;
};

class BoxSlider final : public Selectable, public DragHandler, public InitializePotentialDragHandler {
public:
    Ref<ColorPicker> picker;
    Ref<LayoutRect> handleRect;
    std::string storeKey = "Box Value";
    Event onValueChanged;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    float valueX() const { return x_; }
    float valueY() const { return y_; }
    float positionX() const { return fraction(x_); }
    float positionY() const { return fraction(y_); }
    // Positions are fractions of the range, clamped to 0..1; a change announces.
    void setPositionX(float t);
    void setPositionY(float t);
    // Horizontal, then vertical, each announcing its change.
    void UpdateColor(float x, float y);

    void onEnable() override;
    void onStart() override;
    void onDestroy() override;
    void onPointerDown(PointerEventData& data) override;
    void onDrag(PointerEventData& data) override;
    void onInitializePotentialDrag(PointerEventData& data) override;

    static void describe(ComponentTypeBuilder<BoxSlider>& type);

private:
    float fraction(float value) const;
    void setValues(float x, float y, bool notify);
    void updateVisuals();
    void dragTo(const PointerEventData& data);
    void followPicker();
    float min_ = 0, max_ = 1, x_ = 0, y_ = 0;
    Vec2 grabOffset_{0, 0};
    Event::ListenerId hsvListener_ = 0;
    Ref<ColorPicker> listenedPicker_;
};

// "(0.50, 0.25)": two decimals and a point, whatever the number format.
std::string formatBoxValue(float x, float y);

} // namespace inv
