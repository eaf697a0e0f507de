/*
 * Turns an image's rectangle into textured quads. buildQuads starts from one quad covering the
 * rectangle and refines it in a fixed order: sprite texture, aspect fit, material, then slicing or
 * filling. Each step works on what the earlier ones left, so a fill trims the fitted rectangle and
 * the material's texture coordinates. Quads are appended to the caller's list. describe maps the
 * scene fields, reading the enums by name.
 */
#include "platform/core/FieldReflection.h"
#include "platform/ui/Image.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>

namespace inv {

namespace {

// Nine quads: corners at their own size, edges stretched along one axis, the middle along both.
void buildSliced(const UiLocalQuad& whole, const Rect& pixelRect, float border, float scale, std::vector<UiLocalQuad>& out) {
    const Rect& r = whole.rect;
    const Rect& uv = whole.uv;
    // A border can't take more than half the sprite; corners shrink together to fit the rectangle.
    const float b = std::clamp(border, 0.0f, std::min(pixelRect.width, pixelRect.height) / 2);
    float corner = b * std::max(scale, 0.0f);
    const float room = std::min(std::fabs(r.width), std::fabs(r.height)) / 2;
    // Capping at half the shorter side keeps opposite corners from overlapping: a 12 pixel border
    // at scale 1 in a 40 by 20 rectangle gets corners of 10, yet still samples 12 texture pixels.
    if (corner > room) corner = room;
    if (b <= 0 || corner <= 0) {
        out.push_back(whole);
        return;
    }
    // The border as a share of the sprite's texture coordinates: 8 pixels of a 32 pixel wide
    // sprite spanning 0.5 of the texture give 0.125. b above 0 implies that neither pixel size is
    // 0, so the divisions hold.
    const float bu = b / pixelRect.width * uv.width, bv = b / pixelRect.height * uv.height;
    const float xs[4] = {r.x, r.x + corner, r.x + r.width - corner, r.x + r.width};
    const float ys[4] = {r.y, r.y + corner, r.y + r.height - corner, r.y + r.height}; // y up
    const float us[4] = {uv.x, uv.x + bu, uv.x + uv.width - bu, uv.x + uv.width};
    const float vs[4] = {uv.y + uv.height, uv.y + uv.height - bv, uv.y + bv, uv.y}; // the same rows, v down
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            UiLocalQuad q = whole;
            q.rect = {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            q.uv = {us[i], vs[j + 1], us[i + 1] - us[i], vs[j] - vs[j + 1]};
            // Where the corners meet, the strip between them has no size and is dropped.
            if (q.rect.width > 0 && q.rect.height > 0) out.push_back(q);
        }
}

} // namespace

void Image::buildQuads(const Rect& localRect, std::vector<UiLocalQuad>& out) {
    UiLocalQuad q;
    q.rect = localRect;
    q.color = color;
    q.smooth = smooth || type == Type::Sliced;
    if (sprite && sprite->texture()) {
        q.texture = sprite->texture().get();
        q.uv = sprite->uv();
        if (preserveAspect) {
            const Rect pr = sprite->rect();
            if (pr.width > 0 && pr.height > 0 && localRect.width > 0 && localRect.height > 0) {
                const float spriteRatio = pr.width / pr.height;
                const float rectRatio = localRect.width / localRect.height;
                // The rectangle shrinks along one axis about its pivot (the origin of its own space).
                if (spriteRatio > rectRatio) {
                    const float h = localRect.width / spriteRatio;
                    // The rectangle's corner lies at minus pivot times size, so this recovers the
                    // pivot. A 2:1 sprite in a 100 by 100 rectangle with a centred pivot gets h 50
                    // and y -50 + 50 * 0.5 = -25.
                    const float pivotY = -localRect.y / localRect.height;
                    q.rect.y = localRect.y + (localRect.height - h) * pivotY;
                    q.rect.height = h;
                } else {
                    const float w = localRect.height * spriteRatio;
                    const float pivotX = -localRect.x / localRect.width;
                    q.rect.x = localRect.x + (localRect.width - w) * pivotX;
                    q.rect.width = w;
                }
            }
        }
    }
    if (material) {
        q.color = q.color * material->color;
        const Vec2 s = material->mainTextureScale, o = material->mainTextureOffset;
        // Offsets are y up; texture coordinates here run v down.
        q.uv = {q.uv.x * s.x + o.x, q.uv.y * s.y - o.y, q.uv.width * s.x, q.uv.height * s.y};
        q.repeat = true;
    }
    // A sliced image without a texture skips this and ends as the single plain quad below.
    if (type == Type::Sliced && sprite && sprite->texture()) {
        buildSliced(q, sprite->rect(), sliceBorder, sliceScale, out);
        return;
    }
    if (type == Type::Filled) {
        const float f = std::clamp(fillAmount, 0.0f, 1.0f);
        if (f <= 0) return;
        if (fillMethod == FillMethod::Horizontal) {
            const float w = q.rect.width * f, uw = q.uv.width * f;
            // Rectangle and texture coordinates move together, so the picture is uncovered rather
            // than squeezed. With width 200 and f 0.25, origin 1 shifts x by 150 and leaves the
            // right 50; other origin values keep the left.
            if (fillOrigin == 1) {
                q.rect.x += q.rect.width - w;
                q.uv.x += q.uv.width - uw;
            }
            q.rect.width = w;
            q.uv.width = uw;
        } else {
            const float h = q.rect.height * f, vh = q.uv.height * f;
            // Bottom origin keeps the lower part: the end of the texture (v runs down).
            if (fillOrigin == 1) {
                // The top part starts at the quad's first v, so uv.y stays put.
                q.rect.y += q.rect.height - h;
            } else {
                q.uv.y += q.uv.height - vh;
            }
            q.rect.height = h;
            q.uv.height = vh;
        }
    }
    out.push_back(q);
}

namespace {
// Matches the whole name exactly, case included. Anything else, a non-string too, throws with v
// unchanged and lists the accepted names, as in: expected an image type ("Simple", "Filled",
// "Sliced"), found 3.
template <class E>
void loadName(E& v, const Json& j, std::initializer_list<std::pair<const char*, E>> names, const char* what) {
    if (j.is_string()) {
        for (const auto& [name, value] : names)
            if (j.get<std::string>() == name) {
                v = value;
                return;
            }
    }
    std::string list;
    for (const auto& [name, value] : names) list += std::string(list.empty() ? "" : ", ") + "\"" + name + "\"";
    throw FieldError(std::string("expected ") + what + " (" + list + "), found " + j.dump());
}
} // namespace

void Image::describe(ComponentTypeBuilder<Image>& type) {
    type.inherit<Graphic>()
        .field("sprite", &Image::sprite)
        .field("material", &Image::material)
        .field("preserveAspect", &Image::preserveAspect)
        .customField(
            "type",
            [](Image& i, const Json& j, LoadContext&) {
                loadName(i.type, j, {{"Simple", Type::Simple}, {"Filled", Type::Filled}, {"Sliced", Type::Sliced}},
                         "an image type");
            },
            [](Image& d, const Image& s, CloneContext&) { d.type = s.type; })
        .customField(
            "fillMethod",
            [](Image& i, const Json& j, LoadContext&) {
                loadName(i.fillMethod, j, {{"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}},
                         "a fill method");
            },
            [](Image& d, const Image& s, CloneContext&) { d.fillMethod = s.fillMethod; })
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillAmount", &Image::fillAmount)
        .field("sliceBorder", &Image::sliceBorder)
        .field("sliceScale", &Image::sliceScale)
        .field("smooth", &Image::smooth);
}

} // namespace inv

