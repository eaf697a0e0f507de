#pragma once
// Decoding of whole sound files held in memory (used by AudioClip; tests call it too).

#include "platform/audio/AudioClip.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace inv::audio_decode {

struct Decoded {
    int frequency = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved
};

// What the bytes are, by their first bytes (and, for MPEG, a run of valid frames).
AudioClip::Format sniff(std::span<const std::uint8_t> bytes);

// What bytes that are not audio look like, for error messages ("a web page (HTML)").
std::string describe(std::span<const std::uint8_t> bytes);

// Throws AudioError naming `name` (see AudioClip::fromMemory).
Decoded decode(std::span<const std::uint8_t> bytes, const std::string& name, AudioClip::Format hint);

// MPEG frames from the first one on: what a download cut short leaves behind.
struct MpegScan {
    bool found = false;
    std::size_t firstFrame = 0;     // byte offset
    std::size_t audioFrames = 0;    // frames with sound (an info frame is not counted)
    long announcedFrames = -1;      // from a Xing/Info/VBRI header; -1 when there is none
    bool lastFrameCut = false;      // the data ends inside a frame
    std::size_t cutHave = 0, cutNeed = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;
};
MpegScan scanMpeg(std::span<const std::uint8_t> bytes);

} // namespace inv::audio_decode
