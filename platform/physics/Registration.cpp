#include "platform/physics/Registration.h"

#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"

namespace inv {

// Each defined beside the module it makes.
void registerPhysicsWorldModule();

void registerPhysics() {
    static bool done = false;
    if (done) return;
    done = true;
    registerPhysicsWorldModule();
    registerComponentType<inv::RigidBody>("RigidBody");
    registerComponentType<inv::BoxCollider>("BoxCollider");
    registerComponentType<inv::PhysicsSettings>("PhysicsSettings");
}

} // namespace inv
