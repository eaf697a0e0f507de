/*
 * Works out where a sprite's quad lies in the world from its size, pivot, mirroring and the
 * object's transform. Both the bounding box and the quad handed to the render queue come from the
 * same four corners, so the two agree however the object is turned or scaled.
 */
#include "platform/core/FieldReflection.h"
#include "platform/render/SpriteRenderer.h"

#include "platform/core/SceneObject.h"

#include <algorithm>

namespace inv {

void SpriteRenderer::worldCorners(Vec2 out[4]) const {
    const Affine2D& m = transform().world();
    if (!sprite) {
        for (int k = 0; k < 4; ++k) out[k] = {m.tx, m.ty};
        return;
    }
    const Vec2 size = sprite->worldSize();
    const Vec2 pivot = sprite->pivot();
    // The pivot becomes the local origin: a sprite 2 wide and 1 high with pivot (0.5, 0) spans x
    // from -1 to 1 and y from 0 to 1.
    const float x0 = -pivot.x * size.x, x1 = (1.0f - pivot.x) * size.x;
    const float y0 = -pivot.y * size.y, y1 = (1.0f - pivot.y) * size.y;
    // Mirroring flips the corners about the pivot while each keeps its part of the texture.
    const float sx = flipX ? -1.0f : 1.0f, sy = flipY ? -1.0f : 1.0f;
    // With flipX a span of -1 to 3 becomes 1 to -3, so corner 0 is then on the right and the
    // winding reverses.
    const Vec2 local[4] = {{x0 * sx, y0 * sy}, {x1 * sx, y0 * sy}, {x1 * sx, y1 * sy}, {x0 * sx, y1 * sy}};
    for (int k = 0; k < 4; ++k) {
        const Vec3 p = m.apply(Vec3{local[k].x, local[k].y, 0.0f});
        out[k] = {p.x, p.y};
    }
}

Bounds SpriteRenderer::bounds() const {
    Vec2 c[4];
    worldCorners(c);
    Vec3 lo{c[0].x, c[0].y, 0}, hi = lo;
    // A rotation or a flip can make any corner the extreme one, so all four are compared.
    for (int k = 1; k < 4; ++k) {
        lo.x = std::min(lo.x, c[k].x);
        lo.y = std::min(lo.y, c[k].y);
        hi.x = std::max(hi.x, c[k].x);
        hi.y = std::max(hi.y, c[k].y);
    }
    lo.z = hi.z = transform().world().z;
    return Bounds::fromMinMax(lo, hi);
}

void SpriteRenderer::submit(RenderQueue& queue) {
    if (!sprite) return;
    DrawQuad q;
    q.texture = sprite->texture().get();
    q.uv = sprite->uv();
    worldCorners(q.corners);
    q.color = color;
    queue.submitWorld(q, sortingOrder);
}

void SpriteRenderer::describe(ComponentTypeBuilder<SpriteRenderer>& type) {
    type.inherit<Renderer>()
        .field("sprite", &SpriteRenderer::sprite)
        .field("color", &SpriteRenderer::color)
        .field("flipX", &SpriteRenderer::flipX)
        .field("flipY", &SpriteRenderer::flipY);
}

} // namespace inv

