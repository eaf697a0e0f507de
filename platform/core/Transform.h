#pragma once
// Placement of a scene object: local position, rotation about z (degrees) and
// scale, relative to the parent; world values are derived and cached.
// Negative and zero scales are allowed (a zero scale makes the inverse
// degenerate: converting a world point into such a transform gives its origin).

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace inv {

// 2D affine part of a world matrix, plus z carried separately.
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1; // columns (a, b) and (c, d)
    float tx = 0, ty = 0;
    float z = 0, zScale = 1;
    Vec3 apply(Vec3 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, z + zScale * p.z}; }
    Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    Affine2D operator*(const Affine2D& o) const;
    Affine2D inverse() const;
};

class Transform final : public Component {
public:
    Transform();

    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p);
    float localRotation() const { return localRotation_; } // degrees about z
    void setLocalRotation(float degrees);
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);

    Vec3 position() const; // world
    void setPosition(Vec3 world);
    float rotation() const; // world, degrees about z
    void setRotation(float degrees);
    Vec3 lossyScale() const;
    // Rotations read back as Euler angles in degrees, each in [0, 360) whatever was set (-30 reads
    // as 330); only z turns anything in 2D, x and y read 0.
    Vec3 eulerAngles() const { return {0, 0, wrapDegrees(rotation())}; }
    void setEulerAngles(Vec3 e) { setRotation(e.z); }
    Vec3 localEulerAngles() const { return {0, 0, wrapDegrees(localRotation_)}; }
    void setLocalEulerAngles(Vec3 e) { setLocalRotation(e.z); }
    // Turns about the object's own axes; only the z part has an effect in 2D.
    void rotate(Vec3 eulerDegrees) { setLocalRotation(localRotation_ + eulerDegrees.z); }
    void translate(Vec3 delta) { setPosition(position() + delta); }

    Vec3 transformPoint(Vec3 local) const { return world().apply(local); }
    Vec3 inverseTransformPoint(Vec3 worldPoint) const { return world().inverse().apply(worldPoint); }
    const Affine2D& world() const;
    // Placement relative to the parent as a matrix.
    Affine2D localMatrix() const;
    // Bumped whenever the world placement may have changed, so systems that mirror
    // placements (physics) can tell what to bring up to date.
    std::uint64_t changeCount() const { return changeCount_; }

    // Told of every change that can move a direct child or make it show differently: a child added,
    // removed or moved in the list, a child's local placement, a child switched on or off, a child
    // losing a component. The interface watches the content of a long list this way, so a frame
    // need not look at every child of it.
    class ChildWatcher {
    public:
        virtual void childChanged(Transform& parent, Transform& child) = 0;

    protected:
        ~ChildWatcher() = default;
    };
    void setChildWatcher(ChildWatcher* watcher) { childWatcher_ = watcher; }
    ChildWatcher* childWatcher() const { return childWatcher_; }
    // Tells the parent's watcher, if it has one, that this child changed.
    void tellParentWatcher() {
        if (parent_ && parent_->childWatcher_) parent_->childWatcher_->childChanged(*parent_, *this);
    }

    Transform* parent() const { return parent_; }
    // worldPositionStays: keep world placement (true) or local values (false).
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* getChild(int index) const; // throws std::out_of_range for a bad index
    const std::vector<Transform*>& children() const { return children_; }
    // Direct child by name ("a/b" walks down); null when there is none.
    Transform* find(const std::string& path) const;
    void setAsFirstSibling();
    void setAsLastSibling();
    int getSiblingIndex() const;
    bool isChildOf(const Transform* other) const; // true for itself too
    Transform* root();

private:
    void invalidate();
    void detachFromParent();

    Vec3 localPosition_{};
    float localRotation_ = 0;
    Vec3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable Affine2D world_;
    mutable bool worldDirty_ = true;
    std::uint64_t changeCount_ = 1;
    ChildWatcher* childWatcher_ = nullptr;
};

} // namespace inv
