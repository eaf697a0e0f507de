#pragma once
// An image: a sprite (or a plain colour when it has none) stretched over its rectangle.
// Scene fields: "color", "raycastTarget", "sprite" (as for sprite renderers), "material"
// (a material name, shared by every image naming it), "preserveAspect" (fit the sprite
// inside the rectangle without stretching, kept at the pivot), "type" ("Simple" or "Filled"),
// "fillMethod" ("Horizontal" or "Vertical"), "fillOrigin" (0: left or bottom, 1: right or top),
// "fillAmount" (0..1, the part of a filled image that shows).

#include "platform/ui/Graphic.h"

namespace inv {

class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical };

    std::shared_ptr<Sprite> sprite;
    std::shared_ptr<UiMaterial> material;
    bool preserveAspect = false;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    float fillAmount = 1;

    void buildQuads(const Rect& localRect, std::vector<UiLocalQuad>& out) override;
    static void describe(ComponentTypeBuilder<Image>& type);
};

} // namespace inv
