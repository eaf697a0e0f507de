#pragma once
// What draws on a canvas: images and text labels. A graphic draws its rectangle
// (its LayoutRect, or its parent's rectangle when it has none) in its colour,
// times the tint that a button's colour transition gives it, times the alpha of
// every enabled CanvasGroup above it. With raycastTarget on (the default) it takes part in raycasts.

#include "platform/render/Graphics.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"

#include <memory>
#include <string>
#include <vector>

namespace inv {

// A material of interface images: a name shared by every image that names it,
// with the main texture's offset and scale (uv * scale + offset, the offset y up, so a
// texture can scroll beyond 0..1) and a colour that multiplies the image's.
// One material per name for the whole process, so an offset set on it stays across scene loads.
class UiMaterial {
public:
    explicit UiMaterial(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    Vec2 mainTextureOffset{0, 0};
    Vec2 mainTextureScale{1, 1};
    Color color = Color::white();

    static std::shared_ptr<UiMaterial> shared(const std::string& name);

private:
    std::string name_;
};

template <>
struct FieldOps<std::shared_ptr<UiMaterial>> {
    // A material name ("Materials/Scroll"), or null for none.
    static void load(std::shared_ptr<UiMaterial>& v, const Json& j, LoadContext&);
    static void copy(std::shared_ptr<UiMaterial>& d, const std::shared_ptr<UiMaterial>& s, CloneContext&) { d = s; }
};

// One textured quad of a graphic, in the graphic's own space (origin at the pivot, y up).
struct UiLocalQuad {
    const Texture* texture = nullptr;
    Rect uv{0, 0, 1, 1}; // v down
    Rect rect;
    Color color = Color::white();
    bool smooth = false; // sampled between texels
};

class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    // The colour transition of a button: the tint fades from where it stands to `target`
    // over `duration` seconds of unscaled time (0: at once).
    void crossFadeColor(Color target, float duration);
    Color currentTint() const;
    Color targetTint() const { return tintTo_; }

    // Its quads inside `localRect` (the rectangle in its own space).
    virtual void buildQuads(const Rect& localRect, std::vector<UiLocalQuad>& out) = 0;
    // Whether a point of its own space counts as a hit (inside the rectangle by default).
    virtual bool hitTest(const Rect& localRect, Vec2 localPoint) const { return localRect.contains(localPoint); }

    static void describe(ComponentTypeBuilder<Graphic>& type);

private:
    Color tintFrom_ = Color::white();
    Color tintTo_ = Color::white();
    double fadeStart_ = 0;
    float fadeDuration_ = 0;
};

} // namespace inv
