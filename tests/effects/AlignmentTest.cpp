// The alignment aid (EditMultipleTemplates) through the authoring hook, and the invertia_align
// command that runs it over files.

#include "tests/support/Harness.h"

#include "effects/ScreenEffects.h"
#include "platform/core/Authoring.h"
#include "platform/core/SceneFile.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Command {
    int status = -1;
    std::string output;
};

Command align(const std::string& arguments) {
    // Bounded, so a command that hangs fails its test instead of the whole run.
    const std::string line = "timeout 60 " + std::string(INVERTIA_BINARY_DIR) + "/invertia_align " + arguments + " 2>&1";
    Command c;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return c;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) c.output += buf;
    const int raw = pclose(pipe);
    c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return c;
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The path in single quotes, for the shell that runs the command.
std::string quoted(const std::filesystem::path& file) {
    std::string q(1, '\'');
    q += file.string();
    q += '\'';
    return q;
}

// `text` with each of `changes` (from, to) made once, where `from` first appears.
std::string changed(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
    for (const auto& [from, to] : changes) {
        const auto at = text.find(from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no '" << from << "' in the file";
            continue;
        }
        text.replace(at, from.size(), to);
    }
    return text;
}

// The two parts of Aligned.json that the aid moves, as they read once moved.
const std::vector<std::pair<std::string, std::string>> kAlignedMoves = {
    {"      1,\n      5,\n      3\n", "      1,\n      2,\n      0\n"},
    {"      4,\n      0,\n      0\n", "      4,\n      2,\n      0\n"},
};

nlohmann::json positionOf(const nlohmann::json& node) { return node.contains("position") ? node["position"] : nlohmann::json(); }

// A copy of the fixture resources' Prefabs/ and Scenes/ files that the command may rewrite.
struct Workspace {
    harness::TempDir dir;
    std::filesystem::path prefabs = dir / "Prefabs", scenes = dir / "Scenes";
    Workspace() {
        std::filesystem::create_directories(prefabs);
        std::filesystem::create_directories(scenes);
        std::filesystem::copy_file(harness::fixtures() / "Prefabs/Aligned.json", prefabs / "Aligned.json");
        std::filesystem::copy_file(harness::fixtures() / "Scenes/AlignScene.json", scenes / "AlignScene.json");
    }
};

} // namespace

TEST(EditMultipleTemplates, ValidatingLinesUpTheFirstPartOfEachChildAndLogs) {
    harness::freshLaunch();
    inv::EngineConfig config;
    config.resourceDir = harness::fixtures();
    inv::Engine engine(config);
    auto objects = inv::SceneFile::loadTemplate(engine, harness::fixtures() / "Prefabs/Aligned.json", "Aligned");
    inv::SceneObject& root = *objects.front();
    inv::Authoring::validate(root);
    auto part = [&](int child, int index) { return root.transform().getChild(child)->getChild(index)->localPosition(); };
    EXPECT_EQ(part(0, 0), (inv::Vec3{1, 2, 0}));
    EXPECT_EQ(part(1, 0), (inv::Vec3{4, 2, 0}));
    EXPECT_EQ(part(0, 1), (inv::Vec3{7, 7, 7})) << "only the first part of a child";
    EXPECT_EQ(root.transform().getChild(1)->localPosition(), (inv::Vec3{0.5f, 0, 0})) << "the children themselves stay";
    bool executing = false, emptyNoted = false;
    for (const auto& m : inv::Log::history()) {
        if (m.type == inv::LogType::Info && m.message == "Executing") executing = true;
        if (m.type == inv::LogType::Warning && m.message.find("'Empty'") != std::string::npos) emptyNoted = true;
    }
    EXPECT_TRUE(executing);
    EXPECT_TRUE(emptyNoted) << "a child without a part is passed over with a warning, not a crash";
}

TEST(EditMultipleTemplates, TheCommandWritesTheAlignedPartsBackIntoTemplatesAndScenes) {
    Workspace ws;
    const auto templ = ws.prefabs / "Aligned.json", scene = ws.scenes / "AlignScene.json";
    const std::string templBefore = readText(templ);

    const Command c = align(quoted(templ) + " " + quoted(scene));
    ASSERT_EQ(c.status, 0) << c.output;
    EXPECT_NE(c.output.find("Aligned.json: 7 objects validated, 2 moved (written back)"), std::string::npos) << c.output;

    const auto t = nlohmann::json::parse(readText(templ));
    EXPECT_EQ(positionOf(t["children"][0]["children"][0]), nlohmann::json::parse("[1, 2, 0]"));
    EXPECT_EQ(positionOf(t["children"][0]["children"][1]), nlohmann::json::parse("[7, 7, 7]"));
    EXPECT_EQ(positionOf(t["children"][1]["children"][0]), nlohmann::json::parse("[4, 2, 0]"));
    EXPECT_EQ(positionOf(t["children"][1]), nlohmann::json::parse("[0.5, 0, 0]"));
    // Only the two positions changed: the rest of the file reads as it did, in the same layout.
    EXPECT_EQ(readText(templ), changed(templBefore, kAlignedMoves));

    // In the scene, the parts inside the template instance are the template's: not written there.
    const auto s = nlohmann::json::parse(readText(scene));
    EXPECT_EQ(positionOf(s["objects"][0]["children"][0]["children"][0]), nlohmann::json::parse("[3, -1.5, 0]"));
    EXPECT_FALSE(s["objects"][1].contains("children"));
    EXPECT_EQ(positionOf(s["objects"][1]), nlohmann::json::parse("[10, 0, 0]"));

    // Run again: nothing left to move, nothing written.
    const Command again = align(quoted(templ));
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("0 moved"), std::string::npos) << again.output;
}

TEST(EditMultipleTemplates, TheCommandLeavesABadFileAsItWasAndSaysWhy) {
    Workspace ws;
    const auto broken = ws.prefabs / "Broken.json";
    { std::ofstream(broken) << "{ \"name\": \"Broken\", \"components\": [ { \"type\": \"NoSuchThing\" } ] }\n"; }
    const std::string before = readText(broken);
    const Command c = align(quoted(broken));
    EXPECT_EQ(c.status, 1) << c.output;
    EXPECT_NE(c.output.find("NoSuchThing"), std::string::npos) << c.output;
    EXPECT_EQ(readText(broken), before);

    EXPECT_EQ(align("").status, 2);
    EXPECT_EQ(align("--bogus x").status, 2);
    const Command odd = align("'--\x1b[2J\xff'");
    EXPECT_EQ(odd.status, 2);
    EXPECT_NE(odd.output.find("'--\\x1b[2J\\xff'"), std::string::npos) << "shown escaped: " << odd.output;
    EXPECT_EQ(align(quoted(ws.prefabs / "Missing.json")).status, 1);
}

// A file kept by hand in a layout of its own: only the numbers that moved are rewritten, a part
// without a position gets one laid out like its neighbours, and every other byte stays.
TEST(EditMultipleTemplates, TheCommandChangesOnlyTheNumbersThatMovedInAnyLayout) {
    Workspace ws;
    const auto file = ws.prefabs / "Hand Kept.json";
    const std::string before =
        "\xEF\xBB\xBF{\r\n"
        "\t\"name\": \"Caf\\u00e9\",\r\n"
        "\t\"components\": [{\"type\": \"EditMultipleTemplates\", \"fields\": {\"yPosition\": 0.10}}],\r\n"
        "\t\"children\": [\r\n"
        "\t\t{\"name\": \"Row\", \"position\": [1e2, 0.50, 0], \"children\": [{\"name\": \"Part\", \"position\": [1.0, 5, 3]}]},\r\n"
        "\t\t{\"name\": \"Pair\", \"children\": [{\"name\": \"Flat\", \"position\": [2.50, 7E0]}]},\r\n"
        "\t\t{\"name\": \"Axes\", \"children\": [{\"name\": \"Named\", \"position\": {\"y\": 1e1, \"x\": -0.0}}]},\r\n"
        "\t\t{\"name\": \"Bare\", \"children\": [{\"name\": \"Nowhere\",\r\n"
        "\t\t\t\"active\": true}]},\r\n"
        "\t\t{\"name\": \"Still\", \"children\": [{\"name\": \"In Line\", \"position\": [3, 0.1, 0.0]}]}\r\n"
        "\t]\r\n"
        "}\r\n";
    writeText(file, before);
    const Command c = align(quoted(file));
    ASSERT_EQ(c.status, 0) << c.output;
    EXPECT_NE(c.output.find("4 moved"), std::string::npos) << c.output;
    EXPECT_EQ(readText(file), changed(before, {
                                                  {"[1.0, 5, 3]", "[1.0, 0.1, 0]"},
                                                  {"[2.50, 7E0]", "[2.50, 0.1]"},
                                                  {"{\"y\": 1e1, \"x\": -0.0}", "{\"y\": 0.1, \"x\": -0.0}"},
                                                  {"\"active\": true}", "\"active\": true,\r\n\t\t\t\"position\": [0, 0.1, 0]}"},
                                              }));
    // What was written reads back as the aid left it, and is aligned already.
    const Command again = align(quoted(file));
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("0 moved"), std::string::npos) << again.output;
}

// A link is followed: the real file takes the change and the link stays a link. A FILE.tmp left
// lying about is neither written through nor renamed over the file.
TEST(EditMultipleTemplates, TheCommandWritesTheRealFileBehindALinkAndNothingElse) {
    namespace fs = std::filesystem;
    Workspace ws;
    const std::string original = readText(ws.prefabs / "Aligned.json");
    const std::string aligned = changed(original, kAlignedMoves);

    fs::create_directories(ws.dir / "elsewhere");
    const auto real = ws.dir / "elsewhere" / "Real.json";
    fs::copy_file(ws.prefabs / "Aligned.json", real);
    const auto link = ws.prefabs / "Linked.json";
    fs::create_symlink("../elsewhere/Real.json", link);
    Command c = align(quoted(link));
    ASSERT_EQ(c.status, 0) << c.output;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), "../elsewhere/Real.json");
    EXPECT_EQ(readText(real), aligned);

    const auto victim = ws.dir / "victim.txt";
    writeText(victim, "not to be touched\n");
    const auto file = ws.prefabs / "Aligned.json";
    fs::create_symlink(victim, file.string() + ".tmp");
    c = align(quoted(file));
    ASSERT_EQ(c.status, 0) << c.output;
    EXPECT_EQ(readText(victim), "not to be touched\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(readText(file), aligned);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file.string() + ".tmp")));
    for (const auto& entry : fs::directory_iterator(ws.prefabs))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "left behind: " << entry.path();
}

// What is not a plain file is refused at once, by name, and left as it was.
TEST(EditMultipleTemplates, TheCommandRefusesAFifoOrAFolderAndSaysWhatItIs) {
    Workspace ws;
    const auto fifo = ws.prefabs / "Pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = ws.prefabs / "Folder.json";
    std::filesystem::create_directories(folder);
    struct Case {
        std::filesystem::path file;
        const char* says;
    };
    for (const Case& k : {Case{fifo, "is a FIFO"}, Case{folder, "is a folder"}}) {
        SCOPED_TRACE(k.file.string());
        const Command c = align(quoted(k.file));
        EXPECT_EQ(c.status, 1) << c.output;
        EXPECT_NE(c.output.find(k.says), std::string::npos) << c.output;
        EXPECT_EQ(c.output.find("not valid JSON"), std::string::npos) << c.output;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}
