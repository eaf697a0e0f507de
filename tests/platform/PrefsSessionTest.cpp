// The preference store under a running game: a second game on the same store, another
// program holding the store's write lock, a full disk at launch. Each ends in a clear error
// or a normal run, and what the player earns reaches the disk as soon as the disk takes it.

#include "tests/support/ChildProcess.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Harness.h"

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/session/Session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace inv;

namespace {

using harness::ChildProcess;

// The game itself, headless on a fixture scene: its exit status and what it wrote to standard error.
int runGame(const fs::path& store, const std::string& frames, std::string& err) {
    ChildProcess game(std::string(INVERTIA_BINARY_DIR) + "/invertia",
               {"--headless", "--resources", harness::fixtures().string(), "--scene", "Plain", "--frames", frames,
                "--prefs", store.string()},
               STDERR_FILENO);
    err = game.readAll();
    game.wait();
    return game.exitCode();
}

int logLines(LogType type, const std::string& part) {
    int n = 0;
    for (const auto& r : Log::history()) n += r.type == type && r.message.find(part) != std::string::npos;
    return n;
}

TEST(OneGamePerStore, ASecondGameOnAStoreInUseSaysSoAndExitsBeforeItsFirstFrame) {
    harness::TestSession first{"Plain"};
    Prefs::setInt("Coins", 100);
    const fs::path store = first.dir / "prefs.sqlite";
    harness::TempDir elsewhere;
    fs::create_symlink(store, elsewhere / "link.sqlite");
    fs::create_directory_symlink(first.dir.path(), elsewhere / "folder");

    for (const fs::path& path : {store, elsewhere / "link.sqlite", elsewhere / "folder" / "prefs.sqlite"}) {
        SCOPED_TRACE(path.string());
        // Another session of this process, as the tests run them...
        RunOptions o = harness::fixtureOptions(first.dir, "Plain");
        o.prefs = path;
        EXPECT_THROW(Session second(o), StoreInUse);
        // ...and another game.
        std::string err;
        EXPECT_EQ(runGame(path, "3", err), 1) << err;
        EXPECT_NE(err.find("is in use by another game"), std::string::npos) << err;
    }
    first.step(2);
    EXPECT_EQ(Prefs::getInt("Coins"), 100);

    first.session.reset();
    std::string err;
    EXPECT_EQ(runGame(store, "1", err), 0) << "the store is free once the first game is closed: " << err;
    EXPECT_EQ(PreferenceStore(store).getInt("Coins"), 100);
}

TEST(LockedStore, NoFrameWaitsForAnotherProgramsLockAndTheChangesLandOnceItIsFree) {
    for (const bool exitWhileLocked : {false, true}) {
        SCOPED_TRACE(exitWhileLocked ? "the game closes while the store is locked" : "the lock goes while the game runs");
        harness::TestSession s{"Plain"};
        const fs::path store = s.dir / "prefs.sqlite";
        ChildProcess holder(PREFS_PROBE_PATH, {store.string(), "hold", "2000"});
        ASSERT_TRUE(holder.waitFor("held"));

        // A frame that writes, as one that picks up a coin does.
        std::int64_t framesWhileLocked = 0;
        int coins = 0;
        while (holder.running() && !(exitWhileLocked && framesWhileLocked == 30)) {
            Prefs::setInt("Coins", ++coins);
            s.step();
            ++framesWhileLocked;
        }
        EXPECT_EQ(Prefs::getInt("Coins"), coins) << "reads see the newest value at once";
        EXPECT_EQ(logLines(LogType::Warning, "is locked by another program; changes wait in memory"), 1);
        if (exitWhileLocked) {
            // The exit waits a few seconds for the lock, then saves.
            s.session.reset();
        } else {
            // A frame that waited a second for the lock, as each write did, would have let two or
            // three frames run while it was held for two seconds.
            EXPECT_GT(framesWhileLocked, 60);
            s.step();
            EXPECT_EQ(s.session->prefs().waitingChanges(), 0u) << "the first frame after the lock saves what waited";
            EXPECT_EQ(logLines(LogType::Info, "waiting change(s) saved"), 1);
        }
        holder.wait();
        EXPECT_EQ(holder.exitCode(), 0);
        EXPECT_EQ(PreferenceStore(store).getInt("Coins"), coins);
        EXPECT_EQ(logLines(LogType::Error, ""), 0) << harness::errorsInLog();
    }
}

TEST(FullDiskAtLaunch, TheLevelPlaysWithTheSavedValuesKeptInMemoryAndOneError) {
    harness::TempDir dir;
    {
        PreferenceStore before(dir / "prefs.sqlite");
        before.setInt("Coins", 42);
        before.setInt("Best Score", 300);
        before.setString("Color", "RGBA(1.000, 0.000, 0.000, 1.000)");
    }
    harness::freshLaunch();
    RunOptions o = harness::fixtureOptions(dir, "Level 1");
    o.resourceDir.clear();
    harness::FileSizeLimit full(0);
    Session level(o);
    level.stepFrames(120);
    EXPECT_TRUE(level.prefs().readOnly());
    SceneObject* coins = SceneObject::findWithTag("Coins Text");
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(coins->getComponent<Text>()->text(), "42");
    EXPECT_EQ(Prefs::getString("Color"), "RGBA(1.000, 0.000, 0.000, 1.000)");
    Prefs::setInt("Coins", 43);
    EXPECT_EQ(Prefs::getInt("Coins"), 43);
    EXPECT_EQ(logLines(LogType::Error, ""), 1) << harness::errorsInLog();
    EXPECT_EQ(logLines(LogType::Error, "Preferences:"), 1) << harness::errorsInLog();
}

} // namespace
