// The stored skin of the first level: a path under Sprites/, sub-folders included; a name that would
// leave the folder wears the Square skin. The 4-pixels-per-unit rule follows the texture's own name.

#include "tests/support/Harness.h"

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/render/Graphics.h"
#include "platform/render/SpriteRenderer.h"
#include "run/PreferenceKeys.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace inv;

namespace {

// A copy of the game's resources with one more skin: Sprites/Skins/Square.png, a 32 px image.
fs::path resourcesWithASkinFolder(const fs::path& dir) {
    const fs::path game = fs::path(INVERTIA_TEST_FIXTURES).parent_path().parent_path() / "resources";
    const fs::path root = dir / "resources";
    fs::copy(game, root, fs::copy_options::recursive);
    fs::create_directories(root / "Sprites" / "Skins");
    fs::copy_file(game / "Sprites" / "Coin.png", root / "Sprites" / "Skins" / "Square.png");
    return root;
}

TEST(RunnerSkin, ASkinInASubFolderIsWornAtItsOwnSizeAndEscapingNamesWearSquare) {
    struct Case {
        std::string skin;
        int textureWidth;     // of the texture worn
        float pixelsPerUnit;
        bool warned;          // "not found; wearing the Square skin"
    };
    harness::TempDir scratch;
    const fs::path resources = resourcesWithASkinFolder(scratch.path());
    const std::string absolute = (resources / "Sprites" / "Skins" / "Square").string();
    for (const Case& c : {Case{"Skins/Square", 32, 4.0f, false},
                          Case{"Square", 4, 4.0f, false}, Case{"../Sprites/Skins/Square", 4, 4.0f, true},
                          Case{"Skins/../Skins/Square", 4, 4.0f, true}, Case{absolute, 4, 4.0f, true},
                          Case{"Skins\\Square", 4, 4.0f, true}, Case{"Skins//Square", 4, 4.0f, true},
                          Case{"Skins/", 4, 4.0f, true}, Case{"", 4, 4.0f, false}, Case{"Skins/Nothing", 4, 4.0f, true}}) {
        SCOPED_TRACE("skin '" + c.skin + "'");
        harness::Options o = harness::game("Level 1");
        o.resourceDir = resources;
        o.preset = [&](PreferenceStore& store) { store.setString(PreferenceKeys::sprite, c.skin); };
        harness::TestSession level(o);
        level.step(2);
        SceneObject* runner = SceneObject::findWithTag("Player");
        ASSERT_NE(runner, nullptr);
        const auto& sprite = runner->getComponent<SpriteRenderer>()->sprite;
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->texture()->name(), "Square");
        EXPECT_EQ(sprite->texture()->width(), c.textureWidth);
        EXPECT_FLOAT_EQ(sprite->pixelsPerUnit(), c.pixelsPerUnit);
        bool warned = false;
        for (const auto& r : Log::history())
            warned = warned || r.message.find("not found; wearing the Square skin") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
    }
}

} // namespace
