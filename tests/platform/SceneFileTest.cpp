// Scene files that can't be loaded fail whole, with one error that names the file and the place.

#include "tests/support/Harness.h"
#include "tests/platform/TestComponents.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SceneFile.h"
#include "platform/session/Session.h"
#include "run/ObjectPool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace inv;
using harness::FixtureSession;

namespace {

// Feeds broken or oversized scene files to the loader and checks both the error text and what is
// left running. The first test overwrites one file with a different fault on each pass and
// compares the live scene with a snapshot taken before the loop. The fixture tests write templates
// and a scene into a temporary directory, then start a whole session on it, so a load error comes
// out of the session's constructor. One of them lets the load succeed and meets the object limit
// during wake-up instead, where the error is read from the log.
struct BadScene {
    const char* what;
    const char* text;
    std::vector<const char*> expected; // all must appear in the message
};

TEST(SceneFiles, AMalformedFileFailsWithOneClearErrorAndTheOldSceneRunsOn) {
    const std::vector<BadScene> cases = {
        {"bad JSON", "{ \"objects\": [ { \"name\": \"A\", } ] }", {"not valid JSON", "line 1"}},
        {"bad JSON on a later line", "{\n\"objects\": [\n  { \"name\": \"A\" \n ]\n}", {"not valid JSON", "line 4"}},
        {"not an object", "[1, 2]", {"must be a JSON object"}},
        {"unknown top-level key", "{ \"objcts\": [] }", {"unknown key \"objcts\""}},
        {"unknown object key", "{ \"objects\": [ { \"name\": \"A\", \"postion\": [0,0] } ] }",
         {"objects[0] 'A'", "unknown key \"postion\""}},
        {"unknown component",
         "{ \"objects\": [ { \"name\": \"A\", \"components\": [ { \"type\": \"Nope\" } ] } ] }",
         {"objects[0] 'A' components[0]", "unknown component type 'Nope'"}},
        {"unknown field",
         "{ \"objects\": [ { \"name\": \"A\", \"children\": [ { \"name\": \"B\", \"components\": [ { \"type\": "
         "\"Linker\", \"fields\": { \"cont\": 1 } } ] } ] } ] }",
         {"objects[0] 'A' > children[0] 'B' components[0] (Linker)", "'cont' is not a field of Linker"}},
        {"wrong value type",
         "{ \"objects\": [ { \"name\": \"A\", \"components\": [ { \"type\": \"Linker\", \"fields\": { \"count\": "
         "\"three\" } } ] } ] }",
         {"field 'count'", "expected a number"}},
        {"unknown object reference",
         "{ \"objects\": [ { \"name\": \"A\", \"components\": [ { \"type\": \"Linker\", \"fields\": { \"target\": "
         "{ \"ref\": \"ghost\" } } } ] } ] }",
         {"field 'target'", "no object with id \"ghost\""}},
        {"reference to an object without the component",
         "{ \"objects\": [ { \"name\": \"A\", \"id\": \"a\", \"components\": [ { \"type\": \"Linker\", \"fields\": "
         "{ \"recorder\": { \"ref\": \"a\" } } } ] } ] }",
         {"field 'recorder'", "has no Recorder component"}},
        {"unknown handler",
         "{ \"objects\": [ { \"name\": \"A\", \"id\": \"a\", \"components\": [ { \"type\": \"Linker\", \"fields\": "
         "{ \"onClick\": [ { \"target\": \"a\", \"component\": \"Linker\", \"method\": \"Jump\" } ] } } ] } ] }",
         {"field 'onClick'", "no handler \"Jump\""}},
        {"handler argument of the wrong kind",
         "{ \"objects\": [ { \"name\": \"A\", \"id\": \"a\", \"components\": [ { \"type\": \"Linker\", \"fields\": "
         "{ \"onClick\": [ { \"target\": \"a\", \"component\": \"Linker\", \"method\": \"Add\", \"arg\": \"x\" } ] "
         "} } ] } ] }",
         {"needs a whole-number \"arg\""}},
        {"duplicate id", "{ \"objects\": [ { \"name\": \"A\", \"id\": \"x\" }, { \"name\": \"B\", \"id\": \"x\" } ] }",
         {"id \"x\" is used twice"}},
        {"missing template", "{ \"objects\": [ { \"prefab\": \"Prefabs/Nothing\" } ] }", {"no template 'Prefabs/Nothing'"}},
        // Reloading it by its own name would look for another file.
        {"name not the file's", "{ \"name\": \"Level 1\", \"objects\": [] }",
         {"named \"Level 1\" but its file is \"bad.json\""}},
    };
    FixtureSession s("Plain");
    // Kept as a pointer so that the checks below can tell the same object from one rebuilt under
    // the same name.
    SceneObject* ground = SceneObject::find("Ground");
    ASSERT_NE(ground, nullptr);
    // Taken once for all cases: every failed load must return to this count, so leftovers from one
    // case would also show in the next ones.
    const std::size_t objectsBefore = s.engine().objects().size();
    for (const BadScene& c : cases) {
        const auto file = s.dir / "bad.json";
        // The temporary stream truncates the previous case's text and is closed at the end of this
        // statement, so the loader reads a complete file.
        std::ofstream(file) << c.text;
        try {
            s.engine().loadSceneFileNow(file);
            // Not a fatal failure, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const SceneError& e) {
            const std::string msg = e.what();
            // The whole path is looked for, not just "bad.json".
            EXPECT_NE(msg.find(file.string()), std::string::npos) << c.what << ": " << msg;
            for (const char* part : c.expected) EXPECT_NE(msg.find(part), std::string::npos) << c.what << ": " << msg;
        }
        EXPECT_EQ(SceneLoader::activeSceneName(), "Plain") << c.what;
        EXPECT_EQ(s.engine().objects().size(), objectsBefore) << c.what << ": something half-loaded stayed";
        EXPECT_EQ(SceneObject::find("Ground"), ground) << c.what;
    }
    // A missing scene requested by game code is refused at the request and the old scene runs on.
    EXPECT_THROW(s.engine().requestSceneLoad(std::string("Missing Scene")), SceneError);
    // Runs a frame, so that a load queued in spite of the throw would take effect before the name
    // is checked.
    s.step();
    EXPECT_EQ(SceneLoader::activeSceneName(), "Plain");
}

// Templates named in fields are there to be copied: a pool copies its whole list as it wakes. A list of
// 10,000 segments (320 KB) crashed Box2D after 36 s at 2.9 GB, 100 names of a 40,001-object template
// built 4 million objects. Each naming counts as a copy toward the load's 50,000.
class TemplatesInFields : public ::testing::Test {
protected:
    // Runs before each test of the fixture. Segment is 4 objects, the root and three children; Big
    // is 40,001, the root and 40,000 unnamed children. Big Pool holds a single object itself but
    // names Big in its list, so the cost of placing it lies in a field.
    void SetUp() override {
        write("Prefabs/Segment.json", R"({"name": "Segment", "children": [{"name": "Top"}, {"name": "Bottom"},
            {"name": "End", "position": [20, 0, 0]}]})");
        std::string children;
        // The first item goes without a comma, since a stray one would make the file invalid JSON
        // and fail the load for the wrong reason.
        for (int i = 0; i < 40000; ++i) children += i ? ",{}" : "{}";
        write("Prefabs/Big.json", R"({"name": "Big", "children": [)" + children + "]}");
        write("Prefabs/Big Pool.json", R"({"name": "Big Pool", "components": [{"type": "ObjectPool",
            "fields": {"m_templates": [{"prefab": "Prefabs/Big"}]}}]})");
    }
    // The name may contain folders, which are created as needed; an existing file is replaced.
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((dir.path() / name).parent_path());
        std::ofstream(dir.path() / name) << text;
    }
    // Pastes templateRef unquoted into the list, so it must be a complete JSON value: {"ref":
    // "seg"} with times 2 gives {"ref": "seg"},{"ref": "seg"}.
    static std::string pool(const std::string& templateRef, int times) {
        std::string list;
        for (int i = 0; i < times; ++i) list += (i ? "," : "") + templateRef;
        return R"({"name": "Pool", "components": [{"type": "ObjectPool", "fields": {"m_templates": [)" + list +
               R"(], "poolPosition": [0, -1000]}}]})";
    }
    // Takes the scene's objects as comma-separated JSON without the brackets. The temporary
    // directory is also the resource directory, which is how "Prefabs/Segment" finds the template
    // written by SetUp. Throws SceneError when the scene can't be loaded.
    std::unique_ptr<Session> open(const std::string& objects) {
        write("Scenes/Hostile.json", "{\"objects\": [" + objects + "]}");
        harness::freshLaunch();
        RunOptions o = harness::fixtureOptions(dir, "");
        o.resourceDir = dir.path();
        o.sceneFile = dir.path() / "Scenes/Hostile.json";
        return std::make_unique<Session>(o);
    }
    // Belongs to the fixture, so it outlives a session held by a test body's local variable.
    harness::TempDir dir;
};

TEST_F(TemplatesInFields, AListOfCopiesPastTheLoadsLimitFailsTheLoadNamingTheFileAndTheField) {
    struct Case {
        const char* what;
        std::string objects;
        std::vector<std::string> expected;
    };
    // The pool object counts as one. With 4-object segments, items 0 to 12498 bring the total to 1
    // + 12,499 * 4 = 49,997, and item 12499 would make it 50,001. With Big, item 0 gives 40,002
    // and item 1 goes past the limit. One placed Big Pool costs 40,002, so the second, objects[1],
    // fails.
    const Case cases[] = {
        {"a pool naming one segment 20,000 times", pool(R"({"prefab": "Prefabs/Segment"})", 20000),
         {"'Pool' components[0] (ObjectPool): field 'm_templates': item 12499", "'Prefabs/Segment'"}},
        {"a pool naming a 40,001-object template 100 times", pool(R"({"prefab": "Prefabs/Big"})", 100),
         {"field 'm_templates': item 1", "'Prefabs/Big'"}},
        // The template's own list counts with each copy of it the scene places.
        {"a template whose pool names a big template, placed twice",
         R"({"prefab": "Prefabs/Big Pool"}, {"prefab": "Prefabs/Big Pool"})", {"objects[1] 'Prefabs/Big Pool'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            open(c.objects);
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            const std::string message = e.what();
            // rfind from position 0 matches only at the start, so the message must begin with the
            // scene's path.
            EXPECT_EQ(message.rfind((dir.path() / "Scenes/Hostile.json").string(), 0), 0u) << message;
            EXPECT_NE(message.find("builds more than 50000 objects"), std::string::npos) << message;
            for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
        }
    }
    // Within the limit the pool copies its list as it wakes, as the game's pools do.
    auto session = open(pool(R"({"prefab": "Prefabs/Segment"})", 1000));
    ObjectPool* p = SceneObject::find("Pool")->getComponent<ObjectPool>();
    // One entry for each naming, not for each object: the 1,000 copies hold 4,000 objects.
    EXPECT_EQ(p->itemPool.size(), 1000u);
}

// An object of the scene itself, named by a pool thousands of times, is copied at wake-up, past what
// the load counted: the scene's own limit stops the copying with one clear error.
TEST_F(TemplatesInFields, CopiesMadeWhilePlayingStopAtTheScenesLimit) {
    // One root and 60 children, the 61 objects that the expected error message mentions.
    std::string segment = R"({"name": "Seg", "id": "seg", "children": [)";
    for (int i = 0; i < 60; ++i) segment += i ? ",{}" : "{}";
    segment += "]}";
    // The file itself describes only 62 objects, Seg's 61 and the pool, but copying the whole list
    // would ask for another 610,000.
    auto session = open(segment + "," + pool(R"({"ref": "seg"})", 10000));
    EXPECT_LE(session->engine().objects().size(), Engine::kMaxLiveObjects);
    // Copies are made whole or not at all. Copying stops when 61 more would not fit, so the count
    // must end above the limit less 61; a lower one would mean it stopped too early.
    EXPECT_GT(session->engine().objects().size(), Engine::kMaxLiveObjects - 61);
    int errors = 0;
    for (const auto& r : Log::history())
        if (r.type == LogType::Exception &&
            r.message.find("copying 'Seg' (61 objects) would take the scene past " + std::to_string(Engine::kMaxLiveObjects) + " objects") != std::string::npos)
            ++errors;
    // Exactly one: the first refused copy has to end the pool's loop, or thousands of further
    // names would each log the same error.
    EXPECT_EQ(errors, 1) << harness::errorsInLog();
    // Nothing is compared afterwards; the frames only have to run with the scene this full.
    session->stepFrames(2);
}

} // namespace
