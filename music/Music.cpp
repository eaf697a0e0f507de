#include "platform/core/FieldReflection.h"
#include "music/Music.h"

#include "music/SongTrackAnimator.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Settings.h"
#include "platform/services/Http.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

namespace {

const std::string kMainMenu = "Main Menu";
const std::string kMusicVolume = "MusicVolume";

// A list is a few records; a track a few minutes of MPEG. Anything bigger is not what we asked for.
constexpr std::size_t kMaxListBytes = 1u << 20;
constexpr std::size_t kMaxTrackBytes = 20u << 20;
// Nothing left to play (no built-in tracks, or one without its clip): the next try waits this
// long, so broken scene data costs a request every few seconds, not one a frame.
constexpr float kRetrySeconds = 5;

enum WarnKind : std::uint8_t {
    kNoCanvas = 1,
    kNoLabels = 2,
    kNoAnimator = 4,
    kNothingToPlay = 8,
};

inv::HttpOptions requestOptions(std::size_t maxBytes) {
    inv::HttpOptions o;
    o.maxBodyBytes = maxBytes;
    o.connectTimeoutSeconds = inv::Settings::getInt("music.connectTimeoutSeconds", 10);
    o.lowSpeedSeconds = inv::Settings::getInt("music.stallSeconds", 15);
    // A server that drips a track at exactly the low-speed minimum never stalls: this ends it.
    o.totalSeconds = inv::Settings::getInt("music.downloadSeconds", 600);
    return o;
}

inv::Text* labelTagged(const std::string& tag) {
    // A copy of the canvas brought by a scene load is on its way out: its labels are not ours.
    for (inv::SceneObject* o : inv::SceneObject::findAllWithTag(tag)) {
        if (o->destroyRequested()) continue;
        if (o->transform().root()->sceneObject().destroyRequested()) continue;
        if (inv::Text* t = o->getComponent<inv::Text>()) return t;
    }
    return nullptr;
}

bool successful(const inv::HttpRequest& r) {
    return r.outcome() == inv::HttpOutcome::Answered && r.statusCode() >= 200 && r.statusCode() < 300;
}

// Why a request gave nothing to read, for one log line.
std::string failureOf(const inv::HttpRequest& r) {
    if (r.outcome() == inv::HttpOutcome::Answered) return "HTTP status " + std::to_string(r.statusCode());
    return std::string(inv::httpOutcomeName(r.outcome())) + (r.error().empty() ? "" : ": " + r.error());
}

} // namespace

Music::Track::Track(std::string _title, std::string _artist, std::string _info, std::string _url)
    : title(std::move(_title)), artist(std::move(_artist)), info(std::move(_info)), url(std::move(_url)) {}

Music::Track Music::Track::Parse(const OfflineTrack& offlineTrack) const {
    return Track(offlineTrack.title, offlineTrack.artist, offlineTrack.info, "");
}

Music::FetchFlag::~FetchFlag() {
    if (Music* m = player.get()) m->gettingSong = false;
}

void Music::warnOnce(std::uint8_t kind, const std::string& message) {
    if (warned & kind) return;
    warned |= kind;
    inv::Log::warning(message);
}

void Music::onWake() {
    if (!instance.get()) instance = this;
    else {
        // A copy brought by a scene load; it still reads the volume below.
        leaving = true;
        inv::destroy(&sceneObject());
    }
    volume = 0;
    audioMixer.getFloat(kMusicVolume, volume);
    inv::SceneObject* canvas = trackCanvas.get() ? &trackCanvas.get()->sceneObject() : nullptr;
    if (!(volume == 0.0f)) { // -80, any other value and NaN: the music is off
        if (canvas) inv::destroy(canvas);
        leaving = true;
        inv::destroy(&sceneObject());
        return;
    }
    if (!canvas) warnOnce(kNoCanvas, "Music.trackCanvas is not set: tracks play without the now-playing panel");
    else if (canvasExists) inv::destroy(canvas);
    else {
        inv::keepAcrossLoads(canvas);
        canvasExists = true;
    }
    findTexts();
}

void Music::onEnable() {
    sceneLoadedListener = inv::SceneLoader::addSceneLoadedListener([this](const std::string& scene) { OnSceneLoaded(scene); });
}

void Music::onDisable() {
    if (sceneLoadedListener) inv::SceneLoader::removeSceneLoadedListener(sceneLoadedListener);
    sceneLoadedListener = 0;
}

void Music::onStart() {
    // A player removed at wake can still start when its scene was loaded between frames: it must
    // not ask for the list (a second time, or with the music off), nor play over the live player.
    if (leaving) return;
    startRoutine(GetSongList());
    if (!(volume == 0.0f)) {
        setEnabled(false);
        return;
    }
    audioSource = getComponent<inv::AudioSource>();
    drawOnlineTrack();
}

void Music::onFrame() {
    inv::AudioSource* source = audioSource.get();
    if (!source || leaving) return;
    if (source->isPlaying() || inv::AudioListener::pause() || gettingSong) return;
    startRoutine(GetSongFromServer());
}

void Music::OnSceneLoaded(const std::string& scene) {
    if (scene == kMainMenu) return;
    findTexts();
}

void Music::findTexts() {
    trackArtistText = labelTagged("Track Artist Text");
    trackTitleText = labelTagged("Track Title Text");
    trackInfoText = labelTagged("Track Info Text");
}

bool Music::drawOnlineTrack() {
    // A record without an address can't be fetched: it is passed over, and a list with none
    // left draws nothing (the fetch then plays a built-in track).
    int usable = 0;
    for (const Track& t : tracks) usable += t.url.empty() ? 0 : 1;
    if (usable == 0) return false;
    int pick = draws.range(0, usable);
    for (const Track& t : tracks) {
        if (t.url.empty()) continue;
        if (pick-- == 0) {
            currentTrack = t;
            return true;
        }
    }
    return false;
}

inv::Routine Music::GetSongList() {
    // No address, no list: the tracks of the scene data (the game's own) play, and nothing is asked.
    const std::string url = inv::Settings::getString("songListUrl");
    if (url.empty()) co_return;
    inv::HttpRequest request = inv::HttpRequest::get(url, requestOptions(kMaxListBytes));
    co_await request;
    if (request.outcome() == inv::HttpOutcome::ConnectionError) {
        inv::Log::info("CONNECTION ERROR!");
        offline = true;
        co_return;
    }
    if (request.outcome() != inv::HttpOutcome::Answered) { // not http(s), or over the cap: nothing was read
        inv::Log::warning("song list not read (" + failureOf(request) + "); the tracks stay as they were");
        co_return;
    }
    // The body of any answer is the list, whatever its status: a server may well send a good
    // list with a 500, and a page that is no list is refused below all the same.
    const std::string body = request.text();
    const std::string status = successful(request) ? std::string() : failureOf(request) + ": ";
    request.release();
    inv::Log::info(body);
    std::vector<Track> read;
    try {
        read = JsonHelper::FromJson<Track>(body);
    } catch (const std::exception& e) {
        inv::Log::warning("song list not read (" + status + e.what() + "); the tracks stay as they were");
        co_return;
    }
    bool any = false;
    for (const Track& t : read) any = any || !t.url.empty();
    if (!any) {
        inv::Log::warning("the song list holds no track with an address; the tracks stay as they were");
        co_return;
    }
    tracks = std::move(read);
}

inv::Routine Music::GetSongFromServer() {
    const bool drew = !offline && drawOnlineTrack();
    OfflineTrack newOfflineTrack;
    if (!offlineTracks.empty())
        newOfflineTrack = offlineTracks[static_cast<std::size_t>(draws.range(0, static_cast<int>(offlineTracks.size())))];
    gettingSong = true;
    FetchFlag flag{this};

    std::shared_ptr<inv::AudioClip> clip;
    bool builtIn = false; // this fetch plays newOfflineTrack
    const std::string url = currentTrack.url;
    if ((!offline && !drew) || url.empty()) {
        // Nothing to ask for: a list without addresses, or offline after a built-in track (the
        // empty address, which can only fail).
        builtIn = true;
    } else {
        inv::HttpOptions options = requestOptions(kMaxTrackBytes);
        options.headers.emplace_back("User-Agent", kUserAgent);
        inv::HttpRequest request = inv::HttpRequest::get(url, std::move(options));
        co_await request;
        if (request.outcome() == inv::HttpOutcome::ConnectionError) {
            offline = true;
            builtIn = true;
        } else if (!successful(request)) {
            inv::Log::info("track not played (" + failureOf(request) + "): " + url);
            builtIn = true;
        } else {
            const auto bytes = request.data();
            std::vector<std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
            request.release();
            // Decoding a few minutes of MPEG takes longer than a frame: it runs beside the game.
            std::future<std::shared_ptr<inv::AudioClip>> decoding =
                std::async(std::launch::async, [body = std::move(body), url] {
                    return inv::AudioClip::fromMemory(body, url, inv::AudioClip::Format::Mpeg);
                });
            co_await inv::WaitUntil{[&decoding] {
                return decoding.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            }};
            try {
                clip = decoding.get();
            } catch (const std::exception& e) {
                inv::Log::info(std::string("track not played (") + e.what() + "): " + url);
                builtIn = true;
            }
            if (!builtIn) {
                inv::AudioSource* source = audioSource.get();
                std::shared_ptr<inv::AudioClip> held = source ? source->clip : nullptr;
                if (clip == held) startRoutine(GetSongFromServer());
            }
        }
        request.release();
    }
    if (builtIn && newOfflineTrack.audioClip) {
        // Decoded the first time it is drawn. In a window that happens beside the game, like a
        // download's decoding; a headless run, whose frames take no real time, waits for it in this
        // frame, so a seeded run plays its tracks at the same frames every time.
        const inv::DeferredClip& builtInClip = newOfflineTrack.audioClip;
        builtInClip.prepare();
        inv::Engine* engine = inv::Engine::currentOrNull();
        if (engine && !engine->config().headless)
            co_await inv::WaitUntil{[&builtInClip] { return builtInClip.ready(); }};
        clip = builtInClip.get();
    }
    if (!clip) {
        warnOnce(kNothingToPlay, "Music has no built-in track to play (offlineTracks is empty or without clips)");
        co_await inv::WaitRealSeconds{kRetrySeconds};
        co_return;
    }
    if (offline || builtIn) currentTrack = currentTrack.Parse(newOfflineTrack);
    showTexts();
    inv::AudioSource* source = audioSource.get();
    if (!source) co_return;
    source->clip = clip;
    animateIn();
    source->play();
}

void Music::showTexts() {
    inv::Text* title = trackTitleText.get();
    inv::Text* artist = trackArtistText.get();
    inv::Text* info = trackInfoText.get();
    if (!title || !artist || !info)
        warnOnce(kNoLabels, "the now-playing labels (tags \"Track Title Text\", \"Track Artist Text\", \"Track Info Text\") "
                            "are missing: tracks play without their texts");
    if (title) title->setText(currentTrack.title);
    if (artist) artist->setText(currentTrack.artist);
    if (info) info->setText(currentTrack.info);
}

void Music::animateIn() {
    SongTrackAnimator* animator = SongTrackAnimator::instance.get();
    if (!animator) {
        warnOnce(kNoAnimator, "no now-playing animator: tracks play without the panel");
        return;
    }
    try {
        animator->AnimateIn();
    } catch (const std::exception& e) {
        warnOnce(kNoAnimator, std::string("the now-playing panel can't slide: ") + e.what());
    }
}

namespace inv {

namespace {
std::string member(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    try {
        return fieldjson::text(*it);
    } catch (const FieldError& e) {
        throw FieldError(std::string(key) + ": " + e.what());
    }
}
} // namespace

template <>
struct FieldOps<Music::Track> {
    static void load(Music::Track& v, const Json& j, LoadContext&) {
        if (!j.is_object()) throw FieldError("expected a track {title, artist, info, url}, found " + j.dump());
        v.title = member(j, "title");
        v.artist = member(j, "artist");
        v.info = member(j, "info");
        v.url = member(j, "url");
    }
    static void copy(Music::Track& d, const Music::Track& s, CloneContext&) { d = s; }
};

template <>
struct FieldOps<Music::OfflineTrack> {
    static void load(Music::OfflineTrack& v, const Json& j, LoadContext& ctx) {
        if (!j.is_object())
            throw FieldError("expected a built-in track {title, artist, info, audioClip}, found " + j.dump());
        v.title = member(j, "title");
        v.artist = member(j, "artist");
        v.info = member(j, "info");
        FieldOps<DeferredClip>::load(v.audioClip, j.contains("audioClip") ? j["audioClip"] : Json(), ctx);
    }
    static void copy(Music::OfflineTrack& d, const Music::OfflineTrack& s, CloneContext&) { d = s; }
};

} // namespace inv

void Music::describe(inv::ComponentTypeBuilder<Music>& type) {
    type.field("trackCanvas", &Music::trackCanvas)
        .field("audioMixer", &Music::audioMixer)
        .field("tracks", &Music::tracks)
        .field("offlineTracks", &Music::offlineTracks)
        .field("trackTitleText", &Music::trackTitleText)
        .field("trackArtistText", &Music::trackArtistText)
        .field("trackInfoText", &Music::trackInfoText);
}
