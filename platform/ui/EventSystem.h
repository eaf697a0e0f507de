#pragma once
// Pointer events for the interface. An "EventSystem" object with a
// "StandardInputModule" reads the frame's touches (the mouse button is touch 0)
// in its per-frame handler and sends pointer events to the interface element under each
// pointer: the topmost raycast target graphic, and from there up its parents to
// the first object with a component that handles the event.
//
//   down    onPointerDown on the first handler above the element under the pointer
//   up      onPointerUp on the object that took the down
//   click   onPointerClick when the pointer goes up over the same object that took the down
//           (a press that leaves the element and is released elsewhere does not click)
//   drag    onBeginDrag once the pointer has moved pixelDragThreshold pixels from where it went
//           down (at once for a handler that clears useDragThreshold), then onDrag for every move,
//           onEndDrag when it goes up; a drag taken by another object than the pressed one
//           cancels the press (a drag in a scroll view does not click the button under it)
//   enter/exit  when a touch goes down over an element, moves onto or off it, and when it goes up
//
// Handlers run through Engine::callHandler, so an exception in one is logged and the
// rest of the frame goes on. Only active and enabled components receive events.

#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Scratch.h"

#include <map>
#include <vector>

namespace inv {

class Graphic;

struct RaycastResult {
    Ref<SceneObject> sceneObject; // the object of the graphic that was hit
    Ref<Graphic> graphic;
    int sortingOrder = 0;        // of its canvas
    int depth = 0;               // drawing position: higher is drawn later, over the lower
    Vec2 screenPosition;
    bool isValid() const { return sceneObject.get() != nullptr; }
};

class EventData {
public:
    virtual ~EventData() = default;
    bool used = false;
    void use() { used = true; }
};

class PointerEventData : public EventData {
public:
    int pointerId = 0;
    Vec2 position;      // screen pixels, top-left origin
    Vec2 delta;         // since the last event of this pointer
    Vec2 pressPosition;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Ref<SceneObject> pointerEnter;
    Ref<SceneObject> pointerPress;   // the object that took the down (and may get the click)
    Ref<SceneObject> rawPointerPress; // the element that was under the pointer at the down
    Ref<SceneObject> pointerDrag;
    std::vector<Ref<SceneObject>> hovered;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    double clickTime = 0; // unscaled seconds
};

// Handlers: a component derives from the ones it wants (besides inv::Component).
struct PointerEnterHandler { virtual ~PointerEnterHandler() = default; virtual void onPointerEnter(PointerEventData&) = 0; };
struct PointerExitHandler { virtual ~PointerExitHandler() = default; virtual void onPointerExit(PointerEventData&) = 0; };
struct PointerDownHandler { virtual ~PointerDownHandler() = default; virtual void onPointerDown(PointerEventData&) = 0; };
struct PointerUpHandler { virtual ~PointerUpHandler() = default; virtual void onPointerUp(PointerEventData&) = 0; };
struct PointerClickHandler { virtual ~PointerClickHandler() = default; virtual void onPointerClick(PointerEventData&) = 0; };
struct InitializePotentialDragHandler {
    virtual ~InitializePotentialDragHandler() = default;
    virtual void onInitializePotentialDrag(PointerEventData&) = 0;
};
struct BeginDragHandler { virtual ~BeginDragHandler() = default; virtual void onBeginDrag(PointerEventData&) = 0; };
struct DragHandler { virtual ~DragHandler() = default; virtual void onDrag(PointerEventData&) = 0; };
struct EndDragHandler { virtual ~EndDragHandler() = default; virtual void onEndDrag(PointerEventData&) = 0; };
struct DropHandler { virtual ~DropHandler() = default; virtual void onDrop(PointerEventData&) = 0; };
struct SelectHandler { virtual ~SelectHandler() = default; virtual void onSelect(EventData&) = 0; };
struct DeselectHandler { virtual ~DeselectHandler() = default; virtual void onDeselect(EventData&) = 0; };

class BaseInputModule : public Component {
public:
    virtual void process() = 0;
};

class EventSystem final : public Component {
public:
    int pixelDragThreshold = 10;

    // The first event system that was enabled and still is; null when the scene has none.
    static EventSystem* current();

    // Every raycast target graphic under a screen point, topmost first: graphics of canvases with a
    // higher sortingOrder, then those drawn later. Leaves out inactive objects, disabled components,
    // graphics with raycastTarget off, graphics under a CanvasGroup with blocksRaycasts off and
    // graphics clipped away by a RectMask. `out` is cleared first.
    void raycastAll(Vec2 screenPoint, std::vector<RaycastResult>& out) const;
    void raycastAll(const PointerEventData& data, std::vector<RaycastResult>& out) const {
        raycastAll(data.position, out);
    }
    static void raycastScreen(Vec2 screenPoint, std::vector<RaycastResult>& out);

    SceneObject* currentSelectedGameObject() const { return selected_.get(); }
    void setSelectedObject(SceneObject* object);

    void onEnable() override;
    void onDisable() override;
    void onFrame() override;

    static void describe(ComponentTypeBuilder<EventSystem>& type);

private:
    Ref<SceneObject> selected_;
    bool selecting_ = false;
};

class StandardInputModule final : public BaseInputModule {
public:
    void process() override;
    void onDisable() override;
    static void describe(ComponentTypeBuilder<StandardInputModule>& type);

private:
    void press(PointerEventData& data, SceneObject* over);
    void release(PointerEventData& data, SceneObject* over);
    void drag(PointerEventData& data, int threshold);
    void enterExit(PointerEventData& data, SceneObject* over);
    // By finger id, in id order; a flat list, so a tap costs no allocation once the list has room.
    std::vector<std::pair<int, PointerEventData>> pointers_;
    // Where a pointer is worked on each frame, kept so that copying a pointer that hovers over
    // elements reuses the room of its list of hovered objects.
    PointerEventData working_;
    std::vector<std::pair<int, PointerEventData>>::iterator findPointer(int fingerId);
    std::uint64_t generation_ = 0; // bumped when every pointer is let go
};

namespace ui {

// The first object from `object` up its parents with an active, enabled component of handler type H.
template <class H>
SceneObject* handlerInParents(SceneObject* object) {
    for (SceneObject* o = object; o; o = o->transform().parent() ? &o->transform().parent()->sceneObject() : nullptr) {
        if (!o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (c->isActiveAndEnabled() && !c->destroyRequested() && dynamic_cast<H*>(c.get())) return o;
    }
    return nullptr;
}

// Kept lists for the handlers an event goes to (a handler that sends another event leases its own).
ScratchVectors<Ref<Component>>& eventTargetLists();

// Calls `fn(handler)` on every active, enabled component of `object` that is an H; true when there was one.
template <class H, class F>
bool execute(SceneObject* object, const char* name, F&& fn) {
    if (!object || !object->activeInHierarchy()) return false;
    ScratchVectors<Ref<Component>>::Lease lease(eventTargetLists());
    std::vector<Ref<Component>>& targets = *lease;
    for (const auto& c : object->components())
        if (c->isActiveAndEnabled() && !c->destroyRequested() && dynamic_cast<H*>(c.get()))
            targets.emplace_back(c.get());
    for (const Ref<Component>& ref : targets) {
        Component* c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        H* h = dynamic_cast<H*>(c);
        Engine::callHandler(*c, name, [&] { fn(*h); });
    }
    return !targets.empty();
}

} // namespace ui
} // namespace inv
