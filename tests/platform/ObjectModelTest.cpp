// Scene objects, handler order, copies and destruction, driven through real scene files.

#include "tests/support/Harness.h"
#include "tests/platform/TestComponents.h"

#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace inv;
using harness::anyObject;
using harness::FixtureSession;
using testing_components::Journal;
using testing_components::Linker;
using testing_components::Recorder;

namespace {

// Loads small scene files through a FixtureSession, steps frames and checks what the scene objects
// did. The test components write their handler calls as lines into the static Journal, and the
// tests compare the positions of those lines to prove an order, with -1 meaning that a line is
// absent. Handlers run when a scene loads, on activation or during a step, so where a test steps
// or clears the journal decides what it can see. The last test stands apart and checks seeded
// random ranges without a scene.
class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override { Journal::clear(); }
};

TEST_F(ObjectModel, EveryWakeOfASceneRunsBeforeAnyStartAndStartsComeBeforeTheFirstFrame) {
    FixtureSession s("Order");
    const auto& j = Journal::lines();
    // The early class wakes first although it stands third in the file; the rest in file order, depth first.
    ASSERT_GE(j.size(), 4u);
    EXPECT_EQ(j[0], "c:onWake");
    EXPECT_LT(Journal::indexOf("a:onWake"), Journal::indexOf("d:onWake"));
    EXPECT_NE(Journal::indexOf("e:onWake"), -1) << "a disabled component still wakes";
    EXPECT_EQ(Journal::indexOf("e:onEnable"), -1);
    EXPECT_EQ(Journal::indexOf("b:onWake"), -1) << "an inactive object does not wake";
    EXPECT_EQ(Journal::indexOf("a:onStart"), -1) << "nothing starts while the scene loads";

    s.step();
    // Taking the latest of the three starts lets one comparison show that they all ran before the
    // first frame handler, not just the start of the same object.
    const int lastStart = std::max({Journal::indexOf("a:onStart"), Journal::indexOf("c:onStart"), Journal::indexOf("d:onStart")});
    EXPECT_NE(Journal::indexOf("a:onStart"), -1);
    EXPECT_LT(lastStart, Journal::indexOf("a:onFrame@1"));
    EXPECT_EQ(Journal::indexOf("e:onStart"), -1) << "a disabled component does not start";

    // Activating the inactive object wakes it at once and starts it before its first frame.
    SceneObject* b = anyObject(s.engine(), "B");
    // anyObject also finds inactive objects, which SceneObject::find leaves out, so B can only be
    // reached this way until it is activated.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SceneObject::find("B"), nullptr) << "lookups see active objects only";
    b->setActive(true);
    EXPECT_NE(Journal::indexOf("b:onWake"), -1);
    EXPECT_LT(Journal::indexOf("b:onWake"), Journal::indexOf("b:onEnable"));
    EXPECT_EQ(Journal::indexOf("b:onStart"), -1);
    s.step();
    // B became active after the first step, so its first frame handler carries frame number 2.
    EXPECT_LT(Journal::indexOf("b:onStart"), Journal::indexOf("b:onFrame@2"));

    // Deactivating disables; activating again enables without a second wake or start.
    b->setActive(false);
    EXPECT_NE(Journal::indexOf("b:onDisable"), -1);
    // The journal still holds B's first wake and start; without this clear the checks for a second
    // one below would find those old lines.
    Journal::clear();
    b->setActive(true);
    s.step();
    EXPECT_EQ(Journal::indexOf("b:onWake"), -1);
    EXPECT_EQ(Journal::indexOf("b:onStart"), -1);
    EXPECT_NE(Journal::indexOf("b:onEnable"), -1);
    // Two steps went before this one, so the handler that runs after reactivation is marked with
    // frame 3.
    EXPECT_NE(Journal::indexOf("b:onFrame@3"), -1);

    // Enabling the disabled component: onEnable now, Start before its next frame.
    anyObject(s.engine(), "E")->getComponent<Recorder>()->setEnabled(true);
    EXPECT_NE(Journal::indexOf("e:onEnable"), -1);
    s.step();
    EXPECT_NE(Journal::indexOf("e:onStart"), -1);
}

TEST_F(ObjectModel, HierarchyPlacementAndLookups) {
    FixtureSession s("Plain");
    SceneObject* ground = SceneObject::find("Ground");
    ASSERT_NE(ground, nullptr);
    // Ground stands at (0, -5, 0) and Marker is 10 to its right, which is the base for the numbers
    // that follow.
    Transform& marker = *ground->transform().find("Marker");
    EXPECT_EQ(marker.position(), Vec3(10, -5, 0));
    EXPECT_EQ(ground->transform().getChild(0), &marker);
    EXPECT_THROW(ground->transform().getChild(1), std::out_of_range);
    EXPECT_EQ(SceneObject::findWithTag("Floor"), ground);
    EXPECT_EQ(SceneObject::findAllWithTag("Floor").size(), 1u);

    // Rotation, mirroring and zero scale carry through to children.
    ground->transform().setLocalRotation(90);
    // A quarter turn takes the offset (10, 0) to (0, 10); added to Ground's (0, -5) it gives (0,
    // 5).
    EXPECT_NEAR(marker.position().x, 0, 1e-4);
    EXPECT_NEAR(marker.position().y, 5, 1e-4);
    ground->transform().setLocalRotation(0);
    ground->transform().setLocalScale({1, -1, 0});
    marker.setLocalPosition({10, 2, 0});
    // The mirrored y scale turns the local 2 into -2, and -5 - 2 = -7.
    EXPECT_NEAR(marker.position().y, -7, 1e-4);
    ground->transform().setLocalScale({0, 0, 0});
    EXPECT_EQ(marker.position(), Vec3(0, -5, 0));
    EXPECT_EQ(marker.inverseTransformPoint({3, 3, 0}), Vec3(0, 0, 0)) << "a flat transform maps to its origin";
    ground->transform().setLocalScale({2, 2, 1});

    // Re-parenting keeps world placement, or local values when asked to.
    SceneObject& loose = s.engine().createObject("Loose");
    loose.transform().setPosition({4, 4, 0});
    loose.transform().setParent(&ground->transform(), true);
    EXPECT_EQ(loose.transform().position(), Vec3(4, 4, 0));
    // Keeping the world place means undoing the parent's offset and scale: x is (4 - 0) / 2 = 2
    // and y is (4 + 5) / 2 = 4.5.
    EXPECT_EQ(loose.transform().localPosition(), Vec3(2, 4.5f, 0));
    loose.transform().setParent(nullptr, false);
    // Here the local values are kept instead, and without a parent they are the world position, so
    // the object moves from (4, 4) to (2, 4.5).
    EXPECT_EQ(loose.transform().position(), Vec3(2, 4.5f, 0));
    loose.transform().setParent(&ground->transform(), false);
    // A newly attached child goes to the end of the list, after Marker.
    EXPECT_EQ(ground->transform().getChild(1), &loose.transform());
    loose.transform().setAsFirstSibling();
    EXPECT_EQ(ground->transform().getChild(0), &loose.transform());
    loose.transform().setAsLastSibling();
    EXPECT_EQ(ground->transform().getChild(1), &loose.transform());
    // Loose is a child of Ground at this point, so accepting it as Ground's parent would close a
    // loop in the hierarchy.
    EXPECT_THROW(ground->transform().setParent(&loose.transform()), std::invalid_argument);

    // Deactivating a parent hides the subtree from lookups; the child's own flag stays.
    ground->setActive(false);
    EXPECT_TRUE(marker.sceneObject().activeSelf());
    EXPECT_FALSE(marker.sceneObject().activeInHierarchy());
    EXPECT_EQ(SceneObject::findWithTag("Floor"), nullptr);
    // The search without the flag skips even Ground's own Transform, because Ground itself is
    // inactive; passing true includes inactive objects.
    EXPECT_EQ(ground->getComponentInChildren<Transform>(), nullptr);
    EXPECT_NE(ground->getComponentInChildren<Transform>(true), nullptr);
}

TEST_F(ObjectModel, SceneFieldsAndBindingsLoad) {
    FixtureSession s("Links");
    Linker* l = SceneObject::find("Holder")->getComponent<Linker>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->target.get(), SceneObject::find("Inner"));
    EXPECT_EQ(l->recorder->label, "inner");
    EXPECT_EQ(l->where.get(), &SceneObject::find("Inner")->transform());
    // An empty entry in the scene's list keeps its slot, so the size is 3 although the last
    // reference is null.
    ASSERT_EQ(l->list.size(), 3u);
    EXPECT_EQ(l->list[1].get(), SceneObject::find("Outside"));
    EXPECT_EQ(l->list[2], nullptr);
    EXPECT_FLOAT_EQ(l->value, 1.5f);
    EXPECT_EQ(l->text, "hello");
    EXPECT_EQ(l->point, Vec3(1, 2, 3));
    // Channels are eighths of a byte range in effect: 128 of 255 reads as about 0.50196, which a
    // plain 0.5 would miss at this tolerance.
    EXPECT_NEAR(l->tint.g, 128.0f / 255.0f, 1e-6);
    EXPECT_NEAR(l->tint.a, 64.0f / 255.0f, 1e-6);
    EXPECT_TRUE(l->flag);

    // Bindings run in their order, then the listeners added in code.
    l->onClick.addListener([] { Journal::add("listener"); });
    Journal::clear();
    l->onClick.invoke();
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"Bump", "Add 3", "Say hi", "listener"}));
    // Bump adds 1 and Add 3 adds 3 to a count that began at 0.
    EXPECT_EQ(l->count, 4);
    l->onValue.invoke(0.25f);
    EXPECT_FLOAT_EQ(l->value, 0.25f) << "a float event hands its value to a handler bound without an argument";

    // A template instance placed by the scene file.
    SceneObject* crate = SceneObject::find("Placed Crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->transform().position(), Vec3(-5, 0, 0));
    // The reference inside the placed template must lead to this instance's root, not to the
    // template it was made from.
    EXPECT_EQ(crate->transform().getChild(0)->sceneObject().getComponent<Linker>()->target.get(), crate);
}

TEST_F(ObjectModel, CopiesCarryFieldsAndPointInsideReferencesIntoTheCopy) {
    FixtureSession s("Links");
    SceneObject* holder = SceneObject::find("Holder");
    SceneObject* outside = SceneObject::find("Outside");
    SceneObject& copy = instantiate(*holder, Vec3{20, 0, 0});

    EXPECT_EQ(copy.name(), "Holder (Clone)");
    // The copy's name has a suffix and lookups match the full name, so the two objects do not get
    // in each other's way.
    EXPECT_EQ(SceneObject::find("Holder"), holder) << "the original's name still finds the original";
    EXPECT_EQ(copy.transform().position(), Vec3(20, 0, 0));
    SceneObject* copyInner = &copy.transform().getChild(0)->sceneObject();
    EXPECT_EQ(copyInner->name(), "Inner");
    EXPECT_EQ(copyInner->tag(), "Floor");
    // Inner lies 1 to the right of its parent, so moving the copied root to x = 20 puts the copied
    // child at 21; only the root takes the given position.
    EXPECT_EQ(copyInner->transform().position(), Vec3(21, 0, 0));

    Linker* c = copy.getComponent<Linker>();
    ASSERT_NE(c, nullptr);
    // From here on each reference that pointed into the original tree must point at the matching
    // object or component of the copy.
    EXPECT_EQ(c->target.get(), copyInner);
    EXPECT_EQ(c->recorder.get(), copyInner->getComponent<Recorder>());
    EXPECT_EQ(c->where.get(), &copyInner->transform());
    EXPECT_EQ(c->list[0].get(), copyInner);
    EXPECT_EQ(c->list[1].get(), outside) << "a reference out of the copied tree stays as it was";
    EXPECT_EQ(c->text, "hello");
    EXPECT_EQ(c->tint, holder->getComponent<Linker>()->tint);

    // The copy's bindings call the copy; listeners added in code are not copied.
    holder->getComponent<Linker>()->onClick.addListener([] { Journal::add("original listener"); });
    // This copy is made after the listener was added, so a listener that was carried over would
    // write its line when the copy's event is invoked.
    SceneObject& second = instantiate(*holder);
    Journal::clear();
    second.getComponent<Linker>()->onClick.invoke();
    EXPECT_EQ(second.getComponent<Linker>()->count, 4);
    // The original's count staying at 0 shows that the copied bindings were aimed at the copy's
    // own Linker.
    EXPECT_EQ(holder->getComponent<Linker>()->count, 0);
    EXPECT_EQ(Journal::indexOf("original listener"), -1);
    EXPECT_EQ(second.transform().position(), holder->transform().position()) << "no position: the template's own";

    // A copy under a parent, with the template's local placement.
    SceneObject& third = instantiate(*holder, &outside->transform(), false);
    EXPECT_EQ(third.transform().parent(), &outside->transform());
    // With false the template's local (2, 3, 0) is taken over unchanged and now counts from
    // Outside, so the world position may differ from the template's.
    EXPECT_EQ(third.transform().localPosition(), Vec3(2, 3, 0));

    // Copies wake at once and start before their first frame.
    Journal::clear();
    SceneObject& crate = instantiate(s.engine().prefab("Prefabs/Crate"));
    // Index 0 means the wake was the first line after the clear, written inside instantiate and
    // before any step.
    EXPECT_EQ(Journal::indexOf("crate:onWake"), 0);
    EXPECT_EQ(crate.transform().position(), Vec3(7, 8, 0));
    EXPECT_EQ(crate.transform().getChild(0)->sceneObject().getComponent<Linker>()->target.get(), &crate);
    s.step();
    EXPECT_NE(Journal::indexOf("crate:onStart"), -1);
}

TEST_F(ObjectModel, DestructionHappensAtTheEndOfTheFrameOrAfterScaledSecondsAndLeavesNoDanglingReference) {
    FixtureSession s("Links");
    SceneObject* holder = SceneObject::find("Holder");
    // Ref notices when its object is gone, while a raw pointer does not. After the step that
    // destroys Holder only the Refs may be read, not the holder pointer.
    Ref<SceneObject> holderRef = holder;
    Ref<Recorder> innerRecorder = SceneObject::find("Inner")->getComponent<Recorder>();
    Linker* outsideLinker = SceneObject::find("Outside")->getComponent<Linker>();
    outsideLinker->target = holder;

    destroy(holder);
    EXPECT_TRUE(holderRef) << "still there until the frame ends";
    EXPECT_EQ(SceneObject::find("Holder"), holder);
    s.step();
    EXPECT_FALSE(holderRef);
    EXPECT_FALSE(innerRecorder) << "children go with their parent";
    EXPECT_EQ(outsideLinker->target, nullptr);
    // A reference whose object was destroyed compares equal to null but is still told apart from
    // one that was never set, and using it throws instead of touching freed memory.
    EXPECT_FALSE(outsideLinker->target.isUnset());
    EXPECT_THROW(outsideLinker->target->name(), NullReferenceError);
    EXPECT_LT(Journal::indexOf("inner:onDisable"), Journal::indexOf("inner:onDestroy"));
    EXPECT_EQ(SceneObject::find("Holder"), nullptr);

    // A delay counts scaled seconds: it stands still at time scale 0.
    SceneObject* outside = SceneObject::find("Outside");
    Ref<SceneObject> outsideRef = outside;
    // One second is 60 frames. 30 pass before the stop, the 200 at time scale 0 count for nothing,
    // 29 more make 59, and the single step after that completes the second.
    destroy(outside, 1.0f);
    s.step(30);
    Time::setTimeScale(0);
    s.step(200);
    EXPECT_TRUE(outsideRef);
    Time::setTimeScale(1);
    s.step(29);
    EXPECT_TRUE(outsideRef);
    s.step(1);
    EXPECT_FALSE(outsideRef);

    // Removing one component leaves its object.
    SceneObject* crate = SceneObject::find("Placed Crate");
    Ref<Recorder> crateRecorder = crate->getComponent<Recorder>();
    // Passing a component rather than its object removes just that component, again at the end of
    // the frame.
    destroy(crateRecorder.get());
    s.step();
    EXPECT_FALSE(crateRecorder);
    EXPECT_NE(SceneObject::find("Placed Crate"), nullptr);
    EXPECT_EQ(crate->getComponent<Recorder>(), nullptr);
    EXPECT_NE(Journal::indexOf("crate:onDestroy"), -1);
}

TEST_F(ObjectModel, ReplacingASceneRunsEveryOldDestroyHandlerBeforeTheNewSceneWakes) {
    FixtureSession s("Order");
    s.step();
    // C is the one object marked to survive; the checks at the end expect the same pointer and no
    // destroy line for it.
    SceneObject* kept = SceneObject::find("C");
    keepAcrossLoads(kept);
    std::vector<std::string> loaded;
    s.engine().addSceneLoadedListener([&](const std::string& name) {
        loaded.push_back(name);
        // Writing the notice into the journal as well lets its place be compared with the wake
        // lines: listeners hear of a scene only after its objects woke.
        Journal::add("loaded " + name);
    });
    // Drops the lines from loading and stepping the first scene, so what follows comes from the
    // replacement alone.
    Journal::clear();
    SceneLoader::loadScene("Second");
    EXPECT_EQ(SceneLoader::activeSceneName(), "Order") << "a requested load waits for the end of the frame";
    s.step();
    EXPECT_EQ(SceneLoader::activeSceneName(), "Second");
    EXPECT_EQ(SceneLoader::activeSceneBuildIndex(), 1);
    const int newWake = Journal::indexOf("second:onWake");
    ASSERT_NE(newWake, -1);
    for (const char* old : {"a:onDestroy", "d:onDestroy", "b:onDestroy", "e:onDestroy"}) {
        if (std::string(old) == "b:onDestroy") {
            EXPECT_EQ(Journal::indexOf(old), -1) << "an object that never woke gets no destroy handler";
            continue;
        }
        // E's component is disabled, but it did wake, so it still gets its destroy handler; waking
        // is what counts, not being enabled.
        EXPECT_NE(Journal::indexOf(old), -1) << old;
        // Every old handler is compared with the first wake of the new scene, so the two scenes'
        // handlers may not be mixed.
        EXPECT_LT(Journal::indexOf(old), newWake) << old;
    }
    EXPECT_LT(newWake, Journal::indexOf("loaded Second"));
    EXPECT_EQ(loaded, std::vector<std::string>{"Second"});
    EXPECT_EQ(Journal::indexOf("c:onDestroy"), -1);
    EXPECT_EQ(SceneObject::find("C"), kept);
    EXPECT_EQ(SceneObject::find("A"), nullptr);

    // Loading by build index, and a bad index.
    SceneLoader::loadScene(4);
    s.step();
    EXPECT_EQ(SceneLoader::activeSceneName(), "Plain");
    // The bad index throws at the call itself, so no step is needed to see it.
    EXPECT_THROW(SceneLoader::loadScene(99), std::out_of_range);
}

TEST_F(ObjectModel, AnObjectThatAsksForItsRemovalWhileWakingIsGoneBeforeTheStartPass) {
    // The first scene and a scene loaded on request are both tried, as the removal must be carried
    // out before the start pass either way.
    for (const bool atStartUp : {true, false}) {
        SCOPED_TRACE(atStartUp ? "the first scene" : "a scene loaded on request");
        // SetUp clears the journal once per test, not per pass. The clear must also come before
        // the session is made, because making it loads the scene and already writes wake lines.
        Journal::clear();
        FixtureSession s(atStartUp ? "WakeRemoval" : "Plain");
        if (!atStartUp) {
            SceneLoader::loadScene("WakeRemoval");
            s.step();
        }
        s.step(2);
        EXPECT_NE(Journal::indexOf("leaver:onWake"), -1);
        EXPECT_NE(Journal::indexOf("leaver:onDestroy"), -1);
        // Removal at the end of the first frame would be too late: the destroy line must stand
        // before the start of another object in the same scene.
        EXPECT_LT(Journal::indexOf("leaver:onDestroy"), Journal::indexOf("keeper:onStart"));
        EXPECT_EQ(Journal::indexOf("leaver:onStart"), -1);
        // rfind with position 0 matches only at the start of the line, so a frame handler is
        // caught whatever frame number follows.
        for (const std::string& line : Journal::lines()) EXPECT_EQ(line.rfind("leaver:onFrame", 0), std::string::npos) << line;
        EXPECT_EQ(SceneObject::find("Leaver"), nullptr);
        // The neighbour's handler for the current frame shows that the rest of the scene keeps
        // running after the removal.
        EXPECT_NE(Journal::indexOf("keeper:onFrame@" + std::to_string(Time::frameCount())), -1);
    }
}

TEST_F(ObjectModel, ASceneNameWithNoSceneIsRefusedAtTheRequest) {
    FixtureSession s("Plain");
    // An unknown name and a bad index are refused with different exception types, both at the call
    // and not at the end of the frame.
    EXPECT_THROW(SceneLoader::loadScene("Nowhere"), SceneError);
    EXPECT_THROW(SceneLoader::loadScene(99), std::out_of_range);
    // Inside a handler the request ends that handler, which is logged; the scene stays.
    SceneObject& o = s.engine().createObject("Asker");
    Linker& linker = o.addComponent<Linker>();
    linker.onClick.addListener([] {
        SceneLoader::loadScene("Nowhere");
        Journal::add("carried on");
    });
    // The listener's exception does not come out of invoke; it ends the listener, so the line
    // after the load request is never written.
    linker.onClick.invoke();
    EXPECT_EQ(Journal::indexOf("carried on"), -1);
    // A request that had been queued would take effect in this step, so the unchanged scene name
    // shows that nothing was left pending.
    s.step();
    EXPECT_EQ(SceneLoader::activeSceneName(), "Plain");
    int exceptions = 0;
    // The history can hold other messages too, so records are filtered by type and text before
    // they are counted.
    for (const auto& rec : Log::history())
        if (rec.type == LogType::Exception && rec.message.find("no scene named 'Nowhere'") != std::string::npos) ++exceptions;
    EXPECT_EQ(exceptions, 1);
}

TEST_F(ObjectModel, AnExceptionEndsOnlyItsHandlerAndIsLoggedWithItsStackTrace) {
    FixtureSession s("Plain");
    SceneObject& o = s.engine().createObject("Faulty");
    auto& thrower = o.addComponent<testing_components::Thrower>();
    auto& ticker = o.addComponent<testing_components::Ticker>();
    s.step(3);
    // The faulty handler is still called in every frame, and the Ticker on the same object misses
    // none.
    EXPECT_EQ(thrower.updates, 3);
    EXPECT_EQ(ticker.ticks, 3);
    int exceptions = 0;
    for (const auto& rec : Log::history()) {
        if (rec.type != LogType::Exception) continue;
        ++exceptions;
        EXPECT_NE(rec.message.find("boom from Faulty"), std::string::npos);
        EXPECT_NE(rec.message.find("Thrower.onFrame"), std::string::npos);
        EXPECT_NE(rec.stackTrace.find(" at "), std::string::npos) << rec.stackTrace;
    }
    // Three frames ran, yet exactly one exception record is expected in the history.
    EXPECT_EQ(exceptions, 1);
}

TEST(RandomNumbers, HalfOpenRangesRepeatWithTheSeedAndGiveTheLowerBoundWhenEmpty) {
    Random::initState(42);
    std::vector<int> first;
    for (int i = 0; i < 200; ++i) first.push_back(Random::range(0, 6));
    Random::initState(42);
    // Setting the same seed again must replay the same 200 draws in the same order.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(Random::range(0, 6), first[static_cast<std::size_t>(i)]);
    for (int v : first) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 6);
    }
    // All six values from 0 to 5 must turn up. The fixed seed makes the draws the same each run,
    // so this does not depend on luck.
    EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), 6u);
    struct Case { int lo, hi, expected; };
    // Equal bounds and reversed bounds such as 5..2 are empty ranges and give the lower argument;
    // -4..-3 holds only -4, as the upper bound is excluded.
    for (Case c : {Case{3, 3, 3}, Case{5, 2, 5}, Case{-4, -3, -4}, Case{0, 1, 0}})
        EXPECT_EQ(Random::range(c.lo, c.hi), c.expected) << c.lo << ".." << c.hi;
}

} // namespace
