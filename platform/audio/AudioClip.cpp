#include "platform/core/FieldReflection.h"
#include "platform/audio/AudioClip.h"

#include "platform/audio/AudioDecode.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

#include <nlohmann/json.hpp>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <system_error>

namespace inv {

namespace {

// A resource file's clip: decoded (a null clip for a file that does not decode), or being
// decoded beside the game.
struct CachedClip {
    std::shared_ptr<AudioClip> clip;
    bool decoded = false;
    std::shared_future<std::shared_ptr<AudioClip>> decoding;
};

// Keyed by the full file path, so engines with different resource folders (tests) never share a clip.
std::map<std::string, CachedClip>& clipCache() {
    static std::map<std::string, CachedClip> cache;
    return cache;
}

std::vector<std::uint8_t> readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw AudioError("audio clip '" + file.stem().string() + "': the file can't be read");
    return bytes;
}

// Safe on any thread: it touches nothing shared.
std::shared_ptr<AudioClip> decodeFile(const std::filesystem::path& file) {
    return AudioClip::fromMemory(readWhole(file), file.stem().string());
}

// The clip of an entry, waiting for its decoding if one is under way. A broken file is remembered
// too, so it is reported once and not decoded again for every caller.
std::shared_ptr<AudioClip> settle(CachedClip& entry, const std::filesystem::path& file) {
    if (entry.decoded) return entry.clip;
    try {
        entry.clip = entry.decoding.valid() ? entry.decoding.get() : decodeFile(file);
    } catch (const AudioError& e) {
        Log::error(std::string(e.what()) + " (" + file.string() + ")");
        entry.clip = nullptr;
    }
    entry.decoded = true;
    entry.decoding = {};
    return entry.clip;
}

std::filesystem::path resourceFolder() {
    if (Engine* e = Engine::currentOrNull()) return e->config().resourceDir;
    return resourceRoot();
}

std::filesystem::path findSoundFile(const std::string& resourcePath) {
    const std::filesystem::path base = resourceFolder() / resourcePath;
    std::error_code ec;
    if (base.has_extension() && std::filesystem::is_regular_file(base, ec)) return base;
    for (const char* ext : {".wav", ".ogg", ".mp3"}) {
        std::filesystem::path candidate = base;
        candidate += ext;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

} // namespace

AudioClip::AudioClip(std::string name, int frequency, int channels, std::vector<std::int16_t> samples)
    : name_(std::move(name)), frequency_(frequency), channels_(channels), samples_(std::move(samples)) {
    if (frequency_ <= 0 || channels_ <= 0) throw AudioError("audio clip '" + name_ + "': bad sample rate or channels");
}

const char* AudioClip::formatName(Format format) {
    switch (format) {
    case Format::Wav: return "WAV";
    case Format::OggVorbis: return "Ogg Vorbis";
    case Format::Mpeg: return "MPEG";
    case Format::Unknown: break;
    }
    return "unknown";
}

std::shared_ptr<AudioClip> AudioClip::fromMemory(std::span<const std::uint8_t> bytes, std::string name, Format hint) {
    audio_decode::Decoded d = audio_decode::decode(bytes, name, hint);
    return std::make_shared<AudioClip>(std::move(name), d.frequency, d.channels, std::move(d.samples));
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& resourcePath) {
    const std::filesystem::path file = findSoundFile(resourcePath);
    if (file.empty()) return nullptr;
    return settle(clipCache()[file.lexically_normal().string()], file);
}

void AudioClip::clearCache() { clipCache().clear(); }

DeferredClip DeferredClip::find(const std::string& resourcePath) {
    DeferredClip d;
    const std::filesystem::path file = findSoundFile(resourcePath);
    if (file.empty()) return d;
    d.resourcePath_ = resourcePath;
    d.key_ = file.lexically_normal().string();
    return d;
}

void DeferredClip::prepare() const {
    if (key_.empty()) return;
    CachedClip& entry = clipCache()[key_];
    if (entry.decoded || entry.decoding.valid()) return;
    try {
        entry.decoding = std::async(std::launch::async, [file = std::filesystem::path(key_)] { return decodeFile(file); }).share();
    } catch (const std::system_error&) {
        // No thread to be had: get() decodes it then.
    }
}

bool DeferredClip::ready() const {
    if (key_.empty()) return true;
    const auto it = clipCache().find(key_);
    if (it == clipCache().end()) return false;
    const CachedClip& entry = it->second;
    return entry.decoded || !entry.decoding.valid() ||
           entry.decoding.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::shared_ptr<AudioClip> DeferredClip::get() const {
    if (key_.empty()) return nullptr;
    return settle(clipCache()[key_], key_);
}

namespace {

// A clip field's value: a resource path, or null for none. `found` takes the path and says whether a
// clip was had; `unless` names the other reason a clip may be missing.
template <class Find>
void loadClipField(const Json& j, Find found, const char* unless) {
    if (j.is_null()) return;
    if (!j.is_string()) throw FieldError("expected an audio clip path such as \"Sounds/FX/Jump\", found " + j.dump());
    const std::string path = j.get<std::string>();
    if (!found(path))
        throw FieldError("no audio clip \"" + path + "\" (looked for " + path + ".wav, .ogg and .mp3 under " +
                         resourceFolder().string() + unless + ")");
}

} // namespace

void FieldOps<std::shared_ptr<AudioClip>>::load(std::shared_ptr<AudioClip>& v, const Json& j, LoadContext&) {
    v = nullptr;
    loadClipField(j, [&v](const std::string& path) { return (v = AudioClip::load(path)) != nullptr; },
                  ", or the file does not decode");
}

void FieldOps<DeferredClip>::load(DeferredClip& v, const Json& j, LoadContext&) {
    v = {};
    loadClipField(j, [&v](const std::string& path) { return static_cast<bool>(v = DeferredClip::find(path)); }, "");
}

} // namespace inv
