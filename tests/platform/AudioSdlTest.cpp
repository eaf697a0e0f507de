// The SDL_mixer output on SDL's dummy device, which plays in real time like a sound
// card. Skipped where no device opens at all.

#include "tests/support/Harness.h"

#include "platform/audio/Audio.h"
#include "platform/audio/AudioModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

using namespace inv;
using namespace std::chrono_literals;

namespace {

// Steps frames of real time until `done` holds or `limit` has passed.
template <class F>
bool stepUntil(harness::FixtureSession& s, F done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
        s.session->step(0.010);
        if (done()) return true;
    }
    return false;
}

} // namespace

TEST(AudioSdl, PlaysClipsOnTheDummyDevice) {
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    harness::FixtureSession s("Audio");
    std::string error;
    auto device = openSdlAudioBackend(&error);
    if (!device) GTEST_SKIP() << "no sound device: " << error;
    AudioModule& audio = *s.engine().module<AudioModule>();
    audio.useBackend(std::move(device));
    EXPECT_STREQ(audio.backendName(), "sdl");

    auto* music = harness::anyObject(s.engine(), "Music")->getComponent<AudioSource>(); // Tone, 0.5 s, looping
    auto* button = harness::anyObject(s.engine(), "Button Audio")->getComponent<AudioSource>(); // Beep, 0.25 s
    music->play();
    button->play();
    EXPECT_TRUE(button->isPlaying());
    EXPECT_TRUE(stepUntil(s, [&] { return button->time() > 0.05f; }, 2000ms)) << "the device takes the sound in";
    EXPECT_TRUE(stepUntil(s, [&] { return !button->isPlaying(); }, 3000ms)) << "a 0.25 s clip ends by itself";
    EXPECT_TRUE(music->isPlaying()) << "a looping clip plays on past its length";

    AudioListener::setPause(true);
    std::this_thread::sleep_for(100ms); // let the mixer finish the buffer it was on
    const float held = music->time();
    std::this_thread::sleep_for(200ms);
    s.step(1);
    EXPECT_FLOAT_EQ(music->time(), held) << "the pause holds the music where it is";
    AudioListener::setPause(false);
    EXPECT_TRUE(stepUntil(s, [&] { return music->time() != held; }, 2000ms));

    // A downloaded track: long enough to be converted for the device off the frame.
    std::ifstream in(resourceRoot() / "Sounds" / "Music" / "Track 1.mp3", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    music->clip = AudioClip::fromMemory(bytes, "Track 1", AudioClip::Format::Mpeg);
    music->loop = false;
    music->play();
    EXPECT_TRUE(music->isPlaying()) << "a track counts as playing while it is made ready";
    EXPECT_TRUE(stepUntil(s, [&] { return music->time() > 0.05f; }, 3000ms));

    AudioMixer::setFloat("MusicVolume", -80);
    EXPECT_EQ(audio.voices().at(0).effectiveVolume, 0.0f);
    AudioMixer::setFloat("MusicVolume", 0);
    music->stop();
    EXPECT_FALSE(music->isPlaying());
    music->clip = nullptr; // the track is let go; its device copy goes with the next frame
    s.step(1);

    // A downloaded clip, played and then let go while it sounds: nothing may dangle.
    {
        auto download = AudioClip::load("Sounds/FX/Tone");
        auto copy = std::make_shared<AudioClip>("Copy", download->frequency(), download->channels(), download->samples());
        button->playOneShot(copy);
    }
    s.step(1);
    EXPECT_TRUE(button->isPlaying());
    destroy(&button->sceneObject());
    s.step(2);
}
