/*
 * Turns pointer and selection events into one of five states and fades the target graphic to that
 * state's colour. The event handlers set flags and call refreshTransition(), which takes the state
 * from currentSelectionState(). Enabled controls stand in one shared list, which syncSelectables()
 * walks whole, while refreshSelectables() takes just the controls it is handed and those that tint
 * the drawn graphics.
 */
#include "platform/core/FieldReflection.h"
#include "platform/ui/Selectable.h"

#include "platform/core/Scratch.h"
#include "platform/ui/Canvas.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <set>

namespace inv {

namespace {
std::vector<Selectable*>& enabledSelectables() {
    static std::vector<Selectable*> list;
    return list;
}
} // namespace

void FieldOps<ColorBlock>::load(ColorBlock& v, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) throw FieldError("expected a colour block object, found " + j.dump());
    static const std::set<std::string> known = {"normalColor",   "highlightedColor", "pressedColor", "selectedColor",
                                                "disabledColor", "colorMultiplier",  "fadeDuration"};
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key())) throw FieldError("unknown colour block key \"" + it.key() + "\"");
    // Filled in as a copy and stored at the end, so a bad value throws with v untouched, and keys
    // left out keep the values v had.
    ColorBlock b = v;
    auto colour = [&](const char* key, Color& c) {
        if (!j.contains(key)) return;
        try {
            FieldOps<Color>::load(c, j[key], ctx);
        } catch (const FieldError& e) {
            throw FieldError(std::string(key) + ": " + e.what());
        }
    };
    colour("normalColor", b.normalColor);
    colour("highlightedColor", b.highlightedColor);
    colour("pressedColor", b.pressedColor);
    colour("selectedColor", b.selectedColor);
    colour("disabledColor", b.disabledColor);
    if (j.contains("colorMultiplier")) b.colorMultiplier = jsonNumber(j["colorMultiplier"], "colorMultiplier");
    if (j.contains("fadeDuration")) b.fadeDuration = jsonNumber(j["fadeDuration"], "fadeDuration");
    v = b;
}

void Selectable::setColors(const ColorBlock& block) {
    colors_ = block;
    // While the control is off the colours are only stored; onEnable applies them.
    if (isActiveAndEnabled()) refreshTransition(false);
}

bool Selectable::isInteractable() const { return interactable && ui::groupsAllowInteraction(sceneObject()); }

// The order is the ranking: a selected control under the pointer shows Selected, not Highlighted,
// and Disabled hides the other flags without clearing them.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!isInteractable()) return SelectionState::Disabled;
    if (pointerDown_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Graphic* Selectable::graphicToTint() const {
    if (!targetGraphic.isUnset()) return targetGraphic.get(); // named in the scene, possibly gone since
    return getComponent<Graphic>();
}

void Selectable::refreshTransition(bool instant) {
    Graphic* g = graphicToTint();
    if (!g) return;
    Color c;
    switch (currentSelectionState()) {
    case SelectionState::Normal: c = colors_.normalColor; break;
    case SelectionState::Highlighted: c = colors_.highlightedColor; break;
    case SelectionState::Pressed: c = colors_.pressedColor; break;
    case SelectionState::Selected: c = colors_.selectedColor; break;
    case SelectionState::Disabled: c = colors_.disabledColor; break;
    }
    // Claims the graphic, so that refreshSelectables() can get from a drawn graphic back to this
    // control. A disabled control must not claim it, since onDisable gives the claim up.
    if (isActiveAndEnabled()) g->setTinter(this);
    const float m = colors_.colorMultiplier;
    // The multiplier scales alpha too: the default disabled alpha of 128/255 becomes 64/255 at
    // 0.5.
    g->crossFadeColor({c.r * m, c.g * m, c.b * m, c.a * m}, instant ? 0.0f : colors_.fadeDuration);
}

// Off the list of enabled controls, by moving the last one into its place.
void Selectable::unlist() {
    if (listed_ < 0) return;
    auto& list = enabledSelectables();
    Selectable* last = list.back();
    // Removing A from A, B, C puts C in slot 0 and sets its listed_ to 0. When this is itself the
    // last entry, these writes change nothing, and listed_ must become -1 only after them.
    list[static_cast<std::size_t>(listed_)] = last;
    last->listed_ = listed_;
    list.pop_back();
    listed_ = -1;
}

// Freed without being switched off first (its engine went): off the list all the same.
Selectable::~Selectable() { unlist(); }

void Selectable::onEnable() {
    // Kept by position, so that switching on and off a list of thousands of buttons costs each one
    // the same (the order of the list means nothing).
    auto& list = enabledSelectables();
    if (listed_ < 0) {
        listed_ = static_cast<std::ptrdiff_t>(list.size());
        list.push_back(this);
    }
    // Instant, so a control comes on already in its state's colour.
    refreshTransition(true);
}

void Selectable::onDisable() {
    unlist();
    // Cleared so that a control switched off while pressed or hovered does not come back on
    // showing that state.
    pointerDown_ = pointerInside_ = hasSelection_ = false;
    if (Graphic* g = graphicToTint()) {
        g->crossFadeColor(Color::white(), 0);
        // Controls can share a graphic, and the last to claim it holds it; another control's claim
        // is left in place.
        if (g->tinter() == this) g->setTinter(nullptr);
    }
}

void Selectable::onPointerDown(PointerEventData&) {
    if (isInteractable())
        if (EventSystem* es = EventSystem::current()) es->setSelectedObject(&sceneObject());
    // Set even when interaction is off, where Disabled masks it; if interaction returns before the
    // release, the control shows Pressed.
    pointerDown_ = true;
    refreshTransition(false);
}

void Selectable::onPointerUp(PointerEventData&) {
    pointerDown_ = false;
    refreshTransition(false);
}

void Selectable::onPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    refreshTransition(false);
}

void Selectable::onPointerExit(PointerEventData&) {
    pointerInside_ = false;
    refreshTransition(false);
}

void Selectable::onSelect(EventData&) {
    hasSelection_ = true;
    refreshTransition(false);
}

void Selectable::onDeselect(EventData&) {
    hasSelection_ = false;
    refreshTransition(false);
}

void Selectable::describe(ComponentTypeBuilder<Selectable>& type) {
    type.field("interactable", &Selectable::interactable)
        .field("targetGraphic", &Selectable::targetGraphic)
        .customField(
            "colors", [](Selectable& s, const Json& j, LoadContext& ctx) { FieldOps<ColorBlock>::load(s.colors_, j, ctx); },
            [](Selectable& d, const Selectable& s, CloneContext&) { d.colors_ = s.colors_; });
}

namespace ui {
void syncSelectables() {
    // A copy, since a transition may enable or disable selectables; kept from frame to frame.
    if (enabledSelectables().empty()) return;
    static thread_local ScratchVectors<Selectable*> lists;
    ScratchVectors<Selectable*>::Lease list(lists);
    list->assign(enabledSelectables().begin(), enabledSelectables().end());
    for (Selectable* s : *list) s->refreshTransition(false);
}

void refreshSelectables(const std::vector<Selectable*>& reached, const std::vector<DrawnGraphic>& drawn) {
    static std::uint64_t pass = 0;
    // A control stamped with the current number has already been refreshed in this call. Counting
    // starts at 1, so the initial stamp of 0 matches no pass.
    ++pass;
    // Transitions change tints only, so the lists stay as they are while this runs.
    for (Selectable* s : reached) {
        if (s->refreshedInPass_ == pass) continue;
        s->refreshedInPass_ = pass;
        s->refreshTransition(false);
    }
    // Picks up controls that were not reached themselves but whose graphic was drawn, as when
    // targetGraphic sits on another object.
    for (const DrawnGraphic& d : drawn) {
        Selectable* s = d.graphic->tinter();
        if (!s || s->refreshedInPass_ == pass || !s->isActiveAndEnabled()) continue;
        s->refreshedInPass_ = pass;
        s->refreshTransition(false);
    }
}
} // namespace ui

} // namespace inv

