#pragma once
// Everything game code needs for sound: clips, sources, the listener pause and the mixer.

#include "AudioClip.h"
#include "AudioMixer.h"
#include "AudioSource.h"
