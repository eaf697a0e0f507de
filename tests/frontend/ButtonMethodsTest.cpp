// The menu, pause and game-over button handlers and the connectivity probe, in small scenes:
// "Buttons Play" stands for a play scene, "Main Menu" for the menu.

#include "frontend/ButtonMethods.h"

#include "platform/audio/AudioModule.h"
#include "platform/core/Prefs.h"
#include "platform/core/Time.h"
#include "platform/services/Http.h"
#include "run/Player.h"

#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace inv;

namespace {

// Each session made through here gets its own settings, and the refused address as default makes
// the probes fail without a server. A test that needs another answer passes its own URL. The
// options come back by value, so a caller can still change the scene or add a preset before it
// builds the session.
harness::Options play(const std::string& probeUrl = loopback::refusedUrl(), const std::string& scene = "Buttons Play") {
    harness::Options o{scene};
    o.settings = {{"connectivityProbeUrl", probeUrl}, {"advertGameId", "test-game"}};
    return o;
}

// The play scene holds two ButtonMethods, so the object's name picks which one is driven. Nothing
// is checked on the way: the name must exist in the active scene and the object must carry the
// component.
ButtonMethods& buttons(harness::TestSession& s, const std::string& object = "Buttons") {
    return *s.anyObject(object)->getComponent<ButtonMethods>();
}

float mixer(const std::string& name) {
    // A start value that no case expects, so a read that fails without writing cannot pass for a
    // volume of 0 or -80.
    float v = 1234;
    EXPECT_TRUE(AudioMixer::getFloat(name, v));
    return v;
}

bool musicVoicePaused(harness::TestSession& s) {
    for (const auto& v : s.engine().module<AudioModule>()->voices())
        if (v.source == "Music") return v.paused;
    // False alone would satisfy a case that expects running music, so a missing voice is recorded
    // as a failure too.
    ADD_FAILURE() << "the music source plays nothing";
    return false;
}

// Steps with a little real time until every request is answered (or `frames` have passed).
void stepUntilAnswered(harness::TestSession& s, int frames = 3000) {
    // The sleep gives the requests real time, since simulated frames can run far faster than a
    // socket answers. With the default limit that is at least 3 seconds of waiting. Reaching the
    // limit reports nothing here; the caller's own checks must show it.
    for (int i = 0; i < frames && HttpModule::current()->pendingCount() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.step();
    }
}

TEST(ButtonMethodsPause, PausesAndResumesTheTimeThePanelAndTheAudio) {
    struct Case {
        const char* what;
        float timeScale;
        bool panelShown;
        bool paused, panelAfter, audioPaused;
        float timeScaleAfter;
    };
    // In these rows the paused flag, the panel and the audio all turn on whether the panel was
    // shown, while the time scale flips on its own value. The third row tells the two apart: from
    // scale 0 with a hidden panel, the game counts as paused and the scale still goes to 1.
    const std::vector<Case> cases = {
        {"at time scale 1", 1, false, true, true, true, 0},
        {"pressed again", 0, true, false, false, false, 1},
        {"at time scale 0 with the panel hidden", 0, false, false, true, true, 1},
    };
    for (const Case& c : cases) {
        harness::TestSession s{play()};
        // The scene starts up first; the state set below would otherwise be open to change by the
        // components' own start.
        s.step(2);
        SceneObject* panel = s.anyObject("Pause Panel");
        Time::setTimeScale(c.timeScale);
        panel->setActive(c.panelShown);
        AudioListener::setPause(c.panelShown);
        s.step();
        buttons(s).TogglePause();
        EXPECT_EQ(Player::paused, c.paused) << c.what;
        EXPECT_EQ(Time::timeScale(), c.timeScaleAfter) << c.what;
        EXPECT_EQ(panel->activeSelf(), c.panelAfter) << c.what;
        EXPECT_EQ(AudioListener::pause(), c.audioPaused) << c.what;
        // The listener's flag changes within the call, but the voices are read only after another
        // frame.
        s.step();
        EXPECT_EQ(musicVoicePaused(s), c.audioPaused) << c.what << ": the global pause reaches the sources";
    }
}

TEST(ButtonMethodsPause, TheMainMenuButtonResetsTheRunBeforeTheMenuLoads) {
    harness::TestSession s{play()};
    s.step(2);
    // Pausing first gives the reset something to undo: from a fresh scene this leaves the time
    // scale at 0, the flag set and the audio paused.
    buttons(s).TogglePause();
    Player::score = 12.5f;
    ASSERT_TRUE(AudioListener::pause());
    // The run is reset within this call and checked before any step, while the old scene is still
    // the active one.
    buttons(s).LoadMainMenu();
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(Player::score, 0.0f);
    EXPECT_FALSE(Player::paused);
    EXPECT_FALSE(AudioListener::pause());
    EXPECT_EQ(s.engine().activeSceneName(), "Buttons Play") << "the menu loads at the end of the frame";
    s.step();
    EXPECT_EQ(s.engine().activeSceneName(), "Main Menu");
}

TEST(ButtonMethodsSound, TheTogglesFollowTheIconAndItsOffTextAsTheyStand) {
    struct Case {
        const char* what;
        bool music;
        bool panelShown, iconBefore, offBefore;
        bool iconAfter, offAfter;
        float stored;
    };
    // The stored value is 0 only where the icon ends up truly visible, otherwise -80. Under the
    // hidden panel the icon's own flag turns from false to true, yet it stays invisible, so -80 is
    // stored. The off texts differ: the music one flips its own flag, the effects one becomes the
    // opposite of the icon's new flag.
    const std::vector<Case> cases = {
        {"music, both shown", true, true, true, true, false, false, -80},
        {"effects, both shown", false, true, true, true, false, true, -80},
        {"music, both hidden", true, true, false, false, true, true, 0},
        {"effects, both hidden", false, true, false, false, true, false, 0},
        {"music under a hidden parent", true, false, false, true, true, false, -80},
        {"effects under a hidden parent", false, false, false, true, true, false, -80},
    };
    for (const Case& c : cases) {
        harness::TestSession s{play()};
        s.step(2);
        s.anyObject("Pause Panel")->setActive(c.panelShown);
        SceneObject* icon = s.anyObject(c.music ? "Music Icon" : "Sound Icon");
        SceneObject* off = s.anyObject(c.music ? "Music Off Text" : "Sound Off Text");
        icon->setActive(c.iconBefore);
        off->setActive(c.offBefore);
        if (c.music) buttons(s).ToggleMusicVolume();
        else buttons(s).ToggleFXVolume();
        const std::string key = c.music ? "MusicVolume" : "SFXVolume";
        EXPECT_EQ(icon->activeSelf(), c.iconAfter) << c.what;
        EXPECT_EQ(off->activeSelf(), c.offAfter) << c.what;
        // The fallback of 99 is no valid result in the table, so a key that was never stored fails
        // the check.
        EXPECT_EQ(Prefs::getFloat(key, 99), c.stored) << c.what;
        EXPECT_EQ(mixer(key), c.stored) << c.what;
        EXPECT_EQ(mixer(c.music ? "SFXVolume" : "MusicVolume"), 0.0f) << c.what << ": the other one stays";
    }
}

TEST(ButtonMethodsSound, TheMenuCarriesTheStoredSettingsIntoTheMixerWhichKeepsThemAcrossLoads) {
    {
        harness::TestSession first{"Main Menu"};
        first.step(2);
        EXPECT_EQ(Prefs::getFloat("MusicVolume", 99), 0.0f) << "a first launch stores 0";
        EXPECT_EQ(Prefs::getFloat("SFXVolume", 99), 0.0f);
        EXPECT_TRUE(first.anyObject("Music Icon")->activeSelf()) << "untouched";
        EXPECT_FALSE(first.anyObject("Music Off Text")->activeSelf());
        EXPECT_TRUE(first.anyObject("Button Audio")->getComponent<AudioSource>()->ignoreListenerPause);
        EXPECT_EQ(HttpModule::current()->requestCount(), 0) << "no probe in the main menu";
    }
    // Reusing the play options keeps a probe URL configured, so the request count of 0 below comes
    // from the menu sending none.
    harness::Options o = play();
    o.scene = "Main Menu";
    // The two volumes differ on purpose: a mix-up of music and effects would show in the mixer and
    // in the icons.
    o.preset = [](PreferenceStore& store) {
        store.setFloat("MusicVolume", -80);
        store.setFloat("SFXVolume", 0);
    };
    harness::TestSession s{o};
    s.step(2);
    EXPECT_EQ(mixer("MusicVolume"), -80.0f);
    EXPECT_FALSE(s.anyObject("Music Icon")->activeSelf());
    EXPECT_TRUE(s.anyObject("Music Off Text")->activeSelf());
    EXPECT_TRUE(s.anyObject("Sound Icon")->activeSelf());
    EXPECT_FALSE(s.anyObject("Sound Off Text")->activeSelf());
    EXPECT_EQ(HttpModule::current()->requestCount(), 0);

    // A play scene after the menu: the mixer still holds the values, and its toggles show them.
    s.engine().requestSceneLoad("Buttons Play");
    s.step(2);
    EXPECT_EQ(mixer("MusicVolume"), -80.0f);
    EXPECT_EQ(mixer("SFXVolume"), 0.0f);
    EXPECT_FALSE(s.anyObject("Music Icon")->activeSelf());
    EXPECT_TRUE(s.anyObject("Music Off Text")->activeSelf());
    // This is the hidden-parent case of the toggle table: the icon's own flag becomes true, but
    // the closed panel keeps it invisible, so -80 is stored again and the reload finds it there.
    buttons(s).ToggleMusicVolume();
    s.engine().requestSceneLoad("Buttons Play");
    s.step(2);
    EXPECT_EQ(mixer("MusicVolume"), -80.0f) << "the toggle's icon sits under the hidden pause panel";
}

TEST(ButtonMethodsInstance, TheFirstToStartIsTheInstanceAndAnyDestroyedOneEmptiesIt) {
    harness::TestSession s{play()};
    s.step(2);
    EXPECT_EQ(ButtonMethods::instance.get(), &buttons(s));
    // The destroyed component is not the instance, yet the pointer is emptied, and the surviving
    // "Buttons" does not take it back. Code that uses the instance must expect null while a
    // ButtonMethods still exists.
    destroy(s.anyObject("Second Buttons"));
    s.step();
    EXPECT_EQ(ButtonMethods::instance.get(), nullptr);
    EXPECT_NE(s.anyObject("Buttons"), nullptr);

    s.engine().requestSceneLoad("Main Menu");
    s.step(2);
    EXPECT_EQ(ButtonMethods::instance.get(), &buttons(s, "Menu Buttons"));
    ButtonMethods::instance->CheckLevel();
    EXPECT_TRUE(s.anyObject("Lock Hint")->activeSelf()) << "nothing stored reads as 0";
}

TEST(ConnectivityProbe, HidesTheLayoutOnAConnectionErrorOrAStatusOf400OrMore) {
    loopback::Server server;
    // Answers with whatever status the path names, so "/status/404" gives 404.
    server.http.Get("/status/(\\d+)", [](const httplib::Request& q, httplib::Response& r) { r.status = std::stoi(q.matches[1]); });
    server.http.Get("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/status/200"); });
    server.start();
    struct Case {
        std::string url;
        bool layoutStays;
    };
    // 399 and 400 pin the boundary from both sides. The redirect counts by where it ends, at 200,
    // and not by its own status.
    const std::vector<Case> cases = {
        {loopback::refusedUrl(), false},    {server.url("/status/404"), false}, {server.url("/status/500"), false},
        {server.url("/status/200"), true},  {server.url("/status/204"), true},  {server.url("/moved"), true},
        {server.url("/status/399"), true},  {server.url("/status/400"), false},
    };
    for (const Case& c : cases) {
        harness::TestSession s{play(c.url)};
        s.step(2);
        EXPECT_EQ(HttpModule::current()->requestCount(), 2) << "one probe per ButtonMethods";
        stepUntilAnswered(s);
        // One more frame, so the check does not depend on the layout changing in the very step
        // that clears the pending count.
        s.step();
        EXPECT_EQ(s.anyObject("Horizontal Layout")->activeSelf(), c.layoutStays) << c.url;
        // A failed probe is an ordinary outcome: it hides the layout without logging an error.
        EXPECT_TRUE(harness::errorsInLog().empty()) << c.url << ": " << harness::errorsInLog();
    }
}

TEST(ConnectivityProbe, AnUnansweredProbeLeavesTheLayoutAndALeftSceneHearsNothing) {
    // Declared before the session, so it is destroyed after it and outlives the requests still
    // open.
    loopback::Server server;
    server.start();
    harness::TestSession s{play(server.url("/hang"))};
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.step();
    }
    EXPECT_TRUE(s.anyObject("Horizontal Layout")->activeSelf());
    // Both probes still open proves that the layout was judged without an answer, not after a good
    // one.
    EXPECT_EQ(HttpModule::current()->pendingCount(), 2u);

    s.engine().requestSceneLoad("Main Menu");
    s.step();
    EXPECT_EQ(HttpModule::current()->pendingCount(), 0u) << "the probes went with their components";
    // Further frames in the menu give anything left of the dropped probes a chance to surface as a
    // logged error.
    s.step(20);
    EXPECT_TRUE(harness::errorsInLog().empty()) << harness::errorsInLog();
}

TEST(ConnectivityProbe, TheGameProbesAPublicHttpsSiteWhichTheTestsNeverReach) {
    const std::filesystem::path settings =
        std::filesystem::path(INVERTIA_TEST_FIXTURES).parent_path().parent_path() / "resources" / "Settings.json";
    // A missing file or key makes the JSON library throw, which fails the test.
    std::ifstream in(settings);
    const std::string url = Json::parse(in).at("connectivityProbeUrl").get<std::string>();
    const std::string scheme = "https://";
    // Fatal, because the host is cut out at the length of this prefix.
    ASSERT_EQ(url.rfind(scheme, 0), 0u) << url;
    // The host runs from offset 8 to the first colon, slash or question mark. With none of them
    // the search gives npos, and the count is still large enough to take the rest of the string.
    const std::string host = url.substr(scheme.size(), url.find_first_of(":/?", scheme.size()) - scheme.size());
    EXPECT_NE(host.find('.'), std::string::npos) << "a name on the internet: " << host;
    EXPECT_NE(host.find_first_not_of("0123456789."), std::string::npos) << "a name, not an address: " << host;
    EXPECT_EQ(host.find_first_of("[]"), std::string::npos) << host;
    // The size check must come first: for a host shorter than the ending, the subtraction would
    // wrap round and compare would throw.
    for (const char* local : {"localhost", ".local", ".internal", ".test", ".invalid", ".example", ".lan"})
        EXPECT_FALSE(host.size() >= std::strlen(local) && host.compare(host.size() - std::strlen(local), std::string::npos, local) == 0)
            << host << " ends in " << local;

    // A level of the game in a test goes to the refused loopback address instead, and with no
    // answer the layout is hidden, as on a device without a network.
    harness::TestSession level{harness::game("Level 1")};
    level.step(2);
    stepUntilAnswered(level, 600);
    level.step();
    for (const std::string& asked : HttpModule::current()->requestedUrls())
        EXPECT_EQ(asked.rfind("http://127.0.0.1", 0), 0u) << asked;
    EXPECT_FALSE(level.anyObject("Horizontal Layout")->activeSelf());
}

} // namespace
