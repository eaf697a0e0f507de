#pragma once
// A decoded sound: 16-bit interleaved samples at the file's own rate and channel
// count. Clips are shared: a source, a one-shot and the class-wide fields of the
// game all hold the same object, so "the same clip" is pointer equality.
//
// Clips come from resources ("Sounds/FX/Jump" -> resources/Sounds/FX/Jump.wav,
// .ogg or .mp3, loaded once and kept for the process) or from bytes in memory
// (a downloaded track). Decoding happens here, not in the sound device, so a
// headless run knows every clip's exact length and rejects the same bad data the
// window would.

#include "platform/core/Fields.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace inv {

// Bytes that are not a sound this build can decode, or a sound cut short.
// The message names the clip and says what the bytes look like instead.
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioClip {
public:
    enum class Format { Unknown, Wav, OggVorbis, Mpeg };

    AudioClip(std::string name, int frequency, int channels, std::vector<std::int16_t> samples);

    const std::string& name() const { return name_; }
    float length() const { return static_cast<float>(lengthSeconds()); } // seconds
    double lengthSeconds() const { return static_cast<double>(frames()) / frequency_; }
    int frequency() const { return frequency_; }
    int channels() const { return channels_; }
    std::size_t frames() const { return samples_.size() / static_cast<std::size_t>(channels_); }
    const std::vector<std::int16_t>& samples() const { return samples_; }

    // "Sounds/FX/Jump": the first of .wav, .ogg, .mp3 under the running engine's
    // resources (or resourceRoot()), decoded once and cached. A path with its own
    // extension is taken as it stands. Null when there is no such file; a file that
    // is there but does not decode is logged as an error and also gives null.
    static std::shared_ptr<AudioClip> load(const std::string& resourcePath);

    // Decodes a whole file held in memory (a download). `hint` Unknown takes whatever
    // the bytes are; any other hint insists on that format. Throws AudioError for
    // empty data, a web page or other bytes that are not audio, a decode that yields
    // no sound, and a file that is cut short (an MPEG stream whose last frame is
    // incomplete or shorter than its own header announces, an Ogg stream without
    // its last page, a WAV whose data chunk runs past the end). An MPEG file without an
    // encoder header that is cut exactly between two frames can't be told from a shorter
    // file, so a download should also be checked against its announced length.
    // Safe to call on any thread (it touches no shared state).
    static std::shared_ptr<AudioClip> fromMemory(std::span<const std::uint8_t> bytes, std::string name,
                                                 Format hint = Format::Unknown);

    // Forgets the cached resource clips (clips still held elsewhere live on).
    static void clearCache();

    static const char* formatName(Format format);

private:
    std::string name_;
    int frequency_ = 44100;
    int channels_ = 1;
    std::vector<std::int16_t> samples_;
};

// A resource clip decoded when it is first wanted rather than when the scene naming it loads: a
// built-in music track is a few seconds of MPEG that a run may never play, and decoding it costs
// more than a frame. It shares the clips of AudioClip::load (one decoding per file, the same clip).
class DeferredClip {
public:
    DeferredClip() = default;
    // "Sounds/Music/Track 1" as AudioClip::load finds it; empty when there is no such file. Reads
    // nothing but the folder.
    static DeferredClip find(const std::string& resourcePath);
    explicit operator bool() const { return !key_.empty(); }
    const std::string& path() const { return resourcePath_; }

    // Starts decoding on a thread of its own, once per file; ready() says when get() won't wait.
    void prepare() const;
    bool ready() const;
    // The clip, decoded now unless it was prepared: null (logged once, as AudioClip::load does)
    // when the file does not decode.
    std::shared_ptr<AudioClip> get() const;

private:
    std::string resourcePath_, key_;
};

// Scene field: "Sounds/FX/Jump" loads that resource (a missing one is a scene error); null leaves it empty.
template <>
struct FieldOps<std::shared_ptr<AudioClip>> {
    static void load(std::shared_ptr<AudioClip>& v, const Json& j, LoadContext& ctx);
    static void copy(std::shared_ptr<AudioClip>& d, const std::shared_ptr<AudioClip>& s, CloneContext&) { d = s; }
};
// The same, found but not decoded (a file that is there but does not decode is reported when it is played).
template <>
struct FieldOps<DeferredClip> {
    static void load(DeferredClip& v, const Json& j, LoadContext& ctx);
    static void copy(DeferredClip& d, const DeferredClip& s, CloneContext&) { d = s; }
};

} // namespace inv
