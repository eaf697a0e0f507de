// The preference store against rows another program wrote, a disk that refuses writes
// and values of the wrong kind: the player's other values survive and game code goes on.

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using inv::PreferenceStore;

namespace {

// Collects the warnings and errors logged during its lifetime. The listener captures `this`, so an
// instance has to stay where it was built until its destructor has removed the listener.
struct Messages {
    // The echo flag is read in the initializer, before the body switches it off, so the destructor
    // can put back whatever was set earlier.
    Messages() : echo(inv::Log::echoToStderr()) {
        inv::Log::setEchoToStderr(false);
        id = inv::Log::addListener([this](const std::string& m, const std::string&, inv::LogType t) {
            // Other log types are dropped, which lets the tests treat `lines.size()` as the number
            // of complaints.
            if (t == inv::LogType::Warning || t == inv::LogType::Error) lines.push_back(m);
        });
    }
    ~Messages() {
        // The listener goes first, because a message arriving after `lines` is destroyed would be
        // appended to a dead vector.
        inv::Log::removeListener(id);
        inv::Log::setEchoToStderr(echo);
    }
    int count(const std::string& part) const {
        int n = 0;
        // The comparison adds 0 or 1, so a line that contains the text twice still counts once.
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    bool echo;
    int id = 0;
    std::vector<std::string> lines;
};

// Writes rows past the store's CHECK, as another program could.
void forceRows(const fs::path& file, const std::vector<std::string>& values) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON", nullptr, nullptr, nullptr), SQLITE_OK);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each value is pasted in as an SQL literal rather than bound as text, so the caller picks
        // the storage class: `x'00ff'` arrives as a blob, `9000000000` as an integer. Keys follow
        // the index: "bad 0", "bad 1" and so on.
        const std::string sql = "INSERT INTO prefs(key, value) VALUES('bad " + std::to_string(i) + "', " + values[i] + ")";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3_close(db);
}

TEST(PrefsHostile, RowsPastTheCheckAreSkippedAndEveryOtherValueKept) {
    harness::TempDir dir;
    const fs::path file = dir / "prefs.sqlite";
    {
        PreferenceStore store(file);
        store.setInt("Best Score", 321);
        store.setInt("Coins", 40);
    }
    // The first and last values are integers too large for 32 bits, the second is a blob and the
    // third a real literal.
    forceRows(file, {"9000000000", "x'00ff'", "-4e12", "9223372036854775807"});
    // Listening starts before the store is opened, so what the opening itself logs is counted.
    Messages log;
    PreferenceStore store(file);
    EXPECT_EQ(store.getInt("Best Score"), 321);
    EXPECT_EQ(store.getInt("Coins"), 40);
    EXPECT_FALSE(store.hasKey("bad 0"));
    EXPECT_FALSE(store.hasKey("bad 1"));
    EXPECT_EQ(log.count("read as absent"), 1) << "one line for all the bad rows";
    EXPECT_EQ(log.count("moved to"), 0) << "the store was not set aside";
    // The folder is searched as well, so a file set aside without a message would still be
    // noticed.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos);
    store.setInt("bad 0", 5); // a bad row's key can be written again
    EXPECT_EQ(store.getInt("bad 0"), 5);
}

TEST(PrefsHostile, FailedWritesThroughTheGameFacadeAreLoggedOnceAndKeptInMemory) {
    harness::TempDir dir;
    PreferenceStore store(dir / "prefs.sqlite");
    // This write reaches the disk before the limit is set. It gives the log a size to measure and
    // leaves 5 as the saved value to compare with.
    store.setInt("Coins", 5);
    inv::Prefs::use(&store);
    Messages log;
    {
        // Every later write to the log fails as on a full disk.
        harness::FileSizeLimit full(fs::file_size(dir / "prefs.sqlite-wal"));
        // The calls cover a changed key, a value far larger than one page, a new key and the
        // deletion of a key that was never set.
        EXPECT_NO_THROW({
            inv::Prefs::setInt("Coins", 6);
            inv::Prefs::setString("Color", std::string(100000, 'c'));
            inv::Prefs::setFloat("Volume", 0.5f);
            inv::Prefs::deleteKey("Nothing");
        });
    }
    EXPECT_EQ(inv::Prefs::getInt("Coins"), 6) << "the game goes on with the value in memory";
    EXPECT_EQ(inv::Prefs::getFloat("Volume"), 0.5f);
    EXPECT_EQ(log.count("kept in memory and saved once the store takes writes again"), 1);
    // The total is checked besides the matching text, so a second complaint in other words would
    // fail too.
    EXPECT_EQ(log.lines.size(), 1u) << "one line for every failed write";
    // The size limit has ended by now, so it is the NaN itself that is refused, and the waiting
    // 0.5 must survive the refusal.
    EXPECT_THROW(store.setFloat("Volume", NAN), inv::PrefsError) << "the store itself still reports";
    // A second store on the same file sees only committed rows, which tells the value in memory
    // (6) from the one on disk (5).
    EXPECT_EQ(PreferenceStore(dir / "prefs.sqlite").getInt("Coins"), 5) << "nothing reached the disk yet";
    // Space again: a quiet moment (a scene load) saves what waited, as the log said.
    store.checkpoint();
    EXPECT_EQ(store.waitingChanges(), 0u);
    inv::Prefs::use(nullptr);
    // `store` is still open, so these values were saved by the checkpoint and not by a save on
    // closing.
    PreferenceStore reopened(dir / "prefs.sqlite");
    EXPECT_EQ(reopened.getInt("Coins"), 6);
    EXPECT_EQ(reopened.getString("Color").size(), 100000u);
    EXPECT_EQ(reopened.getFloat("Volume"), 0.5f);
}

// Writes the SQL into a store as another program could, past the game's own rules.
void tamper(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // EXPECT instead of ASSERT lets the function go on to free the message and close the
    // connection when the SQL fails.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << sql;
    // `sqlite3_free` accepts null, which is what `error` holds after a success.
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST(PrefsHostile, TriggersAnotherProgramAddedNeverRunOnTheGamesWrites) {
    // Without the guard the first of these hangs the first write for ever.
    const std::string forever =
        "SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c);";
    struct Case {
        const char* name;
        std::string sql;
    };
    // Each trigger would betray itself differently: the first by a hang, the second by a lost
    // "Best Score", the third by 'hacked' in place of an inserted value.
    for (const Case& c : {Case{"a trigger that never ends", "CREATE TRIGGER i AFTER INSERT ON prefs BEGIN " + forever +
                                                                " END; CREATE TRIGGER u AFTER UPDATE ON prefs BEGIN " +
                                                                forever + " END;"},
                          Case{"a trigger that empties the store",
                               "CREATE TRIGGER u AFTER UPDATE ON prefs BEGIN DELETE FROM prefs; END;"},
                          Case{"a trigger that rewrites what is saved",
                               "CREATE TRIGGER i AFTER INSERT ON prefs BEGIN "
                               "UPDATE prefs SET value = 'hacked' WHERE key = NEW.key; END;"}}) {
        SCOPED_TRACE(c.name);
        harness::TempDir dir;
        const fs::path file = dir / "prefs.sqlite";
        {
            PreferenceStore store(file);
            // "Best Score" is not written again after the tampering, so only a trigger could
            // remove it. "Coins" exists already, which makes the later write to it an update.
            store.setInt("Best Score", 9);
            store.setInt("Coins", 5);
        }
        tamper(file, c.sql);
        {
            PreferenceStore store(file);
            inv::Prefs::use(&store);
            inv::Prefs::setInt("Coins", 6);                                          // an update
            inv::Prefs::setString("Color", "RGBA(1.000, 0.000, 0.000, 1.000)");      // an insert
            store.setInt("Hue", 1);                                                  // the store's own setter
            EXPECT_EQ(store.waitingChanges(), 0u) << "saved at once";
            inv::Prefs::use(nullptr);
        }
        PreferenceStore reopened(file);
        EXPECT_EQ(reopened.getInt("Best Score"), 9);
        EXPECT_EQ(reopened.getInt("Coins"), 6);
        EXPECT_EQ(reopened.getString("Color"), "RGBA(1.000, 0.000, 0.000, 1.000)");
        EXPECT_EQ(reopened.getInt("Hue"), 1);
    }
}

TEST(PrefsHostile, ASaveStoppedAtItsDeadlineStopsSavingForTheRunWithOneError) {
    harness::TempDir dir;
    PreferenceStore store(dir / "prefs.sqlite");
    store.setInt("Coins", 5);
    int calls = 0;
    // What the progress handler does to a statement past its deadline.
    store.setWriteFault([&](int step) {
        ++calls;
        // Returning the interrupt code at step 2 plays out a missed deadline without the test
        // having to wait for one.
        return step == 2 ? SQLITE_INTERRUPT : SQLITE_OK;
    });
    inv::Prefs::use(&store);
    Messages log;
    inv::Prefs::setInt("Coins", 6);
    // Taken after the first stopped save. The two setters, `saveWaiting` and `checkpoint` that
    // follow must leave the count as it is.
    const int callsAtTheStop = calls;
    inv::Prefs::setInt("Coins", 7);
    inv::Prefs::setString("Sprite", "Star");
    store.saveWaiting();
    store.checkpoint();
    EXPECT_EQ(calls, callsAtTheStop) << "no save is tried again: each would cost as long";
    EXPECT_TRUE(store.readOnly());
    EXPECT_EQ(inv::Prefs::getInt("Coins"), 7) << "the game goes on in memory";
    EXPECT_EQ(log.count("did not finish within 500 ms and was stopped; changes are kept for this run only"), 1);
    EXPECT_EQ(log.lines.size(), 1u);
    inv::Prefs::use(nullptr);
    EXPECT_EQ(PreferenceStore(dir / "prefs.sqlite").getInt("Coins"), 5);
}

TEST(PrefsHostile, AValueOfTheWrongKindWarnsOncePerKey) {
    harness::TempDir dir;
    PreferenceStore store(dir / "prefs.sqlite");
    store.setString("Coins", "lots");
    store.setFloat("Best Score", 2.5f);
    Messages log;
    // Three rounds make three wrong reads of each key, yet one warning per key is expected. The
    // 2.5 must give the default 0, not be cut to 2.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.getInt("Coins", 0), 0);
        EXPECT_EQ(store.getInt("Best Score", 0), 0);
    }
    EXPECT_EQ(log.count("\"Coins\" holds a text, not a whole number"), 1);
    EXPECT_EQ(log.count("\"Best Score\" holds a fraction, not a whole number"), 1);
}

} // namespace
