#include "platform/core/FieldReflection.h"
#include "platform/ui/Canvas.h"

#include "platform/core/Engine.h"
#include "platform/core/Scratch.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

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

bool finite(float v) { return std::isfinite(v); }

// A canvas-space rectangle in the own space of a placement (the bounds of its corners there).
Rect toLocal(const Affine2D& toCanvas, const Rect& canvasRect) {
    const Affine2D inv = toCanvas.inverse();
    const Vec2 corners[4] = {{canvasRect.x, canvasRect.y},
                             {canvasRect.x + canvasRect.width, canvasRect.y},
                             {canvasRect.x + canvasRect.width, canvasRect.y + canvasRect.height},
                             {canvasRect.x, canvasRect.y + canvasRect.height}};
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Vec2 c : corners) {
        const Vec3 p = inv.apply(Vec3(c));
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect screenCanvasRect() { return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

// ---- the index of a long list's children ----

// The children of a parent with many of them, sorted by where they lie along y, so that a walk
// inside a mask reaches only the children that can show. Only a child that carries a mask of its
// own is ever passed over: everything below it is clipped to its rectangle, so when that
// rectangle lies outside the mask above, nothing of it can show or be hit. Every other child is
// visited as before. The index learns of every change that can move a child through the parent's
// transform watcher (a child added, removed, reordered, moved, switched on or off, a component
// of it removed) and through its layout rectangle's numbers, and mends only that child.
class ChildIndex final : public Transform::ChildWatcher {
public:
    explicit ChildIndex(SceneObject& parent) : owner_(&parent), parent_(&parent.transform()) {
        parent_->setChildWatcher(this);
        for (Transform* child : parent_->children()) add(*child);
    }
    ~ChildIndex() {
        if (SceneObject* o = owner_.get()) o->transform().setChildWatcher(nullptr);
    }
    ChildIndex(const ChildIndex&) = delete;
    ChildIndex& operator=(const ChildIndex&) = delete;

    bool alive(const SceneObject& parent) const { return owner_.get() == &parent; }

    void childChanged(Transform& parent, Transform& child) override {
        auto it = entries_.find(&child);
        if (child.parent() != &parent) {
            if (it != entries_.end()) remove(it);
            return;
        }
        if (it == entries_.end()) {
            add(child);
            return;
        }
        Entry& e = it->second;
        // Moved to the front or the back of the list: the order keys follow.
        const auto& kids = parent.children();
        if (kids.size() > 1) {
            if (kids.front() == &child && order(*kids[1]) < e.order) setOrder(e, --minOrder_);
            else if (kids.back() == &child && order(*kids[kids.size() - 2]) > e.order) setOrder(e, ++maxOrder_);
        }
        queue(child, e);
    }

    // The children that can show through `clip` (canvas space) in the parent's placement `p`, in
    // the order of the list; false when the placement can't be inverted (then every child is walked).
    bool visible(const UiPlacement& p, const Rect& clip, std::vector<const Transform*>& out) {
        settle();
        const float det = p.toCanvas.a * p.toCanvas.d - p.toCanvas.b * p.toCanvas.c;
        if (det == 0.0f || !finite(det)) return false;
        const Rect in = toLocal(p.toCanvas, clip);
        if (!finite(in.y) || !finite(in.height)) return false;
        const float lo = in.y, hi = in.y + in.height;
        found_.clear();
        for (auto& [anchor, group] : groups_) {
            const float base = p.local.y + anchor * p.local.height;
            // The walk places a child through a chain of matrices; this sum can differ from it by a
            // rounding or two, so the index keeps a margin and the walk decides the edge cases.
            const float margin = 1.0f + 1e-5f * (std::fabs(base) + std::fabs(lo) + std::fabs(hi) + group.largest);
            const float from = lo - base - margin, to = hi - base + margin;
            for (auto at = group.byBottom.lower_bound(from - group.widest); at != group.byBottom.end() && at->first < to; ++at)
                if (at->second.top > from) found_.emplace_back(at->second.order, at->second.child);
        }
        for (const auto& [key, child] : always_) found_.emplace_back(key, child);
        std::sort(found_.begin(), found_.end());
        out.clear();
        for (const auto& [key, child] : found_) out.push_back(child);
        return true;
    }

private:
    enum class Kind { Unsorted, Dormant, Sorted, Always };
    struct Slot {
        std::int64_t order = 0;
        float top = 0;
        const Transform* child = nullptr;
    };
    using Column = std::multimap<float, Slot>;
    struct Group {
        Column byBottom;
        float widest = 0;  // the tallest child ever held: how far below a window a bottom may lie
        float largest = 0; // the largest coordinate ever held, for the rounding margin
    };
    struct Entry {
        std::int64_t order = 0;
        Kind kind = Kind::Unsorted;
        bool queued = false;
        float anchor = 0, bottom = 0, top = 0;
        Column::iterator at;
        std::set<std::pair<std::int64_t, const Transform*>>::iterator always;
    };

    std::int64_t order(const Transform& child) const {
        auto it = entries_.find(&child);
        return it == entries_.end() ? 0 : it->second.order;
    }

    void add(Transform& child) {
        Entry& e = entries_[&child];
        e.order = ++maxOrder_;
        queue(child, e);
    }

    void queue(const Transform& child, Entry& e) {
        if (e.queued) return;
        e.queued = true;
        pending_.push_back(&child);
    }

    void unlink(Entry& e) {
        if (e.kind == Kind::Sorted) groups_[e.anchor].byBottom.erase(e.at);
        else if (e.kind == Kind::Always) always_.erase(e.always);
        e.kind = Kind::Unsorted;
    }

    void remove(std::unordered_map<const Transform*, Entry>::iterator it) {
        unlink(it->second);
        // A queued pointer is looked up again before use: one that is no longer listed is passed over.
        entries_.erase(it);
    }

    void setOrder(Entry& e, std::int64_t key) {
        if (e.kind == Kind::Sorted) e.at->second.order = key;
        if (e.kind == Kind::Always) {
            const Transform* child = e.always->second;
            always_.erase(e.always);
            e.always = always_.emplace(key, child).first;
        }
        e.order = key;
    }

    // Brings every changed child up to date.
    void settle() {
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            auto it = entries_.find(pending_[i]);
            if (it == entries_.end()) continue;
            it->second.queued = false;
            place(*it->first, it->second);
        }
        pending_.clear();
    }

    void place(const Transform& child, Entry& e) {
        const SceneObject& o = child.sceneObject();
        const bool active = o.activeInHierarchy() && !o.destroyRequested();
        bool masked = false;
        for (const auto& c : o.components())
            if ((kindOf(*c) & kRectMask) && c->enabled() && !c->destroyRequested()) masked = true;
        const LayoutRect* rt = firstOfKind<const LayoutRect>(o, kRectTransform);
        float anchor = 0, bottom = 0, top = 0;
        bool sorted = false;
        if (rt && child.localRotation() == 0.0f) {
            const Vec2 aMin = rt->anchorMin, aMax = rt->anchorMax;
            const float size = rt->sizeDelta.y, pivot = rt->pivot.y, scale = child.localScale().y;
            const float below = scale * (-pivot * size), above = scale * ((1 - pivot) * size);
            const float offset = rt->anchoredPosition.y + child.localPosition().y;
            anchor = aMin.y;
            bottom = offset + std::min(below, above);
            top = offset + std::max(below, above);
            // An inactive child is passed over by the walk anyway, and tells again when it comes back.
            sorted = aMin.y == aMax.y && finite(anchor) && finite(bottom) && finite(top) && (masked || !active);
        }
        if (sorted) {
            if (e.kind == Kind::Sorted && e.anchor == anchor && e.bottom == bottom && e.top == top) return;
            unlink(e);
            Group& g = groups_[anchor];
            e.at = g.byBottom.emplace(bottom, Slot{e.order, top, &child});
            g.widest = std::max(g.widest, top - bottom);
            g.largest = std::max({g.largest, std::fabs(bottom), std::fabs(top)});
            e.kind = Kind::Sorted;
            e.anchor = anchor;
            e.bottom = bottom;
            e.top = top;
        } else if (!active) {
            unlink(e);
            e.kind = Kind::Dormant;
        } else if (e.kind != Kind::Always) {
            unlink(e);
            e.always = always_.emplace(e.order, &child).first;
            e.kind = Kind::Always;
        }
    }

    Ref<SceneObject> owner_;
    Transform* parent_ = nullptr;
    std::unordered_map<const Transform*, Entry> entries_;
    std::map<float, Group> groups_;
    std::set<std::pair<std::int64_t, const Transform*>> always_;
    std::vector<const Transform*> pending_;
    std::vector<std::pair<std::int64_t, const Transform*>> found_;
    std::int64_t minOrder_ = 0, maxOrder_ = 0;
};

// Children a parent must have before the walk keeps an index of them.
constexpr std::size_t kIndexedChildren = 64;
bool g_indexLongLists = true;

struct IndexSlot {
    std::unique_ptr<ChildIndex> index;
    std::uint64_t usedInPass = 0;
};
std::unordered_map<const Transform*, IndexSlot>& childIndexes() {
    static std::unordered_map<const Transform*, IndexSlot> table;
    return table;
}
std::uint64_t g_walkPass = 0;

ChildIndex* indexFor(const SceneObject& object) {
    IndexSlot& slot = childIndexes()[&object.transform()];
    // A transform freed and another made at its address finds an index of the old one: made anew.
    if (!slot.index || !slot.index->alive(object)) {
        slot.index.reset();
        slot.index = std::make_unique<ChildIndex>(const_cast<SceneObject&>(object));
    }
    slot.usedInPass = g_walkPass;
    return slot.index.get();
}

// Indexes of lists that went (their parent destroyed, or not walked inside a mask for a while) are let go.
void forgetUnusedIndexes() {
    auto& table = childIndexes();
    for (auto it = table.begin(); it != table.end();) {
        const bool stale = g_walkPass - it->second.usedInPass > 600;
        if (stale) it = table.erase(it);
        else ++it;
    }
}

struct WalkOutput {
    std::vector<DrawnGraphic>& graphics;
    std::vector<Selectable*>* selectables = nullptr; // the controls of the objects reached, when wanted
};

void walk(const SceneObject& object, const UiPlacement& placement, WalkState state, int sortingOrder, WalkOutput& out) {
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
            out.graphics.push_back(d);
        }
    }
    if ((kinds & kSelectable) && out.selectables)
        for (const auto& c : object.components())
            if ((kindOf(*c) & kSelectable) && c->enabled() && !c->destroyRequested())
                out.selectables->push_back(static_cast<Selectable*>(c.get()));
    const auto& children = object.transform().children();
    // Inside a mask, a long list is walked only where it can show.
    if (state.clipped && children.size() >= kIndexedChildren && g_indexLongLists) {
        static thread_local ScratchVectors<const Transform*> lists;
        ScratchVectors<const Transform*>::Lease shown(lists);
        if (indexFor(object)->visible(placement, state.clip, *shown)) {
            for (const Transform* child : *shown) {
                const SceneObject& o = child->sceneObject();
                if (o.activeInHierarchy()) walk(o, childPlacement(o, placement), state, sortingOrder, out);
            }
            return;
        }
    }
    for (const Transform* child : children) {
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

namespace {

void collect(std::vector<DrawnGraphic>& graphics, std::vector<Selectable*>* selectables) {
    graphics.clear();
    Engine* engine = Engine::currentOrNull();
    if (!engine) return;
    ++g_walkPass;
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
    WalkOutput out{graphics, selectables};
    for (const Canvas* c : *roots) {
        UiPlacement p;
        p.valid = true;
        p.canvas = c;
        p.local = screenCanvasRect();
        walk(c->sceneObject(), p, {}, c->sortingOrder, out);
    }
    if (g_walkPass % 600 == 0) forgetUnusedIndexes();
}

} // namespace

std::vector<DrawnGraphic> collectGraphics() {
    std::vector<DrawnGraphic> out;
    collectGraphics(out);
    return out;
}

void collectGraphics(std::vector<DrawnGraphic>& out) { collect(out, nullptr); }

void setIndexLongLists(bool on) { g_indexLongLists = on; }

bool visibleRegionOf(const SceneObject& object, Rect& local, Rect& visible) {
    // From the root canvas down, as the walk goes, keeping the masks on the way.
    std::vector<const SceneObject*> chain;
    for (const Transform* t = &object.transform(); t; t = t->parent()) chain.push_back(&t->sceneObject());
    std::size_t top = chain.size();
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (firstOfKind<const Canvas>(*chain[i], kCanvas)) top = i;
    if (top == chain.size()) return false;
    UiPlacement p;
    p.valid = true;
    p.canvas = firstOfKind<const Canvas>(*chain[top], kCanvas);
    p.local = screenCanvasRect();
    Rect clip = screenCanvasRect();
    for (std::size_t i = top + 1; i-- > 0;) {
        if (i < top) p = childPlacement(*chain[i], p);
        for (const auto& c : chain[i]->components())
            if ((kindOf(*c) & kRectMask) && c->enabled() && !c->destroyRequested()) clip = intersect(clip, canvasBounds(p));
    }
    local = p.local;
    const float det = p.toCanvas.a * p.toCanvas.d - p.toCanvas.b * p.toCanvas.c;
    if (!object.activeInHierarchy() || clip.width <= 0 || clip.height <= 0 || det == 0.0f || !finite(det)) {
        visible = {local.x, local.y, 0, 0};
        return true;
    }
    visible = toLocal(p.toCanvas, clip);
    return true;
}

void drawCanvases(RenderQueue& queue) {
    static thread_local ScratchVectors<DrawnGraphic> graphicLists;
    static thread_local ScratchVectors<UiLocalQuad> quadLists;
    static thread_local ScratchVectors<Selectable*> selectableLists;
    ScratchVectors<DrawnGraphic>::Lease graphics(graphicLists);
    ScratchVectors<UiLocalQuad>::Lease quadList(quadLists);
    ScratchVectors<Selectable*>::Lease reached(selectableLists);
    std::vector<UiLocalQuad>& quads = *quadList;
    collect(*graphics, &*reached);
    // Controls bring their tints up to date before drawing, so flags changed by any script show in
    // the same frame; only those that can show are looked at.
    refreshSelectables(*reached, *graphics);
    Text::beginDrawPass();
    const Rect screen = screenCanvasRect();
    for (const DrawnGraphic& item : *graphics) {
        if (item.alpha <= 0) continue;
        quads.clear();
        Graphic& g = *item.graphic;
        const Rect seen = item.clipped ? intersect(item.clip, screen) : screen;
        const float det = item.toCanvas.a * item.toCanvas.d - item.toCanvas.b * item.toCanvas.c;
        const Rect visible = det != 0.0f && finite(det) ? toLocal(item.toCanvas, seen) : Rect{item.local.x, item.local.y, 0, 0};
        Engine::callHandler(g, "draw", [&] { g.buildVisibleQuads(item.local, visible, quads); });
        const Color tint = g.currentTint();
        for (const UiLocalQuad& q : quads) {
            Color color = q.color * tint;
            color.a *= item.alpha;
            if (color.a <= 0) continue;
            submit(queue, item, q, color);
        }
    }
    // Labels that scrolled out of view, or whose canvas went, give their textures back.
    Text::endDrawPass();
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

