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
    const std::string line = std::string(INVERTIA_BINARY_DIR) + "/invertia_align " + arguments + " 2>&1";
    Command c;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return c;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) c.output += buf;
    const int raw = pclose(pipe);
    c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return c;
}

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

    const Command c = align("'" + templ.string() + "' '" + scene.string() + "'");
    ASSERT_EQ(c.status, 0) << c.output;
    EXPECT_NE(c.output.find("Aligned.json: 7 objects validated, 2 moved (written back)"), std::string::npos) << c.output;

    const auto t = nlohmann::json::parse(readText(templ));
    EXPECT_EQ(positionOf(t["children"][0]["children"][0]), nlohmann::json::parse("[1, 2, 0]"));
    EXPECT_EQ(positionOf(t["children"][0]["children"][1]), nlohmann::json::parse("[7, 7, 7]"));
    EXPECT_EQ(positionOf(t["children"][1]["children"][0]), nlohmann::json::parse("[4, 2, 0]"));
    EXPECT_EQ(positionOf(t["children"][1]), nlohmann::json::parse("[0.5, 0, 0]"));
    // Only the two positions changed: the rest of the file reads as it did, in the same layout.
    std::string expected = templBefore;
    auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("      1,\n      5,\n      3\n", "      1,\n      2,\n      0\n");
    replace("      4,\n      0,\n      0\n", "      4,\n      2,\n      0\n");
    EXPECT_EQ(readText(templ), expected);

    // In the scene, the parts inside the template instance are the template's: not written there.
    const auto s = nlohmann::json::parse(readText(scene));
    EXPECT_EQ(positionOf(s["objects"][0]["children"][0]["children"][0]), nlohmann::json::parse("[3, -1.5, 0]"));
    EXPECT_FALSE(s["objects"][1].contains("children"));
    EXPECT_EQ(positionOf(s["objects"][1]), nlohmann::json::parse("[10, 0, 0]"));

    // Run again: nothing left to move, nothing written.
    const Command again = align("'" + templ.string() + "'");
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("0 moved"), std::string::npos) << again.output;
}

TEST(EditMultipleTemplates, TheCommandLeavesABadFileAsItWasAndSaysWhy) {
    Workspace ws;
    const auto broken = ws.prefabs / "Broken.json";
    { std::ofstream(broken) << "{ \"name\": \"Broken\", \"components\": [ { \"type\": \"NoSuchThing\" } ] }\n"; }
    const std::string before = readText(broken);
    const Command c = align("'" + broken.string() + "'");
    EXPECT_EQ(c.status, 1) << c.output;
    EXPECT_NE(c.output.find("NoSuchThing"), std::string::npos) << c.output;
    EXPECT_EQ(readText(broken), before);

    EXPECT_EQ(align("").status, 2);
    EXPECT_EQ(align("--bogus x").status, 2);
    EXPECT_EQ(align("'" + (ws.prefabs / "Missing.json").string() + "'").status, 1);
}
