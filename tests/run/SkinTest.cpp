// The stored skin of the first level: a path under Sprites/, sub-folders included; a name that would
// leave the folder wears the Square skin. The 4-pixels-per-unit rule follows the texture's own name.
// Texts of megabytes where a name or a colour belongs, and a purchase whose save fails half-way.

#include "tests/support/Harness.h"

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/render/Graphics.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/ColorPicker.h"
#include "run/PreferenceKeys.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using namespace inv;

namespace {

// A copy of the game's resources with one more skin: Sprites/Skins/Square.png, a 32 px image.
fs::path resourcesWithASkinFolder(const fs::path& dir) {
    // Two steps up from the fixtures folder lies the folder that holds the game's resources. They
    // are copied, so the extra skin never gets into the originals.
    const fs::path game = fs::path(INVERTIA_TEST_FIXTURES).parent_path().parent_path() / "resources";
    const fs::path root = dir / "resources";
    fs::copy(game, root, fs::copy_options::recursive);
    fs::create_directories(root / "Sprites" / "Skins");
    // The coin's image goes in under the name Square, so two textures share that name and only
    // their widths, 32 and 4, tell them apart. The folder has to exist first, as copy_file creates
    // none.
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
    // Several refused names, such as "../Sprites/Skins/Square" and the absolute path, would lead
    // to the 32 px file if followed, so a width of 4 shows that they weren't. The accepted
    // "Skins/Square" is 32 / 4 = 8 units wide, the plain Square 4 / 4 = 1. An empty name also
    // wears Square, but without a warning.
    for (const Case& c : {Case{"Skins/Square", 32, 4.0f, false},
                          Case{"Square", 4, 4.0f, false}, Case{"../Sprites/Skins/Square", 4, 4.0f, true},
                          Case{"Skins/../Skins/Square", 4, 4.0f, true}, Case{absolute, 4, 4.0f, true},
                          Case{"Skins\\Square", 4, 4.0f, true}, Case{"Skins//Square", 4, 4.0f, true},
                          Case{"Skins/", 4, 4.0f, true}, Case{"", 4, 4.0f, false}, Case{"Skins/Nothing", 4, 4.0f, true}}) {
        SCOPED_TRACE("skin '" + c.skin + "'");
        harness::Options o = harness::game("Level 1");
        o.resourceDir = resources;
        o.preset = [&](PreferenceStore& store) { store.setString(PreferenceKeys::sprite, c.skin); };
        // Each case has its own session. The empty name expects no warning right after cases that
        // gave one, so the check relies on the log's history not carrying over.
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

// Screen points of resources/Scenes/Main Menu.json on the 1280x720 logical screen.
const Vec2 kShop{340, 552}, kColors{490, 552}, kCircle{680, 233};

TEST(StoredTexts, TenMegabytesWhereANameOrAColourBelongsReadAsTheDefaultWithOneWarning) {
    struct Case {
        const char* key;
        const char* scene;
        std::optional<Vec2> press; // the screen that reads it
    };
    // 10 << 20 is 10,485,760, the byte count looked for in the warning below.
    const std::string huge(10u << 20, 'A');
    // The level reads its keys as it starts; in the menu the shop or the colours have to be opened
    // by a press first.
    for (const Case& c : {Case{"Sprite", "Level 1", {}}, Case{"Color", "Level 1", {}}, Case{"Sprite", "Main Menu", kShop},
                          Case{"Box Value", "Main Menu", kColors}}) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.scene);
        harness::Options o = harness::game(c.scene);
        o.preset = [&](PreferenceStore& store) { store.setString(c.key, huge); };
        harness::TestSession s(o);
        s.step(2);
        if (c.press) {
            s.tap(*c.press);
            s.step(4);
        }
        // A further second of frames would bring out a warning that is repeated while the text
        // stays stored; the count below has to be exactly 1.
        s.step(60);
        EXPECT_EQ(harness::errorsInLog(), "");
        int warnings = 0;
        for (const auto& r : Log::history()) {
            warnings += r.message.find("holds a text of 10485760 bytes") != std::string::npos;
            EXPECT_LT(r.message.size(), 1000u) << "the text itself reached the log";
        }
        EXPECT_EQ(warnings, 1);
        // Both level cases check the name and the colour together: the key that isn't under test
        // has nothing stored, so it must give its default too.
        if (std::string(c.scene) == "Level 1") {
            SceneObject* runner = SceneObject::findWithTag("Player");
            ASSERT_NE(runner, nullptr);
            const auto* renderer = runner->getComponent<SpriteRenderer>();
            EXPECT_EQ(renderer->sprite->texture()->name(), "Square");
            EXPECT_EQ(renderer->color, Color::white());
        }
        if (std::string(c.key) == "Box Value") {
            const auto* box = s.anyObject("SV Box")->getComponent<BoxSlider>();
            EXPECT_EQ(box->positionX(), 0.0f) << "the box keeps its place in the scene";
            EXPECT_EQ(box->positionY(), 1.0f);
        }
    }
}

TEST(ShopPurchase, ASaveFailedAtAnyStepLeavesTheOldBalanceWithoutTheSkinOrTheNewBalanceWithIt) {
    // The purchase's save: BEGIN, the rows "Circle", "Coins" and "Sprite", COMMIT. 0 fails none.
    for (const int failAt : {1, 2, 3, 4, 5, 0}) {
        // Steps count from 1, so 2 is the row "Circle", 5 is COMMIT, and 0 matches no step.
        SCOPED_TRACE("step " + std::to_string(failAt) + " fails");
        // Declared before the session, because the write hook refers to it and stays set until the
        // session ends.
        int steps = 0;
        harness::Options o = harness::game("Main Menu");
        o.preset = [](PreferenceStore& store) {
            store.setInt("Best Score", 0);
            store.setInt("Coins", 100);
        };
        harness::TestSession s(o);
        const fs::path file = s.dir / "prefs.sqlite";
        s.step(2);
        s.tap(kShop);
        s.step(4);
        // The hook is set only once the shop is open, so the steps it sees are those of the
        // purchase and not of the start.
        s.session->prefs().setWriteFault([&](int step) {
            steps = step;
            return step == failAt ? SQLITE_IOERR_WRITE : SQLITE_OK;
        });
        s.tap(kCircle); // 25 coins
        s.step(4);
        // The game goes on with what was bought.
        EXPECT_EQ(Prefs::getInt("Coins"), 75);
        EXPECT_EQ(Prefs::getInt("Circle"), 1);
        EXPECT_EQ(s.label("Circle Label")->text(), "Circle");
        const bool saved = failAt == 0;
        if (saved) {
            // The last step seen is 5 only if all three rows went into one transaction; a save for
            // each row would number its steps differently.
            EXPECT_EQ(steps, 5) << "one transaction";
        }
        {
            // A second store on the same file sees only what was committed. All three values must
            // be old or all three new: 75 coins without the skin, or the skin with 100 coins,
            // would be half a purchase. The block closes this store before the session's exit
            // writes to the file.
            PreferenceStore disk(file);
            EXPECT_EQ(disk.getInt("Coins"), saved ? 75 : 100);
            EXPECT_EQ(disk.getInt("Circle"), saved ? 1 : 0);
            EXPECT_EQ(disk.getString("Sprite"), saved ? "Circle" : "");
        }
        // The exit saves what the failed step left waiting, whole.
        s.session.reset();
        // Opened only after the session is gone, so it reads the file as the exit left it; the
        // result is the same whichever step failed.
        PreferenceStore disk(file);
        EXPECT_EQ(disk.getInt("Coins"), 75);
        EXPECT_EQ(disk.getInt("Circle"), 1);
        EXPECT_EQ(disk.getString("Sprite"), "Circle");
    }
}

} // namespace
