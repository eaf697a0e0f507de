// Contacts on the first level that end the run: both halves of a contact are heard, and so is every
// other contact of the same step, whatever the first handler switched off.

#include "tests/run/PlayLevel.h"

#include "platform/core/Engine.h"
#include "platform/core/Handle.h"
#include "run/Coin.h"
#include "run/Fireball.h"
#include "run/PreferenceKeys.h"

using namespace inv;
using playlevel::Level;

namespace {

// A copy of one part of a segment template (the fireball or a coin), placed on the runner.
SceneObject& copyOnTheRunner(Level& level, const std::string& part, const std::string& tag) {
    SceneObject& segment = level.engine().prefab("Prefabs/Segment 5");
    Transform* original = segment.transform().find(part);
    EXPECT_NE(original, nullptr) << part;
    SceneObject& copy = instantiate(original->sceneObject(), level.runnerAt());
    copy.setTag(tag);
    return copy;
}

TEST(RunContacts, AFireballIntoTheRunnerEndsTheRunAndGoesInTheSameFrame) {
    struct Case {
        const char* tag;
        bool endsTheRun;
    };
    for (const Case& c : {Case{"Obstacle", true}, Case{"Untagged", false}}) {
        SCOPED_TRACE(c.tag);
        Level level;
        level.step(30);
        Ref<SceneObject> fireball = &copyOnTheRunner(level, "Fireball", c.tag);
        for (int i = 0; i < 10 && fireball.get(); ++i) level.step();
        EXPECT_EQ(fireball.get(), nullptr) << "the fireball removes itself on touching the runner";
        EXPECT_EQ(Player::alive, !c.endsTheRun) << "in the same frame as its removal";
        level.step(120);
        EXPECT_EQ(Player::alive, !c.endsTheRun);
    }
}

TEST(RunContacts, ACoinTouchedInTheStepTheRunnerDiesIsCollected) {
    // Both orders of the two contacts: the runner's death (its collider switched off) comes first or last.
    for (const bool fireballFirst : {true, false}) {
        SCOPED_TRACE(fireballFirst ? "fireball first" : "coin first");
        Level level;
        level.step(30);
        const int coinsBefore = Prefs::getInt(PreferenceKeys::coins, 0);
        Ref<SceneObject> fireball, coin;
        if (fireballFirst) fireball = &copyOnTheRunner(level, "Fireball", "Obstacle");
        coin = &copyOnTheRunner(level, "Coin", "Coin");
        if (!fireballFirst) fireball = &copyOnTheRunner(level, "Fireball", "Obstacle");
        level.step();
        EXPECT_FALSE(Player::alive);
        EXPECT_EQ(fireball.get(), nullptr);
        EXPECT_EQ(Player::coinsCollected, 1);
        EXPECT_EQ(Prefs::getInt(PreferenceKeys::coins, 0), coinsBefore + 1);
        EXPECT_EQ(level.plays("Coin PickUp"), 1);
    }
}

} // namespace
