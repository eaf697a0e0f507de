#pragma once
// An image: a sprite (or a plain colour when it has none) stretched over its rectangle.
// Scene fields: "color", "raycastTarget", "sprite" (as for sprite renderers), "material"
// (a material name, shared by every image naming it), "preserveAspect" (fit the sprite
// inside the rectangle without stretching, kept at the pivot), "type" ("Simple" or "Filled"),
// "fillMethod" ("Horizontal" or "Vertical"), "fillOrigin" (0: left or bottom, 1: right or top),
// "fillAmount" (0..1, the part of a filled image that shows), "smooth" (sample between texels).
// A "Sliced" image (nine-patch) keeps its corners at their own size: "sliceBorder" texture pixels
// on every side of the sprite, drawn "sliceScale" screen pixels per texture pixel (shrunk to fit
// a rectangle too small for two corners), while edges and middle stretch. Sliced images are
// always sampled smoothly, so a rounded button stays round at any size.

#include "platform/ui/Graphic.h"

namespace inv {

class Image : public Graphic {
public:
    enum class Type { Simple, Filled, Sliced };
    enum class FillMethod { Horizontal, Vertical };

    std::shared_ptr<Sprite> sprite;
    std::shared_ptr<UiMaterial> material;
    bool preserveAspect = false;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    float fillAmount = 1;
    float sliceBorder = 0;
    float sliceScale = 1;
    bool smooth = false;

    void buildQuads(const Rect& localRect, std::vector<UiLocalQuad>& out) override;
    static void describe(ComponentTypeBuilder<Image>& type);
};

} // namespace inv
