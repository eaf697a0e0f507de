#pragma once
// Layout rectangles of the interface. A "LayoutRect" sits beside an object's
// Transform and places the object inside its parent's rectangle:
//   anchorMin, anchorMax  corners of the anchor box, as fractions of the parent's rectangle (0,0 = bottom left)
//   pivot                 the point of the rectangle that the position places, as fractions of its own size
//   anchoredPosition      offset of the pivot from the anchor reference point (the pivot-weighted point
//                         between the anchors), in pixels, y up
//   sizeDelta             the size minus the distance between the anchors; where both anchors of an axis
//                         coincide, the size itself
// A root canvas's rectangle is the whole logical screen (Screen::width() x Screen::height()).
// An object under a canvas that carries no LayoutRect fills its parent's rectangle.
//
// The object's Transform still counts: its local position moves the rectangle by that many pixels
// (y up), and its local rotation and scale turn and scale it (and its children) about the pivot.
// Tweens of a panel's local x or of a button's scale therefore move the drawn interface.
//
// Layout coordinates are "canvas space": pixels of the logical screen, origin at the bottom left, y up.
// Screen points (Input, raycasts, DrawQuad corners) have their origin at the top left, y down.

#include "platform/core/Fields.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Transform.h"

#include <bit>
#include <cstdint>

namespace inv {

class Canvas;
class LayoutRect;
class SceneObject;

// One number of a layout rectangle's placement. It reads and computes as a float; a write that
// changes it tells the rectangle's parent (which may keep an index of where the children of a long
// list lie, so that a frame need not look at every child of it).
class LayoutNumber {
public:
    explicit constexpr LayoutNumber(LayoutRect* owner, float value = 0) : value_(value), owner_(owner) {}
    // A copy is a plain number, tied to no rectangle.
    constexpr LayoutNumber(const LayoutNumber& other) : value_(other.value_) {}
    constexpr operator float() const { return value_; }
    LayoutNumber& operator=(float value);
    LayoutNumber& operator=(const LayoutNumber& other) { return *this = other.value_; }
    LayoutNumber& operator+=(float v) { return *this = value_ + v; }
    LayoutNumber& operator-=(float v) { return *this = value_ - v; }
    LayoutNumber& operator*=(float v) { return *this = value_ * v; }
    LayoutNumber& operator/=(float v) { return *this = value_ / v; }

private:
    friend class LayoutPair;
    float value_ = 0;
    LayoutRect* owner_ = nullptr;
};

// Two of them, read and written as a Vec2.
class LayoutPair {
public:
    LayoutNumber x, y;

    constexpr LayoutPair(LayoutRect* owner, Vec2 value) : x(owner, value.x), y(owner, value.y) {}
    constexpr LayoutPair(const LayoutPair& other) = default;
    constexpr operator Vec2() const { return {x.value_, y.value_}; }
    LayoutPair& operator=(Vec2 value);
    LayoutPair& operator=(const LayoutPair& other) { return *this = static_cast<Vec2>(other); }
    LayoutPair& operator+=(Vec2 v) { return *this = static_cast<Vec2>(*this) + v; }
    LayoutPair& operator-=(Vec2 v) { return *this = static_cast<Vec2>(*this) - v; }
    constexpr Vec2 operator+(Vec2 v) const { return static_cast<Vec2>(*this) + v; }
    constexpr Vec2 operator-(Vec2 v) const { return static_cast<Vec2>(*this) - v; }
    constexpr Vec2 operator*(float s) const { return static_cast<Vec2>(*this) * s; }
    constexpr Vec2 operator/(float s) const { return static_cast<Vec2>(*this) / s; }
    constexpr Vec2 operator-() const { return -static_cast<Vec2>(*this); }
    constexpr bool operator==(Vec2 v) const { return static_cast<Vec2>(*this) == v; }
};

template <>
struct FieldOps<LayoutPair> {
    static void load(LayoutPair& v, const Json& j, LoadContext& ctx) {
        Vec2 value;
        FieldOps<Vec2>::load(value, j, ctx);
        v = value;
    }
    static void copy(LayoutPair& d, const LayoutPair& s, CloneContext&) { d = s; }
};

// Where a rectangle lies: its own rectangle (origin at its pivot, y up) and the map from its own
// space into canvas space.
struct UiPlacement {
    bool valid = false; // false when the object has no canvas above it
    Rect local;
    Affine2D toCanvas;
    const Canvas* canvas = nullptr; // the root canvas it belongs to
};

class LayoutRect final : public Component {
public:
    LayoutPair anchorMin{this, {0.5f, 0.5f}};
    LayoutPair anchorMax{this, {0.5f, 0.5f}};
    LayoutPair pivot{this, {0.5f, 0.5f}};
    LayoutPair anchoredPosition{this, {0, 0}};
    LayoutPair sizeDelta{this, {100, 100}};

    // Its rectangle in its own space (x, y = the bottom-left corner relative to the pivot).
    Rect rect() const;
    // The axis-aligned bounds of its corners on the screen (top-left origin); empty when not under a canvas.
    Rect screenRect() const;
    // Corners on the screen: top left, top right, bottom right, bottom left of the rectangle.
    void getScreenCorners(Vec2 out[4]) const;
    bool containsScreenPoint(Vec2 screenPoint) const;
    // A screen point in this rectangle's own space (origin at the pivot, y up); false when it has no placement.
    bool screenPointToLocal(Vec2 screenPoint, Vec2& local) const;
    UiPlacement placement() const;

    void setSizeWithCurrentAnchors(int axis, float size); // 0: horizontal, 1: vertical

    // Gives an object built in code its rectangle (the engine's own overlays are made that way).
    static LayoutRect& addTo(SceneObject& o, Vec2 anchorMin, Vec2 anchorMax, Vec2 position, Vec2 size);

    void onWake() override { woken_ = true; }
    // A number of the placement changed (LayoutNumber calls this).
    void placementChanged() {
        if (woken_) transform().tellParentWatcher();
    }

    static void describe(ComponentTypeBuilder<LayoutRect>& type);

private:
    // Writes before the first wake (a scene or a copy being built, an object never shown) need
    // telling no one: the object's first activation tells its parent anyway.
    bool woken_ = false;
};

inline LayoutNumber& LayoutNumber::operator=(float value) {
    if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(value_)) return *this;
    value_ = value;
    if (owner_) owner_->placementChanged();
    return *this;
}

inline LayoutPair& LayoutPair::operator=(Vec2 value) {
    const bool same = std::bit_cast<std::uint32_t>(value.x) == std::bit_cast<std::uint32_t>(x.value_) &&
                      std::bit_cast<std::uint32_t>(value.y) == std::bit_cast<std::uint32_t>(y.value_);
    if (same) return *this;
    x.value_ = value.x;
    y.value_ = value.y;
    if (x.owner_) x.owner_->placementChanged();
    return *this;
}

namespace ui {

// What a component is to the interface, found once per component type: the layout and
// drawing walks run over every interface object in every frame, and dynamic_cast is slow.
enum Kind : unsigned { kRectTransform = 1, kCanvas = 2, kCanvasGroup = 4, kRectMask = 8, kGraphic = 16, kSelectable = 32 };
unsigned kindOf(const Component& c);
// The first enabled-or-not component of `object` of that kind (nullptr when none), as its own type.
template <class T>
T* firstOfKind(const SceneObject& object, unsigned kind) {
    for (const auto& c : object.components())
        if ((kindOf(*c) & kind) && !c->destroyRequested()) return static_cast<T*>(c.get());
    return nullptr;
}

// The placement of any object under a canvas (walks up to the canvas).
UiPlacement placementOf(const SceneObject& object);
// The placement of `object` inside its parent's placement (one step down the tree).
UiPlacement childPlacement(const SceneObject& object, const UiPlacement& parent);
// The root canvas above (or on) `object`, or null.
const Canvas* rootCanvasOf(const SceneObject& object);

Vec2 canvasToScreen(Vec2 canvasPoint);
Vec2 screenToCanvas(Vec2 screenPoint);
// The axis-aligned bounds, in canvas space, of a placement's rectangle.
Rect canvasBounds(const UiPlacement& p);
// A canvas-space rectangle as a screen rectangle (top-left origin).
Rect canvasRectToScreen(Rect canvasRect);

} // namespace ui
} // namespace inv
