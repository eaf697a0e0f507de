#pragma once
// The base of everything the main camera draws from the scene (sprite
// renderers; particle renderers may join). Each frame, in the render phase,
// the render module
//   1. decides for every renderer whether its world bounds overlap the main
//      camera's view, and on a change calls onBecomeVisible / onBecomeInvisible
//      on every woken component of the renderer's object, enabled or not, in
//      their order on the object (the same way headless and in
//      the window; a renderer that wakes inside the view hears onBecomeVisible
//      in its first frame);
//   2. asks every enabled renderer of an active object to submit its quads.
// Bounds that only touch the view's edge are outside it. Renderers are visited
// in the order they woke. A disabled renderer, one without anything to show,
// and one on an inactive object are invisible. An object that goes inactive hears nothing (its
// components are asleep); it hears onBecomeVisible again when it comes back in view.
// Renderers take part from onWake to onDestroy: a subclass that overrides those
// calls Renderer::onWake / Renderer::onDestroy.

#include "platform/core/Component.h"
#include "platform/render/Graphics.h"

namespace inv {

class RenderModule;

class Renderer : public Component {
public:
    ~Renderer() override;

    int sortingOrder = 0; // lower draws first; equal orders draw in submission order

    // World bounds of what this renderer shows.
    virtual Bounds bounds() const = 0;
    // False when there is nothing to show (no sprite): never visible then.
    virtual bool hasContent() const { return true; }
    // Called once per frame while enabled and active.
    virtual void submit(RenderQueue& queue) = 0;

    // Whether the main camera saw it in the last render phase.
    bool isVisible() const { return visible_; }

    void onWake() override;
    void onDestroy() override;

    static void describe(ComponentTypeBuilder<Renderer>& type);

private:
    friend class RenderModule;
    RenderModule* module_ = nullptr;
    bool visible_ = false;
};

} // namespace inv
