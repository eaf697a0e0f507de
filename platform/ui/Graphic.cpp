#include "platform/core/FieldReflection.h"
#include "platform/ui/Graphic.h"

#include "platform/core/Time.h"

#include <nlohmann/json.hpp>
#include <map>

namespace inv {

std::shared_ptr<UiMaterial> UiMaterial::shared(const std::string& name) {
    static std::map<std::string, std::shared_ptr<UiMaterial>> materials;
    auto& slot = materials[name];
    if (!slot) slot = std::make_shared<UiMaterial>(name);
    return slot;
}

void FieldOps<std::shared_ptr<UiMaterial>>::load(std::shared_ptr<UiMaterial>& v, const Json& j, LoadContext&) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string() || j.get<std::string>().empty()) throw FieldError("expected a material name, found " + j.dump());
    v = UiMaterial::shared(j.get<std::string>());
}

void Graphic::crossFadeColor(Color target, float duration) {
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

void Graphic::describe(ComponentTypeBuilder<Graphic>& type) {
    type.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}

} // namespace inv
