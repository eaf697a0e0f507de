/*
 * Works out where interface objects lie. A placement starts as the whole screen at the topmost
 * canvas and is carried down the tree, childPlacement turning each parent's placement into its
 * child's. The LayoutRect queries recompute it on every call and keep no cached copy, and those
 * that deal in screen points flip y on the way. kindOf sorts components into kind bits, which the
 * tree walks use to find canvases and rectangles cheaply.
 */
#include "platform/core/FieldReflection.h"
#include "platform/ui/LayoutRect.h"

#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace inv {

namespace ui {

namespace {
float screenHeight() { return static_cast<float>(Screen::height()); }

// Scales, then rotates, then translates, so a point at the pivot (0,0) lands on pivotPosition plus
// the local position whatever the rotation or scale.
Affine2D ownMatrix(Vec2 pivotPosition, const Transform& t) {
    const Vec3 lp = t.localPosition();
    const Vec3 s = t.localScale();
    const float degrees = t.localRotation();
    Affine2D m;
    if (degrees != 0.0f) {
        const float rad = degrees * kDegToRad;
        const float cs = std::cos(rad), sn = std::sin(rad);
        m.a = cs * s.x;
        m.b = sn * s.x;
        m.c = -sn * s.y;
        m.d = cs * s.y;
    } else {
        // Exactly axis-aligned, so clipping and pixel rectangles stay exact.
        m.a = s.x;
        m.d = s.y;
    }
    m.tx = pivotPosition.x + lp.x;
    m.ty = pivotPosition.y + lp.y;
    return m;
}
} // namespace

// The answer depends on the component's type alone, so the casts run once per type and later calls
// find it by the type's address. firstOfKind relies on these bits for its unchecked static_cast.
unsigned kindOf(const Component& c) {
    static std::vector<std::pair<const ComponentType*, unsigned>> known;
    const ComponentType* type = &c.type();
    for (const auto& [t, kind] : known)
        if (t == type) return kind;
    unsigned kind = 0;
    if (dynamic_cast<const LayoutRect*>(&c)) kind |= kRectTransform;
    if (dynamic_cast<const Canvas*>(&c)) kind |= kCanvas;
    if (dynamic_cast<const CanvasGroup*>(&c)) kind |= kCanvasGroup;
    if (dynamic_cast<const RectMask*>(&c)) kind |= kRectMask;
    if (dynamic_cast<const Graphic*>(&c)) kind |= kGraphic;
    if (dynamic_cast<const Selectable*>(&c)) kind |= kSelectable;
    known.emplace_back(type, kind);
    return kind;
}

const Canvas* rootCanvasOf(const SceneObject& object) {
    const Canvas* found = nullptr;
    // Goes on past the first canvas found, so with nested canvases the topmost wins.
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (const Canvas* c = firstOfKind<const Canvas>(t->sceneObject(), kCanvas)) found = c;
    return found;
}

UiPlacement childPlacement(const SceneObject& object, const UiPlacement& parent) {
    UiPlacement out;
    if (!parent.valid) return out;
    // Without a LayoutRect these defaults give the parent's full rectangle, with the pivot at its
    // centre.
    Vec2 aMin{0, 0}, aMax{1, 1}, pivot{0.5f, 0.5f}, position{0, 0}, sizeDelta{0, 0};
    if (const LayoutRect* rt = firstOfKind<const LayoutRect>(object, kRectTransform)) {
        aMin = rt->anchorMin;
        aMax = rt->anchorMax;
        pivot = rt->pivot;
        position = rt->anchoredPosition;
        sizeDelta = rt->sizeDelta;
    }
    const Rect& p = parent.local;
    // Along x, a parent from -100 to 100 with anchors 0.25 and 0.75 gives lo -50 and hi 50; a
    // sizeDelta of -20 makes the width 80, and a pivot of 0.5 puts the reference at 0 and local.x
    // at -40.
    const Vec2 lo{p.x + aMin.x * p.width, p.y + aMin.y * p.height};
    const Vec2 hi{p.x + aMax.x * p.width, p.y + aMax.y * p.height};
    const Vec2 size{hi.x - lo.x + sizeDelta.x, hi.y - lo.y + sizeDelta.y};
    const Vec2 reference{lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y};
    out.valid = true;
    out.canvas = parent.canvas;
    out.local = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    out.toCanvas = parent.toCanvas * ownMatrix(reference + position, object.transform());
    return out;
}

UiPlacement placementOf(const SceneObject& object) {
    std::vector<const SceneObject*> chain;
    int top = -1;
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        chain.push_back(&t->sceneObject());
        if (firstOfKind<const Canvas>(t->sceneObject(), kCanvas)) top = static_cast<int>(chain.size()) - 1;
    }
    UiPlacement p;
    if (top < 0) return p;
    p.valid = true;
    p.canvas = firstOfKind<const Canvas>(*chain[static_cast<std::size_t>(top)], kCanvas);
    p.local = {0, 0, static_cast<float>(Screen::width()), screenHeight()};
    // Starts one below the topmost canvas, whose own LayoutRect and Transform therefore have no
    // effect on the result. When object is that canvas itself, the loop does not run and the
    // screen rectangle is returned.
    for (int i = top - 1; i >= 0; --i) p = childPlacement(*chain[static_cast<std::size_t>(i)], p);
    return p;
}

Vec2 canvasToScreen(Vec2 c) { return {c.x, screenHeight() - c.y}; }
Vec2 screenToCanvas(Vec2 s) { return {s.x, screenHeight() - s.y}; }

Rect canvasBounds(const UiPlacement& p) {
    const Rect& r = p.local;
    const Vec2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    // All four corners are mapped because a rotation can make any of them the extreme.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Vec2 c : corners) {
        const Vec3 w = p.toCanvas.apply(Vec3(c));
        x0 = std::min(x0, w.x);
        y0 = std::min(y0, w.y);
        x1 = std::max(x1, w.x);
        y1 = std::max(y1, w.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The flip turns the upper edge into the screen's y: on a 600 high screen, a rectangle with y 100
// and height 50 starts at 450.
Rect canvasRectToScreen(Rect c) { return {c.x, screenHeight() - (c.y + c.height), c.width, c.height}; }

} // namespace ui

UiPlacement LayoutRect::placement() const { return ui::placementOf(sceneObject()); }

Rect LayoutRect::rect() const {
    const UiPlacement p = placement();
    if (p.valid) return p.local;
    // Not under a canvas: the rectangle as its own values give it, anchors taken as one point.
    return {-pivot.x * sizeDelta.x, -pivot.y * sizeDelta.y, sizeDelta.x, sizeDelta.y};
}

Rect LayoutRect::screenRect() const {
    const UiPlacement p = placement();
    if (!p.valid) return {};
    return ui::canvasRectToScreen(ui::canvasBounds(p));
}

void LayoutRect::getScreenCorners(Vec2 out[4]) const {
    const UiPlacement p = placement();
    const Rect& r = p.local;
    const Vec2 local[4] = {{r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}, {r.x, r.y}};
    for (int i = 0; i < 4; ++i) out[i] = p.valid ? ui::canvasToScreen(p.toCanvas.apply(Vec3(local[i])).xy()) : Vec2{};
}

bool LayoutRect::screenPointToLocal(Vec2 screenPoint, Vec2& local) const {
    const UiPlacement p = placement();
    if (!p.valid) return false;
    // A scale of 0 on the object or on one between it and the canvas flattens the map, which then
    // has no inverse; local is left unwritten.
    const float det = p.toCanvas.a * p.toCanvas.d - p.toCanvas.b * p.toCanvas.c;
    if (det == 0.0f) return false;
    local = p.toCanvas.inverse().apply(Vec3(ui::screenToCanvas(screenPoint))).xy();
    return true;
}

bool LayoutRect::containsScreenPoint(Vec2 screenPoint) const {
    Vec2 local;
    return screenPointToLocal(screenPoint, local) && rect().contains(local);
}

void LayoutRect::setSizeWithCurrentAnchors(int axis, float size) {
    const SceneObject* parentObject = transform().parent() ? &transform().parent()->sceneObject() : nullptr;
    float parentSize = 0;
    if (parentObject) {
        const UiPlacement pp = ui::placementOf(*parentObject);
        if (pp.valid) parentSize = axis == 0 ? pp.local.width : pp.local.height;
    }
    // Solves childPlacement's size formula for sizeDelta: under a 400 wide parent with anchors 0
    // and 1, a size of 300 gives -100. With no placed parent parentSize is 0, so sizeDelta becomes
    // the size itself.
    if (axis == 0) sizeDelta.x = size - parentSize * (anchorMax.x - anchorMin.x);
    else sizeDelta.y = size - parentSize * (anchorMax.y - anchorMin.y);
}

LayoutRect& LayoutRect::addTo(SceneObject& o, Vec2 anchorMin, Vec2 anchorMax, Vec2 position, Vec2 size) {
    auto& r = o.addComponent<LayoutRect>();
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.anchoredPosition = position;
    r.sizeDelta = size;
    return r;
}

void LayoutRect::describe(ComponentTypeBuilder<LayoutRect>& type) {
    type.field("anchorMin", &LayoutRect::anchorMin)
        .field("anchorMax", &LayoutRect::anchorMax)
        .field("pivot", &LayoutRect::pivot)
        .field("anchoredPosition", &LayoutRect::anchoredPosition)
        .field("sizeDelta", &LayoutRect::sizeDelta);
}

} // namespace inv

