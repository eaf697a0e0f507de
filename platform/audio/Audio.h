#pragma once
// Everything game code needs for sound: clips, sources, the listener pause and the mixer.

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
