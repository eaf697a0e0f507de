// The built game as a player starts it: build/invertia as a process of its own, with the
// environment a device gives it. Where it finds its resources folder and what it says when it
// can't; the device's number format read from the environment (LC_ALL, LC_NUMERIC, LANG) at
// start, shown in the update notice and nowhere else.

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <locale.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

const std::string kGame = std::string(INVERTIA_BINARY_DIR) + "/invertia";
// Two parent steps lead from the fixtures folder to the root: "/src/tests/fixtures" gives "/src",
// so the folder is "/src/resources". The macro must not end in a slash, or the first step would
// strip only that.
const fs::path kGameResources = fs::path(INVERTIA_TEST_FIXTURES).parent_path().parent_path() / "resources";

// A file that can't be opened gives an empty string, not an error, so a caller that parses the
// result as JSON gets the exception there.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The status stays -1 until run() has collected the exit code, so a default Outcome is never
// mistaken for a success (0) or a refusal (2).
struct Outcome {
    int status = -1;
    std::string err;
};

// `program` with `args`, in the test's environment changed as env(1) takes it: {"-u", "LANG", "LC_ALL=de_DE.UTF-8"}.
Outcome run(const Args& environment, const std::string& program, const Args& args) {
    // env reads its own options and NAME=value settings up to the first other word, which it takes
    // as the program. The settings therefore come first, and whatever follows the program name
    // belongs to the program.
    Args all = environment;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    harness::ChildProcess child("/usr/bin/env", all, STDERR_FILENO);
    Outcome out;
    // The output is read before the wait: a child that writes more than a pipe holds would block
    // until someone reads, and a wait placed first would then never end.
    out.err = child.readAll();
    child.wait();
    out.status = child.exitCode();
    return out;
}

// Args is only an alias, so this works on every vector of strings in this file. The left side is
// taken by value, which leaves the caller's list as it was.
Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An output stream doesn't create folders, so the parents are made first. The stream is a
// temporary that closes at the end of its statement, so the file is complete before a child
// process reads it.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// ---- the resources folder -------------------------------------------------------------------------

TEST(ResourcesFolder, AFolderTheGameCannotStartFromIsNamedWithWhatIsMissing) {
    harness::TempDir dir;
    write(dir / "a file", "not a folder");
    fs::create_directories(dir / "empty");
    write(dir / "unbuilt" / "Scenes" / "BuildList.json", R"({ "scenes": ["Main Menu", "Level 1"] })");
    write(dir / "nothing listed" / "Scenes" / "BuildList.json", R"({ "scenes": [] })");
    struct Case {
        Args environment;
        Args args;
        std::vector<std::string> said; // every one of them in the message
        bool beforeTheStore = false;   // said before the preference store is opened
    };
    const std::string none = (dir / "no such folder").string();
    // A --scene made of digits is looked up as a build index, anything else as a name. With two
    // scenes listed, 7 is out of range and the message gives the count, while "Main Menu" is
    // listed but has no file, so the message gives the path that was tried.
    const Case cases[] = {
        {{}, {"--resources", none}, {none, "does not exist", "--resources"}, true},
        {{"INVERTIA_RESOURCES=" + none}, {}, {none, "does not exist", "INVERTIA_RESOURCES"}, true},
        {{}, {"--resources", (dir / "a file").string()}, {(dir / "a file").string(), "is not a folder"}, true},
        {{}, {"--resources", (dir / "empty").string()}, {(dir / "empty").string(), "no build list Scenes/BuildList.json"}},
        {{},
         {"--resources", (dir / "unbuilt").string()},
         {(dir / "unbuilt" / "Scenes" / "BuildList.json").string(), "'Main Menu', 'Level 1'",
          (dir / "unbuilt" / "Scenes").string()}},
        {{}, {"--resources", (dir / "nothing listed").string()}, {"BuildList.json names no scene"}},
        {{},
         {"--resources", (dir / "unbuilt").string(), "--scene", "Main Menu"},
         {"no scene named 'Main Menu'", (dir / "unbuilt" / "Scenes" / "Main Menu.json").string()}},
        {{}, {"--resources", (dir / "unbuilt").string(), "--scene", "7"}, {"no scene at build index 7", "names 2 scenes"}},
    };
    for (const Case& c : cases) {
        // The trace shows the last argument, or the environment setting when there are no
        // arguments. A new case needs at least one of the two, as front() on an empty list is
        // undefined.
        SCOPED_TRACE(c.args.empty() ? c.environment.front() : c.args.back());
        const Outcome r = run(c.environment, kGame, Args{"--headless", "--frames", "1", "--prefs", (dir / "p.sqlite").string()} + c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        for (const std::string& part : c.said) EXPECT_NE(r.err.find(part), std::string::npos) << part << " in: " << r.err;
        if (c.beforeTheStore) {
            EXPECT_FALSE(fs::exists(dir / "p.sqlite")) << "nothing is written without a folder";
        }
        // The cases share one store path, so the file is removed after each; a leftover would make
        // the next check that nothing was written fail.
        fs::remove(dir / "p.sqlite");
    }
}

TEST(ResourcesFolder, AMovedCloneFindsTheResourcesBesideItsBuildFolder) {
    // The clone as it stands after a move: clone/build/invertia next to clone/resources, while the
    // folder the build names is elsewhere. A hard link is the program itself in its new place.
    harness::TempDir dir;
    const fs::path clone = dir / "moved clone";
    fs::create_directories(clone / "build");
    // With an error code the link reports failure instead of throwing. Hard links can't cross file
    // systems, so a temporary folder on another one skips the test.
    std::error_code linked;
    fs::create_hard_link(kGame, clone / "build" / "invertia", linked);
    if (linked) GTEST_SKIP() << "cannot link the game into a temporary folder: " << linked.message();
    write(clone / "resources" / "Scenes" / "BuildList.json", R"({ "scenes": ["Moved"] })");
    write(clone / "resources" / "Scenes" / "Moved.json", R"({ "name": "Moved", "objects": [ { "name": "Here" } ] })");
    // The variable is unset because it could name another folder and hide the search beside the
    // program. No --scene is given either, so the scene comes from the clone's own build list.
    const Outcome r = run({"-u", "INVERTIA_RESOURCES"}, (clone / "build" / "invertia").string(),
                          {"--headless", "--frames", "2", "--prefs", (dir / "p.sqlite").string(), "--report", (dir / "r.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the clone lists a scene called "Moved", so this name in the report shows which folder
    // was used.
    EXPECT_EQ(Json::parse(slurp(dir / "r.json"))["scene"], "Moved");
}

// ---- the device's number format ---------------------------------------------------------------

bool installed(const char* locale) {
    // newlocale returns null for a locale the system doesn't have, and it leaves the locale of the
    // test process unchanged. The null check matters for freeing too, since freelocale needs a
    // valid object.
    locale_t l = newlocale(LC_ALL_MASK, locale, static_cast<locale_t>(nullptr));
    if (l) freelocale(l);
    return l != nullptr;
}

// The environment of a device, with nothing else of the test's own left in it.
Args device(const Args& settings) { return Args{"-u", "LC_ALL", "-u", "LC_NUMERIC", "-u", "LANG"} + settings; }

std::string shown(const Args& environment) {
    std::string out;
    for (const std::string& a : environment) out += a + " ";
    return out;
}

// The report stays a null JSON value unless the process ended with 0, so tests check the status
// before they look into it.
struct MenuRun {
    Outcome process;
    Json report;
};

// Starts the game in the main menu with a fixed seed and a new store. The old report is removed as
// well, so a run that writes none can't pass with the one before it. Both files stay in place
// afterwards, until the next call with the same folder.
MenuRun menu(const harness::TempDir& dir, const Args& environment, const Args& args) {
    fs::remove(dir / "p.sqlite");
    fs::remove(dir / "r.json");
    MenuRun m;
    m.process = run(environment, kGame,
                    Args{"--headless", "--resources", kGameResources.string(), "--scene", "Main Menu", "--seed", "5",
                         "--prefs", (dir / "p.sqlite").string(), "--report", (dir / "r.json").string()} +
                        args);
    if (m.process.status == 0) m.report = Json::parse(slurp(dir / "r.json"));
    return m;
}

// Searches depth first, an object before its children, and returns null if the name isn't there.
// The result points into the given JSON, which must outlive it. Every object needs "name" and
// "children", because reading a missing key of a const object is undefined.
const Json* objectNamed(const Json& objects, const std::string& name) {
    for (const Json& o : objects) {
        if (o["name"] == name) return &o;
        if (const Json* inside = objectNamed(o["children"], name)) return inside;
    }
    return nullptr;
}

TEST(DeviceNumberFormat, TheUpdateNoticeShowsVersionsWithTheSeparatorTheEnvironmentNames) {
    if (!installed("de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale here (scripts/setup.sh generates it)";
    struct Case {
        Args environment;
        const char* installedVersion;
        const char* published;
        const char* text; // null: no notice
    };
    // The installed version is accepted with blanks around it or with the device's comma, and both
    // numbers are shown in the device's format. Equal versions bring no notice. Without any
    // setting, or with a locale that doesn't exist, the point stays.
    const Case cases[] = {
        {device({"LC_ALL=de_DE.UTF-8"}), "1.2", "1.3", "You have version 1,2, you can update to 1,3"},
        {device({"LC_ALL=de_DE.UTF-8"}), " 1.25 ", "1.3", "You have version 1,25, you can update to 1,3"},
        {device({"LC_ALL=de_DE.UTF-8"}), "1,2", "1.3", "You have version 1,2, you can update to 1,3"},
        {device({"LC_ALL=de_DE.UTF-8"}), "1.2", "1.2", nullptr}, // the same 32-bit float
        // The C library's own order: LC_ALL over LC_NUMERIC over LANG.
        {device({"LANG=de_DE.UTF-8"}), "1.2", "1.3", "You have version 1,2, you can update to 1,3"},
        {device({"LANG=C", "LC_NUMERIC=de_DE.UTF-8"}), "1.2", "1.3", "You have version 1,2, you can update to 1,3"},
        {device({"LC_ALL=C", "LC_NUMERIC=de_DE.UTF-8"}), "1.2", "1.3", "You have version 1.2, you can update to 1.3"},
        {device({}), "1.2", "1.3", "You have version 1.2, you can update to 1.3"},
        {device({"LC_ALL=xx_NOWHERE.UTF-8"}), "1.2", "1.3", "You have version 1.2, you can update to 1.3"},
    };
    harness::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.environment) + "installed '" + c.installedVersion + "'");
        const MenuRun m = menu(dir, c.environment,
                               {"--frames", "3", "--set", std::string("remote.Version=") + c.published, "--set",
                                std::string("device.applicationVersion=") + c.installedVersion});
        ASSERT_EQ(m.process.status, 0) << m.process.err;
        const Json* text = objectNamed(m.report["objects"], "Update Description");
        // Without a notice the report must not contain the object at all. The assertion also ends
        // the test before the pointer is used in a case where text was expected but is missing.
        ASSERT_EQ(text != nullptr, c.text != nullptr);
        if (c.text) {
            EXPECT_EQ((*text)["text"], c.text);
        }
    }
}

TEST(DeviceNumberFormat, TheStoreAndTheReportKeepTheirPointsOnACommaDevice) {
    if (!installed("de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale here (scripts/setup.sh generates it)";
    harness::TempDir dir;
    // The colours button, then the saturation/value box at half saturation and a quarter value.
    write(dir / "input.txt", "10 down 490 552\n12 up 490 552\n20 down 520 355\n22 up 520 355\n");
    // Forty frames leave time after the last scripted event, in frame 22, for the change to reach
    // the store and the report.
    const Args args = {"--frames", "40", "--input", (dir / "input.txt").string()};
    const MenuRun plain = menu(dir, device({"LC_ALL=C"}), args);
    ASSERT_EQ(plain.process.status, 0) << plain.process.err;
    // The first report is read here because the second menu() call deletes the file and writes its
    // own to the same path.
    const std::string plainReport = slurp(dir / "r.json");
    const MenuRun german = menu(dir, device({"LC_ALL=de_DE.UTF-8"}), args);
    ASSERT_EQ(german.process.status, 0) << german.process.err;
    EXPECT_EQ(slurp(dir / "r.json"), plainReport) << "the same run, byte for byte, whatever the device's format";
    EXPECT_EQ(german.report["prefs"]["Box Value"], "(0.50, 0.25)");
    // The value 0.25 is the largest channel, and a saturation of 0.5 leaves the other two at 0.25
    // * (1 - 0.5) = 0.125. Points inside the comma-separated lists keep the numbers readable.
    EXPECT_EQ(german.report["prefs"]["Color"], "RGBA(0.250, 0.125, 0.125, 1.000)");
    const Json* box = objectNamed(german.report["objects"], "SV Handle");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->at("position")[0].is_number()) << "JSON numbers, never texts with a comma";
}

} // namespace
