#pragma once
// An orthographic 2D camera. The main camera (the first enabled camera, in wake
// order, on an active object tagged "MainCamera") draws the world quads.
//
// Scene data ("type": "Camera"):
//   "orthographicSize": half the view's height in world units (default 5)
//   "backgroundColor":  what the view is cleared to, [r, g, b] or "#RRGGBB" (alpha is ignored:
//                       the picture is opaque)
// The camera looks along +z from its object's world position; its rotation
// about z turns the view, its scale is ignored. The view's width is its height
// times the logical screen's aspect (Screen::width / Screen::height).
//
// Screen points are pixels of the logical screen, origin at the top left, y
// down (the convention of Input), with z the distance in front of the camera:
// screenToWorldPoint((x, y, d)) lies at world z = camera z + d.

#include "platform/core/Component.h"
#include "platform/render/Graphics.h"

#include <vector>

namespace inv {

class RenderModule;

// The camera's mapping between world units and logical screen pixels, as a value
// (the renderer keeps a copy with each frame it collects).
struct ViewTransform {
    Vec3 position;
    float cos = 1, sin = 0;       // of the camera's world rotation
    float pixelsPerUnit = 72;     // screen height / (2 * orthographicSize)
    float width = 1280, height = 720;
    Vec2 worldToScreen(Vec2 world) const {
        const float dx = world.x - position.x, dy = world.y - position.y;
        const float lx = cos * dx + sin * dy, ly = -sin * dx + cos * dy;
        return {width * 0.5f + lx * pixelsPerUnit, height * 0.5f - ly * pixelsPerUnit};
    }
    Vec2 screenToWorld(Vec2 screen) const {
        const float lx = (screen.x - width * 0.5f) / pixelsPerUnit, ly = (height * 0.5f - screen.y) / pixelsPerUnit;
        return {position.x + cos * lx - sin * ly, position.y + sin * lx + cos * ly};
    }
};

class Camera : public Component {
public:
    ~Camera() override;

    float orthographicSize = 5;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};

    static Camera* main(); // null when there is none

    float aspect() const; // logical screen width / height
    Vec3 screenToWorldPoint(Vec3 screen) const;
    Vec3 worldToScreenPoint(Vec3 world) const;
    ViewTransform viewTransform() const;
    // The world box the camera sees (around the turned view when the camera is rotated).
    Bounds viewBounds() const;

    // Passes run on this camera's picture while it is the main camera (see PostProcess).
    // The caller keeps the pass alive and removes it before it goes (onDisable).
    void addPostProcess(PostProcess* pass);
    void removePostProcess(PostProcess* pass);
    const std::vector<PostProcess*>& postProcesses() const { return postProcesses_; }

    void onWake() override;
    void onDestroy() override;

    static void describe(ComponentTypeBuilder<Camera>& type);

private:
    RenderModule* module_ = nullptr;
    std::vector<PostProcess*> postProcesses_;
};

} // namespace inv
