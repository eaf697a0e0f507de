// The headless runner: options, input scripts, reports and exit codes.

#include "tests/support/Harness.h"
#include "tests/platform/TestComponents.h"

#include "platform/core/Input.h"
#include "platform/session/Session.h"
#include "platform/core/Time.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace inv;
using harness::FixtureSession;
using harness::TempDir;
using testing_components::Journal;

namespace {

// Writes one journal line per touch per frame, then one per F1 edge, each ending in or carrying
// the frame number. The test compares the whole list, so the order here (touches before keys) and
// the exact spelling are part of what it expects.
class InputLogger : public Component {
public:
    void onFrame() override {
        const auto f = std::to_string(Time::frameCount());
        // A touch is logged in each frame it is present, so a finger that rests gives a line per
        // frame. Any phase other than began, moved or ended is written as "held".
        for (const Touch& t : Input::touches()) {
            const char* phase = t.phase == TouchPhase::Began   ? "began"
                              : t.phase == TouchPhase::Moved   ? "moved"
                              : t.phase == TouchPhase::Ended   ? "ended"
                                                               : "held";
            std::ostringstream line;
            // Stream formatting drops a zero fraction, so x 100 and y 200 come out as "100,200",
            // the form the expected list uses.
            line << phase << "@" << f << " " << t.position.x << "," << t.position.y;
            Journal::add(line.str());
        }
        // The key goes down at frame 10 and up at 12. Frame 11 must add nothing, which shows that
        // getKeyDown reports the press itself and not the holding.
        if (Input::getKeyDown(Key::F1)) Journal::add("F1 down@" + f);
        if (Input::getKeyUp(Key::F1)) Journal::add("F1 up@" + f);
    }
};

TEST(HeadlessRunner, ScriptedEventsArriveInTheFrameTheyName) {
    // The journal is reached through static calls and outlives a session, so lines left by an
    // earlier test would break the comparison of the whole list.
    Journal::clear();
    FixtureSession s("Plain");
    s.engine().createObject("Logger").addComponent<InputLogger>();
    // The down and the up both name frame 3, yet the release is expected at frame 4: it is put off
    // by one frame so that code polling once a frame sees the touch begin before it ends. Frame 8
    // has no event and so shows the finger held in place.
    s.session->addScriptedEvents(parseInputScript("# a tap, a drag and a key\n"
                                                  "3 down 100 200\n"
                                                  "3 up 100 200   # same frame: still seen as a tap\n"
                                                  "6 down 10 20\n"
                                                  "7 move 30 40\n"
                                                  "9 up 30 40\n"
                                                  "10 key F1\n"
                                                  "12 keyup F1\n",
                                                  "script"));
    // Frame 12 holds the last event, so fewer steps would lose the "F1 up@12" line.
    s.step(12);
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{
                                    "began@3 100,200", "ended@4 100,200", "began@6 10,20", "moved@7 30,40",
                                    "held@8 30,40", "ended@9 30,40", "F1 down@10", "F1 up@12"}));
    // The touch ended at frame 9, three frames ago. The mouse position must stay where the finger
    // last was.
    EXPECT_EQ(Input::mousePosition(), Vec2(30, 40));
}

TEST(HeadlessRunner, MalformedInputScriptsAndOptionsAreUsageErrors) {
    struct Case { const char* text; const char* expected; };
    for (Case c : {Case{"x down 1 2", "script:1: the frame must be a whole number"},
                   Case{"\n0 down 1 2", "script:2: the frame must be 1 or more"},
                   Case{"5 tap 1 2", "unknown event 'tap'"}, Case{"5 down 1", "wants X and Y"},
                   Case{"5 down 1 y", "Y must be a number"}, Case{"5 key Hyper", "unknown key 'Hyper'"}}) {
        try {
            parseInputScript(c.text, "script");
            // Reached when the script is accepted. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << c.text;
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // The first entry spells out its type because the compiler cannot deduce an element type from
    // bare braces. The cases cover a missing value, a value of the wrong form, an unknown option,
    // two options that exclude each other, and an interval of zero.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--frames"}, {"--frames", "ten"}, {"--bogus"}, {"--size", "12"},
          {"--screenshot", "5"}, {"--scene", "A", "--scene-file", "b.json"}, {"--report-every", "0"}}) {
        EXPECT_THROW(parseOptions(args), UsageError) << args[0];
    }
    // Both spellings are mixed on purpose: "--scene=Level 1" with an equals sign and "--frames 5"
    // as two arguments. The space in the scene name must survive.
    RunOptions o = parseOptions({"--headless", "--scene=Level 1", "--frames", "5", "--seed", "7", "--lang", "es",
                                 "--size", "640x360", "--screenshot", "3:/tmp/a.png"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scene, "Level 1");
    EXPECT_EQ(o.frames, 5);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.width, 640);
    // Stops the test here if the list is empty, since the next line indexes it. "3:/tmp/a.png"
    // must split at its first colon into frame 3 and a path.
    ASSERT_EQ(o.screenshots.size(), 1u);
    EXPECT_EQ(o.screenshots[0].first, 3);
}

// A value given on the command line may hold terminal escapes and bytes that are not UTF-8:
// every error shows them as \xHH, never raw.
TEST(HeadlessRunner, OptionErrorsShowControlAndInvalidBytesEscaped) {
    auto rawByteIn = [](const std::string& message) {
        // Accepts 0x20 to 0x7e and nothing else, so a newline, DEL or any byte of a UTF-8 sequence
        // in a message counts as raw.
        for (unsigned char c : message)
            if (c < 0x20 || c >= 0x7f) return true;
        return false;
    };
    struct Case {
        std::vector<std::string> args;
        const char* shown;
    };
    // The doubled backslashes in the second column stand for visible characters: "\\x1b" is a
    // backslash, an x and two digits. In "\xc3\x28" the first byte opens a two-byte sequence that
    // "(" cannot complete, so c3 is escaped and "(" is kept. The literal "1\x9b" "2" is split
    // because the hex escape would otherwise swallow the 2.
    const Case cases[] = {
        {{"--lang", "x\x1b[31m\xff\x01"}, "not 'x\\x1b[31m\\xff\\x01'"},
        {{"--lang=\xc3\x28"}, "not '\\xc3('"},
        {{"--seed", "1\x1b"}, "not '1\\x1b'"},
        {{"--screenshot", "\a\xfe"}, "not '\\x07\\xfe'"},
        {{"--frames", "2", "--screenshot", "3:/tmp/\x1b]0;\xe2\x82.png"}, "3:/tmp/\\x1b]0;\\xe2\\x82.png is past"},
        {{"--size", "1\x9b" "2"}, "not '1\\x9b2'"},
        {{"--set", "key\x1b\xc0"}, "not 'key\\x1b\\xc0'"},
        {{"--headless=\r\n"}, "not '\\x0d\\x0a'"},
        {{"--frames", "\x08"}, "not '\\x08'"},
        {{"--\x1b[2J"}, "'--\\x1b[2J'"},
    };
    for (const Case& c : cases) {
        // The trace names the case by its escaped form, so a failing run does not print the raw
        // bytes to the terminal.
        SCOPED_TRACE(c.shown);
        try {
            parseOptions(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.shown), std::string::npos) << e.what();
            // Looks at the whole message, since the escaped form could be present while the raw
            // bytes also appear elsewhere in it.
            EXPECT_FALSE(rawByteIn(e.what())) << e.what();
        }
    }

    // Paths found missing when the run begins.
    TempDir dir;
    const std::string odd = "odd\x1b[31m\xff";
    RunOptions scene = harness::fixtureOptions(dir, "");
    // Neither this file nor the input file below is created. The options are filled in directly,
    // without parseOptions, so the error has to come from the Session constructor.
    scene.sceneFile = dir / (odd + ".json");
    RunOptions input = harness::fixtureOptions(dir, "Plain");
    input.input = dir / (odd + ".txt");
    for (const RunOptions& o : {scene, input}) {
        try {
            Session session(o);
            ADD_FAILURE() << "started";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("odd\\x1b[31m\\xff"), std::string::npos) << e.what();
            EXPECT_FALSE(rawByteIn(e.what())) << e.what();
        }
    }
}

TEST(HeadlessRunner, TheReportHoldsTheSceneTreeThePreferencesAndTheLog) {
    FixtureSession s("Plain");
    Prefs::setInt("Coins", 12);
    Prefs::setString("Sprite", "Square");
    Log::info("hello report");
    s.step(3);
    const Json r = s.session->report();
    EXPECT_EQ(r["frames"], 3);
    EXPECT_EQ(r["scene"], "Plain");
    // The checks below index both entries, and they rely on the order of the objects. The second
    // one is inactive, which shows that inactive objects are reported too.
    ASSERT_EQ(r["objects"].size(), 2u);
    EXPECT_EQ(r["objects"][0]["name"], "Ground");
    EXPECT_EQ(r["objects"][0]["tag"], "Floor");
    // The array is compared as a whole, so a missing or extra coordinate fails as well as a wrong
    // one.
    EXPECT_EQ(r["objects"][0]["children"][0]["position"], Json::parse("[10.0, -5.0, 0.0]"));
    EXPECT_EQ(r["objects"][1]["active"], false);
    EXPECT_EQ(r["prefs"]["Coins"], 12);
    EXPECT_EQ(r["prefs"]["Sprite"], "Square");
    EXPECT_TRUE(r["state"].is_object());
    bool found = false;
    // Searches all lines because starting the session may log others before or after this one.
    for (const auto& line : r["log"]) found = found || (line["level"] == "info" && line["message"] == "hello report");
    EXPECT_TRUE(found);
}

// ---- the executable ----

int run(const std::string& args, const TempDir& dir) {
    // The arguments go to a shell as they are, so a caller must quote anything holding spaces or
    // shell characters. Both output files are overwritten by each call: read them before the next
    // run.
    const std::string cmd = std::string(INVERTIA_BINARY_DIR) + "/invertia " + args + " > " + (dir / "out.txt").string() +
                            " 2> " + (dir / "err.txt").string();
    const int status = std::system(cmd.c_str());
    // std::system gives a wait status, not the exit code itself. A run that did not exit normally
    // becomes -1, which can match neither 0 nor 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string, so a caller that needs the file to
    // exist must check for that.
    std::ifstream in(p);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(HeadlessRunner, TheExecutableExitsTwoOnBadInputAndRepeatsItselfExactly) {
    TempDir dir;
    // The trailing space matters, as callers append their own options directly. The store is
    // placed in the temporary folder, so runs do not share one with each other's tests.
    const std::string common = "--headless --resources " + harness::fixtures().string() + " --prefs " +
                               (dir / "p.sqlite").string() + " ";
    struct Case { std::string args; const char* expected; };
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the program is started.
    std::ofstream(dir / "bad.txt") << "1 down 5\n";
    std::ofstream(dir / "badscene.json") << "{ \"objects\": [ { \"nme\": 1 } ] }";
    for (const Case& c : {Case{"--wat", "unknown option"}, Case{"--scene Nowhere", "no scene named 'Nowhere'"},
                          Case{"--scene 42", "no scene at build index 42"},
                          Case{"--scene Plain --input " + (dir / "bad.txt").string(), "bad.txt:1"},
                          Case{"--scene Plain --input " + (dir / "none.txt").string(), "does not exist"},
                          Case{"--scene-file " + (dir / "badscene.json").string(), "unknown key \"nme\""}}) {
        EXPECT_EQ(run(common + c.args, dir), 2) << c.args;
        EXPECT_NE(slurp(dir / "err.txt").find(c.expected), std::string::npos) << c.args << ": " << slurp(dir / "err.txt");
    }

    std::ofstream(dir / "in.txt") << "2 down 10 10\n4 up 10 10\n";
    const std::string runArgs = "--scene 4 --frames 30 --seed 9 --input " + (dir / "in.txt").string() + " --report ";
    // Removed before both runs: the second would otherwise start from the store the first one
    // left, and the reports could differ for that reason.
    std::filesystem::remove(dir / "p.sqlite");
    ASSERT_EQ(run(common + runArgs + (dir / "r1.json").string(), dir), 0) << slurp(dir / "err.txt");
    std::filesystem::remove(dir / "p.sqlite");
    ASSERT_EQ(run(common + runArgs + (dir / "r2.json").string(), dir), 0);
    const std::string r1 = slurp(dir / "r1.json");
    // Two missing reports would both read as empty and compare equal, so this has to be checked
    // before the comparison.
    EXPECT_FALSE(r1.empty());
    EXPECT_EQ(r1, slurp(dir / "r2.json")) << "same scene, seed and input: the same report, byte for byte";
    const Json report = Json::parse(r1);
    EXPECT_EQ(report["frames"], 30);
    // The run asked for scene 4 by number, and the report gives the name found at that build
    // index.
    EXPECT_EQ(report["scene"], "Plain");
}

// A launch as the game ships (its own resources and settings, nothing set for the test): the
// settings name no song list, so the log holds no connection error and no warning about one.
TEST(HeadlessRunner, ADefaultLaunchWithTheShippedSettingsLogsNoConnectionError) {
    TempDir dir;
    // Neither a scene nor a resources folder is given, so the program picks its own. The store is
    // still redirected to the temporary folder.
    ASSERT_EQ(run("--headless --frames 300 --prefs " + (dir / "p.sqlite").string() + " --report " +
                      (dir / "r.json").string(),
                  dir),
              0)
        << slurp(dir / "err.txt");
    const Json report = Json::parse(slurp(dir / "r.json"));
    EXPECT_EQ(report["scene"], "Main Menu");
    // With an empty log the loop below would check nothing and pass.
    ASSERT_FALSE(report["log"].empty());
    for (const auto& line : report["log"]) {
        const std::string message = line["message"];
        EXPECT_EQ(message.find("CONNECTION ERROR"), std::string::npos);
        EXPECT_EQ(message.find("song list"), std::string::npos) << message;
        // Stricter than the two searches above: a single warning or error of any kind fails the
        // test, and the dump shows which line it was.
        EXPECT_TRUE(line["level"] == "info") << line.dump();
    }
}

} // namespace
