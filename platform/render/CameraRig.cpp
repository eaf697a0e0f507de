/*
 * Moves the main camera each frame from the state of one live virtual camera. Virtual cameras join
 * the rig's list in onEnable and leave it in onDisable; lateUpdate picks one, lets it work its
 * stages on its own state, then writes the result to the tagged object. Noise and extensions act
 * on that same state in between, so the order of the stages decides who sees whose changes. The
 * list holds Refs that can come back null, so lookups skip such entries.
 */
#include "platform/core/FieldReflection.h"
#include "platform/render/CameraRig.h"

#include "platform/core/Time.h"
#include "platform/core/Transform.h"

#include <algorithm>
#include <cmath>

namespace inv {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Three sines per axis with unrelated frequencies, so the wobble never visibly repeats;
// the weights sum to 1, which bounds the offset by the amplitude.
struct Wave {
    double weight, rate, shift;
};
constexpr Wave kWavesX[] = {{0.5, 1.00, 0.13}, {0.3, 2.13, 0.71}, {0.2, 3.71, 0.37}};
// Rates and shifts differ from those for x, so the two axes do not swing in step along one line.
constexpr Wave kWavesY[] = {{0.5, 1.17, 0.59}, {0.3, 2.41, 0.05}, {0.2, 3.29, 0.83}};

double wobble(const Wave (&waves)[3], double phase) {
    double sum = 0;
    for (const Wave& w : waves) sum += w.weight * std::sin(kTwoPi * (phase * w.rate + w.shift));
    return sum;
}

// Null when the object has no world or its engine has no rig, so callers check before use.
CameraRig* rigOf(const Component& c) {
    Engine* world = c.sceneObject().world();
    return world ? world->module<CameraRig>() : nullptr;
}


} // namespace

const char* cameraStageName(CameraStage stage) {
    switch (stage) {
    case CameraStage::Body: return "Body";
    case CameraStage::Aim: return "Aim";
    case CameraStage::Noise: return "Noise";
    case CameraStage::Finalize: return "Finalize";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return "?";
}

// ---- noise ----

Vec2 CameraNoise::advance(float deltaTime) {
    const double step = static_cast<double>(deltaTime) * frequency * frequencyGain;
    // An infinite or NaN step is dropped: once added, it would spoil the phase for every later
    // frame.
    if (std::isfinite(step)) phase_ += step;
    return currentOffset();
}

Vec2 CameraNoise::currentOffset() const {
    const float reach = amplitude * amplitudeGain;
    // Only the offset is zero here; advance has already moved the phase, so the wobble goes on
    // underneath while the gain is 0.
    if (reach == 0.0f || !std::isfinite(reach)) return {};
    return {reach * static_cast<float>(wobble(kWavesX, phase_)), reach * static_cast<float>(wobble(kWavesY, phase_))};
}

void CameraNoise::describe(ComponentTypeBuilder<CameraNoise>& type) {
    type.field("amplitudeGain", &CameraNoise::amplitudeGain)
        .field("frequencyGain", &CameraNoise::frequencyGain)
        .field("amplitude", &CameraNoise::amplitude)
        .field("frequency", &CameraNoise::frequency);
}

// ---- virtual camera ----

bool VirtualCamera::isLive() const {
    // Worked out anew on each call, not read from lastLive_, so it can turn true before the rig
    // has moved anything.
    CameraRig* rig = rigOf(*this);
    return rig && rig->liveCamera() == this;
}

// Hands the same state_ to each extension in component order, so a later one sees what an earlier
// one changed. Whether an extension is enabled is checked again at every stage.
void VirtualCamera::callExtensions(CameraStage stage, float deltaTime) {
    // By index: an extension may add components while it runs.
    const auto& components = sceneObject().components();
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto* ext = dynamic_cast<CameraRigExtension*>(components[i].get());
        if (!ext || ext->destroyRequested() || !ext->isActiveAndEnabled()) continue;
        Engine::callHandler(*ext, "PostStageCallback",
                            [&] { ext->PostStageCallback(*this, stage, state_, deltaTime); });
    }
}

void VirtualCamera::updateCameraState(float deltaTime, bool snap) {
    state_.correction = {};

    // Body.
    Vec3 desired;
    if (Transform* target = follow.get()) desired = target->position() + followOffset;
    else desired = transform().position();
    // Written as a negated test so that a NaN damping also counts as none; the division below then
    // only meets a positive divisor.
    if (!hasState_ || snap || !(damping > 0)) {
        state_.rawPosition = desired;
    } else {
        // The share of the gap closed depends on time, not on frame count: with damping 0.5, a
        // step of 0.5 s closes 1 - exp(-1), about 63%, so a gap of 10 shrinks to about 3.7. Two
        // steps of 0.25 s end at the same place if the target stands still.
        const float closed = 1.0f - std::exp(-deltaTime / damping);
        // Eases from whatever the last update left, including an extension's change to
        // rawPosition.
        state_.rawPosition += (desired - state_.rawPosition) * closed;
    }
    hasState_ = true;
    callExtensions(CameraStage::Body, deltaTime);

    // Aim: a 2D camera never turns.
    callExtensions(CameraStage::Aim, deltaTime);

    // Noise.
    if (CameraNoise* noise = getComponent<CameraNoise>(); noise && noise->isActiveAndEnabled()) {
        const Vec2 offset = noise->advance(deltaTime);
        state_.correction += Vec3{offset.x, offset.y, 0};
    }
    callExtensions(CameraStage::Noise, deltaTime);

    // Finalize: the rig writes the state once these callbacks are done.
    callExtensions(CameraStage::Finalize, deltaTime);
}

void VirtualCamera::onEnable() {
    if (CameraRig* rig = rigOf(*this)) rig->add(*this);
}

void VirtualCamera::onDisable() {
    if (CameraRig* rig = rigOf(*this)) rig->remove(*this);
}

void VirtualCamera::describe(ComponentTypeBuilder<VirtualCamera>& type) {
    type.field("follow", &VirtualCamera::follow)
        .field("followOffset", &VirtualCamera::followOffset)
        .field("damping", &VirtualCamera::damping)
        .field("priority", &VirtualCamera::priority);
}

// ---- rig ----

void CameraRig::add(VirtualCamera& camera) {
    // Removing first prevents duplicates and moves a re-enabled camera to the end, where it wins
    // ties in liveCamera.
    remove(camera);
    cameras_.emplace_back(&camera);
}

void CameraRig::remove(VirtualCamera& camera) {
    // Also sweeps out entries whose camera is gone.
    std::erase_if(cameras_, [&](const Ref<VirtualCamera>& c) { return c.get() == &camera || !c; });
}

void CameraRig::sceneUnloading() {
    // Cameras that still exist stay listed; their own onDisable takes them out.
    std::erase_if(cameras_, [](const Ref<VirtualCamera>& c) { return !c; });
    mainCamera_ = nullptr;
}

VirtualCamera* CameraRig::liveCamera() const {
    VirtualCamera* best = nullptr;
    for (const auto& ref : cameras_) {
        VirtualCamera* c = ref.get();
        if (!c || !c->isActiveAndEnabled() || c->destroyRequested()) continue;
        // The >= lets the later entry win a tie: priorities 5, 10, 10 give the third camera.
        if (!best || c->priority >= best->priority) best = c;
    }
    return best;
}

SceneObject* CameraRig::mainCamera() {
    // The cached object serves only while it is active, tagged and not being destroyed. A failed
    // search stores null, so the next call searches again.
    SceneObject* cached = mainCamera_.get();
    if (cached && cached->activeInHierarchy() && cached->compareTag("MainCamera") &&
        !cached->destroyRequested())
        return cached;
    SceneObject* found = SceneObject::findWithTag("MainCamera");
    mainCamera_ = found;
    return found;
}

void CameraRig::lateUpdate() {
    VirtualCamera* live = liveCamera();
    if (!live) {
        // Forgetting the last camera makes the next one snap, even if it is the same camera coming
        // back.
        lastLive_ = nullptr;
        return;
    }
    // Must be compared before lastLive_ changes. A newly live camera would otherwise ease from the
    // position it had when it was last live.
    const bool snap = lastLive_.get() != live;
    lastLive_ = live;
    live->updateCameraState(Time::deltaTime(), snap);
    // An extension may have destroyed things; look the camera up only now.
    if (SceneObject* cam = mainCamera()) {
        Transform& t = cam->transform();
        const Vec3 p = live->state().finalPosition();
        t.setPosition({p.x, p.y, t.position().z});
    }
}

// Called once by the subsystem's registration.
void registerCameraRigModule() { Engine::registerModuleFactory(400, [](Engine&) { return std::make_unique<CameraRig>(); }); }

} // namespace inv

