/*
 * Turns the frame's touches into calls on handler components. Each frame the first enabled event
 * system runs the first active input module on its own object. That module raycasts every touch,
 * takes the topmost graphic and moves the touch through press, enter and exit, drag and release,
 * keeping its state per finger between frames. Handlers may destroy objects or disable the module,
 * so objects are held as Refs and read again after calls, and a pointer's working copy is written
 * back only if the module did not let go of its pointers meanwhile.
 */
#include "platform/core/FieldReflection.h"
#include "platform/ui/EventSystem.h"

#include "platform/core/Input.h"
#include "platform/core/Scratch.h"
#include "platform/core/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutRect.h"

#include <algorithm>

namespace inv {

namespace {
// In the order of enabling. The pointers are raw, so onDisable has to take each system out again.
std::vector<EventSystem*>& enabledSystems() {
    static std::vector<EventSystem*> systems;
    return systems;
}

SceneObject* parentOf(SceneObject* o) {
    Transform* p = o->transform().parent();
    return p ? &p->sceneObject() : nullptr;
}

// An object counts as its own ancestor; a null o gives false.
bool isAncestorOrSelf(SceneObject* ancestor, SceneObject* o) {
    for (SceneObject* t = o; t; t = parentOf(t))
        if (t == ancestor) return true;
    return false;
}
} // namespace

ScratchVectors<Ref<Component>>& ui::eventTargetLists() {
    static thread_local ScratchVectors<Ref<Component>> lists;
    return lists;
}

// ---- raycasts ----

void EventSystem::raycastScreen(Vec2 screenPoint, std::vector<RaycastResult>& out) {
    out.clear();
    static thread_local ScratchVectors<ui::DrawnGraphic> graphicLists;
    ScratchVectors<ui::DrawnGraphic>::Lease lease(graphicLists);
    const std::vector<ui::DrawnGraphic>& graphics = *lease;
    ui::collectGraphics(*lease);
    const Vec2 canvasPoint = ui::screenToCanvas(screenPoint);
    // Drawing order puts higher sorting orders and later siblings last: walking back gives topmost first.
    for (std::size_t i = graphics.size(); i-- > 0;) {
        const ui::DrawnGraphic& d = graphics[i];
        if (!d.graphic->raycastTarget || !d.blocksRaycasts) continue;
        // The clip rectangle is tested in canvas coordinates, the graphic itself further down in
        // its own.
        if (d.clipped && !d.clip.contains(canvasPoint)) continue;
        const float det = d.toCanvas.a * d.toCanvas.d - d.toCanvas.b * d.toCanvas.c;
        // A graphic scaled to nothing has no inverse transform and cannot be hit.
        if (det == 0.0f) continue;
        const Vec2 local = d.toCanvas.inverse().apply(Vec3(canvasPoint)).xy();
        if (!d.graphic->hitTest(d.local, local)) continue;
        RaycastResult r;
        r.sceneObject = &d.graphic->sceneObject();
        r.graphic = d.graphic;
        r.sortingOrder = d.sortingOrder;
        // The index in the full drawing list, so skipped graphics leave gaps: hits at places 4 and
        // 1 get depths 4 and 1.
        r.depth = static_cast<int>(i);
        r.screenPosition = screenPoint;
        out.push_back(r);
    }
}

void EventSystem::raycastAll(Vec2 screenPoint, std::vector<RaycastResult>& out) const { raycastScreen(screenPoint, out); }

// ---- the event system ----

EventSystem* EventSystem::current() {
    auto& list = enabledSystems();
    // When the front system is disabled, the one enabled next after it takes over.
    return list.empty() ? nullptr : list.front();
}

void EventSystem::onEnable() {
    auto& list = enabledSystems();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void EventSystem::onDisable() { std::erase(enabledSystems(), this); }

void EventSystem::setSelectedObject(SceneObject* object) {
    // A select handler that selects something else would recurse without end.
    if (selecting_) return;
    // A destroyed selection reads as null here, so clearing it returns without any deselect call.
    if (object == selected_.get()) return;
    selecting_ = true;
    EventData data;
    if (SceneObject* old = selected_.get())
        ui::execute<DeselectHandler>(old, "OnDeselect", [&](DeselectHandler& h) { h.onDeselect(data); });
    // Changed between the two calls: deselect handlers still read the old object as selected,
    // select handlers the new one.
    selected_ = object;
    if (object) ui::execute<SelectHandler>(object, "OnSelect", [&](SelectHandler& h) { h.onSelect(data); });
    // Reached even after a handler throws, because callHandler logs the exception; otherwise the
    // selection would stay locked.
    selecting_ = false;
}

void EventSystem::onFrame() {
    // Only the current system reads the pointer, so two in one scene don't deliver every event twice.
    if (current() != this) return;
    // The first active module in component order processes; found without building a list every frame.
    BaseInputModule* module = nullptr;
    for (const auto& c : sceneObject().components()) {
        if (c->destroyRequested()) continue;
        auto* m = dynamic_cast<BaseInputModule*>(c.get());
        if (m && m->isActiveAndEnabled()) {
            module = m;
            break;
        }
    }
    // Called after the loop has ended, so handlers that add or remove components do not disturb
    // the walk over them.
    if (module) Engine::callHandler(*module, "Process", [module] { module->process(); });
}

void EventSystem::describe(ComponentTypeBuilder<EventSystem>& type) {
    type.field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
}

// ---- the standalone input module ----

void StandardInputModule::describe(ComponentTypeBuilder<StandardInputModule>&) {}

// Moves the pointer from the element it was on to another, telling whole chains of parents. From
// button A to button B in one panel, A gets the exit and B the enter, while the panel, as common
// parent, hears nothing.
void StandardInputModule::enterExit(PointerEventData& data, SceneObject* over) {
    SceneObject* old = data.pointerEnter.get();
    // A destroyed element also reads as null, and its parents can no longer be found from it. The
    // exits therefore go to the remembered list, which still holds the surviving parents.
    if (!over || !old) {
        for (const Ref<SceneObject>& h : data.hovered)
            ui::execute<PointerExitHandler>(h.get(), "OnPointerExit", [&](PointerExitHandler& x) { x.onPointerExit(data); });
        data.hovered.clear();
        if (!over) {
            data.pointerEnter = nullptr;
            return;
        }
    }
    if (old == over) return;
    // Objects shared by the old and the new chain of parents stay entered.
    SceneObject* common = nullptr;
    // The nearest shared object. It stays null when there was no old element or the two have no
    // common root, and then the whole new chain is entered.
    for (SceneObject* t = old; t && !common; t = parentOf(t))
        if (isAncestorOrSelf(t, over)) common = t;
    for (SceneObject* t = old; t && t != common; t = parentOf(t)) {
        ui::execute<PointerExitHandler>(t, "OnPointerExit", [&](PointerExitHandler& x) { x.onPointerExit(data); });
        // Drops entries whose object is gone along with the one just left.
        std::erase_if(data.hovered, [t](const Ref<SceneObject>& h) { return h.get() == t || !h; });
    }
    // Set between the two walks, so exit handlers still see the old element and enter handlers the
    // new one.
    data.pointerEnter = over;
    for (SceneObject* t = over; t && t != common; t = parentOf(t)) {
        ui::execute<PointerEnterHandler>(t, "OnPointerEnter", [&](PointerEnterHandler& x) { x.onPointerEnter(data); });
        // Remembered even without an enter handler on it, since its exit is owed later.
        data.hovered.emplace_back(t);
    }
}

void StandardInputModule::press(PointerEventData& data, SceneObject* over) {
    data.eligibleForClick = true;
    data.delta = {};
    data.dragging = false;
    // Reset before onInitializePotentialDrag below, where a handler may clear it for this press.
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;

    // Pressing somewhere else drops the selection (a selected button goes back to its normal colour).
    if (EventSystem* es = EventSystem::current()) {
        SceneObject* selectable = ui::handlerInParents<SelectHandler>(over);
        // Only drops a selection, never makes one. Pressing a child of the selected object finds
        // that same object and keeps it.
        if (selectable != es->currentSelectedGameObject()) es->setSelectedObject(nullptr);
    }
    if (data.pointerEnter.get() != over) enterExit(data, over);

    SceneObject* pressed = ui::handlerInParents<PointerDownHandler>(over);
    // The down goes to the nearest handler. Without one, the nearest click handler is still taken
    // as pressed, so it can get its click without ever having had a down.
    if (pressed) ui::execute<PointerDownHandler>(pressed, "OnPointerDown", [&](PointerDownHandler& h) { h.onPointerDown(data); });
    else pressed = ui::handlerInParents<PointerClickHandler>(over);

    data.clickCount = 1;
    data.clickTime = Time::unscaledTime();
    data.pointerPress = pressed;
    data.rawPointerPress = over;
    // Looked up apart from the pressed object, so the two can differ: a button inside a scroll
    // view takes the press and the view the drag.
    data.pointerDrag = ui::handlerInParents<DragHandler>(over);
    if (SceneObject* d = data.pointerDrag.get())
        ui::execute<InitializePotentialDragHandler>(
            d, "OnInitializePotentialDrag", [&](InitializePotentialDragHandler& h) { h.onInitializePotentialDrag(data); });
}

// The order is up, then click or drop, then end of drag, then exits. Press and drag are forgotten
// only after the handlers that read them.
void StandardInputModule::release(PointerEventData& data, SceneObject* over) {
    if (SceneObject* p = data.pointerPress.get())
        ui::execute<PointerUpHandler>(p, "OnPointerUp", [&](PointerUpHandler& h) { h.onPointerUp(data); });
    SceneObject* clickTarget = ui::handlerInParents<PointerClickHandler>(over);
    // Read again, since the up handler may have destroyed the object.
    SceneObject* pressed = data.pointerPress.get();
    // An object that takes both press and drag can still be clicked after a drag, if released over
    // itself; that release then sends no drop.
    if (pressed && pressed == clickTarget && data.eligibleForClick) {
        ui::execute<PointerClickHandler>(pressed, "OnPointerClick", [&](PointerClickHandler& h) { h.onPointerClick(data); });
    } else if (data.pointerDrag.get() && data.dragging) {
        if (SceneObject* drop = ui::handlerInParents<DropHandler>(over))
            ui::execute<DropHandler>(drop, "OnDrop", [&](DropHandler& h) { h.onDrop(data); });
    }
    // Cleared before onEndDrag, whose handler therefore finds no pressed object in the data.
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    if (SceneObject* d = data.pointerDrag.get(); d && data.dragging)
        ui::execute<EndDragHandler>(d, "OnEndDrag", [&](EndDragHandler& h) { h.onEndDrag(data); });
    data.dragging = false;
    data.pointerDrag = nullptr;
    // A lifted finger is nowhere: everything it was over is left.
    enterExit(data, nullptr);
}

void StandardInputModule::drag(PointerEventData& data, int threshold) {
    SceneObject* d = data.pointerDrag.get();
    // A pointer at rest sends no drag, even in the middle of one.
    if (!d || (data.delta.x == 0 && data.delta.y == 0)) return;
    if (!data.dragging) {
        const Vec2 moved = data.position - data.pressPosition;
        const float limit = static_cast<float>(threshold);
        // Squares are compared, which spares the root. With a threshold of 10, a move of (6, 8)
        // gives 100 and begins the drag; (6, 7) gives 85 and does not.
        if (!data.useDragThreshold || moved.x * moved.x + moved.y * moved.y >= limit * limit) {
            ui::execute<BeginDragHandler>(d, "OnBeginDrag", [&](BeginDragHandler& h) { h.onBeginDrag(data); });
            data.dragging = true;
        }
    }
    if (!data.dragging) return;
    // The drag belongs to another object, so the press is called off: it gets its up now, and
    // release() finds nothing to click.
    if (data.pointerPress.get() != d) {
        if (SceneObject* p = data.pointerPress.get())
            ui::execute<PointerUpHandler>(p, "OnPointerUp", [&](PointerUpHandler& h) { h.onPointerUp(data); });
        data.eligibleForClick = false;
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
    }
    // Read again because the begin and up handlers may have destroyed it. The frame that begins a
    // drag also sends its first onDrag.
    if (SceneObject* still = data.pointerDrag.get())
        ui::execute<DragHandler>(still, "OnDrag", [&](DragHandler& h) { h.onDrag(data); });
}

void StandardInputModule::process() {
    EventSystem* es = EventSystem::current();
    // Without an event system the threshold is the same 10 that its field starts with.
    const int threshold = es ? es->pixelDragThreshold : 10;
    static thread_local ScratchVectors<RaycastResult> hitLists;
    static thread_local ScratchVectors<int> seenLists;
    static thread_local ScratchVectors<Touch> touchLists;
    ScratchVectors<RaycastResult>::Lease hitsLease(hitLists);
    ScratchVectors<int>::Lease seenLease(seenLists);
    ScratchVectors<Touch>::Lease touchesLease(touchLists);
    std::vector<RaycastResult>& hits = *hitsLease;
    std::vector<int>& seen = *seenLease;
    // A copy: handlers may load scenes or change the touches while we walk them.
    std::vector<Touch>& touches = *touchesLease;
    touches.assign(Input::touches().begin(), Input::touches().end());
    for (const Touch& t : touches) {
        // Noted for every touch, released ones too; the clean-up at the end drops the pointers
        // whose finger is not in this list.
        seen.push_back(t.fingerId);
        const auto found = findPointer(t.fingerId);
        const bool isNew = found == pointers_.end();
        // Worked on as a copy: a handler may disable this module, which lets go of every pointer.
        PointerEventData& data = working_;
        if (isNew) {
            // Takes the list's storage out, resets everything else and puts the emptied storage
            // back, so its room is kept for the new pointer.
            std::vector<Ref<SceneObject>> room = std::move(data.hovered);
            data = PointerEventData{};
            room.clear();
            data.hovered = std::move(room);
        } else {
            data = found->second;
        }
        // onDisable raises this number, so a difference after the handlers have run means the
        // pointers were let go meanwhile.
        const std::uint64_t generation = generation_;
        data.pointerId = t.fingerId;
        // Has to come before position is overwritten. A new pointer has no earlier position, so
        // its delta is zero.
        data.delta = isNew ? Vec2{} : t.position - data.position;
        data.position = t.position;
        EventSystem::raycastScreen(t.position, hits);
        // Hits are topmost first. With none, an empty result replaces last frame's and over
        // becomes null.
        data.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
        SceneObject* over = data.pointerCurrentRaycast.sceneObject.get();

        const bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        if (t.phase == TouchPhase::Began) press(data, over);
        if (released) {
            release(data, over);
            // Looked up again, as handlers may have emptied the list and made the earlier iterator
            // invalid.
            if (auto it = findPointer(t.fingerId); it != pointers_.end()) pointers_.erase(it);
            // A release is not followed by a drag, so movement in the last frame reaches no
            // onDrag.
            continue;
        }
        if (data.pointerEnter.get() != over) enterExit(data, over);
        drag(data, threshold);
        // Writing back after a disable would bring back a pointer whose press and drag were
        // already ended.
        if (generation == generation_ && isActiveAndEnabled()) {
            auto it = findPointer(t.fingerId);
            if (it == pointers_.end()) {
                // Inserted before the first larger id to keep the order: 3 goes between 2 and 5,
                // or at the end when no id is larger.
                it = std::find_if(pointers_.begin(), pointers_.end(), [&](const auto& p) { return p.first > t.fingerId; });
                it = pointers_.emplace(it, t.fingerId, PointerEventData{});
            }
            it->second = data; // a copy into the kept entry, which keeps its own room
        }
    }
    // Pointers whose touch went without an end (the input was reset) are dropped quietly.
    std::erase_if(pointers_, [&](const auto& p) { return std::find(seen.begin(), seen.end(), p.first) == seen.end(); });
}

// Gives end() for an unknown finger. The iterator is good only until the list is changed.
std::vector<std::pair<int, PointerEventData>>::iterator StandardInputModule::findPointer(int fingerId) {
    return std::find_if(pointers_.begin(), pointers_.end(), [fingerId](const auto& p) { return p.first == fingerId; });
}

void StandardInputModule::onDisable() {
    // Let go of what the pointers hold, so no button stays pressed.
    // Not a structured binding: clang 14 can't capture one in the handlers' lambdas.
    for (auto& pointer : pointers_) {
        // Works on the kept entries and not on working_, which process() may be using further up
        // the call stack.
        PointerEventData& data = pointer.second;
        if (SceneObject* p = data.pointerPress.get())
            ui::execute<PointerUpHandler>(p, "OnPointerUp", [&](PointerUpHandler& h) { h.onPointerUp(data); });
        // Only a drag that had begun gets its end; a press that never passed the threshold just
        // gets the up.
        if (SceneObject* d = data.pointerDrag.get(); d && data.dragging)
            ui::execute<EndDragHandler>(d, "OnEndDrag", [&](EndDragHandler& h) { h.onEndDrag(data); });
        enterExit(data, nullptr);
    }
    pointers_.clear();
    // Tells a process() that is still running, when one of its handlers caused this, not to store
    // its pointer again.
    ++generation_;
}

} // namespace inv

