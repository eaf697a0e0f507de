/*
 * Registers modules, component types under string names, and a reporter that adds sprite state to
 * an object's JSON entry. The module functions are declared by hand here, so a changed name or
 * parameter list in a definition shows up only at link time.
 */
#include "platform/render/Registration.h"

#include "platform/render/Camera.h"
#include "platform/render/CameraRig.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

#include <nlohmann/json.hpp>

namespace inv {

// Each defined beside the module it makes.
void registerCameraRigModule();
void registerParticleModule();
void registerRenderModule();

void registerRender() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a repeated call returns at once even if a registration below threw.
    done = true;
    registerCameraRigModule();
    // A sprite's tint, and the signs of its world scale (a flipped runner reads [1, -1]).
    Engine::registerObjectReporter([](const SceneObject& o, Json& entry) {
        const SpriteRenderer* sprite = o.getComponent<SpriteRenderer>();
        if (!sprite) return;
        const Color& c = sprite->color;
        const Vec3 scale = o.transform().lossyScale();
        // Only a negative scale gives -1; zero counts as positive, so a scale of (-2, 0) reports
        // [-1, 1].
        entry["sprite"] = {{"tint", {c.r, c.g, c.b, c.a}}, {"scaleSign", {scale.x < 0 ? -1 : 1, scale.y < 0 ? -1 : 1}}};
    });
    registerParticleModule();
    registerRenderModule();
    registerComponentType<inv::Camera>("Camera");
    registerComponentType<inv::VirtualCamera>("VirtualCamera");
    registerComponentType<inv::CameraNoise>("CameraNoise");
    registerComponentType<inv::ParticleSystem>("ParticleSystem");
    registerComponentType<inv::SpriteRenderer>("SpriteRenderer");
}

} // namespace inv
