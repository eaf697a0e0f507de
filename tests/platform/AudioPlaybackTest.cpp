// Sources, one-shots, the listener pause and the mixer, in headless sessions on the
// silent output, which plays in real (unscaled) frame time and writes down every play.

#include "platform/core/FieldReflection.h"
#include "tests/support/Harness.h"

#include "platform/audio/Audio.h"
#include "platform/audio/AudioModule.h"
#include "platform/core/Input.h"
#include "platform/core/SceneFile.h"
#include "platform/core/Time.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <fstream>

using namespace inv;
using harness::FixtureSession;

namespace {

// Plays its sound once on a source whenever a touch begins, as the runner's flip does.
class TapSound : public Component {
public:
    std::shared_ptr<AudioClip> sound;
    float volume = 1;
    // The scene must fill this in: onFrame() goes through it without a check as soon as a touch
    // begins.
    Ref<AudioSource> source;
    // A touch is in the phase Began for one frame only, so holding the finger down does not repeat
    // the sound. Only the first touch is looked at.
    void onFrame() override {
        if (Input::touchCount() > 0 && Input::getTouch(0).phase == TouchPhase::Began) source->playOneShot(sound, volume);
    }
    // The names given here are the ones scene data uses to set the fields, so renaming one means
    // changing the fixture scene too.
    static void describe(ComponentTypeBuilder<TapSound>& type) {
        type.field("sound", &TapSound::sound).field("volume", &TapSound::volume).field("source", &TapSound::source);
    }
};

// Holds the mixer as the sound toggles do, and switches sound effects off.
class MixerUser : public Component {
public:
    AudioMixer audioMixer;
    // This reaches the same levels as the static AudioMixer::setFloat, so the change is heard
    // everywhere and not just through this component. At -80 dB a group is fully silent.
    void SoundOff() { audioMixer.setFloat("SFXVolume", -80); }
    static void describe(ComponentTypeBuilder<MixerUser>& type) {
        type.field("audioMixer", &MixerUser::audioMixer).method("SoundOff", &MixerUser::SoundOff);
    }
};

// The audio fixture scene: a runner with a tap sound (SFX), the button source that ignores
// the pause (SFX) and looping music that starts by itself (Music).
struct AudioScene : FixtureSession {
    AudioScene() : FixtureSession("Audio") {}
    AudioModule& audio() { return *engine().module<AudioModule>(); }
    // The object must exist and carry an AudioSource, since neither pointer is checked. The
    // reference belongs to the loaded scene, so fetch it again after loading another.
    AudioSource& source(const std::string& object) {
        return *harness::anyObject(engine(), object)->getComponent<AudioSource>();
    }
    std::shared_ptr<AudioClip> beep() { return AudioClip::load("Sounds/FX/Beep"); }
    // The sounding voices of a source's object.
    std::vector<AudioVoiceInfo> voicesOf(const std::string& object) {
        // Holds copies, so the result shows the voices as they were at the call; ask again after
        // stepping.
        std::vector<AudioVoiceInfo> out;
        for (auto& v : audio().voices())
            if (v.source == object) out.push_back(v);
        return out;
    }
};

// Length of one frame in seconds at 60 frames per second, the step the silent output advances by.
constexpr double kFrame = 1.0 / 60.0;

} // namespace

// Outside the unnamed namespace so that other source files can call it. It has to run before a
// scene that names these two component types is parsed.
void registerAudioTestComponents() {
    inv::registerComponentType<TapSound>("TapSound");
    inv::registerComponentType<MixerUser>("MixerUser");
}

TEST(Audio, OneShotsAreRecordedWithTheirVolumeGroupAndFrame) {
    AudioScene s;
    EXPECT_STREQ(s.audio().backendName(), "silent");
    // The touch goes down in frame 3 and up in frame 4, so TapSound fires exactly once, in frame
    // 3.
    s.session->addScriptedEvents(parseInputScript("3 down 10 10\n4 up 10 10\n", "taps"));
    s.step(5);
    s.source("Button Audio").playOneShot(s.beep(), 0.5f);
    // The null clip must leave no record either, which is why three plays are expected below and
    // not four.
    s.source("Runner").playOneShot(nullptr, 1.0f); // a clip that failed to load: nothing plays
    s.step(1);

    const auto& plays = s.audio().plays();
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[0].clip, "Tone") << "the music plays by itself when the scene loads";
    EXPECT_EQ(plays[0].frame, 0);
    EXPECT_EQ(plays[0].group, "Music");
    EXPECT_TRUE(plays[0].loop);
    EXPECT_FALSE(plays[0].oneShot);

    EXPECT_EQ(plays[1].clip, "Beep");
    EXPECT_EQ(plays[1].source, "Runner");
    EXPECT_EQ(plays[1].group, "SFX");
    EXPECT_EQ(plays[1].frame, 3);
    EXPECT_TRUE(plays[1].oneShot);
    EXPECT_FLOAT_EQ(plays[1].volume, 0.4f);
    // 0.4 from the tap times 0.8 from the Runner's source is 0.32; the SFX group is at 0 dB and
    // changes nothing.
    EXPECT_FLOAT_EQ(plays[1].effectiveVolume, 0.4f * 0.8f) << "one-shot volume times the source's";
    EXPECT_NEAR(plays[1].time, 3 * kFrame, 1e-6);

    EXPECT_EQ(plays[2].source, "Button Audio");
    EXPECT_FLOAT_EQ(plays[2].effectiveVolume, 0.5f);
    // Started between steps, after frame 5 has run and before frame 6, so it is stamped with frame
    // 5.
    EXPECT_EQ(plays[2].frame, 5);

    const Json report = s.session->report()["state"]["audio"];
    EXPECT_EQ(report["backend"], "silent");
    EXPECT_EQ(report["playCount"], 3);
    ASSERT_EQ(report["recentPlays"].size(), 3u);
    EXPECT_EQ(report["recentPlays"][1]["frame"], 3);
    EXPECT_EQ(report["recentPlays"][1]["source"], "Runner");
    EXPECT_EQ(report["mixer"]["SFXVolume"], 0.0);
    // At frame 6 the tap's Beep has sounded for about 3 frames of its 15 and the button's for one.
    ASSERT_EQ(report["playing"].size(), 3u) << "the music and both 0.25 s one-shots still sound";
    EXPECT_EQ(report["playing"][1]["clip"], "Beep");
}

TEST(Audio, LoopingSourcesKeepPlayingOthersStopAfterTheirLength) {
    AudioScene s;
    AudioSource& music = s.source("Music");     // Tone, 0.5 s, looping
    AudioSource& button = s.source("Button Audio"); // Beep, 0.25 s (5512 samples at 22,050 Hz)
    Time::setTimeScale(0); // a paused game: audio still runs on real time
    button.play();
    // 14 frames are 0.233 s, just short of Beep's 0.25 s, so the next frame is the one that ends
    // it.
    s.step(14);
    EXPECT_TRUE(button.isPlaying());
    EXPECT_NEAR(button.time(), 14 * kFrame, 1e-4);
    s.step(1);
    EXPECT_FALSE(button.isPlaying()) << "15 frames are 0.25 s: the clip has played out";
    // A clip that has played out reports time 0, not its length.
    EXPECT_EQ(button.time(), 0.0f);

    // Brings the total to 60 frames since the scene was loaded, which is when the music began.
    s.step(60 - 15);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_NEAR(music.time(), 0.0, 1e-3) << "one second of a 0.5 s loop: back at its start";
    s.step(6);
    EXPECT_NEAR(music.time(), 0.1, 1e-3);

    music.play();
    EXPECT_EQ(music.time(), 0.0f) << "Play starts over from the beginning";
    EXPECT_EQ(s.voicesOf("Music").size(), 1u) << "and does not stack a second voice";

    // A one-shot is added first so that stop() has two sounds to end: had it ended only the clip,
    // isPlaying() would still be true.
    music.playOneShot(s.beep());
    music.stop();
    EXPECT_FALSE(music.isPlaying()) << "Stop ends the clip and the one-shots";
    // Started again so that there is a voice for the deactivation to silence.
    music.play();
    harness::anyObject(s.engine(), "Music")->setActive(false);
    EXPECT_TRUE(s.voicesOf("Music").empty()) << "a source that goes inactive falls silent";
    // The time scale is static, so it is put back by hand at the end.
    Time::setTimeScale(1);
}

TEST(Audio, TheListenerPauseHoldsEverySourceThatDoesNotIgnoreIt) {
    AudioScene s;
    AudioSource& music = s.source("Music");
    AudioSource& runner = s.source("Runner");
    AudioSource& button = s.source("Button Audio");
    s.step(6);
    runner.playOneShot(s.beep());
    s.step(3);
    // The music is now at 9/60 s and the first one-shot at 3/60 s: the positions they must keep
    // during the pause.
    const float musicAt = music.time();

    AudioListener::setPause(true);
    EXPECT_TRUE(AudioListener::pause());
    runner.playOneShot(s.beep()); // started during the pause: starts paused
    button.play();                // ignores the pause
    // 30 frames are 0.5 s, twice the length of Beep, so a sound that ran on through the pause
    // would be over.
    s.step(30);
    EXPECT_FLOAT_EQ(music.time(), musicAt) << "the music holds still";
    EXPECT_TRUE(music.isPlaying()) << "a paused source still counts as playing";
    const auto held = s.voicesOf("Runner");
    ASSERT_EQ(held.size(), 2u) << "both one-shots wait";
    EXPECT_NEAR(held[0].time, 3 * kFrame, 1e-4);
    EXPECT_EQ(held[1].time, 0.0);
    EXPECT_TRUE(held[0].paused && held[1].paused);
    EXPECT_FALSE(button.isPlaying()) << "the ignoring source played its 0.25 s out during the pause";
    EXPECT_TRUE(s.audio().plays().back().clip == "Beep" && !s.audio().plays().back().startedPaused);
    // The records are, in order, the music, the one-shot before the pause, the one-shot during it
    // and the button. Index 2 is therefore the one that had to start paused.
    EXPECT_TRUE(s.audio().plays()[2].startedPaused);
    EXPECT_TRUE(s.session->report()["state"]["audio"]["listenerPaused"]);

    AudioListener::setPause(false);
    s.step(6);
    EXPECT_NEAR(music.time(), musicAt + 6 * kFrame, 1e-4);
    // 12 frames since the pause ended: with its 3 from before, the first one-shot has had its 15
    // frames, while the second has had 12.
    s.step(12 - 6);
    EXPECT_EQ(s.voicesOf("Runner").size(), 1u) << "the first one-shot ends after 0.25 s of play, pause not counted";
    // The second one-shot now has its 15 frames as well, so nothing is left sounding on the
    // Runner.
    s.step(3);
    EXPECT_FALSE(runner.isPlaying());

    // A source may stop ignoring the pause while it plays.
    button.play();
    AudioListener::setPause(true);
    // Changed after play(), so the flag has to be read while the voice runs and not only when it
    // starts. No frame has run in between, hence the time of exactly 0 below.
    button.ignoreListenerPause = false;
    // More than the 15 frames Beep needs: if the pause did not hold it, it would have ended.
    s.step(20);
    EXPECT_TRUE(button.isPlaying());
    EXPECT_EQ(button.time(), 0.0f);
    // The listener pause is static like the time scale, so it is lifted before the test ends.
    AudioListener::setPause(false);
}

TEST(Audio, MixerParametersSetTheLoudnessOfTheirGroups) {
    AudioScene s;
    AudioSource& button = s.source("Button Audio");
    button.volume = 0.5f;
    // Looping keeps the voice alive for the whole test; the lambdas below use at(0), which throws
    // when the object has no voice.
    button.loop = true;
    button.play();
    auto sfx = [&] { return s.voicesOf("Button Audio").at(0).effectiveVolume; };
    auto music = [&] { return s.voicesOf("Music").at(0).effectiveVolume; };

    struct Case { float dB; float gain; };
    // Gain is 10 to the power dB/20, so -20 dB gives 0.1 and -6.0206 dB gives 0.5. From -80 dB
    // down the result is 0, not the small number the formula would give, and a value that is not a
    // number also counts as silence.
    for (Case c : {Case{-80, 0}, Case{-100, 0}, Case{0, 1}, Case{-6.0206f, 0.5f}, Case{-20, 0.1f},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        ASSERT_TRUE(AudioMixer::setFloat("SFXVolume", c.dB));
        EXPECT_NEAR(sfx(), 0.5f * c.gain, 1e-4) << c.dB << " dB";
        EXPECT_FLOAT_EQ(music(), 0.5f) << "the music group is not touched";
    }
    AudioMixer::setFloat("SFXVolume", -80);
    s.source("Runner").playOneShot(s.beep());
    // Compared exactly: the tolerance used in the loop above would also accept the tiny gain of
    // 0.0001 that the formula gives for -80 dB.
    EXPECT_EQ(s.audio().plays().back().effectiveVolume, 0.0f) << "a sound started while its group is off is silent";

    // A value no parameter has, so the check below shows that getFloat really wrote to it.
    float value = 123;
    EXPECT_TRUE(AudioMixer::getFloat("SFXVolume", value));
    EXPECT_EQ(value, -80.0f);
    EXPECT_FALSE(AudioMixer::getFloat("Volume", value));
    EXPECT_EQ(value, -80.0f) << "an unknown name leaves the value alone";
    EXPECT_FALSE(AudioMixer::setFloat("sfxvolume", 0)) << "names are exact";

    // The values belong to the game, not to a scene.
    AudioMixer::setFloat("MusicVolume", -80);
    // The `button` reference is not used from here on. music() looks its voice up by object name
    // at each call, so it finds the one in the newly loaded scene.
    s.engine().loadSceneNow("Audio");
    s.step(1);
    EXPECT_TRUE(AudioMixer::getFloat("MusicVolume", value));
    EXPECT_EQ(value, -80.0f);
    EXPECT_EQ(music(), 0.0f) << "the new scene's music starts silenced";
    AudioMixer::setFloat("MusicVolume", 0);
    EXPECT_FLOAT_EQ(music(), 0.5f) << "and is heard again at 0 dB";
    EXPECT_EQ(s.session->report()["state"]["audio"]["mixer"]["MusicVolume"], 0.0);

    // A scene names the mixer by its name; another name is a mistake in the scene.
    auto scene = [](const char* mixer) {
        return std::string(R"({"objects": [{"name": "Menu", "components": [{"type": "MixerUser", "fields": {"audioMixer": )") +
               mixer + "}}]}]}";
    };
    auto built = SceneFile::parseScene(s.engine(), scene(R"("Mixer")"), "inline");
    // SFXVolume was still at -80 from before, so it is raised first; otherwise SoundOff() could do
    // nothing and the check would pass.
    AudioMixer::setFloat("SFXVolume", 0);
    built.objects[0]->getComponent<MixerUser>()->SoundOff();
    EXPECT_TRUE(AudioMixer::getFloat("SFXVolume", value));
    EXPECT_EQ(value, -80.0f);
    try {
        SceneFile::parseScene(s.engine(), scene(R"("Other Mixer")"), "inline");
        ADD_FAILURE() << "an unknown mixer was taken";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("no audio mixer named \"Other Mixer\""), std::string::npos) << e.what();
    }
}

TEST(Audio, MixerGroupsMayComeFromData) {
    harness::TempDir dir;
    std::filesystem::create_directories(dir / "Scenes");
    std::filesystem::create_directories(dir / "Audio");
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // completely written before the session reads them.
    std::ofstream(dir / "Scenes" / "One.json")
        << R"({"objects": [{"name": "Bell", "components": [{"type": "AudioSource", "fields": {"outputGroup": "UI"}}]}]})";
    std::ofstream(dir / "Audio" / "Mixer.json") << R"({"name": "Main", "groups": [
        {"name": "Master", "parameter": "MasterVolume"},
        {"name": "SFX", "parent": "Master", "parameter": "SFXVolume"},
        {"name": "UI", "parent": "SFX", "volume": -6.0206}]})";
    RunOptions o = harness::fixtureOptions(dir, "One");
    // The session must take its resources from the temporary directory, where it finds
    // Audio/Mixer.json.
    o.resourceDir = dir.path();
    Session session(o);
    EXPECT_EQ(AudioMixer::name(), "Main");
    // UI's own -6.0206 dB gives 0.5, and its parents SFX and Master are at full level.
    EXPECT_NEAR(AudioMixer::groupGain("UI"), 0.5f, 1e-4);
    AudioMixer::setFloat("MasterVolume", -6.0206f);
    // Gains multiply up the chain: 0.5 for UI, 1 for SFX and 0.5 for Master make 0.25. One silent
    // parent therefore makes the whole product 0, as the next step shows.
    EXPECT_NEAR(AudioMixer::groupGain("UI"), 0.25f, 1e-4) << "a group is as loud as its parents let it be";
    AudioMixer::setFloat("SFXVolume", -80);
    EXPECT_EQ(AudioMixer::groupGain("UI"), 0.0f);
    float unused;
    EXPECT_FALSE(AudioMixer::getFloat("MusicVolume", unused)) << "only what the data exposes";

    struct Case { const char* json; const char* expected; };
    // The rules for the data: at least one group, with the root first and without a parent;
    // parents that are listed; unique group names; volumes as numbers; and no parameter name
    // exposed twice. The JSON goes straight to the parser, so no files are needed.
    for (Case c : {Case{R"({"groups": []})", "root group first"},
                   Case{R"({"groups": [{"name": "A"}, {"name": "B", "parent": "C"}]})", "parent \"C\" is not listed"},
                   Case{R"({"groups": [{"name": "A"}, {"name": "A", "parent": "A"}]})", "two groups are named \"A\""},
                   Case{R"({"groups": [{"name": "A", "parent": "B"}]})", "the root"},
                   Case{R"({"groups": [{"name": "A", "volume": "loud"}]})", "number of dB"},
                   Case{R"({"groups": [{"name": "A", "parameter": "V"}, {"name": "B", "parent": "A", "parameter": "V"}]})",
                        "two groups expose \"V\""}}) {
        try {
            MixerState::fromJson(Json::parse(c.json), "Mixer.json");
            ADD_FAILURE() << c.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST(Audio, SourcesThatCannotPlaySaySo) {
    AudioScene s;
    AudioSource& button = s.source("Button Audio");
    // play() on a disabled source starts nothing and leaves a message in the log instead of
    // throwing.
    button.setEnabled(false);
    button.play();
    EXPECT_FALSE(button.isPlaying());
    ASSERT_FALSE(Log::history().empty());
    EXPECT_NE(Log::history().back().message.find("can't play"), std::string::npos);

    SceneObject& stray = s.engine().createObject("Stray");
    AudioSource& lost = stray.addComponent<AudioSource>();
    lost.outputGroup = "Voices";
    lost.clip = s.beep();
    lost.playOnWake = true;
    // The fields were set after the component was added, so the object is switched off and on to
    // make the source enable again with its clip and playOnWake in place.
    stray.setActive(false);
    stray.setActive(true); // enabled again: plays on awake, through Master
    EXPECT_NE(Log::history().back().message.find("no mixer group \"Voices\""), std::string::npos)
        << Log::history().back().message;
    EXPECT_TRUE(lost.isPlaying());
    // An unknown group does not silence the source: it plays at full level, and only the log tells
    // of the wrong name.
    EXPECT_FLOAT_EQ(s.audio().plays().back().effectiveVolume, 1.0f);
}

TEST(Audio, ThePlayHistoryKeepsTheLatestPlaysInOrderOnceFull) {
    AudioScene s;
    AudioSource& runner = s.source("Runner");
    // One play a frame, so each play's frame names it; the music's play at frame 0 comes first.
    const std::size_t extra = 10;
    // Ten more plays than the history holds, plus the music's own. With a capacity of 4 there
    // would be 14 frames, and the plays of frames 11 to 14 would be left.
    for (std::size_t i = 0; i < AudioModule::kPlayHistory + extra; ++i) {
        s.step();
        runner.playOneShot(s.beep(), 1.0f);
    }
    const auto& plays = s.audio().plays();
    ASSERT_EQ(plays.size(), AudioModule::kPlayHistory);
    // The counter covers all plays since the start, including those dropped from the history; the
    // extra 1 is the music.
    EXPECT_EQ(s.audio().playCount(), AudioModule::kPlayHistory + extra + 1);
    const std::int64_t last = s.engine().clock().frameCount;
    EXPECT_EQ(plays.back().frame, last);
    EXPECT_EQ(plays.front().frame, last - static_cast<std::int64_t>(AudioModule::kPlayHistory) + 1)
        << "the oldest plays, the music's among them, made room";
    std::int64_t expected = plays.front().frame;
    // The expected frame goes up by one per entry, so a gap, a repeat or a wrong order each fail
    // here.
    for (const AudioPlay& p : plays) EXPECT_EQ(p.frame, expected++) << "oldest first, none lost or repeated";
    // Indexing must follow the same oldest-first order as front(), back() and the loop, also after
    // old entries have made room.
    EXPECT_EQ(plays[AudioModule::kPlayHistory - 1].frame, last);

    const Json recent = s.session->report()["state"]["audio"]["recentPlays"];
    // The report shows only the newest kReportedPlays entries, oldest of them first, and not the
    // whole history.
    ASSERT_EQ(recent.size(), AudioModule::kReportedPlays);
    EXPECT_EQ(recent.back()["frame"], last);
    EXPECT_EQ(recent.front()["frame"], last - static_cast<std::int64_t>(AudioModule::kReportedPlays) + 1);
}

TEST(Audio, TheOutputIsSilentWhenHeadlessOrAskedToBe) {
    std::string note;
    // The first argument says whether the run is headless. The note is filled only when falling
    // back to silence needs explaining.
    EXPECT_STREQ(AudioModule::chooseBackend(true, &note)->name(), "silent");
    EXPECT_TRUE(note.empty()) << "headless is silent by design, not worth a log line";

    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // Copied at once, because the pointer from getenv may no longer be valid after the variable is
    // changed below. From then on `driver` serves only to tell whether it was set.
    const std::string saved = driver ? driver : "";
    // SDL reads this variable to pick its audio driver, so a name it does not know makes opening
    // the device fail even on a machine with sound.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_STREQ(AudioModule::chooseBackend(false, &note)->name(), "silent");
    EXPECT_NE(note.find("the game runs silent"), std::string::npos) << note;
    // Being unset differs from being set to an empty text, so the variable is removed again if it
    // was not there before.
    if (driver) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");

    setenv("INVERTIA_AUDIO", "silent", 1);
    // The note still holds the message from the failed driver, so it is emptied to show that
    // silence by request adds none.
    note.clear();
    EXPECT_STREQ(AudioModule::chooseBackend(false, &note)->name(), "silent");
    EXPECT_TRUE(note.empty());
    // The environment belongs to the whole process; left set, this would silence each backend
    // chosen afterwards.
    unsetenv("INVERTIA_AUDIO");
}
