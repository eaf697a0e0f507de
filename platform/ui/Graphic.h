#pragma once
// What draws on a canvas: images and text labels. A graphic draws its rectangle
// (its LayoutRect, or its parent's rectangle when it has none) in its colour,
// times the tint that a button's colour transition gives it, times the alpha of
// every enabled CanvasGroup above it. With raycastTarget on (the default) it takes part in raycasts.

#include "platform/render/Graphics.h"
#include "platform/render/Material.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"

#include <memory>
#include <string>
#include <vector>

namespace inv {

class Selectable;

// Interface images draw through the engine's materials (platform/render/Material.h): a name
// shared by every image that names it, with the main texture's offset and scale, wrapping.
using UiMaterial = Material;

// One textured quad of a graphic, in the graphic's own space (origin at the pivot, y up).
struct UiLocalQuad {
    const Texture* texture = nullptr;
    Rect uv{0, 0, 1, 1}; // v down
    bool repeat = false; // texture coordinates beyond 0..1 wrap around (a material's offset)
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
    // The control whose colour transition tints it, as that control last said: a graphic that shows
    // has its tint brought up to date even when its control lies somewhere that does not show.
    Selectable* tinter() const;
    void setTinter(Selectable* control);

    // Its quads inside `localRect` (the rectangle in its own space).
    virtual void buildQuads(const Rect& localRect, std::vector<UiLocalQuad>& out) = 0;
    // The same, knowing that only `visible` (a rectangle of its own space: what the masks above it
    // and the screen let through) can be seen, so what lies outside it need not be built. The
    // canvases draw through this one.
    virtual void buildVisibleQuads(const Rect& localRect, const Rect& visible, std::vector<UiLocalQuad>& out) {
        (void)visible;
        buildQuads(localRect, out);
    }
    // Whether a point of its own space counts as a hit (inside the rectangle by default).
    virtual bool hitTest(const Rect& localRect, Vec2 localPoint) const { return localRect.contains(localPoint); }

    static void describe(ComponentTypeBuilder<Graphic>& type);

private:
    Ref<Selectable> tinter_;
    Color tintFrom_ = Color::white();
    Color tintTo_ = Color::white();
    double fadeStart_ = 0;
    float fadeDuration_ = 0;
};

} // namespace inv
