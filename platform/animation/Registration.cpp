#include "platform/animation/Registration.h"

#include "platform/animation/Animator.h"
#include "platform/core/Registry.h"

namespace inv {

// Each defined beside the module it makes.
void registerAnimatorModule();
void registerTweenModule();

void registerAnimation() {
    static bool done = false;
    if (done) return;
    done = true;
    registerAnimatorModule();
    registerTweenModule();
    registerComponentType<inv::Animator>("Animator");
}

} // namespace inv
