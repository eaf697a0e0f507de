#include "platform/core/FieldReflection.h"
#include "platform/ui/Image.h"

#include <nlohmann/json.hpp>
#include <algorithm>

namespace inv {

void Image::buildQuads(const Rect& localRect, std::vector<UiLocalQuad>& out) {
    UiLocalQuad q;
    q.rect = localRect;
    q.color = color;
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
    if (type == Type::Filled) {
        const float f = std::clamp(fillAmount, 0.0f, 1.0f);
        if (f <= 0) return;
        if (fillMethod == FillMethod::Horizontal) {
            const float w = q.rect.width * f, uw = q.uv.width * f;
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
                loadName(i.type, j, {{"Simple", Type::Simple}, {"Filled", Type::Filled}}, "an image type");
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
        .field("fillAmount", &Image::fillAmount);
}

} // namespace inv

