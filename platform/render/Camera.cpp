/*
 * Keeps a camera listed with the render module from waking to destruction and converts between
 * world units and logical screen pixels. Each conversion builds a fresh ViewTransform from the
 * object's transform, the screen size and orthographicSize, so a change to one of them shows in
 * the next call.
 */
#include "platform/core/FieldReflection.h"
#include "platform/render/Camera.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/render/RenderModule.h"

#include <algorithm>
#include <cmath>

namespace inv {

Camera::~Camera() {
    // Matters only when onDestroy did not run after waking: that handler clears module_, so the
    // camera is not removed twice.
    if (module_) module_->removeCamera(this);
}

void Camera::onWake() {
    module_ = RenderModule::current();
    if (module_) module_->addCamera(this);
}

void Camera::onDestroy() {
    if (module_) module_->removeCamera(this);
    module_ = nullptr;
}

Camera* Camera::main() {
    RenderModule* m = RenderModule::current();
    return m ? m->mainCamera() : nullptr;
}

float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

ViewTransform Camera::viewTransform() const {
    ViewTransform v;
    v.position = transform().position();
    const float radians = transform().rotation() * kDegToRad;
    v.cos = std::cos(radians);
    v.sin = std::sin(radians);
    v.width = static_cast<float>(Screen::width());
    v.height = static_cast<float>(Screen::height());
    // A size of zero or less would divide by zero; such a camera sees a speck instead.
    const float size = orthographicSize > 1e-6f ? orthographicSize : 1e-6f;
    // A height of 720 and a size of 5 give 720 / 10 = 72 pixels per unit.
    v.pixelsPerUnit = v.height / (2.0f * size);
    return v;
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
    const ViewTransform v = viewTransform();
    const Vec2 w = v.screenToWorld({screen.x, screen.y});
    return {w.x, w.y, v.position.z + screen.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    const ViewTransform v = viewTransform();
    const Vec2 s = v.worldToScreen({world.x, world.y});
    // With the camera at z -10, a point at z 0 gets depth 10; screenToWorldPoint adds the same
    // offset back.
    return {s.x, s.y, world.z - v.position.z};
}

Bounds Camera::viewBounds() const {
    const ViewTransform v = viewTransform();
    const float hh = v.height * 0.5f / v.pixelsPerUnit, hw = v.width * 0.5f / v.pixelsPerUnit;
    // Absolute values keep the extents positive at every angle. At 90 degrees c is about 0 and s
    // is 1, so half width and half height swap.
    const float c = std::fabs(v.cos), s = std::fabs(v.sin);
    // An orthographic camera here sees every depth.
    return {v.position, {c * hw + s * hh, s * hw + c * hh, 1e30f}};
}

void Camera::addPostProcess(PostProcess* pass) {
    if (pass && std::find(postProcesses_.begin(), postProcesses_.end(), pass) == postProcesses_.end())
        postProcesses_.push_back(pass);
}

void Camera::removePostProcess(PostProcess* pass) { std::erase(postProcesses_, pass); }

void Camera::describe(ComponentTypeBuilder<Camera>& type) {
    type.field("orthographicSize", &Camera::orthographicSize).field("backgroundColor", &Camera::backgroundColor);
}

} // namespace inv

