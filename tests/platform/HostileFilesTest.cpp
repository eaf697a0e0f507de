// Files and options a careless modder or a hostile user might give: each ends in a clear
// error (or a clamp with one warning), never a crash, a hang, a memory blow-up or a
// store replaced by something else.

#include "tests/support/Harness.h"

#include "platform/core/Files.h"
#include "platform/core/SceneFile.h"
#include "platform/physics/Physics.h"
#include "platform/render/ParticleSystem.h"
#include "platform/session/Session.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace inv;
using harness::FixtureSession;
using harness::TempDir;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, so tests can name deep paths directly. Binary mode keeps
// the bytes exactly as given, and the unnamed stream closes before the function returns.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Reads the bytes unchanged, which the before-and-after comparisons of the stores need. A missing
// file gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Standard input is /dev/null, so a program that reads it gets end of file instead of waiting. The
// arguments pass through a shell unquoted, and each call overwrites out.txt and err.txt.
int run(const std::string& args, const TempDir& dir) {
    const std::string cmd = std::string(INVERTIA_BINARY_DIR) + "/invertia " + args + " > " + (dir / "out.txt").string() +
                            " 2> " + (dir / "err.txt").string() + " < /dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends in a space so that options can be appended. The leaderboard is created beside the store
// named here, as p.leaderboard.sqlite in the same folder.
std::string common(const TempDir& dir) {
    return "--headless --resources " + harness::fixtures().string() + " --prefs " + (dir / "p.sqlite").string() + " ";
}

// Turns the outcome into text the caller can search. Any exception but SceneError passes through
// and fails the test, and "(no error)" fails the check that the message starts with the file name.
std::string sceneError(Engine& engine, const std::string& text) {
    try {
        SceneFile::parseScene(engine, text, "hostile.json");
    } catch (const SceneError& e) {
        return e.what();
    }
    return "(no error)";
}

// Builds valid JSON, as both loops run equally often. One level costs two brackets, an object and
// its children array, so n levels nest 2 + 2n deep: 70 levels give 142 and 3000 give 6002.
std::string nested(int levels) {
    std::string s = "{\"objects\": [";
    for (int i = 0; i < levels; ++i) s += "{\"name\": \"n\", \"children\": [";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s + "]}";
}

TEST(HostileFiles, SceneDataOutsideSaneRangesFailsNamingTheFileAndThePlace) {
    FixtureSession s("Plain");
    struct Case { std::string text; const char* expected; };
    // Left open after "fields": on purpose. Each case that uses it supplies the fields object and
    // then closes the component, the list, the object and the document.
    const std::string box = R"({"objects": [{"name": "Floor", "components": [{"type": "BoxCollider", "fields": )";
    // The numbers fail at different stages. 1e400 does not fit a double, so parsing stops at
    // column 45, where that number begins. 1e300 fits a double but not a float, and 1e38 fits a
    // float but lies outside the range for a position. In the same way 70 levels get past the JSON
    // limit of 256 and meet the object limit of 64, while 3000 do not get that far.
    for (const Case& c : {
             Case{R"({"objects": [{"name": "Floor", "scale": [1e20, 1, 1]}]})", "'Floor': \"scale\" must lie within"},
             Case{R"({"objects": [{"name": "Floor", "scale": [1, 1e38]}]})", "\"scale\" must lie within"},
             Case{R"({"objects": [{"name": "Floor", "position": [1e38, 0, 0]}]})", "\"position\" must lie within"},
             Case{box + R"({"size": [-9.2e18, 1]}}]}]})", "field 'size': a collider's size must lie within"},
             Case{box + R"({"offset": [0, 3e9]}}]}]})", "field 'offset'"},
             Case{box + R"({"density": 1e300}}]}]})", "out of range"},
             Case{R"({"objects": [{"name": "Floor", "position": [1e400, 0, 0]}]})", "hostile.json: not valid JSON at line 1, column 45"},
             Case{R"({"objects": [{"name": "Floor", "layer": 99999999999}]})", "'Floor': \"layer\" must be 0 .. 31"},
             Case{nested(70), "nested deeper than 64 levels"},
             Case{nested(3000), "hostile.json: nested deeper than 256 levels at line 1"},
             Case{R"({"objects": [{"prefab": "../../../../tmp/x"}]})", "not a path inside the resources folder"},
             Case{R"({"objects": [{"prefab": "/etc/passwd"}]})", "not a path inside the resources folder"},
             Case{R"({"objects": [{"name": "P", "components": [{"type": "ContactLog", "fields": {"label": 1}}]}]})",
                  "'P'"}}) {
        const std::string error = sceneError(s.engine(), c.text);
        // The text is cut to 120 characters for the failure output, because the case with 3000
        // levels would flood it.
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text.substr(0, 120) << "\n -> " << error;
        // rfind with position 0 can match at the very start and nowhere else, so this says that
        // the message begins with the file name.
        EXPECT_EQ(error.rfind("hostile.json", 0), 0u) << error;
    }
}

TEST(HostileFiles, TemplatesThatMultiplyStopAtTheLimitsQuickly) {
    TempDir dir;
    // Each template places the next twice: 2^21 objects from 21 tiny files.
    for (int i = 0; i < 21; ++i) {
        // T0 to T19 each name the following file twice and T20 is the leaf. The chain is 21 files
        // long, so the depth limit of 16 has to end it before the doubling gets far.
        const std::string next = i == 20 ? R"({"name": "leaf"})"
                                         : R"({"name": "t", "children": [{"prefab": "Prefabs/T)" + std::to_string(i + 1) +
                                               R"("}, {"prefab": "Prefabs/T)" + std::to_string(i + 1) + R"("}]})";
        writeFile(dir / "res" / "Prefabs" / ("T" + std::to_string(i) + ".json"), next);
    }
    // A chain of templates within the nesting limit still multiplies: 16 levels of two copies each.
    for (int i = 0; i < 16; ++i) {
        // The chain runs from W0 to W15, 16 files, so the depth limit lets it through. Its size is
        // 1 + 2 + 4 and so on up to 32768, which makes 65535 objects, and the limit of 50000 must
        // catch it. For the last file the item is built but not used.
        const std::string item = R"({"prefab": "Prefabs/W)" + std::to_string(i + 1) + R"("})";
        writeFile(dir / "res" / "Prefabs" / ("W" + std::to_string(i) + ".json"),
                  i == 15 ? std::string(R"({"name": "leaf"})")
                          : R"({"name": "w", "children": [)" + item + "," + item + "]}");
    }
    writeFile(dir / "res" / "Scenes" / "Deep.json", R"({"objects": [{"prefab": "Prefabs/T0"}]})");
    writeFile(dir / "res" / "Scenes" / "Wide.json", R"({"objects": [{"prefab": "Prefabs/W0"}]})");
    // No templates here: 60000 empty objects in a single list, which shows that the count also
    // covers objects written out directly. The lambda is called on the spot to build the list.
    writeFile(dir / "res" / "Scenes" / "Many.json",
              "{\"objects\": [" + [] {
                  std::string list;
                  for (int i = 0; i < 60000; ++i) list += i ? ",{}" : "{}";
                  return list;
              }() + "]}");
    struct Case { const char* scene; const char* expected; };
    for (const Case& c : {Case{"Deep", "more than 16 deep"}, Case{"Wide", "builds more than 50000 objects"},
                          Case{"Many", "builds more than 50000 objects"}}) {
        RunOptions o = harness::fixtureOptions(dir, "");
        // Prefab paths are resolved against the resources folder, so it must point to the
        // temporary one for "Prefabs/T0" to be found.
        o.resourceDir = dir / "res";
        o.sceneFile = dir / "res" / "Scenes" / (std::string(c.scene) + ".json");
        try {
            // The scene is loaded inside the constructor, so the limit has to show up here as an
            // exception, before any frame is stepped.
            Session session(o);
            ADD_FAILURE() << c.scene << " loaded";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.scene << ": " << e.what();
        }
    }
}

TEST(HostileFiles, PhysicsRefusesHugeCollidersWithoutAborting) {
    FixtureSession s("PhysicsDrop");
    // Two ordinary frames come first, so the values below change objects that have already been
    // through a step, not ones about to be loaded.
    s.step(2);
    // Past the load checks: set by code, and multiplied by a parent's scale.
    SceneObject* floor = harness::anyObject(s.engine(), "Floor");
    ASSERT_NE(floor, nullptr);
    // A scale of 1e20 is refused when it stands in a scene file, but it is a finite float and a
    // setter call does not go through the loader.
    floor->transform().setLocalScale({1e20f, 1e20f, 1});
    SceneObject* ceiling = harness::anyObject(s.engine(), "Ceiling");
    // 1e38 is still below the largest float, about 3.4e38, so the size is finite by itself and
    // overflows once it is multiplied by something larger than about 3.4.
    ceiling->getComponent<BoxCollider>()->setSize({1e38f, 1e38f});
    SceneObject* crate = harness::anyObject(s.engine(), "Crate");
    // Here the size stays ordinary and the position is extreme, which is the case for the second
    // of the two messages counted below.
    crate->transform().setLocalPosition({3e9f, 0, 0});
    s.step(120); // before the change, Box2D's time-of-impact assertion ended the process here
    int warnings = 0;
    for (const auto& r : Log::history())
        if (r.message.find("too large for physics") != std::string::npos ||
            r.message.find("no placement physics can use") != std::string::npos)
            ++warnings;
    // Three objects were given extreme values, so a handful of warnings is right. One warning per
    // frame would make at least 120 over the steps above.
    EXPECT_GE(warnings, 2);
    EXPECT_LE(warnings, 4) << "once per collider or body, not once a frame";
}

TEST(HostileFiles, ParticleSystemsAskingForTooMuchAreClampedWithOneWarning) {
    FixtureSession s("Particles");
    auto* p = harness::anyObject(s.engine(), "Surface")->getComponent<ParticleSystem>();
    // This is the largest 32-bit int, so adding to it or allocating that many particles would
    // fail. The system has to cut it down before using it.
    p->maxParticles = 2147483647;
    p->emissionRate = 1e9f;
    // At 1e9 particles a second the supply far exceeds the cap, so the count must equal the cap
    // exactly and not merely stay below it.
    s.step(30);
    EXPECT_EQ(p->particleCount(), ParticleSystem::kMaxParticles);
    // Still a finite float, but the rate times an ordinary frame time is far beyond what an int
    // can hold, so the amount has to be limited before it is turned into a count.
    p->emissionRate = 3e38f;
    s.step(5);
    EXPECT_LE(p->particleCount(), ParticleSystem::kMaxParticles);
    int warnings = 0;
    // The comparison gives a bool, which adds 1 for each matching line. The warning names the
    // value that was asked for, and 35 frames must yield it once.
    for (const auto& r : Log::history()) warnings += r.message.find("maxParticles 2147483647") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST(HostileFiles, BadOptionValuesAreRefused) {
    // 4294967312 is 2^32 + 16, so a parser that kept the low 32 bits would read a plausible width
    // of 16. Frame 11 is one past a run of 10 frames. Frame 601 is refused with no --frames given,
    // so a headless run has a default length that ends before it.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--prefs="}, {"--prefs", ""}, {"--scene="}, {"--report="}, {"--input="},
          {"--resources="}, {"--scene-file", ""}, {"--headless=no"}, {"--size", "4294967312x720"},
          {"--size", "0x720"}, {"--size", "16385x100"}, {"--size", "-5x10"},
          {"--headless", "--frames", "10", "--screenshot", "11:/tmp/x.png"},
          {"--headless", "--screenshot", "601:/tmp/x.png"}}) {
        std::string joined;
        // The brackets make an empty argument visible in the failure message, where "[--prefs] []"
        // differs from "[--prefs]".
        for (const auto& a : args) joined += "[" + a + "] ";
        EXPECT_THROW(parseOptions(args), UsageError) << joined;
    }
    // The accepted edges next to the refused values: one pixel each way, and a screenshot in the
    // last frame of the run, 10 of 10.
    EXPECT_EQ(parseOptions({"--size", "1x1"}).width, 1);
    EXPECT_EQ(parseOptions({"--headless", "--frames", "10", "--screenshot", "10:/tmp/x.png"}).screenshots.size(), 1u);
    // A window runs until closed: any frame may come.
    EXPECT_EQ(parseOptions({"--screenshot", "9000:/tmp/x.png"}).screenshots.size(), 1u);
}

TEST(HostileFiles, InputScriptErrorsQuoteBytesEscapedAndCutAndAByteOrderMarkIsAccepted) {
    struct Case { std::string text; const char* expected; };
    // The length 14 is given because the text holds a zero byte. Without it the string would end
    // after "5 tap", and the escape sequence would not be tested. The last case is a single word
    // of 1048576 letters.
    for (const Case& c : {Case{std::string("5 tap\0\x1b[2J 1 2", 14), "unknown event 'tap\\x00\\x1b[2J'"},
                          Case{"5 key \xff\xfe", "unknown key '\\xff\\xfe'"},
                          Case{"5 " + std::string(1 << 20, 'z') + " 1 2", "..."}}) {
        try {
            parseInputScript(c.text, "script");
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            const std::string what = e.what();
            // The message goes through Files::printable, cut at 200, so that a failure does not
            // itself print the raw bytes or the huge word.
            EXPECT_NE(what.find(c.expected), std::string::npos) << Files::printable(what, 200);
            // Even for the word of a million letters the message stays under 300 bytes, so the
            // quoted part must be shortened and not merely escaped.
            EXPECT_LT(what.size(), 300u);
            for (unsigned char ch : what) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "raw byte " << int(ch);
        }
    }
    // The literal is split because "\xBF3" would be read as one longer hex escape. If the mark
    // were not skipped, the first word would not be a whole number and the script would be
    // refused.
    const auto events = parseInputScript("\xEF\xBB\xBF" "3 down 1 2\n4 up 1 2\n", "script");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].frame, 3);
}

TEST(HostileFiles, SpecialFilesAsInputsAreRefusedWithoutHangingOrGrowing) {
    TempDir dir;
    const fs::path fifo = dir / "fifo";
    // Opening a FIFO to read waits until somebody opens it to write, and nobody does here. The
    // kind of file must therefore be found out before a blocking open, or the run would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One byte over the limit and made of newlines alone. Blank lines are valid in a script, so
    // the size is the one reason to refuse it.
    writeFile(dir / "big.txt", std::string(Files::kMaxInputScriptBytes + 1, '\n'));
    struct Case { std::string args; const char* expected; };
    // /dev/zero has no end, so reading it whole would take memory until none is left. It must be
    // recognised by its kind, since its size says nothing useful.
    for (const Case& c : {Case{"--scene-file /dev/zero", "is a character device, not a file"},
                          Case{"--scene-file " + dir.path().string(), "is a folder"},
                          Case{"--scene-file " + fifo.string(), "is a FIFO"},
                          Case{"--scene Plain --input /dev/zero", "is a character device"},
                          Case{"--scene Plain --input " + fifo.string(), "is a FIFO"},
                          Case{"--scene Plain --input " + dir.path().string(), "is a folder"},
                          Case{"--scene Plain --input " + (dir / "big.txt").string(), "is larger than"},
                          Case{"--scene ../Prefabs/Crate", "not a path"},
                          Case{"--scene /etc/passwd", "not a path"}}) {
        // One frame keeps the run short should a case be accepted by mistake. The exit code then
        // is not 2 and the case is reported.
        EXPECT_EQ(run(common(dir) + c.args + " --frames 1", dir), 2) << c.args;
        const std::string err = slurp(dir / "err.txt");
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.args << ": " << err;
    }
}

TEST(HostileFiles, SettingsOverridesMustNameASettingAndFitItsForm) {
    TempDir dir;
    struct Case { const char* set; const char* expected; };
    // A value is checked against the form of the setting it replaces, so 2.5 is refused where a
    // whole number is wanted. The same 2.5 is accepted further down for remote.Version, which
    // takes any number.
    for (const Case& c : {Case{"nosuch.key=1", "no setting 'nosuch.key'"},
                          Case{"gameServices.signIn=garbage", "'gameServices.signIn' wants one of success, canceled, internalerror"},
                          Case{"gameServices.signInDelayFrames=abc", "'gameServices.signInDelayFrames' wants a whole number"},
                          Case{"gameServices.signInDelayFrames=2.5", "wants a whole number"},
                          Case{"remote.Version=fast", "'remote.Version' wants a number"}}) {
        // Single quotes keep the shell from interpreting the pair, so the program receives it as
        // one argument.
        EXPECT_EQ(run(common(dir) + "--scene Plain --frames 1 --set " + std::string("'") + c.set + "'", dir), 2) << c.set;
        const std::string err = slurp(dir / "err.txt");
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.set << ": " << err;
    }
    // "Canceled" with a capital is accepted although the error above lists it in lower case, so
    // case does not matter. Repeated --set options must all take effect together.
    EXPECT_EQ(run(common(dir) + "--scene Plain --frames 1 --set gameServices.signIn=Canceled --set "
                                "gameServices.signInDelayFrames=5 --set remote.Version=2.5",
                  dir),
              0)
        << slurp(dir / "err.txt");
}

TEST(HostileFiles, HelpListsEveryOptionOnALineOfItsOwn) {
    TempDir dir;
    ASSERT_EQ(run("--help", dir), 0);
    const std::string out = slurp(dir / "out.txt");
    for (const char* option : {"--headless", "--scene NAME|INDEX", "--scene-file PATH", "--frames N", "--seed S",
                               "--prefs PATH", "--input PATH", "--report PATH", "--report-every N", "--lang CODE",
                               "--screenshot FRAME:PATH", "--size WxH", "--resources DIR", "--set KEY=VALUE", "--help"}) {
        // The line break and two spaces require the option to start its own line. The space after
        // it keeps "--scene NAME|INDEX" and the others from matching as part of a longer word.
        EXPECT_NE(out.find("\n  " + std::string(option) + " "), std::string::npos) << option << "\n" << out;
    }
}

TEST(HostileFiles, ReportsAndScreenshotsNeverReplaceTheStoresOrSpecialFiles) {
    TempDir dir;
    const fs::path prefs = dir / "p.sqlite";
    // A store with a best score in it.
    {
        // The inner scope closes the store before its bytes are read and before another process
        // opens it.
        PreferenceStore store(prefs);
        store.setInt("Best Score", 77);
    }
    // Taken before the first run, so the later comparison also shows that ordinary runs leave the
    // saved preferences byte for byte as they were.
    const std::string before = slurp(prefs);
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The leaderboard that goes with the store, made by a first run, and every other way to reach
    // these files: links to them (one to a log not made yet), the folder through a link.
    const fs::path board = dir / "p.leaderboard.sqlite";
    ASSERT_EQ(run(common(dir) + "--scene Plain --frames 1", dir), 0) << slurp(dir / "err.txt");
    ASSERT_TRUE(fs::exists(board));
    // Must come after the run above, because that run creates the leaderboard.
    const std::string boardBefore = slurp(board);
    fs::create_symlink(board, dir / "board-link");
    // SQLite keeps a write-ahead log under the database name plus "-wal". It does not exist at
    // this point, so the link dangles and the check has to resolve a target that is not there yet.
    fs::create_symlink(board.string() + "-wal", dir / "board-log-link");
    fs::create_directory_symlink(dir.path(), dir / "folder-link");
    fs::create_directories(dir / "moved");
    // The setting moves the leaderboard to another folder, so the set of protected files has to
    // follow the settings and cannot be fixed names beside the store.
    const std::string moved = "--set gameServices.leaderboardFile=" + (dir / "moved" / "board.sqlite").string() + " ";
    fs::create_symlink(dir / "moved" / "board.sqlite", dir / "moved-link");
    struct Case { std::string args; const char* expected; };
    // The store cases reach the same few files by name, by link, through a linked folder and by a
    // moved setting. A FIFO without a reader would block a plain open for writing. /dev/full opens
    // normally and fails on writing, so that error has to be noticed after the start.
    for (const Case& c : {Case{"--report " + prefs.string(), "is the game's own store"},
                          Case{"--report " + prefs.string() + "-wal", "is the game's own store"},
                          Case{"--report " + prefs.string() + "-lock", "is the game's own store"},
                          Case{"--report " + board.string(), "is the game's own store"},
                          Case{"--report " + (dir / "board-link").string(), "is the game's own store"},
                          Case{"--report " + (dir / "board-log-link").string(), "is the game's own store"},
                          Case{"--report " + (dir / "folder-link" / "p.leaderboard.sqlite").string(), "is the game's own store"},
                          Case{"--screenshot 1:" + board.string(), "is the game's own store"},
                          Case{"--screenshot 1:" + (dir / "board-link").string(), "is the game's own store"},
                          Case{moved + "--report " + (dir / "moved" / "board.sqlite").string(), "is the game's own store"},
                          Case{moved + "--report " + (dir / "moved-link").string(), "is the game's own store"},
                          Case{"--screenshot 1:" + prefs.string(), "is the game's own store"},
                          Case{"--report " + (dir / "missing" / "r.json").string(), "in a folder that does not exist"},
                          Case{"--screenshot 1:" + (dir / "missing" / "s.png").string(), "in a folder that does not exist"},
                          Case{"--report " + dir.path().string(), "is a folder"},
                          Case{"--report " + fifo.string(), "a FIFO that nobody reads"},
                          Case{"--report /dev/full", "No space left on device"}}) {
        EXPECT_EQ(run(common(dir) + "--scene Plain --frames 3 " + c.args, dir), 2) << c.args;
        const std::string err = slurp(dir / "err.txt");
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.args << ": " << err;
    }
    // Compared after all the refused runs together: a single byte written by any of them would
    // show here.
    EXPECT_EQ(slurp(prefs), before);
    EXPECT_EQ(slurp(board), boardBefore);
    EXPECT_TRUE(fs::is_symlink(dir / "board-link"));
    // exists follows links, so false means the target is still absent. The link itself is there
    // all the same.
    EXPECT_FALSE(fs::exists(dir / "board-log-link")) << "nothing written through the link to the log";
    // Opened after the byte comparison, so the test's own use of the store cannot affect it.
    PreferenceStore store(prefs);
    EXPECT_EQ(store.getInt("Best Score"), 77);

    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_EQ(run(common(dir) + "--scene Plain --frames 2 --report /dev/null", dir), 0) << slurp(dir / "err.txt");
    // Asked again after the run. A report written to a temporary file and renamed over the path
    // would have turned the device into an ordinary file, provided the user may write in /dev.
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null is still a device";

    // A link stays a link, and its target gets the report.
    writeFile(dir / "target.json", "old");
    // The target already holds "old", which is not JSON. The parse below therefore succeeds only
    // if the report replaced that text through the link.
    fs::create_symlink(dir / "target.json", dir / "link.json");
    EXPECT_EQ(run(common(dir) + "--scene Plain --frames 2 --report " + (dir / "link.json").string(), dir), 0)
        << slurp(dir / "err.txt");
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(nlohmann::json::parse(slurp(dir / "target.json"))["frames"], 2);
    // A writer that works through a temporary file must remove or rename it, also after the failed
    // runs above. Subfolders are not searched.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();
}

TEST(HostileFiles, ScreenshotsThatCannotBeWrittenFailTheRun) {
    TempDir dir;
    // Passes the start-up check and fails when written: the run fails, not just a line in the log.
    EXPECT_EQ(run(common(dir) + "--scene Plain --frames 2 --screenshot 1:/dev/full", dir), 2);
    // The run must also say why it failed, so the system's reason is looked for on standard error.
    EXPECT_NE(slurp(dir / "err.txt").find("No space left on device"), std::string::npos) << slurp(dir / "err.txt");
    // Frame 3 of a 2-frame run would never come, so the option is refused. Frame 2, the last one,
    // is accepted below and leaves a picture.
    EXPECT_EQ(run(common(dir) + "--scene Plain --frames 2 --screenshot 3:" + (dir / "s.png").string(), dir), 2);
    EXPECT_NE(slurp(dir / "err.txt").find("past the last frame"), std::string::npos) << slurp(dir / "err.txt");
    EXPECT_EQ(run(common(dir) + "--scene Plain --frames 2 --screenshot 2:" + (dir / "s.png").string(), dir), 0)
        << slurp(dir / "err.txt");
    // A PNG file starts with the byte 0x89 followed by the letters PNG, hence three characters
    // from index 1.
    EXPECT_EQ(slurp(dir / "s.png").substr(1, 3), "PNG");
}

TEST(HostileFiles, InvalidUtf8InStoredValuesAndSettingsStillGivesAReport) {
    TempDir dir;
    {
        // The store is closed at the end of this block, before the program opens the same file.
        PreferenceStore store(dir / "p.sqlite");
        // Neither 0xff nor 0xfe can occur in UTF-8. The two bytes are replaced one by one, so the
        // report shows two U+FFFD characters, each written as EF BF BD. The second entry puts a
        // broken byte into a key as well.
        store.setString("Sprite", "bad \xff\xfe name");
        store.setString("key \xc3", "v");
    }
    // printf in the shell produces the byte 0xff from octal 377. The argument needs double quotes,
    // as single ones would pass the command text itself.
    EXPECT_EQ(run(common(dir) + "--scene Plain --frames 2 --set \"gameServices.playerName=$(printf '\\377')\" --report " +
                      (dir / "r.json").string(),
                  dir),
              0)
        << slurp(dir / "err.txt");
    // The parser throws on invalid UTF-8, so getting past this line already shows that the report
    // is well formed in every string.
    const auto report = nlohmann::json::parse(slurp(dir / "r.json"));
    EXPECT_EQ(report["prefs"]["Sprite"], "bad \xEF\xBF\xBD\xEF\xBF\xBD name");
}

} // namespace
