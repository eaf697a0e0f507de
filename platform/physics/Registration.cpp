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
    registerComponentType<inv::Rigidbody2D>("Rigidbody2D");
    registerComponentType<inv::BoxCollider2D>("BoxCollider2D");
    registerComponentType<inv::Physics2DSettings>("Physics2DSettings");
}

} // namespace inv
