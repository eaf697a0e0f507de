#include "platform/core/FieldReflection.h"
#include "platform/audio/AudioClip.h"

#include "platform/audio/AudioDecode.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

#include <nlohmann/json.hpp>
#include <fstream>
#include <iterator>
#include <map>

namespace inv {

namespace {

// Keyed by the full file path, so engines with different resource folders (tests) never share a clip.
std::map<std::string, std::shared_ptr<AudioClip>>& clipCache() {
    static std::map<std::string, std::shared_ptr<AudioClip>> cache;
    return cache;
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
    auto& cache = clipCache();
    const std::string key = file.lexically_normal().string();
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    std::shared_ptr<AudioClip> clip;
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        if (!in.good() && !in.eof()) throw AudioError("audio clip '" + resourcePath + "': the file can't be read");
        clip = fromMemory(bytes, file.stem().string());
    } catch (const AudioError& e) {
        // A broken file is remembered too, so it is reported once and not decoded again for every caller.
        Log::error(std::string(e.what()) + " (" + file.string() + ")");
    }
    cache.emplace(key, clip);
    return clip;
}

void AudioClip::clearCache() { clipCache().clear(); }

void FieldOps<std::shared_ptr<AudioClip>>::load(std::shared_ptr<AudioClip>& v, const Json& j, LoadContext&) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) throw FieldError("expected an audio clip path such as \"Sounds/FX/Jump\", found " + j.dump());
    const std::string path = j.get<std::string>();
    v = AudioClip::load(path);
    if (!v) throw FieldError("no audio clip \"" + path + "\" (looked for " + path + ".wav, .ogg and .mp3 under " +
                             resourceFolder().string() + ", or the file does not decode)");
}

} // namespace inv
