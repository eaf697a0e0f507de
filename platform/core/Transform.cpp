/*
 * Places objects in a tree: each transform holds a position, rotation and scale relative to its
 * parent, and combines them into a world matrix on demand. A setter stores the local value, marks
 * the whole subtree stale and then tells the parent's watcher; world() rebuilds a stale matrix
 * from the parent's when next asked. Setters that take world values convert them to local ones
 * through the parent first. The parent link and the parent's child list describe the same tie, so
 * they have to be changed together.
 */
#include "platform/core/Transform.h"

#include "platform/core/SceneObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace inv {

// The right operand acts first, so a world matrix is parent * local. With a parent scaled by 2 and
// moved to x = 10, a child at x = 3 lands at 2 * 3 + 10 = 16. Depth takes no part in the rotation
// and has just its own offset and scale.
Affine2D Affine2D::operator*(const Affine2D& o) const {
    Affine2D r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    r.z = z + zScale * o.z;
    r.zScale = zScale * o.zScale;
    return r;
}

Affine2D Affine2D::inverse() const {
    Affine2D r;
    const float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det)) {
        // A zero scale flattens the plane: map everything to the origin rather than to infinity.
        r.a = r.b = r.c = r.d = 0;
        r.tx = r.ty = 0;
    } else {
        const float inv = 1.0f / det;
        r.a = d * inv;
        r.b = -b * inv;
        r.c = -c * inv;
        r.d = a * inv;
        // Uses the inverted a and c set above. For a scale of 2 and tx = 10, r.a is 0.5 and r.tx
        // is -5, which takes 16 back to 3.
        r.tx = -(r.a * tx + r.c * ty);
        r.ty = -(r.b * tx + r.d * ty);
    }
    if (zScale == 0.0f) {
        r.zScale = 0;
        r.z = 0;
    } else {
        r.zScale = 1.0f / zScale;
        r.z = -z / zScale;
    }
    return r;
}

Affine2D Transform::localMatrix() const {
    const Vec3 p = localPosition_, s = localScale_;
    const float rad = localRotation_ * kDegToRad;
    const float cs = std::cos(rad), sn = std::sin(rad);
    Affine2D m;
    // Scale applies before rotation: (a, b) is where the local x axis ends up and (c, d) the y
    // axis. At 90 degrees with s.x = 2, (a, b) is about (0, 2).
    m.a = cs * s.x;
    m.b = sn * s.x;
    m.c = -sn * s.y;
    m.d = cs * s.y;
    m.tx = p.x;
    m.ty = p.y;
    m.z = p.z;
    m.zScale = s.z;
    return m;
}

Transform::Transform() = default;

namespace {
// Bit for bit, so a value written over itself is known to change nothing, not even a zero's sign.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool sameBits(Vec3 a, Vec3 b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z); }
} // namespace

// Goes down the whole subtree even where it is already stale: stopping early would leave the
// change counts of the descendants behind.
void Transform::invalidate() {
    worldDirty_ = true;
    ++changeCount_;
    for (Transform* child : children_) child->invalidate();
}

// Writing a value the transform already holds moves nothing, so it leaves the world placement
// cached and changeCount() as they are: the physics and the drawing then have nothing to bring up
// to date (parked track segments write their parking place again every frame).
void Transform::setLocalPosition(Vec3 p) {
    if (sameBits(p, localPosition_)) return;
    localPosition_ = p;
    invalidate();
    tellParentWatcher();
}

void Transform::setLocalRotation(float degrees) {
    if (sameBits(degrees, localRotation_)) return;
    localRotation_ = degrees;
    invalidate();
    tellParentWatcher();
}

void Transform::setLocalScale(Vec3 s) {
    if (sameBits(s, localScale_)) return;
    localScale_ = s;
    invalidate();
    tellParentWatcher();
}

const Affine2D& Transform::world() const {
    if (worldDirty_) {
        const Affine2D local = localMatrix();
        // The parent's world() refreshes any stale ancestors on the way up, so one call brings the
        // whole chain up to date.
        world_ = parent_ ? parent_->world() * local : local;
        worldDirty_ = false;
    }
    return world_;
}

Vec3 Transform::position() const {
    const Affine2D& w = world();
    return {w.tx, w.ty, w.z};
}

// Under a parent whose x or y scale is 0, the inverse is flat and the local x and y come out as 0.
void Transform::setPosition(Vec3 p) { setLocalPosition(parent_ ? parent_->world().inverse().apply(p) : p); }

// A plain sum of local angles, not wrapped: 350 under 20 gives 370.
float Transform::rotation() const {
    float r = localRotation_;
    for (const Transform* t = parent_; t; t = t->parent_) r += t->localRotation_;
    return r;
}

void Transform::setRotation(float degrees) {
    setLocalRotation(degrees - (parent_ ? parent_->rotation() : 0.0f));
}

// Multiplies axis by axis and ignores rotations in between, so it is not an exact world scale when
// a turned child hangs under an unevenly scaled parent.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_) {
        s.x *= t->localScale_.x;
        s.y *= t->localScale_.y;
        s.z *= t->localScale_.z;
    }
    return s;
}

// Only unlinks. Marking the subtree stale and telling the watcher are left to the caller, as
// setParent() does.
void Transform::detachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

bool Transform::isChildOf(const Transform* other) const {
    // Starts at this transform itself, so it counts as its own child; setParent() relies on that
    // to refuse hanging a transform under itself.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && newParent->isChildOf(this))
        throw std::invalid_argument("cannot hang '" + sceneObject().name() + "' under its own descendant");
    // Taken before the links change, since all three are worked out through the old parent. The
    // check above throws before anything is altered.
    const Vec3 worldPos = position();
    const float worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    Transform* oldParent = parent_;
    detachFromParent();
    // The old parent's watcher hears of it after the unlinking, when the child list no longer
    // holds this transform.
    if (oldParent && oldParent->childWatcher_) oldParent->childWatcher_->childChanged(*oldParent, *this);
    parent_ = newParent;
    if (newParent) newParent->children_.push_back(this);
    if (worldPositionStays) {
        if (parent_) {
            localPosition_ = parent_->world().inverse().apply(worldPos);
            localRotation_ = worldRot - parent_->rotation();
            const Vec3 ps = parent_->lossyScale();
            // A parent scale of 0 can't be divided out, so that axis takes the world value as its
            // local one. Otherwise world 6 under parent 2 gives 3.
            auto divide = [](float v, float by) { return by == 0.0f ? v : v / by; };
            localScale_ = {divide(worldScale.x, ps.x), divide(worldScale.y, ps.y), divide(worldScale.z, ps.z)};
        } else {
            localPosition_ = worldPos;
            localRotation_ = worldRot;
            localScale_ = worldScale;
        }
    }
    // Needed even when the world placement stays, because the cached matrix came from the old
    // parent and the local values were written directly.
    invalidate();
    tellParentWatcher();
    sceneObject().refreshActiveInHierarchy();
}

Transform* Transform::getChild(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size()))
        throw std::out_of_range("'" + sceneObject().name() + "' has no child " + std::to_string(index));
    return children_[static_cast<std::size_t>(index)];
}

// Matches one level of children per path part. Names may repeat: for "A/B", if the first A has no
// B, the search goes on to the next A.
Transform* Transform::find(const std::string& path) const {
    const auto slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (Transform* child : children_) {
        if (child->sceneObject().name() != head) continue;
        if (slash == std::string::npos) return child;
        if (Transform* deeper = child->find(path.substr(slash + 1))) return deeper;
    }
    return nullptr;
}

void Transform::setAsFirstSibling() {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    s.insert(s.begin(), this);
    // Sibling order doesn't enter the world matrix, so the watcher is told but nothing is marked
    // stale.
    tellParentWatcher();
}

void Transform::setAsLastSibling() {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    s.push_back(this);
    tellParentWatcher();
}

int Transform::getSiblingIndex() const {
    // A root has no sibling list and reports 0, the same as a first child.
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

} // namespace inv
