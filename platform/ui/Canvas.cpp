#include "platform/core/FieldReflection.h"
#include "platform/ui/Canvas.h"

#include "platform/core/Engine.h"
#include "platform/core/Scratch.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Selectable.h"

#include <algorithm>
#include <cmath>

namespace inv {

namespace {
// Enabled canvases, so a frame need not look through every object of the scene for them.
std::vector<Canvas*>& enabledCanvases() {
    static std::vector<Canvas*> list;
    return list;
}
} // namespace

void Canvas::onEnable() {
    auto& list = enabledCanvases();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Canvas::onDisable() { std::erase(enabledCanvases(), this); }

void Canvas::describe(ComponentTypeBuilder<Canvas>& type) { type.field("sortingOrder", &Canvas::sortingOrder); }

void CanvasGroup::describe(ComponentTypeBuilder<CanvasGroup>& type) {
    type.field("alpha", &CanvasGroup::alpha)
        .field("interactable", &CanvasGroup::interactable)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

void RectMask::describe(ComponentTypeBuilder<RectMask>&) {}

namespace ui {

namespace {

struct WalkState {
    float alpha = 1;
    bool blocksRaycasts = true;
    bool clipped = false;
    Rect clip;
};

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

void walk(const SceneObject& object, const UiPlacement& placement, WalkState state, int sortingOrder,
          std::vector<DrawnGraphic>& out) {
    if (!object.activeInHierarchy() || object.destroyRequested()) return;
    // Groups and masks first: they count for the graphics of their own object too.
    unsigned kinds = 0;
    for (const auto& c : object.components()) {
        const unsigned kind = kindOf(*c);
        if (!kind || !c->enabled() || c->destroyRequested()) continue;
        kinds |= kind;
        if (kind & kCanvasGroup) {
            const auto* group = static_cast<const CanvasGroup*>(c.get());
            if (group->ignoreParentGroups) {
                state.alpha = group->alpha;
                state.blocksRaycasts = group->blocksRaycasts;
            } else {
                state.alpha *= group->alpha;
                state.blocksRaycasts = state.blocksRaycasts && group->blocksRaycasts;
            }
        } else if (kind & kRectMask) {
            const Rect bounds = canvasBounds(placement);
            state.clip = state.clipped ? intersect(state.clip, bounds) : bounds;
            state.clipped = true;
        }
    }
    // Clipped to nothing (a row scrolled out of its view, inside a mask of its own): nothing below can
    // show or be hit, so its texts are not even rendered. Long lists stay cheap this way.
    if (state.clipped && (state.clip.width <= 0 || state.clip.height <= 0)) return;
    if (kinds & kGraphic) {
        for (const auto& c : object.components()) {
            if (!(kindOf(*c) & kGraphic) || !c->enabled() || c->destroyRequested()) continue;
            DrawnGraphic d;
            d.graphic = static_cast<Graphic*>(c.get());
            d.local = placement.local;
            d.toCanvas = placement.toCanvas;
            d.alpha = state.alpha;
            d.blocksRaycasts = state.blocksRaycasts;
            d.clipped = state.clipped;
            d.clip = state.clip;
            d.sortingOrder = sortingOrder;
            out.push_back(d);
        }
    }
    for (const Transform* child : object.transform().children()) {
        const SceneObject& o = child->sceneObject();
        if (o.activeInHierarchy()) walk(o, childPlacement(o, placement), state, sortingOrder, out);
    }
}

bool axisAligned(const Affine2D& m) { return m.b == 0.0f && m.c == 0.0f; }

void submit(RenderQueue& queue, const DrawnGraphic& item, UiLocalQuad q, Color color) {
    if (q.rect.width == 0.0f || q.rect.height == 0.0f) return;
    const Affine2D& m = item.toCanvas;
    if (item.clipped) {
        if (axisAligned(m)) {
            // Clip in the graphic's own space, where the quad is a plain rectangle, and cut its texture with it.
            UiPlacement clipPlacement;
            clipPlacement.local = item.clip;
            clipPlacement.toCanvas = m.inverse();
            const Rect l = canvasBounds(clipPlacement);
            const Rect& r = q.rect;
            const float x0 = std::max(r.x, l.x), x1 = std::min(r.x + r.width, l.x + l.width);
            const float y0 = std::max(r.y, l.y), y1 = std::min(r.y + r.height, l.y + l.height);
            if (x1 <= x0 || y1 <= y0) return;
            const float top = r.y + r.height;
            const Rect uv{q.uv.x + (x0 - r.x) / r.width * q.uv.width, q.uv.y + (top - y1) / r.height * q.uv.height,
                          (x1 - x0) / r.width * q.uv.width, (y1 - y0) / r.height * q.uv.height};
            q.rect = {x0, y0, x1 - x0, y1 - y0};
            q.uv = uv;
        } else {
            UiPlacement p;
            p.local = q.rect;
            p.toCanvas = m;
            const Rect b = canvasBounds(p);
            const Rect overlap = intersect(b, item.clip);
            if (overlap.width <= 0 || overlap.height <= 0) return;
        }
    }
    const Rect& r = q.rect;
    // Top left, top right, bottom right, bottom left on the screen (the rectangle is y up here).
    const Vec2 local[4] = {{r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}, {r.x, r.y}};
    DrawQuad quad;
    quad.texture = q.texture;
    quad.uv = q.uv;
    quad.repeat = q.repeat;
    quad.color = color;
    quad.smooth = q.smooth;
    for (int i = 0; i < 4; ++i) quad.corners[i] = canvasToScreen(m.apply(Vec3(local[i])).xy());
    queue.submitScreen(quad, item.sortingOrder);
}

} // namespace

std::vector<DrawnGraphic> collectGraphics() {
    std::vector<DrawnGraphic> out;
    collectGraphics(out);
    return out;
}

void collectGraphics(std::vector<DrawnGraphic>& out) {
    out.clear();
    Engine* engine = Engine::currentOrNull();
    if (!engine) return;
    static thread_local ScratchVectors<const Canvas*> rootLists;
    ScratchVectors<const Canvas*>::Lease roots(rootLists);
    for (const Canvas* c : enabledCanvases()) {
        const SceneObject& o = c->sceneObject();
        if (o.world() != engine || o.destroyRequested() || c->destroyRequested())
            continue;
        if (!c->isActiveAndEnabled() || rootCanvasOf(o) != c) continue;
        roots->push_back(c);
    }
    // Equal orders keep the order the canvases were created in.
    std::sort(roots->begin(), roots->end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder != b->sortingOrder ? a->sortingOrder < b->sortingOrder : a->serial() < b->serial();
    });
    for (const Canvas* c : *roots) {
        UiPlacement p;
        p.valid = true;
        p.canvas = c;
        p.local = {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
        walk(c->sceneObject(), p, {}, c->sortingOrder, out);
    }
}

void drawCanvases(RenderQueue& queue) {
    syncSelectables();
    static thread_local ScratchVectors<DrawnGraphic> graphicLists;
    static thread_local ScratchVectors<UiLocalQuad> quadLists;
    ScratchVectors<DrawnGraphic>::Lease graphics(graphicLists);
    ScratchVectors<UiLocalQuad>::Lease quadList(quadLists);
    std::vector<UiLocalQuad>& quads = *quadList;
    collectGraphics(*graphics);
    for (const DrawnGraphic& item : *graphics) {
        if (item.alpha <= 0) continue;
        quads.clear();
        Graphic& g = *item.graphic;
        Engine::callHandler(g, "draw", [&] { g.buildQuads(item.local, quads); });
        const Color tint = g.currentTint();
        for (const UiLocalQuad& q : quads) {
            Color color = q.color * tint;
            color.a *= item.alpha;
            if (color.a <= 0) continue;
            submit(queue, item, q, color);
        }
    }
}

bool groupsAllowInteraction(const SceneObject& object) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        bool stop = false;
        for (const auto& c : t->sceneObject().components()) {
            if (!(kindOf(*c) & kCanvasGroup)) continue;
            const auto* g = static_cast<const CanvasGroup*>(c.get());
            if (!g->enabled() || g->destroyRequested()) continue;
            if (!g->interactable) return false;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return true;
}

namespace {

// Draws the canvases in the render phase, after the frame's scripts have set their texts and colours.
class InterfaceModule final : public EngineModule {
public:
    const char* moduleName() const override { return "interface"; }
    void render() override {
        RenderQueue* queue = RenderQueue::current();
        // Without a canvas there is nothing to draw: a scene with no interface leases no working lists.
        if (queue && !enabledCanvases().empty()) drawCanvases(*queue);
        else syncSelectables();
    }
};


} // namespace
} // namespace ui
// Called once by the subsystem's registration.
void registerCanvasModule() { Engine::registerModuleFactory(500, [](Engine&) { return std::make_unique<ui::InterfaceModule>(); }); }

} // namespace inv

