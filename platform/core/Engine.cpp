/*
 * Runs a scene frame by frame and owns its objects, routines, prefabs and modules. Components come
 * in through componentAdded or adopt, which enlist and wake them, and go out through destroyNow,
 * which runs their last handlers before freeing them. In between, frame() drives starts, physics
 * steps, updates, routines and rendering, then carries out the destruction and scene change that
 * handlers asked for along the way. The engine in use is a global that the constructor sets and
 * the destructor restores, so nested engines must end in reverse order of creation.
 */
#include "platform/core/Engine.h"

#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/core/Random.h"
#include "platform/core/SceneFile.h"
#include "platform/core/Scratch.h"
#include "platform/core/Stacktrace.h"
#include "platform/core/Time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

#ifndef INVERTIA_RESOURCE_DIR
// Relative, so it depends on the working directory; it applies when the build defines no folder of
// its own.
#define INVERTIA_RESOURCE_DIR "resources"
#endif

namespace inv {

namespace {
Engine* g_current = nullptr;
// Seconds of tolerance for delayed destruction: an object due at 0.5 goes when the clock reads
// 0.4999995, rather than a frame later because of rounding.
constexpr double kTimeSlack = 1e-6;
constexpr int kMaxPhysicsStepsPerFrame = 8; // a long hitch drops time rather than spiralling

// A multimap is walked by ascending key and keeps insertion order among equal keys, so modules are
// built by order number first and by registration second.
std::multimap<int, Engine::ModuleFactory>& moduleFactories() {
    static std::multimap<int, Engine::ModuleFactory> factories;
    return factories;
}
std::vector<Engine::StateReporter>& stateReporters() {
    static std::vector<Engine::StateReporter> reporters;
    return reporters;
}

bool isTransform(const Component& c) { return dynamic_cast<const Transform*>(&c) != nullptr; }
} // namespace

Engine::Engine(EngineConfig config) : config_(std::move(config)), previous_(g_current) {
    if (config_.resourceDir.empty()) config_.resourceDir = resourceRoot();
    // Set before the factories run, so a module under construction can already reach this engine
    // through Engine::current().
    g_current = this;
    Random::initState(config_.seed);
    Input::reset();
    for (auto& [order, factory] : moduleFactories()) {
        // A factory may return null to leave its module out of this engine.
        if (auto m = factory(*this)) modules_.push_back(std::move(m));
    }
}

Engine::~Engine() {
    std::vector<SceneObject*> all;
    for (auto& o : objects_) all.push_back(o.get());
    // Goes through the normal destruction path, so onDisable and onDestroy still run while the
    // modules and Engine::current() are there to answer them.
    destroyNow(all, {});
    for (auto& r : routines_) r.cancelled = true;
    cleanupRoutines();
    // Catches objects that a destroy handler created, since those are not in `all`.
    objects_.clear();
    prefabs_.clear();
    // Modules go last: components talk to them while they are destroyed.
    while (!modules_.empty()) modules_.pop_back();
    g_current = previous_;
}

Engine& Engine::current() {
    if (!g_current) throw std::logic_error("no engine is running");
    return *g_current;
}

Engine* Engine::currentOrNull() { return g_current; }

// The constant result lets the initialiser of a static bool do the registering. Factories are read
// in the constructor, so one registered later reaches only engines built after it.
bool Engine::registerModuleFactory(int order, ModuleFactory factory) {
    moduleFactories().emplace(order, std::move(factory));
    return true;
}

std::vector<Engine::ObjectReporter>& objectReporters() {
    static std::vector<Engine::ObjectReporter> reporters;
    return reporters;
}

bool Engine::registerObjectReporter(ObjectReporter reporter) {
    objectReporters().push_back(std::move(reporter));
    return true;
}

void Engine::reportObject(const SceneObject& object, Json& entry) {
    for (const auto& r : objectReporters()) r(object, entry);
}

bool Engine::registerStateReporter(StateReporter reporter) {
    stateReporters().push_back(std::move(reporter));
    return true;
}

// Everyone writes into the same JSON object, the registered reporters first and the modules after
// them, so a module can see or replace a key that a reporter wrote.
Json Engine::reportState() const {
    Json state = Json::object();
    for (const auto& r : stateReporters()) r(state);
    for (const auto& m : modules_) m->reportState(state);
    return state;
}

void Engine::addModule(std::unique_ptr<EngineModule> module) { modules_.push_back(std::move(module)); }

void Engine::setScreenSize(float width, float height) {
    config_.screenWidth = width;
    config_.screenHeight = height;
}

// ---- handlers ----

void Engine::reportHandlerException(Component& c, const char* handler) noexcept {
    // Must run inside a catch block, since the text and trace come from the exception being
    // handled. Building the message can throw as well, and leaving a noexcept function that way
    // would end the process, so such a second failure is dropped.
    try {
        const std::string what = currentExceptionText();
        Log::exception(std::string("exception in ") + c.type().name + "." + handler + " of '" + c.name() + "': " + what,
                       stackTraceOfCurrentException(1));
    } catch (...) {
    }
}

void reportBindingException(const Binding* binding) noexcept {
    // The binding may be null and its target may have been destroyed; either way the report falls
    // back to a message that names no component.
    Component* target = binding ? binding->target.get() : nullptr;
    if (target && binding->method) {
        Engine::reportHandlerException(*target, binding->method->name.c_str());
        return;
    }
    try {
        const std::string what = currentExceptionText();
        Log::exception("exception in a listener of an event: " + what, stackTraceOfCurrentException(1));
    } catch (...) {
    }
}

// Calls one handler on each entry that is started, enabled and active. If the call leaves
// missingFlag set on the component, its class is marked so that enlist passes over later
// instances, and the slot is set to null rather than erased, which would shift the entries still
// to be visited. compactLists removes the empty slots at the end of the frame.
template <class Fn>
void Engine::walk(std::vector<Component*>& list, std::uint8_t missingFlag, Fn&& call) {
    // Components created during the walk join the next frame's walk.
    const std::size_t n = list.size();
    // Goes by index because a handler that creates a component appends to this list and may move
    // its storage.
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c) continue;
        const auto& st = c->engineState();
        if (!st.started || !c->enabled() || !c->sceneObject().activeInHierarchy()) continue;
        call(*c);
        if (c->engineState().missingHandlers & missingFlag) {
            list[i] = nullptr;
            c->type().missingHandlers |= missingFlag;
            listsNeedCompaction_ = true;
        }
    }
}

namespace {
// Engine::destroy flags just the object it is given, and the descendants are flagged later in
// destroyNow. Until then a component has to look up through its ancestors to learn that it is
// going.
bool removalRequested(const Component& c) {
    if (c.destroyRequested()) return true;
    for (const Transform* t = &c.transform(); t; t = t->parent())
        if (t->sceneObject().destroyRequested()) return true;
    return false;
}
} // namespace

// Each way off the list clears inStartList. Left set, it would stop wake and
// componentEnabledChanged from ever queueing the component again.
void Engine::runStarts() {
    if (startList_.empty()) return;
    // Start handlers may create components; those start in this same pass.
    for (std::size_t i = 0; i < startList_.size(); ++i) {
        Component* c = startList_[i];
        if (!c) continue;
        auto& st = c->engineState();
        if (st.started) {
            st.inStartList = false;
            continue;
        }
        // On its way out (asked for while waking, or by an earlier start handler): it never starts.
        if (removalRequested(*c)) {
            st.inStartList = false;
            continue;
        }
        if (!c->isActiveAndEnabled()) {
            // Off the list: activating its object or enabling it puts it back, so a scene's many
            // inactive parts (pooled rows, closed panels) cost nothing frame after frame.
            st.inStartList = false;
            continue;
        }
        // Set before the call: a handler that switches its own object off and on would otherwise
        // be queued for a second start.
        st.started = true;
        st.inStartList = false;
        callHandler(*c, "onStart", [c] { c->onStart(); });
    }
    startList_.clear();
}

void Engine::frame(double unscaledSeconds) {
    // Written as a negation so that NaN, which fails every comparison, becomes 0 just as a
    // negative value does.
    if (!(unscaledSeconds >= 0)) unscaledSeconds = 0;
    clock_.unscaledDeltaTime = static_cast<float>(unscaledSeconds);
    clock_.deltaTime = static_cast<float>(unscaledSeconds * clock_.timeScale);
    clock_.unscaledTime += unscaledSeconds;
    // Adds the rounded float rather than the double it came from, so game time is the sum of the
    // very deltas that handlers were given.
    clock_.time += static_cast<double>(clock_.deltaTime);
    ++clock_.frameCount;

    for (auto& m : modules_) m->beginFrame();
    Input::beginFrame();
    // Comes before the physics steps and updates, because walk passes over components that have
    // not started.
    runStarts();

    clock_.fixedAccumulator += static_cast<double>(clock_.deltaTime);
    int steps = 0;
    const double fixed = clock_.fixedDeltaTime;
    // With a fixed step of 0.02 s, a delta of 0.05 s runs two steps and carries 0.01 s into the
    // next frame. A delta of 1 s runs eight steps and drops the other 0.84 s. The 1e-9 lets
    // through a total that rounding left just short of a step, which can push the accumulator
    // slightly below zero, hence the clamp after the loop.
    while (clock_.fixedAccumulator + 1e-9 >= fixed) {
        if (steps == kMaxPhysicsStepsPerFrame) {
            clock_.fixedAccumulator = 0;
            break;
        }
        clock_.fixedAccumulator -= fixed;
        clock_.inFixedStep = true;
        walk(fixedList_, Component::kMissingPhysicsStep,
             [](Component& c) { callHandler(c, "onPhysicsStep", [&c] { c.onPhysicsStep(); }); });
        for (auto& m : modules_) m->fixedStep(clock_.fixedDeltaTime);
        clock_.inFixedStep = false;
        // Components created during this step get their start before the next step, which would
        // otherwise pass them over.
        runStarts();
        ++steps;
    }
    if (clock_.fixedAccumulator < 0) clock_.fixedAccumulator = 0;

    walk(updateList_, Component::kMissingFrame, [](Component& c) { callHandler(c, "onFrame", [&c] { c.onFrame(); }); });
    // Placed between the two walks, so a routine sees the results of onFrame and onLateFrame sees
    // what the routines changed.
    resumeRoutines();
    for (auto& m : modules_) m->afterUpdate();
    walk(lateList_, Component::kMissingLateFrame,
         [](Component& c) { callHandler(c, "onLateFrame", [&c] { c.onLateFrame(); }); });
    for (auto& m : modules_) m->lateUpdate();
    for (auto& m : modules_) m->render();
    // The walks above hold raw component pointers, so requests gathered during the frame are
    // carried out after the last of them.
    applyDestruction();
    for (auto& m : modules_) m->endFrame();
    // Swapping scenes frees the old scene's objects, so it waits until the handlers, the routines
    // and the modules' endFrame are done.
    processSceneRequest();

    if (listsNeedCompaction_) compactLists();
}

// Must not run during a walk, as erasing moves the entries. Besides the null slots it drops each
// component whose class is marked as lacking the handler, including instances that were disabled
// during the walk and so were never called themselves.
void Engine::compactLists() {
    const std::pair<std::vector<Component*>*, std::uint8_t> lists[] = {{&updateList_, Component::kMissingFrame},
                                                                      {&lateList_, Component::kMissingLateFrame},
                                                                      {&fixedList_, Component::kMissingPhysicsStep}};
    for (const auto& [list, flag] : lists) {
        const std::uint8_t missing = flag;
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [missing](Component* c) { return !c || (c->type().missingHandlers & missing); }),
                    list->end());
    }
    listsNeedCompaction_ = false;
}

// A class with no marks yet goes on all three lists; walk finds out which handlers it lacks when
// it first calls them.
void Engine::enlist(Component& c) {
    const std::uint8_t missing = c.type().missingHandlers;
    if (!(missing & Component::kMissingFrame)) updateList_.push_back(&c);
    if (!(missing & Component::kMissingLateFrame)) lateList_.push_back(&c);
    if (!(missing & Component::kMissingPhysicsStep)) fixedList_.push_back(&c);
}

// ---- objects ----

void Engine::componentAdded(Component& c) {
    if (isTransform(c)) return;
    enlist(c);
    // On an inactive object the component waits for activation. wake also goes over the object's
    // older components, but their awoken and enabledCalled flags keep those handlers from running
    // again.
    if (c.sceneObject().activeInHierarchy()) wake({&c.sceneObject()});
}

void Engine::wake(const std::vector<SceneObject*>& objects) {
    // Kept lists: a panel shown or an object switched on in play wakes without allocating.
    // onWake and onEnable may wake more objects, and a nested wake leases lists of its own.
    static thread_local ScratchVectors<std::pair<Component*, std::size_t>> wakeLists;
    static thread_local ScratchVectors<Ref<Component>> refLists;
    ScratchVectors<std::pair<Component*, std::size_t>>::Lease toWake(wakeLists);
    ScratchVectors<Ref<Component>>::Lease refs(refLists);
    for (SceneObject* o : objects) {
        // Templates have no world, so their components are not woken.
        if (!o->activeInHierarchy() || !o->engineState().world) continue;
        o->engineState().everActivated = true;
        for (const auto& c : o->components()) {
            if (isTransform(*c)) continue;
            toWake->emplace_back(c.get(), toWake->size());
        }
    }
    // The per-class wake order decides first; within a class, creation order (the list's order,
    // kept as a tie-break: a stable sort would take a buffer from the heap).
    std::sort(toWake->begin(), toWake->end(), [](const auto& a, const auto& b) {
        // With wake orders 10, -5 and 10 for components collected as A, B and C, the result is B,
        // A, C: B has the lowest order, and A was collected before C.
        const int oa = a.first->type().wakeOrder, ob = b.first->type().wakeOrder;
        return oa != ob ? oa < ob : a.second < b.second;
    });
    // Taken before the first handler runs. A handler may destroy a component further along, and
    // its Ref then reads null where a raw pointer would dangle.
    for (const auto& [c, index] : *toWake) refs->emplace_back(c);
    for (Ref<Component>& ref : *refs) {
        Component* c = ref.get();
        if (!c) continue;
        auto& st = c->engineState();
        // Checked again because an earlier handler in this pass may have switched the object off;
        // it then wakes at its next activation.
        if (!c->sceneObject().activeInHierarchy()) continue;
        if (!st.awoken) {
            // Set before the call, so a nested wake of the same object does not run onWake twice.
            st.awoken = true;
            callHandler(*c, "onWake", [c] { c->onWake(); });
        }
        // Looked at after onWake has run: a component that disables itself there, or asks to be
        // destroyed, gets no onEnable.
        if (c->enabled() && c->sceneObject().activeInHierarchy() && !st.enabledCalled && !st.destroyRequested) {
            st.enabledCalled = true;
            callHandler(*c, "onEnable", [c] { c->onEnable(); });
        }
        // A disabled component is queued too. runStarts takes it off again, and
        // componentEnabledChanged puts it back once it is enabled.
        if (!st.started && !st.inStartList) {
            st.inStartList = true;
            startList_.push_back(c);
        }
    }
}

void Engine::objectActivationChanged(SceneObject&, bool nowActive, const std::vector<SceneObject*>& changed) {
    if (nowActive) {
        wake(changed);
        return;
    }
    static thread_local ScratchVectors<Ref<Component>> refLists;
    ScratchVectors<Ref<Component>>::Lease refs(refLists);
    for (SceneObject* o : changed)
        for (const auto& c : o->components())
            if (!isTransform(*c)) refs->emplace_back(c.get());
    // The list was gathered first and is held as Refs, since an onDisable handler may destroy
    // components that are still to come.
    for (auto& ref : *refs) {
        Component* c = ref.get();
        if (!c) continue;
        // Deactivating an object ends its components' routines.
        stopRoutinesOf(c);
        if (c->engineState().enabledCalled) {
            // Cleared before the call, so if the handler switches the object back on, the nested
            // wake sees a disabled component and calls onEnable.
            c->engineState().enabledCalled = false;
            callHandler(*c, "onDisable", [c] { c->onDisable(); });
        }
    }
}

void Engine::componentEnabledChanged(Component& c) {
    auto& st = c.engineState();
    if (!st.awoken) return; // its object has not been active yet; waking will see the flag
    // enabledCalled keeps the two handlers in pairs: onDisable runs only after an onEnable, and
    // setting the enabled flag to the value it already has calls nothing.
    if (c.enabled() && c.sceneObject().activeInHierarchy() && !st.enabledCalled) {
        st.enabledCalled = true;
        callHandler(c, "onEnable", [&c] { c.onEnable(); });
        if (!st.started && !st.inStartList) {
            st.inStartList = true;
            startList_.push_back(&c);
        }
    } else if (!c.enabled() && st.enabledCalled) {
        st.enabledCalled = false;
        callHandler(c, "onDisable", [&c] { c.onDisable(); });
    }
}

SceneObject& Engine::createObject(const std::string& name, Transform* parent) {
    auto object = std::make_unique<SceneObject>(name);
    SceneObject& ref = *object;
    // A non-null world marks a live object as opposed to a template; wake, destroy, instantiate
    // and startRoutine all test it.
    ref.engineState().world = this;
    ref.engineState().sceneGeneration = sceneGeneration_;
    objects_.push_back(std::move(object));
    if (parent) ref.transform().setParent(parent, false);
    ref.engineState().everActivated = ref.activeInHierarchy();
    return ref;
}

std::vector<SceneObject*> Engine::roots() const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (!o->transform().parent()) out.push_back(o.get());
    return out;
}

// Works in two passes. The first builds the objects and components and maps each original to its
// copy; the second copies the fields. Fields have to wait for the full map, because a component on
// the root may refer to a child that is built after it. The copies have no world until adopt gives
// them one.
std::vector<std::unique_ptr<SceneObject>> Engine::copyTree(const SceneObject& original) {
    std::vector<std::unique_ptr<SceneObject>> built;
    CloneContext ctx;
    std::vector<std::pair<const Component*, Component*>> pairs;
    // Depth first, children in order, so the copy's creation order mirrors the template's.
    auto copyObject = [&](auto& self, const SceneObject& src, Transform* copyParent) -> void {
        auto dst = std::make_unique<SceneObject>(src.name());
        dst->setTag(src.tag());
        dst->setLayer(src.layer());
        dst->setActive(src.activeSelf());
        Transform& t = dst->transform();
        if (copyParent) t.setParent(copyParent, false);
        t.setLocalPosition(src.transform().localPosition());
        t.setLocalRotation(src.transform().localRotation());
        t.setLocalScale(src.transform().localScale());
        ctx.map[&src] = dst.get();
        ctx.map[&src.transform()] = &t;
        for (const auto& c : src.components()) {
            // A component waiting for destruction already counts as gone, so it is not copied; the
            // loop over the children treats them the same way.
            if (isTransform(*c) || c->engineState().destroyRequested) continue;
            const ComponentType& type = c->type();
            if (!type.create) {
                Log::warning("copy of '" + src.name() + "' leaves out its " + type.name + " component");
                continue;
            }
            std::unique_ptr<Component> copy = type.create();
            copy->setEnabled(c->enabled());
            Component* raw = copy.get();
            dst->adoptComponent(std::move(copy), &type);
            ctx.map[c.get()] = raw;
            pairs.emplace_back(c.get(), raw);
        }
        SceneObject* dstRaw = dst.get();
        // Stored before the children are visited, which makes the tree's root built.front(), as
        // instantiate expects. dstRaw stays valid because moving a unique_ptr does not move the
        // object.
        built.push_back(std::move(dst));
        for (Transform* child : src.transform().children()) {
            if (child->sceneObject().engineState().destroyRequested) continue;
            self(self, child->sceneObject(), &dstRaw->transform());
        }
    };
    copyObject(copyObject, original, nullptr);
    for (auto& [src, dst] : pairs)
        for (const FieldInfo& f : src->type().fields) f.copy(*dst, *src, ctx);
    return built;
}

namespace {
// Includes children that are waiting for destruction, which copyTree leaves out, so the count can
// be higher than the number of copies made but not lower.
std::size_t treeSize(const Transform& t) {
    std::size_t n = 1;
    for (const Transform* child : t.children()) n += treeSize(*child);
    return n;
}
} // namespace

// Checks the object limit, copies the tree, places the root and adopts the copies last, so that
// onWake already sees the final parent and position. The engine owns the result, and the caller
// gets a plain reference.
SceneObject& Engine::instantiate(const SceneObject& original, const CopyPlacement& placement) {
    // Copies made while playing (pools, repeated floors) can't grow the scene without bound.
    if (const std::size_t copies = treeSize(original.transform()); objects_.size() + copies > kMaxLiveObjects) {
        std::string what = "'" + original.name() + "'";
        for (const auto& p : prefabs_)
            if (p.objects.front().get() == &original) what = "template '" + p.path + "'";
        throw SceneError("copying " + what + " (" + std::to_string(copies) + " objects) would take the scene past " +
                         std::to_string(kMaxLiveObjects) + " objects");
    }
    // A template has no place in the world, so its local values are used instead. A live original
    // at local x 2, under an unrotated and unscaled parent at x 10, gives a copy at x 12.
    const bool fromLive = original.engineState().world != nullptr;
    const Vec3 worldPos = fromLive ? original.transform().position() : original.transform().localPosition();
    const float worldRot = fromLive ? original.transform().rotation() : original.transform().localRotation();
    const Vec3 worldScale = fromLive ? original.transform().lossyScale() : original.transform().localScale();

    std::vector<std::unique_ptr<SceneObject>> built = copyTree(original);
    SceneObject& root = *built.front();
    root.setName(original.name() + " (Clone)");
    Transform& t = root.transform();
    // The copy first takes the template's world placement, then its parent and any position asked for.
    t.setLocalPosition(worldPos);
    t.setLocalRotation(worldRot);
    t.setLocalScale(worldScale);
    if (placement.parent) {
        if (placement.worldPositionStays || placement.position) {
            // Keeps the world rotation and scale under the new parent; a position that was asked
            // for is set further down.
            t.setParent(placement.parent, true);
        } else {
            // Here the original's local values count: local x 2 under a plain parent at x 10 puts
            // the copy at x 12, wherever the original stands.
            t.setParent(placement.parent, false);
            t.setLocalPosition(original.transform().localPosition());
            t.setLocalRotation(original.transform().localRotation());
            t.setLocalScale(original.transform().localScale());
        }
    }
    if (placement.position) t.setPosition(*placement.position);
    if (placement.rotation) t.setRotation(*placement.rotation);
    // A wake handler may ask for this copy's destruction, but that request is queued, so it does
    // not by itself invalidate `root`.
    adopt(built);
    return root;
}

// Takes over the objects and leaves `built` empty. All of them get their world and join objects_
// before the first handler runs, so a handler can reach any part of the new tree.
void Engine::adopt(std::vector<std::unique_ptr<SceneObject>>& built) {
    std::vector<SceneObject*> adopted;
    for (auto& o : built) {
        o->engineState().world = this;
        o->engineState().sceneGeneration = sceneGeneration_;
        adopted.push_back(o.get());
    }
    for (auto& o : built) objects_.push_back(std::move(o));
    built.clear();
    for (SceneObject* o : adopted) {
        // Must come before wake, which goes by this state.
        o->refreshActiveInHierarchy();
        for (const auto& c : o->components()) {
            if (isTransform(*c)) continue;
            enlist(*c);
        }
    }
    // One call for the whole batch, so the wake order of classes holds across all its objects
    // instead of within each one.
    wake(adopted);
}

void Engine::destroy(SceneObject* object, float delaySeconds) {
    if (!object) return;
    if (!object->engineState().world) throw std::logic_error("'" + object->name() + "' is a template and can't be destroyed");
    if (delaySeconds > 0) {
        // Nothing is flagged yet, so the object carries on as usual until it is due. The due time
        // is in scaled game time: with a timeScale of 0 it does not come any nearer.
        delayed_.push_back({object, nullptr, clock_.time + delaySeconds});
        return;
    }
    // The flag keeps an object from being queued twice when several handlers ask for its
    // destruction.
    if (object->engineState().destroyRequested) return;
    object->engineState().destroyRequested = true;
    destroyObjects_.emplace_back(object);
}

void Engine::destroy(Component* component, float delaySeconds) {
    if (!component) return;
    if (isTransform(*component)) throw std::logic_error("a transform can't be removed from its object");
    if (delaySeconds > 0) {
        delayed_.push_back({nullptr, component, clock_.time + delaySeconds});
        return;
    }
    if (component->engineState().destroyRequested) return;
    component->engineState().destroyRequested = true;
    destroyComponents_.emplace_back(component);
    // It reads as gone from now on: what watches its object's place (a long list's index) looks again.
    component->sceneObject().transform().tellParentWatcher();
}

void Engine::keepAcrossLoads(SceneObject* object) {
    if (!object) return;
    // The flag goes on the root, so keeping a child keeps its whole tree. replaceScene reads it
    // from whatever root the object has at load time, so moving an object under another root
    // changes whether it is kept.
    object->transform().root()->sceneObject().engineState().keepAcrossLoads = true;
}

void Engine::applyDestruction() {
    for (std::size_t i = 0; i < delayed_.size();) {
        if (clock_.time + kTimeSlack >= delayed_[i].due) {
            // Copied out before the erase, and `i` stays where it is because the next entry slides
            // into this place.
            DelayedDestroy d = delayed_[i];
            delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(i));
            if (SceneObject* o = d.object.get()) destroy(o);
            if (Component* c = d.component.get()) destroy(c);
        } else {
            ++i;
        }
    }
    applyRequestedDestruction();
}

void Engine::applyRequestedDestruction() {
    // Destroy handlers may ask for more destruction; that is applied in the same frame.
    static thread_local ScratchVectors<SceneObject*> objectLists;
    static thread_local ScratchVectors<Component*> componentLists;
    // Each round empties both queues before it destroys anything, so requests made by the handlers
    // form the next round. After 16 rounds the rest waits for the next call, which keeps handlers
    // that go on creating and destroying from holding up the frame for good.
    for (int round = 0; round < 16 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
        ScratchVectors<SceneObject*>::Lease objs(objectLists);
        ScratchVectors<Component*>::Lease comps(componentLists);
        for (auto& r : destroyObjects_)
            if (SceneObject* o = r.get()) objs->push_back(o);
        for (auto& r : destroyComponents_)
            if (Component* c = r.get()) comps->push_back(c);
        destroyObjects_.clear();
        destroyComponents_.clear();
        destroyNow(*objs, *comps);
    }
}

namespace {
// Membership in a list sorted by address.
template <class T>
bool listed(const std::vector<T*>& sorted, const T* item) {
    // std::less gives a total order even for unrelated pointers, which a plain < does not promise,
    // and it has to match the order used for sorting.
    return std::binary_search(sorted.begin(), sorted.end(), item, std::less<const T*>());
}
} // namespace

void Engine::destroyNow(const std::vector<SceneObject*>& objects, const std::vector<Component*>& components) {
    // Kept lists, and membership by binary search, so destroying an object in play allocates nothing.
    static thread_local ScratchVectors<SceneObject*> objectLists;
    static thread_local ScratchVectors<Component*> componentLists;
    ScratchVectors<SceneObject*>::Lease ordered(objectLists);
    ScratchVectors<SceneObject*>::Lease deadObjects(objectLists); // `ordered` by address
    ScratchVectors<Component*>::Lease dying(componentLists);
    ScratchVectors<Component*>::Lease lone(componentLists);
    ScratchVectors<Component*>::Lease deadComponents(componentLists); // `dying` by address

    // Every listed object with its descendants; one listed below another, or twice, is collected twice
    // and the duplicates go after sorting.
    auto collect = [&](auto& self, SceneObject* o) -> void {
        ordered->push_back(o);
        for (Transform* child : o->transform().children()) self(self, &child->sceneObject());
    };
    for (SceneObject* o : objects) collect(collect, o);
    // Sorting by serial gives creation order and also brings duplicates together, which
    // std::unique needs.
    std::sort(ordered->begin(), ordered->end(), [](auto* a, auto* b) { return a->serial() < b->serial(); });
    ordered->erase(std::unique(ordered->begin(), ordered->end()), ordered->end());
    deadObjects->assign(ordered->begin(), ordered->end());
    std::sort(deadObjects->begin(), deadObjects->end(), std::less<SceneObject*>());

    // The flags go up on the whole tree before any handler runs, so a handler can tell which of
    // the others are going too.
    for (SceneObject* o : *ordered) {
        o->engineState().destroyRequested = true;
        for (const auto& c : o->components())
            if (!isTransform(*c)) dying->push_back(c.get());
    }
    for (Component* c : components) {
        // Its object is dying as well, so the loop above has already collected it.
        if (listed(*deadObjects, &c->sceneObject())) continue;
        if (std::find(lone->begin(), lone->end(), c) != lone->end()) continue;
        lone->push_back(c);
        dying->push_back(c);
    }
    if (ordered->empty() && dying->empty()) return;

    for (Component* c : *dying) {
        c->engineState().destroyRequested = true;
        stopRoutinesOf(c);
    }
    // Every disable handler, then every destroy handler, in creation order.
    for (Component* c : *dying) {
        if (c->engineState().enabledCalled) {
            c->engineState().enabledCalled = false;
            callHandler(*c, "onDisable", [c] { c->onDisable(); });
        }
    }
    for (Component* c : *dying) {
        // A component whose object was never active had no onWake, so it gets no onDestroy either.
        if (c->engineState().awoken) callHandler(*c, "onDestroy", [c] { c->onDestroy(); });
    }
    // Done while the owners still exist, because the locals of a suspended routine may refer to
    // them.
    cleanupRoutines();

    deadComponents->assign(dying->begin(), dying->end());
    std::sort(deadComponents->begin(), deadComponents->end(), std::less<Component*>());
    // The lists hold raw pointers, so the dead must come off before their memory goes. Slots
    // already null are left for compactLists.
    for (auto* list : {&updateList_, &lateList_, &fixedList_, &startList_})
        std::erase_if(*list, [&](Component* c) { return c && listed(*deadComponents, c); });

    for (Component* c : *lone) c->sceneObject().releaseComponent(c).reset();

    // Unhook survivors from the dying before anything is freed.
    for (SceneObject* o : *ordered) {
        Transform* p = o->transform().parent();
        // The top of a dying tree may hang under a living parent, whose child list would otherwise
        // keep a pointer to a freed transform.
        if (p && !listed(*deadObjects, &p->sceneObject())) o->transform().setParent(nullptr, true);
    }
    std::erase_if(objects_, [&](const std::unique_ptr<SceneObject>& o) { return listed(*deadObjects, o.get()); });
}

// Loads a template on first use and keeps it until the engine ends. The reference stays valid when
// prefabs_ grows, since the objects are held by unique_ptr. A load that throws stores nothing, so
// the next call tries again.
SceneObject& Engine::prefab(const std::string& path) {
    for (auto& p : prefabs_)
        if (p.path == path) return *p.objects.front();
    std::size_t weight = 0;
    auto built = SceneFile::loadTemplate(*this, config_.resourceDir / (path + ".json"), path, &weight);
    SceneObject& root = *built.front();
    prefabs_.push_back({path, std::move(built), weight});
    return root;
}

std::size_t Engine::prefabWeight(const SceneObject& root) const {
    for (const auto& p : prefabs_)
        if (p.objects.front().get() == &root) return p.weight;
    return 0;
}

// ---- scenes ----

void Engine::setBuildList(std::vector<std::string> sceneNames) { buildList_ = std::move(sceneNames); }

int Engine::buildIndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i] == name) return static_cast<int>(i);
    return -1;
}

std::filesystem::path Engine::scenePath(const std::string& name) const {
    return config_.resourceDir / "Scenes" / (name + ".json");
}

void Engine::loadSceneNow(const std::string& name) {
    if (!SceneFile::isResourceName(name)) throw SceneError("scene '" + name + "' is not a name inside the resources folder");
    const auto path = scenePath(name);
    // With an error code, a file system failure counts as a missing scene and leaves as a
    // SceneError, the type that processSceneRequest catches, instead of a filesystem_error.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) throw SceneError("no scene named '" + name + "' (" + path.string() + ")");
    loadSceneFileNow(path);
}

void Engine::loadSceneFileNow(const std::filesystem::path& file) {
    // Built whole before the old scene goes, so a scene that fails to load leaves the old one running.
    SceneFile::Built built = SceneFile::loadScene(*this, file);
    replaceScene(std::move(built.objects), built.name);
}

void Engine::replaceScene(std::vector<std::unique_ptr<SceneObject>> built, const std::string& name) {
    std::vector<SceneObject*> old;
    for (auto& o : objects_) {
        const SceneObject& root = o->transform().root()->sceneObject();
        if (!root.engineState().keepAcrossLoads) old.push_back(o.get());
    }
    // Frees the old objects at once rather than queueing them, so no handler of the old scene may
    // be on the call stack here.
    destroyNow(old, {});
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [](const DelayedDestroy& d) { return !d.object && !d.component; }),
                   delayed_.end());
    for (auto& m : modules_) m->sceneUnloading();
    // Raised, and the name set, before adopt: the new objects carry the new generation while kept
    // ones retain theirs, and an onWake handler that asks for the active scene gets the new name.
    ++sceneGeneration_;
    activeScene_ = name;
    adopt(built);
    // An object that asked for its removal while waking (a second music player the scene brings) goes
    // before the start pass: no start, no frame.
    applyRequestedDestruction();
    if (PreferenceStore* prefs = Prefs::current()) {
        try {
            prefs->checkpoint();
        } catch (const std::exception& e) {
            Log::warning(std::string("preference store checkpoint failed: ") + e.what());
        }
    }
    // A copy, because a listener may add or remove listeners while it runs. One removed during
    // this pass is still called this time, and one added waits for the next load.
    const auto listeners = sceneLoadedListeners_;
    for (const auto& [id, listener] : listeners) {
        try {
            listener(name);
        } catch (...) {
            const std::string what = currentExceptionText();
            Log::exception("exception in a scene-loaded listener: " + what, stackTraceOfCurrentException(1));
        }
    }
    for (auto& m : modules_) m->sceneLoaded(name);
}

void Engine::requestSceneLoad(const std::string& name) {
    // Refused at the request, as a bad build index is, so the handler that asked stops there and then
    // rather than carrying on as if the scene were coming.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(scenePath(name), ec))
        throw SceneError("no scene named '" + name + "' (" + scenePath(name).string() + ")");
    // Only noted here; the load happens at the end of the frame. A second request in the same
    // frame replaces the first.
    requestedScene_ = name;
}

void Engine::requestSceneLoad(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size()))
        throw std::out_of_range("no scene at build index " + std::to_string(buildIndex));
    requestedScene_ = buildList_[static_cast<std::size_t>(buildIndex)];
}

void Engine::processSceneRequest() {
    if (!requestedScene_) return;
    const std::string name = *requestedScene_;
    // Cleared before loading, so a request made by one of the new scene's wake handlers stays for
    // the next frame instead of being wiped.
    requestedScene_.reset();
    try {
        loadSceneNow(name);
    } catch (const SceneError& e) {
        Log::error(e.what());
    }
}

std::uint64_t Engine::addSceneLoadedListener(SceneLoadedListener listener) {
    // Ids only go up, so removing by an old id can't hit a newer listener.
    sceneLoadedListeners_.push_back({++nextListenerId_, std::move(listener)});
    return nextListenerId_;
}

void Engine::removeSceneLoadedListener(std::uint64_t id) {
    std::erase_if(sceneLoadedListeners_, [id](const auto& l) { return l.first == id; });
}

// ---- routines ----

RoutineId Engine::startRoutine(Component& owner, Routine routine) {
    // Ownership of the coroutine frame passes to the engine here, so the refusal below has to
    // destroy it.
    Routine::Handle h = routine.release();
    if (!h) return {};
    if (!owner.sceneObject().engineState().world || !owner.sceneObject().activeInHierarchy() ||
        owner.engineState().destroyRequested) {
        Log::warning("routine not started: '" + owner.name() + "' is inactive");
        h.destroy();
        return {};
    }
    h.promise().ownerName = owner.name();
    const std::uint64_t id = ++nextRoutineId_;
    // An index rather than a reference, because the routine may start others and make routines_
    // grow. It stays right since cleanupRoutines erases nothing while resumeDepth_ is above zero.
    const std::size_t index = routines_.size();
    routines_.push_back({h, &owner, id, false});
    // A routine runs up to its first wait inside the call that starts it.
    ++resumeDepth_;
    h.resume();
    --resumeDepth_;
    if (h.promise().finished) routines_[index].cancelled = true;
    return {id};
}

void Engine::stopRoutine(RoutineId id) {
    // Just marks the entry, which lets a routine stop itself: its frame is freed by a later
    // cleanupRoutines, once nothing is being resumed.
    for (auto& r : routines_)
        if (r.id == id.value) r.cancelled = true;
}

void Engine::stopRoutinesOf(const Component* owner) {
    for (auto& r : routines_)
        if (r.owner.get() == owner) r.cancelled = true;
}

std::size_t Engine::routineCount() const {
    std::size_t n = 0;
    for (const auto& r : routines_)
        if (!r.cancelled) ++n;
    return n;
}

void Engine::resumeRoutines() {
    // Routines started during this pass have already run up to their first wait, so they are left
    // for the next frame.
    const std::size_t n = routines_.size();
    ++resumeDepth_;
    for (std::size_t i = 0; i < n; ++i) {
        if (routines_[i].cancelled) continue;
        Component* owner = routines_[i].owner.get();
        if (!owner || !owner->sceneObject().activeInHierarchy()) {
            routines_[i].cancelled = true;
            continue;
        }
        // The handle is copied because resuming may start another routine and move the storage of
        // routines_.
        Routine::Handle h = routines_[i].handle;
        if (!routineWaitDone(h.promise().wait)) continue;
        h.resume();
        if (h.promise().finished) routines_[i].cancelled = true;
    }
    --resumeDepth_;
    cleanupRoutines();
}

void Engine::cleanupRoutines() {
    // Frames are freed only from the top, never while one of them is running.
    if (resumeDepth_ != 0) return;
    bool any = false;
    for (auto& r : routines_) {
        if (r.cancelled && r.handle) {
            r.handle.destroy();
            // The emptied handle marks the entry for the erase below and prevents a second destroy
            // of the same frame.
            r.handle = {};
            any = true;
        }
    }
    if (any) std::erase_if(routines_, [](const RoutineEntry& r) { return !r.handle; });
}

// ---- facades ----

SceneObject& instantiate(const SceneObject& original) { return Engine::current().instantiate(original, {}); }

SceneObject& instantiate(const SceneObject& original, Vec3 position) {
    Engine::CopyPlacement p;
    p.position = position;
    // An explicit zero: giving a position also drops the original's own rotation, whereas the
    // overload without a position keeps it.
    p.rotation = 0.0f;
    return Engine::current().instantiate(original, p);
}

SceneObject& instantiate(const SceneObject& original, Vec3 position, Transform* parent) {
    Engine::CopyPlacement p;
    p.position = position;
    p.rotation = 0.0f;
    p.parent = parent;
    return Engine::current().instantiate(original, p);
}

SceneObject& instantiate(const SceneObject& original, Transform* parent, bool worldPositionStays) {
    Engine::CopyPlacement p;
    p.parent = parent;
    p.worldPositionStays = worldPositionStays;
    return Engine::current().instantiate(original, p);
}

void destroy(SceneObject* object, float delaySeconds) { Engine::current().destroy(object, delaySeconds); }
void destroy(Component* component, float delaySeconds) { Engine::current().destroy(component, delaySeconds); }
void keepAcrossLoads(SceneObject* object) { Engine::current().keepAcrossLoads(object); }

void SceneLoader::loadScene(const std::string& name) { Engine::current().requestSceneLoad(name); }
void SceneLoader::loadScene(int buildIndex) { Engine::current().requestSceneLoad(buildIndex); }
const std::string& SceneLoader::activeSceneName() { return Engine::current().activeSceneName(); }
// Gives -1 when the active scene is not in the build list, as when it was loaded directly from a
// file.
int SceneLoader::activeSceneBuildIndex() {
    Engine& e = Engine::current();
    return e.buildIndexOf(e.activeSceneName());
}
std::uint64_t SceneLoader::addSceneLoadedListener(Engine::SceneLoadedListener listener) {
    return Engine::current().addSceneLoadedListener(std::move(listener));
}
void SceneLoader::removeSceneLoadedListener(std::uint64_t id) { Engine::current().removeSceneLoadedListener(id); }

// ---- screen, resources ----

int Screen::width() {
    // Works without an engine by falling back to a 1280 by 720 screen. Fractional sizes are cut,
    // not rounded: 1919.5 reads as 1919.
    Engine* e = Engine::currentOrNull();
    return e ? static_cast<int>(e->screenWidth()) : 1280;
}
int Screen::height() {
    Engine* e = Engine::currentOrNull();
    return e ? static_cast<int>(e->screenHeight()) : 720;
}

std::filesystem::path resourceRoot() {
    // The environment wins over the folder built in, and a variable that is set but empty counts
    // as not set.
    if (const char* env = std::getenv("INVERTIA_RESOURCES"); env && *env) return env;
    return INVERTIA_RESOURCE_DIR;
}

} // namespace inv
