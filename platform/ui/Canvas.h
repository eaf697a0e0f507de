#pragma once
// Canvases: the roots of the interface, drawn over the world in screen pixels.
// Canvases draw in the order of their sortingOrder (lower first, which is the
// RenderQueue screen layer they submit to), canvases of equal order in the order
// they were created; inside a canvas, parents draw before their children and
// siblings in their order. A canvas inside another canvas is laid out and drawn
// as part of the outer one.
//
// CanvasGroup: its alpha multiplies the drawing of its object and every descendant;
// interactable false makes the buttons and sliders below it ignore the pointer and
// show their disabled colour; blocksRaycasts false takes the graphics below it out
// of raycasts. ignoreParentGroups stops the groups above it from counting.
// RectMask: children are clipped to its rectangle (drawing and raycasts).

#include "platform/render/Graphics.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Transform.h"

#include <vector>

namespace inv {

class Engine;
class Graphic;

class Canvas final : public Component {
public:
    int sortingOrder = 0;
    void onEnable() override;
    void onDisable() override;
    static void describe(ComponentTypeBuilder<Canvas>& type);
};

class CanvasGroup final : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
    static void describe(ComponentTypeBuilder<CanvasGroup>& type);
};

class RectMask final : public Component {
public:
    // A mask that comes or goes changes what of its object can show: the parent's index of a long
    // list hears of it.
    void onEnable() override { transform().tellParentWatcher(); }
    void onDisable() override { transform().tellParentWatcher(); }
    static void describe(ComponentTypeBuilder<RectMask>& type);
};

namespace ui {

// A graphic as the canvases will draw it, in drawing order.
struct DrawnGraphic {
    Graphic* graphic = nullptr;
    Rect local;            // its rectangle in its own space
    Affine2D toCanvas;     // its own space to canvas space
    float alpha = 1;       // product of the canvas groups above it
    bool blocksRaycasts = true;
    bool clipped = false;
    Rect clip;             // canvas space; meaningful when clipped
    int sortingOrder = 0;  // of its root canvas
};

// Every enabled graphic of every enabled canvas of the running engine, in drawing order.
std::vector<DrawnGraphic> collectGraphics();
// The same into `out` (cleared first), for per-frame callers that keep the list's capacity.
void collectGraphics(std::vector<DrawnGraphic>& out);

// Submits every canvas to `queue` as screen quads (layer = the canvas's sortingOrder).
// The interface module calls this with RenderQueue::current() in the render phase.
void drawCanvases(RenderQueue& queue);

// Inside a mask, the children of a parent with many of them are found through an index of where
// they lie, so a long list costs what it shows. Off, every child is walked (for tests that check the
// index against the plain walk).
void setIndexLongLists(bool on);

// Where `object` lies (its rectangle in its own space, as the canvases place it) and what of it the
// masks above it and the screen let be seen, in the same space: empty when nothing can be, or the
// object is inactive. False when no canvas is above it.
bool visibleRegionOf(const SceneObject& object, Rect& local, Rect& visible);

// Whether the canvas groups above `object` let its controls take the pointer.
bool groupsAllowInteraction(const SceneObject& object);

} // namespace ui
} // namespace inv
