#pragma once
// The background-music player. Whenever its audio source is silent, the global audio pause is
// off and no fetch is under way, it fetches one track whole (a random record of the song list,
// or a built-in track once the network has proved unreachable), writes its texts into the
// now-playing canvas, slides the now-playing panel in and plays it. The music object (this
// player, its MainSong keeper and its audio source) lives across scene loads.
//
// A fetch that fails in any way other than a connection error (an error status, a body that
// is not whole MPEG audio, an address that is not http or https, a body over the cap) plays
// the built-in track drawn for it instead, so the music never stops and a bad list costs one
// request per track played, never one per frame. Every download has a time limit
// (music.downloadSeconds) beside its connect and stall time-outs; running over it is a
// connection error like the others. An empty songListUrl asks for no list at all.

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace inv {
class Canvas;
class Text;
} // namespace inv

class Music : public inv::Component {
public:
    // One built-in track, from the scene data. Its clip is decoded the first time it is drawn.
    struct OfflineTrack {
        std::string title;
        std::string artist;
        std::string info;
        inv::DeferredClip audioClip;
    };
    // One record of the song list; an empty url marks a track made from a built-in one.
    struct Track {
        std::string title;
        std::string artist;
        std::string info;
        std::string url;

        Track() = default;
        Track(std::string _title, std::string _artist, std::string _info, std::string _url);
        Track Parse(const OfflineTrack& offlineTrack) const;
        bool operator==(const Track&) const = default;
    };

    static inline inv::Ref<Music> instance;
    // A now-playing canvas has been kept across scene loads; never cleared in a process.
    static inline bool canvasExists = false;

    inv::Ref<inv::Canvas> trackCanvas;
    inv::AudioMixer audioMixer;
    std::vector<Track> tracks;
    std::vector<OfflineTrack> offlineTracks;
    inv::Ref<inv::Text> trackTitleText;
    inv::Ref<inv::Text> trackArtistText;
    inv::Ref<inv::Text> trackInfoText;

    void onWake() override;
    void onEnable() override;
    void onDisable() override;
    void onStart() override;
    void onFrame() override;

    // For tests and the report.
    bool isOffline() const { return offline; }
    bool isGettingSong() const { return gettingSong; }
    const Track& playingTrack() const { return currentTrack; }

    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/55.0.2883.87 Safari/537.36";

    static void describe(inv::ComponentTypeBuilder<Music>& type);

private:
    inv::Routine GetSongList();
    inv::Routine GetSongFromServer();
    void OnSceneLoaded(const std::string& scene);
    void findTexts();
    void showTexts();
    void animateIn();
    void warnOnce(std::uint8_t kind, const std::string& message);

    // Clears `gettingSong` when a fetch ends, however it ends.
    struct FetchFlag {
        inv::Ref<Music> player;
        ~FetchFlag();
    };
    bool drawOnlineTrack();

    inv::Ref<inv::AudioSource> audioSource;
    Track currentTrack;
    float volume = 0;
    bool gettingSong = false;
    bool offline = false;
    bool leaving = false; // removed at wake (a copy, or the music off): it starts nothing
    std::uint64_t sceneLoadedListener = 0;
    // The track draws use a stream of their own: how many there are depends on the network,
    // and they must not move the track layout of a seeded run.
    inv::Random::Stream draws{0x4D75736963ull};
    std::uint8_t warned = 0; // the kinds of scene-data trouble already logged by this player
};

#include "music/JsonHelper.h"

// The song list's element type (defined in JsonHelper.cpp).
template <>
std::vector<Music::Track> JsonHelper::FromJson<Music::Track>(const std::string& json);
template <>
std::string JsonHelper::ToJson<Music::Track>(const std::vector<Music::Track>& array);
template <>
std::string JsonHelper::ToJson<Music::Track>(const std::vector<Music::Track>& array, bool prettyPrint);
