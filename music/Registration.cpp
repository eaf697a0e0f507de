/*
 * Enters the music components in the type registry under fixed names.
 */
#include "music/Registration.h"

#include "music/MainSong.h"
#include "music/Music.h"
#include "music/SongTrackAnimator.h"
#include "platform/core/Registry.h"

void registerMusic() {
    static bool done = false;
    if (done) return;
    // Set before registering, so a throw midway isn't retried.
    done = true;
    inv::registerComponentType<Music>("Music");
    inv::registerComponentType<MainSong>("MainSong");
    inv::registerComponentType<SongTrackAnimator>("SongTrackAnimator");
}
