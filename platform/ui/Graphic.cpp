/*
 * Keeps a graphic's tint as a start colour, a target and a start time, and works out the present
 * tint when asked, so no per-frame update is needed.
 */
#include "platform/core/FieldReflection.h"
#include "platform/ui/Graphic.h"

#include "platform/core/Time.h"
#include "platform/ui/Selectable.h"

#include <nlohmann/json.hpp>
#include <map>

namespace inv {

void Graphic::crossFadeColor(Color target, float duration) {
    // Asking again for the same target with a duration leaves a running fade alone instead of
    // restarting it; a duration of 0 cuts that fade short.
    if (target == tintTo_ && (duration > 0 || currentTint() == target)) return;
    tintFrom_ = currentTint();
    tintTo_ = target;
    fadeStart_ = Time::unscaledTime();
    fadeDuration_ = duration > 0 ? duration : 0;
}

Color Graphic::currentTint() const {
    if (fadeDuration_ <= 0) return tintTo_;
    // Unscaled: a paused game's buttons still light up when pressed.
    const double t = (Time::unscaledTime() - fadeStart_) / fadeDuration_;
    if (t >= 1) return tintTo_;
    return Color::lerp(tintFrom_, tintTo_, static_cast<float>(t < 0 ? 0 : t));
}

Selectable* Graphic::tinter() const { return tinter_.get(); }
void Graphic::setTinter(Selectable* control) { tinter_ = control; }

void Graphic::describe(ComponentTypeBuilder<Graphic>& type) {
    type.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}

} // namespace inv
