// 2D physics end to end: fixture scenes with bodies, colliders and triggers, stepped by the engine's frame.

#include "platform/core/FieldReflection.h"
#include "tests/support/Harness.h"
#include "tests/platform/TestComponents.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/Physics.h"
#include "platform/physics/TouchingPairs.h"
#include "platform/session/Session.h"
#include "platform/core/SceneFile.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace inv;
using harness::anyObject;
using harness::FixtureSession;
using testing_components::Journal;

namespace physics_test {

std::string rounded(Vec2 v) {
    std::ostringstream s;
    s << std::lround(v.x) << "," << std::lround(v.y);
    return s.str();
}

// Writes down every contact handler call it gets, with what it was told about the other side.
class ContactLog : public Component {
public:
    std::string label;
    void onCollisionEnter(const Collision& c) override {
        note("enter " + c.sceneObject->name() + " body=" + (c.rigidbody ? c.bodyObject->name() : "none") +
             " normal=" + rounded(c.normal));
    }
    void onCollisionExit(const Collision& c) override { note("exit " + c.sceneObject->name()); }
    void onTriggerEnter(Collider& other) override { note("trigger-enter " + other.name()); }
    void onTriggerExit(Collider& other) override { note("trigger-exit " + other.name()); }
    void note(const std::string& what) const {
        Journal::add(label + ":" + what + "@" + std::to_string(Time::frameCount()));
    }
    static void describe(ComponentTypeBuilder<ContactLog>& type) { type.field("label", &ContactLog::label); }
};

// Ends the run at the first obstacle, as the game's runner does; may switch every obstacle off when it does.
class Detonator : public Component {
public:
    bool alive = true;
    bool disableObstacles = false;
    void onCollisionEnter(const Collision& c) override {
        if (!c.sceneObject->compareTag("Obstacle")) return;
        Journal::add("hit " + c.sceneObject->name() + (alive ? " alive" : " dead") + "@" +
                     std::to_string(Time::frameCount()));
        if (!alive) return;
        alive = false;
        if (disableObstacles)
            for (SceneObject* o : SceneObject::findAllWithTag("Obstacle")) o->getComponent<Collider>()->setEnabled(false);
    }
    static void describe(ComponentTypeBuilder<Detonator>& type) {
        type.field("disableObstacles", &Detonator::disableObstacles);
    }
};

// The game's runner in small: velocity set every step, gravity flipped and the body mirrored every 45 steps.
class TrackRunner : public Component {
public:
    float speed = 10;
    int steps = 0;
    int stalledFrames = 0;
    float lastX = 0;
    RigidBody* body = nullptr;
    void onStart() override {
        body = getComponent<RigidBody>();
        lastX = transform().position().x;
    }
    void onPhysicsStep() override {
        if (++steps % 45 == 0) {
            body->setGravityScale(-body->gravityScale());
            const Vec3 s = transform().localScale();
            transform().setLocalScale({s.x, -s.y, 0});
        }
        const Vec2 g = Physics::gravity();
        body->setVelocity(g * body->gravityScale() + Vec2(speed, 0));
    }
    void onFrame() override {
        const float x = transform().position().x;
        if (x - lastX < 0.5f * speed * Time::deltaTime()) ++stalledFrames;
        lastX = x;
    }
    static void describe(ComponentTypeBuilder<TrackRunner>& type) { type.field("speed", &TrackRunner::speed); }
};

// Counts the runner's floor sensor entering each surface, by the surface's parent segment.
class FloorCounter : public Component {
public:
    std::map<const SceneObject*, int> enters;
    void onTriggerEnter(Collider& other) override {
        if (!other.compareTag("Floor")) return;
        const Transform* segment = other.transform().parent();
        ++enters[segment ? &segment->sceneObject() : &other.sceneObject()];
    }
};

} // namespace physics_test

void registerPhysicsTestComponents() {
    inv::registerComponentType<physics_test::ContactLog>("ContactLog");
    inv::registerComponentType<physics_test::Detonator>("Detonator");
    inv::registerComponentType<physics_test::TrackRunner>("TrackRunner");
    inv::registerComponentType<physics_test::FloorCounter>("FloorCounter");
}

namespace {

using physics_test::TrackRunner;

class PhysicsScene : public ::testing::Test {
protected:
    void SetUp() override { Journal::clear(); }
    static SceneObject& object(FixtureSession& s, const std::string& name) {
        SceneObject* o = anyObject(s.engine(), name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }
    static bool logged(const std::string& prefix) {
        for (const auto& l : Journal::lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    static int frameOf(const std::string& prefix) {
        for (const auto& l : Journal::lines())
            if (l.rfind(prefix, 0) == 0) return std::stoi(l.substr(l.find('@') + 1));
        return -1;
    }
};

TEST_F(PhysicsScene, ABodyFallsThroughATriggerAndLandsOnAStaticFloor) {
    FixtureSession s("PhysicsDrop");
    Transform& crate = object(s, "Crate").transform();
    s.step(90);
    // Floor top 0.5, crate half-height 0.5, less Box2D's skin.
    EXPECT_NEAR(crate.position().y, 1.0f, 0.03f);
    EXPECT_EQ(crate.position().x, 0.0f);

    // The trigger hears the crate on its way through, and the crate hears the trigger.
    EXPECT_TRUE(logged("zone:trigger-enter Crate"));
    EXPECT_TRUE(logged("crate:trigger-enter Zone"));
    EXPECT_LT(frameOf("zone:trigger-enter Crate"), frameOf("zone:trigger-exit Crate"));
    EXPECT_LT(frameOf("zone:trigger-exit Crate"), frameOf("crate:enter Floor"));
    // Each side is told about the other: the floor has no body, the crate has; normals point at the hearer.
    EXPECT_TRUE(logged("crate:enter Floor body=none normal=0,1")) << testing::PrintToString(Journal::lines());
    EXPECT_TRUE(logged("floor:enter Crate body=Crate normal=0,-1"));
    EXPECT_EQ(frameOf("crate:enter Floor"), frameOf("floor:enter Crate"));

    // A time scale of 0 stops the steps.
    const Vec3 resting = crate.position();
    Time::setTimeScale(0);
    object(s, "Crate").getComponent<RigidBody>()->setVelocity({0, 20});
    s.step(30);
    EXPECT_EQ(crate.position(), resting);
    Time::setTimeScale(1);
}

TEST_F(PhysicsScene, NegatedGravityScaleWakesARestingBodyAndSendsItToTheCeiling) {
    FixtureSession s("PhysicsDrop");
    RigidBody& body = *object(s, "Crate").getComponent<RigidBody>();
    s.step(150);
    ASSERT_FALSE(body.isAwake()) << "the crate should have come to rest and slept";
    const int flipFrame = static_cast<int>(Time::frameCount());
    body.setGravityScale(-1);
    s.step(120);
    // Ceiling bottom 5.5, less the crate's half-height.
    EXPECT_NEAR(object(s, "Crate").transform().position().y, 5.0f, 0.03f);
    EXPECT_GT(frameOf("crate:exit Floor"), flipFrame);
    EXPECT_GT(frameOf("crate:enter Ceiling"), frameOf("crate:exit Floor"));
    EXPECT_TRUE(logged("floor:exit Crate"));
}

TEST_F(PhysicsScene, ContactsEndWithAnExitWhenColliderIsSwitchedOffAndSilentlyWhenDestroyed) {
    for (bool removeIt : {false, true}) {
        SCOPED_TRACE(removeIt ? "destroyed" : "switched off");
        Journal::clear();
        FixtureSession s("PhysicsDrop");
        SceneObject& floor = object(s, "Floor");
        Transform& crate = object(s, "Crate").transform();
        s.step(60);
        ASSERT_TRUE(logged("crate:enter Floor"));
        const int before = static_cast<int>(Time::frameCount());
        if (removeIt) destroy(&floor);
        else floor.getComponent<Collider>()->setEnabled(false);
        s.step(60);
        EXPECT_LT(crate.position().y, -1.0f) << "the crate falls through where the floor was";
        // Exits follow enters: a switched-off floor sends one, a destroyed one goes without a word.
        EXPECT_EQ(frameOf("crate:exit Floor"), removeIt ? -1 : before + 1);
        EXPECT_EQ(logged("floor:exit Crate"), !removeIt);
    }
}

TEST_F(PhysicsScene, TwoContactsOfOneStepGoOutOneAfterAnotherInCreationOrder) {
    struct Case {
        bool disableObstacles;
        std::vector<std::string> expected;
    };
    // Both contacts began in the step; what the first handler switches off decides only later steps.
    for (const Case& c : {Case{false, {"hit Spike A alive", "hit Spike B dead"}},
                          Case{true, {"hit Spike A alive", "hit Spike B dead"}}}) {
        SCOPED_TRACE(c.disableObstacles ? "first handler switches the obstacles off" : "plain");
        Journal::clear();
        FixtureSession s("PhysicsTwoHits");
        object(s, "Runner").getComponent<physics_test::Detonator>()->disableObstacles = c.disableObstacles;
        s.step(60);
        std::vector<std::string> hits;
        std::string frame;
        for (const auto& line : Journal::lines()) {
            hits.push_back(line.substr(0, line.find('@')));
            if (frame.empty()) frame = line.substr(line.find('@'));
            EXPECT_EQ(line.substr(line.find('@')), frame) << "both contacts begin in the same step";
        }
        EXPECT_EQ(hits, c.expected);
    }
}

TEST_F(PhysicsScene, MirroringABodyCarriesItsOffsetAndChildSensorToTheOtherSide) {
    FixtureSession s("PhysicsMirror");
    Transform& runner = object(s, "Runner").transform();
    s.step(10);
    EXPECT_TRUE(logged("feet:trigger-enter Floor"));
    EXPECT_FALSE(logged("feet:trigger-enter Lid"));
    EXPECT_NEAR(runner.position().y, -4.5f, 0.03f) << "the collider's upper-half offset stands on the floor";

    runner.setLocalScale({1, -1, 0});
    s.step(30);
    // Mirrored, the collider hangs below the object's origin, so the floor lifts the body by half a unit;
    // the sensor now sits above the body and reaches the lid.
    EXPECT_NEAR(runner.position().y, -4.0f, 0.03f);
    EXPECT_TRUE(logged("feet:trigger-exit Floor"));
    EXPECT_TRUE(logged("feet:trigger-enter Lid"));

    runner.setLocalScale({1, 1, 0});
    s.step(30);
    EXPECT_NEAR(runner.position().y, -4.5f, 0.03f);
    EXPECT_EQ(Journal::lines().back().substr(0, Journal::lines().back().find('@')), "feet:trigger-enter Floor");
}

TEST_F(PhysicsScene, ARunnerCrossesTwoHundredSeamsWithoutStallingAndHearsEveryNewFloor) {
    FixtureSession s("PhysicsTrack");
    EXPECT_EQ(Physics::gravity(), Vec2(0, -30));
    SceneObject& segment = s.engine().prefab("Prefabs/PhysicsSegment");
    std::vector<SceneObject*> segments;
    // Twenty long, each starting 0.2 before the previous one ends: floors and ceilings overlap at 200 seams.
    for (int i = 0; i <= 200; ++i) segments.push_back(&instantiate(segment, Vec3(-10.0f + 19.8f * i, 0, 0)));
    auto& runner = *object(s, "Runner").getComponent<TrackRunner>();
    auto& counter = *object(s, "Feet").getComponent<physics_test::FloorCounter>();

    const Transform& at = object(s, "Runner").transform();
    const float end = -10.0f + 19.8f * 200;
    for (int frames = 0; at.position().x < end && frames < 30000; ++frames) s.step();
    EXPECT_EQ(runner.stalledFrames, 0);
    EXPECT_GE(at.position().x, end);
    for (int i = 0; i < 200; ++i) EXPECT_GE(counter.enters[segments[i]], 1) << "segment " << i;
}

TEST_F(PhysicsScene, CodeThatMovesCopiesOrReparentsCollidersIsSeenAtTheNextStep) {
    FixtureSession s("PhysicsDrop");
    SceneObject& crate = object(s, "Crate");
    s.step(150);
    ASSERT_FALSE(crate.getComponent<RigidBody>()->isAwake());

    // A trigger moved over the sleeping crate hears it at the very next step.
    Journal::clear();
    object(s, "Zone").transform().setPosition({0, 1, 0});
    const int moved = static_cast<int>(Time::frameCount());
    s.step();
    EXPECT_EQ(frameOf("zone:trigger-enter Crate"), moved + 1);
    // Moved on every step while it overlaps, it goes on overlapping: no exit, no second enter.
    for (int i = 1; i <= 5; ++i) {
        object(s, "Zone").transform().setPosition({0.01f * static_cast<float>(i), 1, 0});
        s.step();
    }
    EXPECT_EQ(Journal::lines().size(), 2u) << testing::PrintToString(Journal::lines());

    // The floor moved away from under the crate: it falls from the next step on.
    const float restingY = crate.transform().position().y;
    object(s, "Floor").transform().setPosition({0, -50, 0});
    s.step();
    EXPECT_LT(crate.transform().position().y, restingY);

    // A copy is a body of its own; a trigger hung under it joins its body and leaves it again.
    SceneObject& copy = instantiate(crate, Vec3(30, 3, 0));
    Collider& zone = *object(s, "Zone").getComponent<Collider>();
    zone.transform().setParent(&copy.transform(), true);
    s.step();
    EXPECT_EQ(zone.attachedRigidbody(), copy.getComponent<RigidBody>());
    const float zoneY = zone.transform().position().y;
    s.step(5);
    EXPECT_LT(zone.transform().position().y, zoneY) << "it falls with the copy";
    zone.transform().setParent(nullptr, true);
    s.step();
    EXPECT_EQ(zone.attachedRigidbody(), nullptr);

    // Colliders under one parent go where it goes, and one of them moved alone goes where it is put.
    SceneObject& track = instantiate(s.engine().prefab("Prefabs/PhysicsSegment"), Vec3(100, 0, 0));
    SceneObject& box = instantiate(crate, Vec3(110, -4.5f, 0));
    s.step(20);
    EXPECT_NEAR(box.transform().position().y, -4.5f, 0.03f);
    track.transform().find("Floor")->setLocalPosition({10, -7.5f, 0});
    s.step(40);
    EXPECT_NEAR(box.transform().position().y, -6.5f, 0.03f) << "the floor alone went down by 2";
    track.transform().setPosition({130, 0, 0});
    s.step(60);
    EXPECT_LT(box.transform().position().y, -8.0f) << "the segment took its floor away";

    // An inactive object's collider collides with nothing: the copy falls through a floor switched off that way.
    SceneObject& floor = instantiate(object(s, "Ceiling"), Vec3(30, -60, 0));
    s.step(260);
    EXPECT_NEAR(copy.transform().position().y, -59.0f, 0.05f);
    floor.setActive(false);
    s.step(30);
    EXPECT_LT(copy.transform().position().y, -60.0f);
}

TEST_F(PhysicsScene, LayerMatrixFromTheSceneSettingsKeepsLayersApart) {
    FixtureSession s("PhysicsTrack");
    EXPECT_TRUE(Physics::getIgnoreLayerCollision(0, 2));
    EXPECT_FALSE(Physics::getIgnoreLayerCollision(0, 1));
    instantiate(s.engine().prefab("Prefabs/PhysicsSegment"), Vec3(-10, 0, 0));
    SceneObject& ghost = s.engine().createObject("Ghost");
    ghost.setLayer(2);
    ghost.transform().setPosition({-5, -4.5f, 0});
    ghost.addComponent<RigidBody>();
    ghost.addComponent<BoxCollider>();
    s.step(30);
    EXPECT_LT(ghost.transform().position().y, -6.0f) << "layer 2 does not meet the floor's layer 0";
    // Once the matrix lets them meet, the ghost lands on the next surface below: a segment's ceiling.
    Physics::ignoreLayerCollision(0, 2, false);
    instantiate(s.engine().prefab("Prefabs/PhysicsSegment"), Vec3(-15, -30, 0));
    s.step(90);
    EXPECT_NEAR(ghost.transform().position().y, -24.0f + 0.5f, 0.05f);
}

TEST_F(PhysicsScene, BadPhysicsInputIsAClearErrorAndShapesWithoutAreaCollideWithNothing) {
    Engine engine;
    for (const char* fields : {R"({"bodyType": "bouncy"})", R"({"gravityScale": "up"})"}) {
        const std::string text = std::string(R"({"objects": [{"name": "B", "components": [{"type": "RigidBody", "fields": )") +
                                 fields + "}]}]}";
        try {
            SceneFile::parseScene(engine, text, "bad.json");
            ADD_FAILURE() << fields;
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(Physics::ignoreLayerCollision(16, 0), std::out_of_range);
    EXPECT_THROW(Physics::setGravity({NAN, 0}), std::invalid_argument);

    // Zero sizes and zero scales would trip Box2D's own assertions; here they only warn.
    Log::setEchoToStderr(false);
    Log::clearHistory();
    SceneObject& flat = engine.createObject("Flat");
    flat.addComponent<BoxCollider>().setSize({0, 1});
    SceneObject& squashed = engine.createObject("Squashed");
    squashed.transform().setLocalScale({1, 0, 1});
    squashed.addComponent<RigidBody>();
    squashed.addComponent<BoxCollider>();
    engine.frame(1.0 / 60.0);
    int warnings = 0;
    for (const auto& r : Log::history())
        if (r.type == LogType::Warning && r.message.find("no area") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 2);
    // Given an area again, it collides.
    squashed.transform().setLocalScale({1, 1, 1});
    engine.frame(1.0 / 60.0);
    EXPECT_GT(squashed.getComponent<RigidBody>()->mass(), 0.0f);
}

} // namespace

namespace {

// A scene file of `count` copies of one object, then whatever `more` adds, run as the game runs one.
struct CrowdScene {
    static std::string many(int count, const std::string& object) {
        std::string list;
        list.reserve(static_cast<std::size_t>(count) * (object.size() + 1));
        for (int i = 0; i < count; ++i) {
            if (i) list += ',';
            list += object;
        }
        return list;
    }
    explicit CrowdScene(const std::string& objects) {
        {
            std::ofstream(dir.path() / "Crowd.json") << "{\"objects\": [" << objects << "]}";
        }
        harness::freshLaunch();
        RunOptions o = harness::fixtureOptions(dir, "");
        o.sceneFile = dir.path() / "Crowd.json";
        session = std::make_unique<Session>(o);
        for (const auto& object : session->engine().objects()) start[object.get()] = object->transform().position();
    }
    std::vector<SceneObject*> named(const std::string& name) const {
        std::vector<SceneObject*> found;
        for (const auto& o : session->engine().objects())
            if (o->name() == name) found.push_back(o.get());
        return found;
    }
    // Where the object was when the scene loaded.
    Vec3 startOf(SceneObject* o) const { return start.at(o); }
    std::vector<std::string> warnings(const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& r : Log::history())
            if (r.type == LogType::Warning && r.message.find(part) != std::string::npos) found.push_back(r.message);
        return found;
    }
    harness::TempDir dir;
    std::unique_ptr<Session> session;
    std::map<const SceneObject*, Vec3> start;
};

const std::string kBox = R"({"name": "o", "components": [{"type": "BoxCollider", "fields": {"size": [1, 1]}}]})";
const std::string kBody =
    R"({"name": "d", "components": [{"type": "RigidBody"}, {"type": "BoxCollider", "fields": {"size": [1, 1]}}]})";

// Box2D pairs every two overlapping boxes at once: 49,000 of them on one spot crashed it after 38 s at
// 2.8 GB, 20,000 stacked bodies after 98 s at 5.3 GB. Past the limits a collider or a body is left
// out, and one warning says so for them all.
TEST(CrowdedPhysics, CollidersStackedOnOneSpotAreLeftOutPastTheLimitWithOneWarning) {
    const std::string floor =
        R"({"name": "Floor", "position": [0, -1, 0], "components": [{"type": "BoxCollider", "fields": {"size": [100, 1]}}]})";
    const std::string probe = R"({"name": "Probe", "position": [0, 3, 0], "components": [{"type": "RigidBody"},
        {"type": "BoxCollider", "fields": {"size": [1, 1]}}]})";
    // In file order, each collider counts those made before it: the first 129 of a stack get in.
    const int admitted = Physics::kMaxOverlapsPerCollider + 1;
    std::string grid;
    for (int i = 0; i < 141; ++i)
        for (int j = 0; j < 141; ++j)
            grid += R"(,{"name": "d", "position": [)" + std::to_string(i) + ", " + std::to_string(j) +
                    R"(, 0], "components": [{"type": "RigidBody"}, {"type": "BoxCollider", "fields": {"size": [1, 1]}}]})";
    auto moved = [](CrowdScene& s) {
        int n = 0;
        for (SceneObject* o : s.named("d")) n += o->transform().position() != s.startOf(o);
        return n;
    };
    struct Case {
        const char* what;
        std::string objects;
        std::vector<std::string> said; // one warning each
        std::function<void(CrowdScene&)> check; // after 60 frames
    };
    const Case cases[] = {
        {"49,000 static boxes and a body", CrowdScene::many(49000, kBox) + "," + kBody + "," + probe,
         {"'o' and " + std::to_string(49001 - admitted - 1) + " other colliders are left out of physics: each overlaps more than 128 others"},
         [](CrowdScene& s) {
             // The boxes that got in are a floor for a body dropped on them.
             EXPECT_NEAR(s.named("Probe")[0]->transform().position().y, 1.0f, 0.05f);
         }},
        // The first 2,048 bodies are simulated; of those, 128 get their colliders in over the floor.
        {"20,000 bodies stacked over a floor", floor + "," + CrowdScene::many(20000, kBody),
         {"'d' and " + std::to_string(20000 - Physics::kMaxMovingBodies - 1) + " other bodies are left out of physics",
          "'d' and " + std::to_string(Physics::kMaxMovingBodies + 1 - admitted - 1) + " other colliders are left out"},
         [&](CrowdScene& s) {
             // The bodies that got in pushed each other apart; one left out stays where it was made.
             EXPECT_GT(moved(s), 1);
             EXPECT_LT(moved(s), admitted);
         }},
        // Not a stack: 19,881 boxes touching their neighbours cost Box2D a quarter of a second a step.
        {"20,000 bodies in a touching grid over a floor", floor + grid,
         {"'d' and " + std::to_string(141 * 141 - Physics::kMaxMovingBodies - 1) + " other bodies are left out"},
         [&](CrowdScene& s) {
             EXPECT_GT(moved(s), Physics::kMaxMovingBodies / 2) << "the bodies that got in fall onto the floor";
             EXPECT_LE(moved(s), Physics::kMaxMovingBodies);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrowdScene s(c.objects);
        s.session->stepFrames(60);
        const auto said = s.warnings("left out of physics");
        ASSERT_EQ(said.size(), c.said.size()) << "one warning for the whole crowd";
        for (std::size_t k = 0; k < said.size(); ++k) EXPECT_NE(said[k].find(c.said[k]), std::string::npos) << said[k];
        c.check(s);
    }
}

TEST(CrowdedPhysics, AColliderLeftOutGetsInOnceItMovesAwayFromTheCrowd) {
    const std::string probe = R"({"name": "Probe", "position": [50, 3, 0], "components": [{"type": "RigidBody"},
        {"type": "BoxCollider", "fields": {"size": [1, 1]}}]})";
    CrowdScene s(CrowdScene::many(400, kBox) + "," + probe);
    s.session->stepFrames(2);
    ASSERT_EQ(s.warnings("left out of physics").size(), 1u);
    // The last box made is one of those left out: under the falling probe it becomes a floor.
    SceneObject* lastBox = s.named("o").back();
    lastBox->transform().setPosition({50, 0, 0});
    s.session->stepFrames(90);
    EXPECT_NEAR(s.named("Probe")[0]->transform().position().y, 1.0f, 0.05f);
    EXPECT_EQ(s.warnings("left out of physics").size(), 1u) << "nothing more to say once it got in";
}

TEST(CrowdedPhysics, ABodyLeftOutGetsInOnceOthersGo) {
    std::string bodies;
    for (int i = 0; i < Physics::kMaxMovingBodies + 2; ++i) {
        // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about a "literal" + string chain here.
        if (i) bodies += ',';
        bodies += R"({"name": "d)";
        bodies += std::to_string(i);
        bodies += R"(", "position": [)";
        bodies += std::to_string(2 * i);
        bodies += R"(, 0, 0], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]})";
    }
    // A floor under the last few, to land on once in.
    const int lastX = 2 * (Physics::kMaxMovingBodies + 1);
    CrowdScene s(bodies + R"(, {"name": "Floor", "position": [)" + std::to_string(lastX) +
                 R"(, -3, 0], "components": [{"type": "BoxCollider", "fields": {"size": [12, 1]}}]})");
    s.session->stepFrames(10);
    const std::string last = "d" + std::to_string(Physics::kMaxMovingBodies + 1);
    ASSERT_EQ(s.warnings("left out of physics").size(), 1u);
    EXPECT_EQ(s.named(last)[0]->transform().position().y, 0.0f) << "left out, it stands still";
    EXPECT_LT(s.named("d0")[0]->transform().position().y, -0.1f);
    destroy(s.named("d0")[0]);
    destroy(s.named("d1")[0]);
    s.session->stepFrames(90);
    EXPECT_NEAR(s.named(last)[0]->transform().position().y, -2.0f, 0.05f) << "in, it falls and lands on its collider";
    EXPECT_EQ(s.warnings("left out of physics").size(), 1u);
}

// No stack, but every box overlapping a hundred neighbours: the world's total bounds those.
TEST(CrowdedPhysics, OverlapsAcrossTheWholeSceneStopAtTheWorldsBound) {
    std::string row;
    for (int i = 0; i < 6000; ++i)
        row += (i ? "," : "") + std::string(R"({"name": "o", "position": [)") + std::to_string(i) +
               R"(, 0, 0], "components": [{"type": "BoxCollider", "fields": {"size": [100, 1]}}]})";
    CrowdScene s(row);
    s.session->stepFrames(2);
    const auto said = s.warnings("left out of physics");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("500000 overlaps in all"), std::string::npos) << said[0];
    // About a hundred overlaps each: the first five thousand or so get in, the rest do not.
    const auto pos = said[0].find(" and ");
    ASSERT_NE(pos, std::string::npos) << said[0];
    const int left = std::stoi(said[0].substr(pos + 5));
    EXPECT_GT(left, 500);
    EXPECT_LT(left, 1500);
}

} // namespace

namespace {

// The set of touching pairs is hashed with linear probing: removals shift entries back, the table
// grows, dead colliders are swept. Checked against a plain set through all of it.
TEST(TouchingPairsSet, AgreesWithAPlainSetThroughGrowthRemovalsAndDestroyedColliders) {
    Engine engine;
    std::vector<Collider*> colliders;
    for (int i = 0; i < 120; ++i) colliders.push_back(&engine.createObject("c").addComponent<BoxCollider>());
    TouchingPairs pairs;
    std::set<std::pair<int, int>> expected;
    std::mt19937 random(7);
    auto pick = [&] { return static_cast<int>(random() % colliders.size()); };
    for (int step = 0; step < 40000; ++step) {
        const int a = pick(), b = pick();
        const Ref<Collider> ra(colliders[a]), rb(colliders[b]);
        switch (random() % 3) {
        case 0: ASSERT_EQ(pairs.insert(ra, rb), expected.insert({a, b}).second) << step; break;
        case 1: ASSERT_EQ(pairs.erase(ra, rb), expected.erase({a, b}) == 1) << step; break;
        default: ASSERT_EQ(pairs.contains(ra, rb), expected.count({a, b}) == 1) << step; break;
        }
        ASSERT_EQ(pairs.size(), expected.size());
    }
    ASSERT_GT(expected.size(), 1000u) << "the table grew well past its first size";

    std::vector<Ref<Collider>> refs(colliders.begin(), colliders.end());
    for (int i = 0; i < 120; i += 3) engine.destroy(&colliders[static_cast<std::size_t>(i)]->sceneObject());
    engine.frame(1.0 / 60.0);
    pairs.eraseDead();
    std::erase_if(expected, [](const std::pair<int, int>& p) { return p.first % 3 == 0 || p.second % 3 == 0; });
    EXPECT_EQ(pairs.size(), expected.size());
    for (int a = 0; a < 120; ++a)
        for (int b = 0; b < 120; ++b)
            if (a % 3 && b % 3) {
                ASSERT_EQ(pairs.contains(refs[a], refs[b]), expected.count({a, b}) == 1) << a << "," << b;
            }
}

} // namespace
