#pragma once
// The common part of buttons and sliders: the interactable flag and the colour
// transition of the target graphic. The target graphic (the Image or Text on the
// same object when the scene names none) is tinted with the colour of the state,
// times colorMultiplier, fading over fadeDuration seconds of unscaled time:
//   disabled     not interactable, or under a CanvasGroup with interactable off
//   pressed      a pointer went down on it and has not gone up
//   selected     the last control pressed (until a press lands somewhere else)
//   highlighted  a pointer is over it
//   normal       otherwise
//
// Scene fields: "interactable", "targetGraphic" ({"ref": id} of an object with an Image or
// Text), "colors" ({"normalColor": ..., "highlightedColor": ..., "pressedColor": ...,
// "selectedColor": ..., "disabledColor": ..., "colorMultiplier": n, "fadeDuration": s},
// every key optional).

#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inv {

class Selectable;
namespace ui {
struct DrawnGraphic;
void refreshSelectables(const std::vector<Selectable*>& reached, const std::vector<DrawnGraphic>& drawn);
} // namespace ui

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
    Color pressedColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1};
    Color selectedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
    Color disabledColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
    bool operator==(const ColorBlock&) const = default;
    static ColorBlock defaultColorBlock() { return {}; }
};

template <>
struct FieldOps<ColorBlock> {
    static void load(ColorBlock& v, const Json& j, LoadContext& ctx);
    static void copy(ColorBlock& d, const ColorBlock& s, CloneContext&) { d = s; }
};

class Selectable : public Component,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public SelectHandler,
                   public DeselectHandler {
public:
    enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

    bool interactable = true;
    Ref<Graphic> targetGraphic;

    // Read and written whole, as a copy: change a field of the copy and hand it back.
    ColorBlock colors() const { return colors_; }
    void setColors(const ColorBlock& block);

    // Its own flag and every CanvasGroup above it.
    bool isInteractable() const;
    SelectionState currentSelectionState() const;
    Graphic* graphicToTint() const;

    ~Selectable() override;
    void onEnable() override;
    void onDisable() override;
    void onPointerDown(PointerEventData& data) override;
    void onPointerUp(PointerEventData& data) override;
    void onPointerEnter(PointerEventData& data) override;
    void onPointerExit(PointerEventData& data) override;
    void onSelect(EventData& data) override;
    void onDeselect(EventData& data) override;

    // Brings the tint up to the present state (the interface module does it for every
    // control before drawing, so flags changed by any script show in the same frame).
    void refreshTransition(bool instant = false);

    static void describe(ComponentTypeBuilder<Selectable>& type);

protected:
    friend void ui::refreshSelectables(const std::vector<Selectable*>& reached, const std::vector<ui::DrawnGraphic>& drawn);
    bool pointerDown_ = false;
    bool pointerInside_ = false;
    bool hasSelection_ = false;

private:
    ColorBlock colors_;
    SelectionState shown_ = SelectionState::Normal;
    bool shownValid_ = false;
    std::uint64_t refreshedInPass_ = 0;
    void unlist();
    std::ptrdiff_t listed_ = -1; // where it stands in the list of enabled controls
};

namespace ui {
// Brings the tint of every enabled control up to date.
void syncSelectables();
// The same for the controls a pass over the canvases reached and those that tint what it drew:
// a control that can't be seen keeps its tint until it can.
void refreshSelectables(const std::vector<Selectable*>& reached, const std::vector<DrawnGraphic>& drawn);
}

} // namespace inv
