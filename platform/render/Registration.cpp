#include "platform/render/Registration.h"

#include "platform/render/Camera.h"
#include "platform/render/CameraRig.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/core/Registry.h"

namespace inv {

// Each defined beside the module it makes.
void registerCameraRigModule();
void registerParticleModule();
void registerRenderModule();

void registerRender() {
    static bool done = false;
    if (done) return;
    done = true;
    registerCameraRigModule();
    registerParticleModule();
    registerRenderModule();
    registerComponentType<inv::Camera>("Camera");
    registerComponentType<inv::VirtualCamera>("VirtualCamera");
    registerComponentType<inv::CameraNoise>("CameraNoise");
    registerComponentType<inv::ParticleSystem>("ParticleSystem");
    registerComponentType<inv::SpriteRenderer>("SpriteRenderer");
}

} // namespace inv
