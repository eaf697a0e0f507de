/*
 * Registers the physics module, a reporter that adds gravity scale to object entries, and the
 * component types under the names given here.
 */
#include "platform/physics/Registration.h"

#include "platform/physics/Physics.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

#include <nlohmann/json.hpp>

namespace inv {

// Each defined beside the module it makes.
void registerPhysicsWorldModule();

void registerPhysics() {
    static bool done = false;
    if (done) return;
    // Later calls return above, so the reporter is not added twice.
    done = true;
    registerPhysicsWorldModule();
    Engine::registerObjectReporter([](const SceneObject& o, Json& entry) {
        // Objects without a RigidBody get no such key.
        if (const RigidBody* body = o.getComponent<RigidBody>()) entry["gravityScale"] = body->gravityScale();
    });
    registerComponentType<inv::RigidBody>("RigidBody");
    registerComponentType<inv::BoxCollider>("BoxCollider");
    registerComponentType<inv::PhysicsSettings>("PhysicsSettings");
}

} // namespace inv
