// Scene files that can't be loaded fail whole, with one error that names the file and the place.

#include "tests/support/Harness.h"
#include "tests/platform/TestComponents.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneFile.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace inv;
using harness::FixtureSession;

namespace {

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
    SceneObject* ground = SceneObject::find("Ground");
    ASSERT_NE(ground, nullptr);
    const std::size_t objectsBefore = s.engine().objects().size();
    for (const BadScene& c : cases) {
        const auto file = s.dir / "bad.json";
        std::ofstream(file) << c.text;
        try {
            s.engine().loadSceneFileNow(file);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const SceneError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(file.string()), std::string::npos) << c.what << ": " << msg;
            for (const char* part : c.expected) EXPECT_NE(msg.find(part), std::string::npos) << c.what << ": " << msg;
        }
        EXPECT_EQ(SceneLoader::activeSceneName(), "Plain") << c.what;
        EXPECT_EQ(s.engine().objects().size(), objectsBefore) << c.what << ": something half-loaded stayed";
        EXPECT_EQ(SceneObject::find("Ground"), ground) << c.what;
    }
    // A missing scene requested by game code is refused at the request and the old scene runs on.
    EXPECT_THROW(s.engine().requestSceneLoad(std::string("Missing Scene")), SceneError);
    s.step();
    EXPECT_EQ(SceneLoader::activeSceneName(), "Plain");
}

} // namespace
