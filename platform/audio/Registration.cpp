#include "platform/audio/Registration.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Registry.h"

namespace inv {

// Each defined beside the module it makes.
void registerAudioModule();

void registerAudio() {
    static bool done = false;
    if (done) return;
    done = true;
    registerAudioModule();
    registerComponentType<inv::AudioSource>("AudioSource");
}

} // namespace inv
