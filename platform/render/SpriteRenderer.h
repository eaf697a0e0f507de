#pragma once
// Draws one sprite at its object's placement, tinted by `color`.
//
// Scene data ("type": "SpriteRenderer"):
//   "sprite":       "Sprites/Coin" or {"texture": "Sprites/Sheet", "rect": [0, 0, 16, 16],
//                   "pivot": [0.5, 0], "pixelsPerUnit": 16} (see Graphics.h); null draws nothing
//   "color":        [r, g, b, a] or "#RRGGBBAA", the tint (white: the texture as it is)
//   "sortingOrder": whole number, lower draws first
//   "flipX", "flipY": mirror the sprite about its pivot (like a scale of -1 on that axis)
// The component's own "enabled" switches drawing (and visibility) off.

#include "platform/render/Renderer.h"

#include <memory>

namespace inv {

class SpriteRenderer : public Renderer {
public:
    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    bool flipX = false;
    bool flipY = false;

    // The axis-aligned box around the transformed sprite quad; with no sprite,
    // a box of no size at the object's position. z is the object's world z.
    Bounds bounds() const override;
    bool hasContent() const override { return sprite != nullptr; }
    void submit(RenderQueue& queue) override;
    // The four world corners as they are drawn (DrawQuad order: from bottom-left, counter-clockwise).
    void worldCorners(Vec2 out[4]) const;

    static void describe(ComponentTypeBuilder<SpriteRenderer>& type);
};

} // namespace inv
