// The background music end to end: the real fetch code against a loopback HTTP server, small
// scenes of tests/fixtures/Music (one-second built-in tracks) and the first level.

#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

#include "music/MainSong.h"
#include "music/Music.h"
#include "music/SongTrackAnimator.h"
#include "platform/audio/AudioModule.h"
#include "platform/core/Time.h"
#include "platform/services/Http.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string onlineMp3() { return fileBytes(harness::fixtures() / "Music" / "Sounds" / "Online.mp3"); }

// Serves a song list and tracks, and every misbehaviour a track or a list can have.
struct MusicServer : loopback::Server {
    int listStatus = 200;
    std::string listBody;
    std::atomic<int> listRequests{0};
    std::atomic<int> trackRequests{0};
    std::mutex mutex;
    std::string userAgent;

    MusicServer() {
        http.Get("/songs.json", [this](const httplib::Request&, httplib::Response& r) {
            ++listRequests;
            r.status = listStatus;
            r.set_content(listBody, "application/json");
        });
        auto track = [this](const httplib::Request& q) {
            ++trackRequests;
            std::lock_guard lock(mutex);
            userAgent = q.get_header_value("User-Agent");
        };
        const std::string mp3 = onlineMp3();
        http.Get("/a.mp3", [track, mp3](const httplib::Request& q, httplib::Response& r) {
            track(q);
            r.set_content(mp3, "audio/mpeg");
        });
        http.Get("/b.mp3", [track, mp3](const httplib::Request& q, httplib::Response& r) {
            track(q);
            r.set_content(mp3, "audio/mpeg");
        });
        http.Get("/error.mp3", [track](const httplib::Request& q, httplib::Response& r) {
            track(q);
            r.status = 500;
            r.set_content("<html><body>Internal Server Error</body></html>", "text/html");
        });
        http.Get("/page.mp3", [track](const httplib::Request& q, httplib::Response& r) {
            track(q);
            r.set_content("<html><body>Not a song</body></html>", "audio/mpeg");
        });
        // The file itself cut short, sent whole with its own length.
        http.Get("/cut.mp3", [track, mp3](const httplib::Request& q, httplib::Response& r) {
            track(q);
            r.set_content(mp3.substr(0, mp3.size() * 2 / 3 + 7), "audio/mpeg");
        });
        // The whole length announced, the connection closed after part of it.
        http.Get("/broken.mp3", [track, mp3](const httplib::Request& q, httplib::Response& r) {
            track(q);
            r.set_content_provider(mp3.size(), "audio/mpeg", [mp3](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;
                sink.write(mp3.data(), mp3.size() / 2);
                return true;
            });
        });
        // Part of the body, then nothing until the server stops.
        http.Get("/stall.mp3", [this, track, mp3](const httplib::Request& q, httplib::Response& r) {
            track(q);
            r.set_content_provider(mp3.size(), "audio/mpeg",
                                   [this, mp3](size_t offset, size_t, httplib::DataSink& sink) {
                                       if (offset == 0) {
                                           sink.write(mp3.data(), mp3.size() / 2);
                                           return true;
                                       }
                                       while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                       return false;
                                   });
        });
        start();
    }
    std::string agent() {
        std::lock_guard lock(mutex);
        return userAgent;
    }
};

std::string listOf(const std::vector<std::pair<std::string, std::string>>& titleAndUrl) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& [title, url] : titleAndUrl)
        items.push_back({{"title", title}, {"artist", "Loopback"}, {"info", "Served by the test"}, {"url", url}});
    return nlohmann::ordered_json{{"Items", items}}.dump(2);
}

harness::Options musicScene(const std::string& scene, const std::string& listUrl) {
    harness::Options o{scene};
    o.resourceDir = harness::fixtures() / "Music";
    o.settings = {{"songListUrl", listUrl}, {"music.stallSeconds", "1"}, {"music.connectTimeoutSeconds", "2"}};
    return o;
}

// Steps frames until `done`, giving loopback transfers wall time; false after `seconds` of wall time.
template <class F>
bool stepUntil(harness::TestSession& s, F done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        s.step();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

Music* player() { return Music::instance.get(); }

// The clip that the music object's source plays now, by name ("" when silent).
std::string playingClip() {
    for (const auto& v : inv::AudioModule::current()->voices())
        if (v.source == "Music" && !v.oneShot) return v.clip;
    return {};
}

bool builtInPlaying() {
    const std::string c = playingClip();
    return c.find("Short A") != std::string::npos || c.find("Short B") != std::string::npos;
}

int countNamed(harness::TestSession& s, const std::string& name) {
    int n = 0;
    for (const auto& o : s.engine().objects()) n += o->name() == name ? 1 : 0;
    return n;
}

int logged(const std::string& message) {
    int n = 0;
    for (const auto& r : inv::Log::history()) n += r.message == message ? 1 : 0;
    return n;
}

} // namespace

TEST(SongList, ReadInOrderLoggedOnceFetchedOncePerLaunchAndTracksAskedWithTheBrowserAgent) {
    MusicServer server;
    server.listBody = listOf({{"First", server.url("/a.mp3")}, {"Second", server.url("/b.mp3")}});
    harness::TestSession s{musicScene("Main Menu", server.url("/songs.json"))};
    ASSERT_TRUE(stepUntil(s, [] { return player() && player()->tracks.size() == 2; }));
    EXPECT_EQ(player()->tracks[0], Music::Track("First", "Loopback", "Served by the test", server.url("/a.mp3")));
    EXPECT_EQ(player()->tracks[1].title, "Second");
    EXPECT_EQ(logged(server.listBody), 1);
    EXPECT_FALSE(player()->isOffline());

    // The first track comes from the scene data (none there: a built-in one), the next from the list.
    ASSERT_TRUE(stepUntil(s, [&] { return server.trackRequests > 0 && player()->playingTrack().url.size(); }));
    ASSERT_TRUE(stepUntil(s, [] { return playingClip().find("/a.mp3") != std::string::npos ||
                                         playingClip().find("/b.mp3") != std::string::npos; }));
    EXPECT_EQ(server.agent(), Music::kUserAgent);
    EXPECT_TRUE(player()->playingTrack().title == "First" || player()->playingTrack().title == "Second");
    EXPECT_EQ(s.label("Track Title")->text(), player()->playingTrack().title);
    EXPECT_EQ(s.label("Track Artist")->text(), "Loopback");

    // Scenes come and go; the list is asked for once.
    inv::SceneLoader::loadScene("Level");
    s.step(30);
    inv::SceneLoader::loadScene("Main Menu");
    s.step(30);
    EXPECT_EQ(server.listRequests.load(), 1);
    EXPECT_EQ(harness::errorsInLog(), "");
}

// Whatever the list does, the music plays (built-in tracks) soon, and the list is asked for once.
TEST(SongList, EveryFailureLeavesTheListAsItWasAndTheMusicPlaying) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* path; // "" : the server's list; else an address of its own
        bool offline;
    };
    const Case cases[] = {
        {"empty list", 200, R"({"Items": []})", "", false},
        {"no Items", 200, "{}", "", false},
        {"records without addresses", 200, R"({"Items": [{"title": "x", "url": ""}]})", "", false},
        {"empty body", 200, "", "", false},
        {"500 page", 500, "<html>Internal Server Error</html>", "", false},
        {"not JSON", 200, "Items: none", "", false},
        {"refused port", 200, "", "refused", true},
        {"stalls", 200, "", "/hang", true},
        {"file address", 200, "", "file:///etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicServer server;
        server.listStatus = c.status;
        server.listBody = c.body;
        std::string url = server.url("/songs.json");
        if (std::string(c.path) == "refused") url = loopback::refusedUrl() + "songs.json";
        else if (std::string(c.path).rfind("/", 0) == 0) url = server.url(c.path);
        else if (*c.path) url = c.path;
        harness::TestSession s{musicScene("Level", url)};
        ASSERT_TRUE(stepUntil(s, [] { return builtInPlaying(); }, 5));
        // Until the list request is over, whatever its end (a stall gives up after 1 s).
        ASSERT_TRUE(stepUntil(s, [] { return inv::HttpModule::current()->pendingCount() == 0; }, 5));
        ASSERT_NE(player(), nullptr);
        EXPECT_TRUE(player()->tracks.empty());
        EXPECT_EQ(player()->isOffline(), c.offline);
        EXPECT_EQ(logged("CONNECTION ERROR!"), c.offline ? 1 : 0);
        if (c.status == 500) {
            EXPECT_EQ(logged(c.body), 1);
        }
        EXPECT_LE(server.listRequests.load(), 1);
        EXPECT_EQ(server.trackRequests.load(), 0);
        ASSERT_TRUE(stepUntil(s, [] { return builtInPlaying(); }, 5));
        EXPECT_EQ(harness::errorsInLog(), "");
    }
}

// The list's body is read whatever the answer's status; one that is no list changes nothing
// (the failure table above: "500 page").
TEST(SongList, AListSentWithAnErrorStatusIsReadAllTheSame) {
    for (int status : {500, 404}) {
        SCOPED_TRACE(status);
        MusicServer server;
        server.listStatus = status;
        server.listBody = listOf({{"First", server.url("/a.mp3")}, {"Second", server.url("/b.mp3")}});
        harness::TestSession s{musicScene("Level", server.url("/songs.json"))};
        ASSERT_TRUE(stepUntil(s, [] { return player() && player()->tracks.size() == 2; }));
        EXPECT_EQ(player()->tracks[1], Music::Track("Second", "Loopback", "Served by the test", server.url("/b.mp3")));
        EXPECT_FALSE(player()->isOffline());
        EXPECT_EQ(logged(server.listBody), 1);
        ASSERT_TRUE(stepUntil(s, [] { return playingClip().find(".mp3") != std::string::npos; }));
        EXPECT_EQ(harness::errorsInLog(), "");
    }
}

// A server that sends the track one byte a second never stalls by the low-speed rule: the
// download's time limit ends it, and a built-in track plays in its place.
TEST(MusicPlayer, ADripFedTrackEndsAtTheDownloadLimitWithABuiltInTrack) {
    MusicServer server;
    server.listBody = listOf({{"Drip", server.url("/drip")}});
    harness::Options o = musicScene("Level", server.url("/songs.json"));
    o.settings = {{"songListUrl", server.url("/songs.json")}, {"music.stallSeconds", "30"}, {"music.downloadSeconds", "2"}};
    harness::TestSession s{o};
    ASSERT_TRUE(stepUntil(s, [] { return player() && player()->tracks.size() == 1; }));
    // The first built-in track ends after a second; the next fetch asks for the dripping one.
    ASSERT_TRUE(stepUntil(s, [] { return player()->playingTrack().title == "Drip" && player()->isGettingSong(); }, 10));
    const std::uint64_t plays = inv::AudioModule::current()->playCount();
    ASSERT_TRUE(stepUntil(s, [&] { return inv::AudioModule::current()->playCount() > plays; }, 15))
        << "the download never ended";
    EXPECT_TRUE(builtInPlaying()) << playingClip();
    EXPECT_TRUE(player()->isOffline());
    EXPECT_FALSE(player()->isGettingSong());
    const std::string title = s.label("Track Title")->text();
    EXPECT_TRUE(title == "Short A" || title == "Short B") << title;
    EXPECT_EQ(inv::HttpModule::current()->pendingCount(), 0u);
    EXPECT_EQ(harness::errorsInLog(), "");
}

// The game ships with no song list: it asks for none, logs no connection error, and its own
// tracks play from the start.
TEST(SongList, TheShippedSettingsAskForNoListAndPlayTheGamesOwnTracks) {
    harness::TestSession menu{harness::game("Main Menu")};
    ASSERT_TRUE(stepUntil(menu, [] { return !playingClip().empty(); }, 5));
    menu.step(120);
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(inv::HttpModule::current()->requestCount(), 0);
    EXPECT_EQ(logged("CONNECTION ERROR!"), 0);
    for (const auto& r : inv::Log::history()) EXPECT_NE(r.type, inv::LogType::Warning) << r.message;
    const std::string title = menu.label("Track Title")->text();
    EXPECT_TRUE(title == "Track 1" || title == "Track 2" || title == "Track 3") << title;
    EXPECT_EQ(harness::errorsInLog(), "");
}

// A track that fails in any way gives way to a built-in track at once; a connection error also
// puts the player offline for good. Either way one request per track played, never one a frame.
TEST(MusicPlayer, EveryTrackFailureEndsTheFetchWithMusicPlayingAndFewRequests) {
    struct Case {
        const char* path;
        bool offline;
    };
    const Case cases[] = {
        {"/error.mp3", false}, {"/page.mp3", false},  {"/cut.mp3", false},    {"/broken.mp3", true},
        {"/stall.mp3", true},  {"file:///etc/passwd", false}, {"refused", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        MusicServer server;
        std::string track = c.path;
        if (track == "refused") track = loopback::refusedUrl() + "x.mp3";
        else if (track.rfind("/", 0) == 0) track = server.url(track);
        server.listBody = listOf({{"Bad", track}});
        harness::TestSession s{musicScene("Level", server.url("/songs.json"))};
        ASSERT_TRUE(stepUntil(s, [] { return player() && player()->tracks.size() == 1; }));
        // The first built-in track ends after a second; the next fetch asks for the bad track.
        const std::uint64_t before = inv::AudioModule::current()->playCount();
        ASSERT_TRUE(stepUntil(s, [&] { return inv::AudioModule::current()->playCount() >= before + 3; }, 15));
        EXPECT_TRUE(builtInPlaying()) << playingClip();
        EXPECT_EQ(player()->isOffline(), c.offline);
        const std::string title = s.label("Track Title")->text();
        EXPECT_TRUE(title == "Short A" || title == "Short B") << title;
        EXPECT_EQ(player()->playingTrack().url, "");
        // Three tracks played: at most one request for each (none once offline).
        const int requests = static_cast<int>(inv::HttpModule::current()->requestCount()) - 1;
        EXPECT_GE(requests, 1);
        EXPECT_LE(requests, c.offline ? 1 : 3);
        EXPECT_EQ(harness::errorsInLog(), "");
    }
}

TEST(MusicPlayer, MusicOffAtWakeRemovesThePlayerAndItsCanvasAndFetchesNothing) {
    MusicServer server;
    server.listBody = listOf({{"First", server.url("/a.mp3")}});
    harness::TestSession s{musicScene("Empty", server.url("/songs.json"))};
    s.step();
    inv::AudioMixer::setFloat("MusicVolume", -80);
    inv::SceneLoader::loadScene("Level");
    s.step(120);
    EXPECT_EQ(countNamed(s, "Music"), 0);
    EXPECT_EQ(countNamed(s, "Now Playing Canvas"), 0);
    EXPECT_EQ(player(), nullptr);
    EXPECT_EQ(inv::HttpModule::current()->requestCount(), 0);
    EXPECT_EQ(inv::AudioModule::current()->playCount(), 0);

    // Switched on, the next scene's player takes its place with a canvas of its own.
    inv::AudioMixer::setFloat("MusicVolume", 0);
    inv::SceneLoader::loadScene("Level");
    ASSERT_TRUE(stepUntil(s, [] { return builtInPlaying(); }, 5));
    EXPECT_EQ(countNamed(s, "Now Playing Canvas"), 1);
    EXPECT_EQ(s.label("Track Title")->text(), player()->playingTrack().title);
}

TEST(MusicPlayer, OnePlayerAndOnePanelCarriedAcrossScenesWithoutARestart) {
    harness::TestSession s{musicScene("Main Menu", loopback::refusedUrl())};
    ASSERT_TRUE(stepUntil(s, [] { return builtInPlaying(); }, 5));
    Music* first = player();
    SongTrackAnimator* animator = SongTrackAnimator::instance.get();
    const std::string clip = playingClip();
    const std::uint64_t plays = inv::AudioModule::current()->playCount();
    for (const char* scene : {"Level", "Main Menu", "Level"}) {
        SCOPED_TRACE(scene);
        inv::SceneLoader::loadScene(scene);
        s.step(2);
        EXPECT_EQ(inv::SceneLoader::activeSceneName(), scene);
        EXPECT_EQ(player(), first);
        EXPECT_EQ(SongTrackAnimator::instance.get(), animator);
        EXPECT_EQ(countNamed(s, "Music"), 1);
        EXPECT_EQ(countNamed(s, "Now Playing Canvas"), 1);
        EXPECT_EQ(countNamed(s, "Now Playing Panel"), 1);
        EXPECT_EQ(playingClip(), clip);
        EXPECT_EQ(inv::AudioModule::current()->playCount(), plays);
        ASSERT_NE(player()->trackTitleText.get(), nullptr);
        EXPECT_EQ(player()->trackTitleText.get()->text(), player()->playingTrack().title);
    }
    // And the music goes on in the new scene.
    ASSERT_TRUE(stepUntil(s, [&] { return inv::AudioModule::current()->playCount() > plays; }, 5));
    EXPECT_EQ(harness::errorsInLog(), "");
}

TEST(MusicPlayer, NoFetchStartsDuringTheGlobalPause) {
    harness::TestSession s{musicScene("Empty", loopback::refusedUrl())};
    s.step();
    inv::AudioListener::setPause(true);
    inv::SceneLoader::loadScene("Level");
    s.step(180);
    ASSERT_NE(player(), nullptr);
    EXPECT_FALSE(player()->isGettingSong());
    EXPECT_EQ(inv::AudioModule::current()->playCount(), 0);
    inv::AudioListener::setPause(false);
    s.step(2);
    EXPECT_TRUE(builtInPlaying());
}

// The first level with the default settings: no song list is asked for, so the game's own
// tracks play with their texts, and the panel keeps its timeline.
TEST(NowPlayingPanel, SlidesInHoldsAndLeavesOnTimeAndFreezesAtTimeScaleZero) {
    harness::TestSession level{harness::game("Level 1")};
    ASSERT_TRUE(stepUntil(level, [] { return !playingClip().empty(); }, 5));
    const std::int64_t start = inv::AudioModule::current()->plays().back().frame;
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(logged("CONNECTION ERROR!"), 0);
    const std::string title = level.label("Track Title")->text();
    EXPECT_TRUE(title == "Track 1" || title == "Track 2" || title == "Track 3") << title;
    EXPECT_EQ(level.label("Track Artist")->text(), "Invertia");
    EXPECT_NE(level.label("Track Info")->text(), "");

    inv::SceneObject* panel = level.anyObject("Now Playing Panel");
    inv::SceneObject* button = level.anyObject("Music Button");
    ASSERT_TRUE(panel && button);
    auto x = [&] { return panel->transform().localPosition().x; };
    auto at = [&](double seconds) { level.step(static_cast<int>(start + seconds * 60 - level.frame())); };

    at(0.5);
    EXPECT_FALSE(button->activeSelf());
    const float midway = x();
    EXPECT_GT(midway, -580);
    EXPECT_LT(midway, -370);
    // Paused: the slide stands still, and goes on from there.
    inv::Time::setTimeScale(0);
    level.step(120);
    EXPECT_FLOAT_EQ(x(), midway);
    inv::Time::setTimeScale(1);
    const std::int64_t frozen = 120;
    auto atShifted = [&](double seconds) {
        level.step(static_cast<int>(start + frozen + seconds * 60 - level.frame()));
    };
    atShifted(1.05);
    EXPECT_NEAR(x(), -370, 0.01);
    EXPECT_FALSE(button->activeSelf());
    atShifted(2.95);
    EXPECT_NEAR(x(), -370, 0.01);
    atShifted(3.5);
    EXPECT_LT(x(), -370);
    EXPECT_GT(x(), -580);
    EXPECT_FALSE(button->activeSelf());
    atShifted(5.05);
    EXPECT_NEAR(x(), -580, 0.01);
    EXPECT_TRUE(button->activeSelf());
    EXPECT_EQ(harness::errorsInLog(), "");
}

TEST(SongList, WrittenAsOneItemsMemberWithEachRecordInItsOwnOrder) {
    const std::vector<Music::Track> one{{"T", "A", "I", "http://x/t.mp3"}};
    EXPECT_EQ(JsonHelper::ToJson(one), R"({"Items":[{"title":"T","artist":"A","info":"I","url":"http://x/t.mp3"}]})");
    EXPECT_EQ(JsonHelper::FromJson<Music::Track>(JsonHelper::ToJson(one, true)), one);
    EXPECT_THROW(JsonHelper::FromJson<Music::Track>(""), std::exception);
    EXPECT_THROW(JsonHelper::FromJson<Music::Track>("[]"), std::exception);
    EXPECT_THROW(JsonHelper::FromJson<Music::Track>(R"({"Items": [{"url": 3}]})"), std::exception);
    const Music::Track parsed = Music::Track("x", "y", "z", "http://u").Parse({"Title", "Artist", "Info", {}});
    EXPECT_EQ(parsed, Music::Track("Title", "Artist", "Info", ""));
}
