// Audio clips: loading by resource path, decoding downloads from memory, and the
// errors for bytes that are not audio or are cut short.

#include "tests/support/Harness.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDecode.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

using namespace inv;
using harness::fixtures;

namespace {

// A file that cannot be opened fails the running test but still returns an empty vector, so the
// caller carries on with no bytes.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
    // The istreambuf iterators hand over the raw bytes; formatted reading would drop those that
    // look like whitespace.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies by the string's length and not up to a terminator, so zero bytes inside the text are
// kept.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Taken from the game's own resources, not from the fixtures directory that the WAV and Ogg
// samples come from.
std::vector<std::uint8_t> track1() { return readBytes(resourceRoot() / "Sounds" / "Music" / "Track 1.mp3"); }

// The message of the AudioError that decoding `bytes` throws, or "" when it decodes.
std::string decodeError(const std::vector<std::uint8_t>& bytes, AudioClip::Format hint = AudioClip::Format::Mpeg) {
    // Only AudioError is turned into text; another exception type escapes and fails the test.
    // Bytes that decode give "", in which no expected fragment can be found, so callers need no
    // separate check that decoding failed.
    try {
        AudioClip::fromMemory(bytes, "Download", hint);
    } catch (const AudioError& e) {
        return e.what();
    }
    return "";
}

struct FixtureEngine {
    FixtureEngine() {
        Log::setEchoToStderr(false);
        // The log history is shared by the whole process, so it is emptied before the engine is
        // built: errorsLogged() then counts from zero for this test.
        Log::clearHistory();
        EngineConfig config;
        // Set before the engine is constructed from the config; the paths given to AudioClip::load
        // are then looked up among the fixtures.
        config.resourceDir = fixtures();
        engine = std::make_unique<Engine>(config);
    }
    std::unique_ptr<Engine> engine;
};

// Counts entries of type Error alone, so warnings and plain messages do not upset the tests that
// expect an exact number. Each comparison adds 0 or 1.
int errorsLogged() {
    int n = 0;
    for (const auto& r : Log::history()) n += r.type == LogType::Error;
    return n;
}

} // namespace

TEST(AudioClip, LoadsByResourcePathOnceAndKnowsItsLength) {
    FixtureEngine fx;
    auto beep = AudioClip::load("Sounds/FX/Beep");
    ASSERT_TRUE(beep);
    EXPECT_EQ(beep->name(), "Beep");
    EXPECT_EQ(beep->frequency(), 22050);
    EXPECT_EQ(beep->channels(), 1);
    // 5512 samples at 22,050 Hz are 0.24998 s, which is why the length is compared with a
    // tolerance.
    EXPECT_EQ(beep->frames(), 5512u);
    EXPECT_NEAR(beep->length(), 0.25f, 1e-3f);
    // Comparing shared pointers compares identity, so equal contents in a second clip would not
    // pass.
    EXPECT_EQ(AudioClip::load("Sounds/FX/Beep"), beep) << "a second load gives the very same clip";
    EXPECT_EQ(AudioClip::load("Sounds/FX/Beep.wav"), beep) << "the same file named with its extension";

    auto tone = AudioClip::load("Sounds/FX/Tone"); // Ogg Vorbis
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->channels(), 2);
    EXPECT_EQ(tone->frequency(), 44100);
    EXPECT_NEAR(tone->length(), 0.5f, 1e-3f);

    EXPECT_EQ(AudioClip::load("Sounds/FX/Missing"), nullptr);
    // Checked before the broken file is touched, so that the single error expected further down
    // can only come from that file.
    EXPECT_EQ(errorsLogged(), 0) << "a missing clip is not an error: the game checks for it";

    EXPECT_EQ(AudioClip::load("Sounds/FX/Broken"), nullptr) << "a .wav that holds text is not a clip";
    // The second attempt must fail in the same way but add no log entry, which the count that
    // follows checks.
    EXPECT_EQ(AudioClip::load("Sounds/FX/Broken"), nullptr);
    ASSERT_EQ(errorsLogged(), 1) << "a broken file is reported once, not at every load";
    EXPECT_NE(Log::history().back().message.find("Broken.wav"), std::string::npos) << Log::history().back().message;
}

TEST(AudioClip, EveryShippedSoundDecodes) {
    // The checks against cut-short files must not refuse a sound the game ships with.
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(resourceRoot() / "Sounds")) {
        const std::string ext = entry.path().extension().string();
        // The comparison is case-sensitive, and files with other extensions are passed over
        // without being counted.
        if (ext != ".wav" && ext != ".mp3" && ext != ".ogg") continue;
        SCOPED_TRACE(entry.path().string());
        std::shared_ptr<AudioClip> clip;
        // No format is named, so the decoder has to tell from the bytes. The assignment sits
        // inside the macro: if decoding throws, clip stays null and the length check is skipped.
        EXPECT_NO_THROW(clip = AudioClip::fromMemory(readBytes(entry.path()), entry.path().stem().string()));
        if (clip) {
            EXPECT_GT(clip->length(), 0.01f);
        }
        ++checked;
    }
    // With no sound found the loop would check nothing and the test would pass, so at least one is
    // required.
    EXPECT_GT(checked, 0);
}

TEST(AudioClip, DecodesADownloadedMpegFileFromMemory) {
    const auto bytes = track1();
    auto clip = AudioClip::fromMemory(bytes, "Track 1", AudioClip::Format::Mpeg);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "Track 1");
    // 604,672 samples at this rate give the 27.42 s expected below.
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_EQ(clip->channels(), 1);
    // The encoder's own header announces 604,672 samples once its padding is trimmed.
    EXPECT_EQ(clip->frames(), 604672u);
    EXPECT_NEAR(clip->length(), 27.42f, 0.01f);
    // Same bytes and same name, yet a new object: fromMemory does not share clips as load() does
    // by path.
    auto again = AudioClip::fromMemory(bytes, "Track 1", AudioClip::Format::Mpeg);
    EXPECT_NE(again, clip) << "each download is a clip of its own";
}

TEST(AudioClip, BytesThatAreNotAudioGiveAClearError) {
    std::vector<std::uint8_t> garbage(3000);
    // A fixed seed gives the same bytes on every run, so the way they are classified cannot change
    // from run to run.
    std::mt19937 rng(7);
    for (auto& b : garbage) b = static_cast<std::uint8_t>(rng());
    // A WAV with a header and an empty data chunk.
    std::vector<std::uint8_t> emptyWav = bytesOf(std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20));
    const std::uint8_t fmt[] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0};
    emptyWav.insert(emptyWav.end(), std::begin(fmt), std::end(fmt));
    // The explicit length 8 keeps the four zero bytes after the tag; without it the string would
    // end at the first of them. The same holds for the length 20 given for the header above.
    for (char c : std::string("data\0\0\0\0", 8)) emptyWav.push_back(static_cast<std::uint8_t>(c));
    const auto beepWav = readBytes(fixtures() / "Sounds" / "FX" / "Beep.wav");

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        AudioClip::Format hint;
        const char* expected;
    };
    // The hint is what the caller asked for, not what the bytes are: a valid WAV is refused when
    // MPEG was requested. In the web page case the line break between the first two tags appears
    // as a space in the message, so the quoted excerpt stays on one line.
    const std::vector<Case> cases = {
        {"empty", {}, AudioClip::Format::Mpeg, "no bytes at all"},
        {"an error page",
         bytesOf("<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body>Not Found</body></html>"),
         AudioClip::Format::Mpeg, "it is a web page (HTML), starting \"<!DOCTYPE html> <html>"},
        {"a JSON reply", bytesOf("{\"error\": \"rate limited\"}"), AudioClip::Format::Mpeg, "it is JSON text"},
        {"plain text", bytesOf("Service Unavailable"), AudioClip::Format::Unknown, "it is text, starting \"Service"},
        {"random bytes", garbage, AudioClip::Format::Mpeg, "match no known sound format (3000 bytes"},
        {"a tag and nothing else", bytesOf(std::string("ID3\x03\0\0\0\0\0\0", 10)), AudioClip::Format::Mpeg,
         "not MPEG audio"},
        {"a WAV asked for as MPEG", beepWav, AudioClip::Format::Mpeg, "not MPEG audio: it is WAV audio"},
        {"a WAV without sound", emptyWav, AudioClip::Format::Unknown, "decodes to no sound at all"},
    };
    for (const Case& c : cases) {
        const std::string message = decodeError(c.bytes, c.hint);
        // "Download" is the name decodeError() gives each clip; the message must say which clip
        // failed as well as why.
        EXPECT_NE(message.find("audio clip 'Download'"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    }
}

TEST(AudioClip, FilesCutShortAreRefused) {
    const auto mp3 = track1();
    // Cut inside a frame: the last frame's header promises bytes that never came.
    std::vector<std::uint8_t> midFrame(mp3.begin(), mp3.begin() + 100000);
    EXPECT_NE(decodeError(midFrame).find("cut short (its last MPEG frame has"), std::string::npos)
        << decodeError(midFrame);

    // Cut exactly between two frames: only the encoder's header, which counts the frames, can tell.
    std::size_t boundary = midFrame.size();
    while (audio_decode::scanMpeg(std::span(mp3.data(), boundary)).lastFrameCut) --boundary;
    // The loop above shortened the data one byte at a time until the scan no longer found a cut
    // last frame, so this copy ends on a whole frame and a check of the last frame alone would
    // accept it.
    std::vector<std::uint8_t> atBoundary(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(boundary));
    // The announced 27.5 s is a little more than the 27.42 s that the whole file decodes to once
    // its padding is trimmed.
    EXPECT_NE(decodeError(atBoundary).find("of the 27.5 s its header announces"), std::string::npos)
        << decodeError(atBoundary);

    const auto wav = readBytes(fixtures() / "Sounds" / "FX" / "Beep.wav");
    std::vector<std::uint8_t> shortWav(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(wav.size() / 2));
    // 11024 bytes are the 5512 samples of Beep at two bytes each. The WAV header still promises
    // them all, although half the file is gone.
    EXPECT_NE(decodeError(shortWav, AudioClip::Format::Wav).find("cut short (its sound data should hold 11024 bytes"),
              std::string::npos)
        << decodeError(shortWav, AudioClip::Format::Wav);

    const auto ogg = readBytes(fixtures() / "Sounds" / "FX" / "Tone.ogg");
    // Dropping the last 100 bytes damages the end of the stream and leaves its beginning as it
    // was.
    std::vector<std::uint8_t> shortOgg(ogg.begin(), ogg.end() - 100);
    EXPECT_NE(decodeError(shortOgg, AudioClip::Format::OggVorbis).find("cut short (the Ogg stream's last page"),
              std::string::npos)
        << decodeError(shortOgg, AudioClip::Format::OggVorbis);
}

TEST(AudioClip, SceneFieldsNameClipsByPath) {
    FixtureEngine fx;
    auto built = SceneFile::parseScene(
        *fx.engine,
        R"({"objects": [{"name": "Box", "components": [{"type": "AudioSource", "fields": {"clip": "Sounds/FX/Beep"}}]}]})",
        "inline");
    ASSERT_EQ(built.objects.size(), 1u);
    // The scene field and load() must end in the same shared clip, not in two copies of it.
    EXPECT_EQ(built.objects[0]->getComponent<AudioSource>()->clip, AudioClip::load("Sounds/FX/Beep"));

    // A path with no file and a value that is not a path. load() answers a missing clip with null,
    // but in scene data it is an error that stops the parse.
    for (const char* field : {R"("Sounds/FX/Nope")", "12"}) {
        const std::string text =
            std::string(R"({"objects": [{"name": "Box", "components": [{"type": "AudioSource", "fields": {"clip": )") +
            field + "}}]}]}";
        try {
            SceneFile::parseScene(*fx.engine, text, "inline");
            ADD_FAILURE() << field;
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find("clip"), std::string::npos) << e.what();
        }
    }
}
