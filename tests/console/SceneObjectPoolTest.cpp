// The row pool hands out the first copy in its list that is not active in the hierarchy, however
// the copies were given back (their own flag, an ancestor's, a move under a hidden parent, their
// destruction), and a new copy only when none is free and it may grow.

#include "tests/support/Harness.h"

#include "console/SceneObjectPool.h"
#include "platform/core/Engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the row pool against a small scene and checks its answers with a plain search of the pool's
// own list. PoolScene builds one switched-off row to copy, a parent for the copies with an
// ancestor above it, and a hidden object to move copies under. The tests take copies through
// take(), free them in various ways, then compare GetSceneObject() with what firstFree() finds.
// The scene is declared before the pool in each test, so the pool is destroyed first.
class PoolScene : public harness::FixtureSession {
public:
    PoolScene() : harness::FixtureSession("Plain") {
        original = &engine().createObject("Row");
        original->setActive(false);
        holder = &engine().createObject("Holder");
        parent = &engine().createObject("Rows", &holder->transform());
        hidden = &engine().createObject("Hidden");
        hidden->setActive(false);
    }

    // The rule itself, read off the copies: the first one not active in the hierarchy.
    static inv::SceneObject* firstFree(const SceneObjectPool& pool) {
        // A reference that reads as null is skipped, so a destroyed copy is never the expected
        // answer.
        for (const auto& ref : pool.pooledObjects())
            if (inv::SceneObject* o = ref.get(); o && !o->activeInHierarchy()) return o;
        return nullptr;
    }

    // A copy taken the way the console takes one: asked for, then switched on.
    static inv::SceneObject* take(SceneObjectPool& pool) {
        // Asking claims nothing: a copy counts as taken only once it is active, so without the
        // next line two calls would return the same one. The result is null when a full pool may
        // not grow.
        inv::SceneObject* o = pool.GetSceneObject();
        if (o) o->setActive(true);
        return o;
    }

    inv::SceneObject* original = nullptr;
    inv::SceneObject* holder = nullptr;
    inv::SceneObject* parent = nullptr;
    inv::SceneObject* hidden = nullptr;
};

TEST(SceneObjectPool, HandsOutTheFirstFreeCopyInListOrderWhateverFreedIt) {
    PoolScene s;
    SceneObjectPool pool(s.original, &s.parent->transform(), 6, true);
    ASSERT_EQ(pool.pooledObjects().size(), 6u);
    // Looks the copy up at each call, so an index stays usable after the pool has grown.
    auto copy = [&](std::size_t i) { return pool.pooledObjects()[i].get(); };

    // The steps share one pool and build on each other, and the check after each step asks the
    // pool too. After "the rest taken" copies 0 to 5 are in use, so that check makes copy 6; the
    // next step takes it and its check makes copy 7.
    const struct {
        const char* what;
        std::function<void()> step;
    } cases[] = {
        {"four taken in a row", [&] { for (int i = 0; i < 4; ++i) PoolScene::take(pool); }},
        {"the second given back by its own flag", [&] { copy(1)->setActive(false); }},
        {"the free one taken again", [&] { PoolScene::take(pool); }},
        {"the first moved under a hidden parent", [&] { copy(0)->transform().setParent(&s.hidden->transform(), false); }},
        {"the first taken from there again", [&] { PoolScene::take(pool); }},
        {"the first brought back among the rows", [&] { copy(0)->transform().setParent(&s.parent->transform(), false); }},
        {"the rest taken", [&] { PoolScene::take(pool); PoolScene::take(pool); }},
        {"all taken: a new copy", [&] { PoolScene::take(pool); }},
        {"the rows' parent switched off and on", [&] {
             s.parent->setActive(false);
             EXPECT_EQ(pool.GetSceneObject(), copy(0)) << "while it is off, every copy is free";
             // The copies kept their own flags while the parent was off, so 0 to 6 are in use
             // again and copy 7 is the free one.
             s.parent->setActive(true);
         }},
        {"an ancestor switched off and on", [&] {
             s.holder->setActive(false);
             s.holder->setActive(true);
         }},
        {"the third destroyed", [&] {
             inv::destroy(copy(2));
             s.step();
         }},
        {"the fourth and fifth given back", [&] { copy(3)->setActive(false); copy(4)->setActive(false); }},
        {"one taken", [&] { PoolScene::take(pool); }},
        {"every copy given back", [&] {
             for (const auto& ref : pool.pooledObjects())
                 if (inv::SceneObject* o = ref.get()) o->setActive(false);
         }},
        {"three taken", [&] { for (int i = 0; i < 3; ++i) PoolScene::take(pool); }},
    };
    for (const auto& c : cases) {
        c.step();
        // Searched before the pool is asked, because asking a full pool adds an inactive copy that
        // the search would then find.
        inv::SceneObject* expected = PoolScene::firstFree(pool);
        inv::SceneObject* got = pool.GetSceneObject();
        const std::size_t before = pool.pooledObjects().size();
        if (expected) {
            EXPECT_EQ(got, expected) << c.what;
            EXPECT_FALSE(got->activeInHierarchy()) << c.what << ": handed out still inactive";
            EXPECT_EQ(pool.GetSceneObject(), got) << c.what << ": asked again without using it, the same copy";
            EXPECT_EQ(pool.pooledObjects().size(), before) << c.what << ": nothing made while a copy is free";
        } else {
            ASSERT_NE(got, nullptr) << c.what;
            EXPECT_EQ(got, pool.pooledObjects().back().get()) << c.what << ": a new copy at the end";
        }
    }
    // Two copies have been added past the first six by now.
    EXPECT_EQ(pool.Capacity, 6) << "growing does not change the capacity asked for";
}

TEST(SceneObjectPool, ANonGrowingPoolWithEveryCopyInUseHandsOutNothing) {
    PoolScene s;
    SceneObjectPool pool(s.original, &s.parent->transform(), 2, false);
    PoolScene::take(pool);
    PoolScene::take(pool);
    EXPECT_EQ(pool.GetSceneObject(), nullptr);
    EXPECT_EQ(pool.pooledObjects().size(), 2u);
    // One copy given back is enough for the full pool to answer again, with that very copy.
    pool.pooledObjects()[0]->setActive(false);
    EXPECT_EQ(pool.GetSceneObject(), pool.pooledObjects()[0].get());

    // With capacity 0 and growth allowed, the list starts empty and the first request makes the
    // first copy, inactive until the caller switches it on.
    SceneObjectPool empty(s.original, &s.parent->transform(), 0, true);
    EXPECT_TRUE(empty.pooledObjects().empty());
    inv::SceneObject* first = empty.GetSceneObject();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(empty.pooledObjects().size(), 1u);
    EXPECT_FALSE(first->activeInHierarchy());
}

TEST(SceneObjectPool, CopiesThatOutliveTheirPoolAreLeftAlone) {
    PoolScene s;
    std::vector<inv::SceneObject*> copies;
    {
        // Each take() switches its copy on, so three calls yield three different copies. The block
        // then ends the pool while the scene and the copies live on.
        SceneObjectPool pool(s.original, &s.parent->transform(), 3, true);
        for (int i = 0; i < 3; ++i) copies.push_back(PoolScene::take(pool));
    }
    // The pool went first; switching its copies off must not reach it.
    for (inv::SceneObject* c : copies) c->setActive(false);
    s.step();
}

} // namespace
