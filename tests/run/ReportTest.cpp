// What the headless report shows of the first level: the labels' texts, the runner's sprite and
// gravity, the interface's screen rectangles, and a second scripted finger.

#include "tests/run/PlayLevel.h"

#include "platform/core/Engine.h"
#include "platform/core/Handle.h"
#include "platform/ui/EventSystem.h"
#include "run/PreferenceKeys.h"

#include <nlohmann/json.hpp>

using namespace inv;
using playlevel::Level;

namespace {

// The report's entry of the first object by that name, anywhere in the tree.
const Json* entryOf(const Json& objects, const std::string& name) {
    // The search goes depth first, an object before its children and those before its next
    // sibling, so of two objects with one name the earlier in that order is found. The pointer
    // leads into the tree passed in and is good only as long as that tree lives.
    for (const Json& o : objects) {
        if (o["name"] == name) return &o;
        if (const Json* found = entryOf(o["children"], name)) return found;
    }
    return nullptr;
}

// Each call takes a new report, so an entry shows the frame it was asked for and has to be fetched
// again after a step. It is returned as a copy because the report ends with this function. For a
// missing name the test is marked failed but goes on with an empty object, in which a lookup gives
// null.
Json entry(Level& level, const std::string& name) {
    const Json report = level.session().report();
    const Json* e = entryOf(report["objects"], name);
    EXPECT_NE(e, nullptr) << name;
    return e ? *e : Json::object();
}

TEST(LevelReport, TheLabelsOfAnEndedRunReadAsTheyShow) {
    Level level("en", [](PreferenceStore& store) { store.setInt(PreferenceKeys::coins, 40); });
    level.step(30);
    EXPECT_EQ(entry(level, "Coins Text")["text"], "40") << "the coin balance";
    // A fireball on the runner ends the run.
    SceneObject& segment = level.engine().prefab("Prefabs/Segment 5");
    // A copy of the fireball from the segment prefab is put on the runner itself, so the run ends
    // within the next three frames instead of whenever an obstacle comes along.
    instantiate(segment.transform().find("Fireball")->sceneObject(), level.runnerAt());
    level.step(3);
    ASSERT_FALSE(Player::alive);
    // The score at the end isn't a fixed number here, so the report is compared with the live
    // label. The next line then pins the wording: rfind from position 0 gives 0 only when the text
    // starts with "Score: ".
    EXPECT_EQ(entry(level, "Score Text")["text"], level.label("Score Text")->text());
    EXPECT_EQ(std::string(entry(level, "Score Text")["text"]).rfind("Score: ", 0), 0u);
    EXPECT_EQ(entry(level, "Coins Collected Text")["text"], "Coins Collected: 0");
    EXPECT_EQ(entry(level, "Best Score Text")["text"], level.label("Best Score Text")->text());
    EXPECT_EQ(entry(level, "Coins Text")["text"], "40");
}

TEST(LevelReport, TheRunnersGravityAndSpriteShowTheFlipAndASecondFingerDoesNothing) {
    struct Case {
        const char* what;
        const char* script;
        float gravityAfter;
    };
    // A script line is frame, action, x, y and the finger, the first one if left out. In the first
    // case that finger stays down from 31 to 75, so the other's press at 70 changes nothing and
    // gravity stays -1. In the second it was lifted at 33, so its press at 70 flips gravity back
    // to 1.
    for (const Case& c : {Case{"a second finger while the first is down", "31 down 640 400\n"
                                                                            "70 down 700 400 1\n"
                                                                            "72 up 700 400 1\n"
                                                                            "75 up 640 400\n",
                               -1.0f},
                          Case{"the same finger again after lifting it", "31 down 640 400 0\n"
                                                                         "33 up 640 400 0\n"
                                                                         "70 down 700 400 0\n"
                                                                         "72 up 700 400 0\n",
                               1.0f}}) {
        SCOPED_TRACE(c.what);
        Level level;
        level.session().addScriptedEvents(parseInputScript(c.script, "fingers"));
        // 32 steps take in the press at 31 but not the one at 70; the 50 further on run past the
        // last event at 75.
        level.step(32);
        Json runner = entry(level, "Runner");
        EXPECT_FLOAT_EQ(runner["gravityScale"].get<float>(), -1.0f) << "the first tap flips";
        EXPECT_EQ(runner["sprite"]["scaleSign"], Json::array({1, -1}));
        level.step(50);
        runner = entry(level, "Runner");
        EXPECT_FLOAT_EQ(runner["gravityScale"].get<float>(), c.gravityAfter);
        EXPECT_EQ(runner["sprite"]["scaleSign"], Json::array({1, c.gravityAfter < 0 ? -1 : 1}));
        EXPECT_EQ(runner["sprite"]["tint"], Json::array({1.0f, 1.0f, 1.0f, 1.0f})) << "no colour stored: white";
    }
    // A finger of -1, a finger of 10 and a further field after the finger are each refused.
    EXPECT_THROW(parseInputScript("3 down 1 2 -1\n", "bad"), UsageError);
    EXPECT_THROW(parseInputScript("3 down 1 2 10\n", "bad"), UsageError);
    EXPECT_THROW(parseInputScript("3 down 1 2 1 4\n", "bad"), UsageError);
}

TEST(LevelReport, ThePauseButtonsScreenRectangleIsWhereATapLandsOnIt) {
    Level level;
    level.step(30);
    const Json rect = entry(level, "Pause Button")["screenRect"];
    // This has to stop the test: the four reads below index a const Json, which doesn't check its
    // bounds.
    ASSERT_EQ(rect.size(), 4u) << rect.dump();
    const float left = rect[0], top = rect[1], width = rect[2], height = rect[3];
    // The tap the other tests use for the pause button falls inside it.
    EXPECT_GE(playlevel::kPauseButton.x, left);
    EXPECT_LE(playlevel::kPauseButton.x, left + width);
    EXPECT_GE(playlevel::kPauseButton.y, top);
    EXPECT_LE(playlevel::kPauseButton.y, top + height);
    // Inside its corners a tap lands on the button; just outside them it doesn't.
    auto topHit = [](Vec2 at) -> std::string {
        // The first hit counts as the topmost. With no hit the name is empty, which also passes as
        // "not the button" for the points outside.
        std::vector<RaycastResult> hits;
        EventSystem::current()->raycastAll(at, hits);
        return hits.empty() ? std::string() : hits.front().sceneObject->name();
    };
    for (const Vec2 inside : {Vec2{left + width / 2, top + height / 2}, Vec2{left + 1, top + 1},
                              Vec2{left + width - 1, top + height - 1}})
        EXPECT_EQ(topHit(inside), "Pause Button") << inside.x << ", " << inside.y;
    for (const Vec2 outside : {Vec2{left - 2, top + height / 2}, Vec2{left + width / 2, top + height + 2}})
        EXPECT_NE(topHit(outside), "Pause Button") << outside.x << ", " << outside.y;
    // A tap at its centre is taken by the interface: no flip, the run not started.
    level.tap({left + width / 2, top + height / 2});
    // A tap that got through would show here as a gravity of -1.
    level.step(5);
    EXPECT_EQ(entry(level, "Runner")["gravityScale"].get<float>(), 1.0f);
}

} // namespace
