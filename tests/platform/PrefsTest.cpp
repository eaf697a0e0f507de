/*
 * Exercises the preference store and its static facade on real files in temporary folders, mostly
 * by writing through one store object, closing it and reading through a second, so that the
 * in-memory copy can't hide a loss on disk. A probe program acts as the other process: it reads,
 * writes, or dies by SIGKILL in the middle of a save. Later tests put foreign, damaged or
 * unwritable files where the store belongs and check three things together: what is logged, what
 * the running store answers and which bytes remain. Scopes matter throughout, since closing a
 * store folds its log into the main file.
 */
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <linux/capability.h>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using inv::PreferenceStore;
using inv::PrefsError;

namespace {

// ---------------------------------------------------------------- helpers

using TempFolder = harness::TempDir;

// A file that can't be opened yields an empty string, so callers that depend on the content check
// for that or compare with known bytes.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The function returns void because ASSERT_TRUE can only be used in such
// a function.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

// Floats are compared by bit pattern because `==` is too lenient here: 0.0f == -0.0f holds, while
// their bits are 00000000 and 80000000.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Builds a float from an exact pattern, for values that have no convenient literal, such as a
// particular NaN.
float floatFromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// Gives eight hex digits, for example 3f800000 for 1.0f, so a float passes to and from the probe
// without decimal rounding. Digits and terminator take 9 of the 16 bytes.
std::string hexBits(float f) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bitsOf(f));
    return text;
}

// Records what the store logs, and keeps the expected errors off the test output.
class LogCapture {
public:
    // The old echo setting is saved before it is changed. The listener holds `this`, so the object
    // must not be copied or moved while it listens.
    LogCapture() : echo_(inv::Log::echoToStderr()) {
        inv::Log::setEchoToStderr(false);
        id_ = inv::Log::addListener([this](const std::string& message, const std::string&, inv::LogType type) {
            records_.push_back({type, message});
        });
    }
    ~LogCapture() {
        // Removed before the members go away, since the callback appends to `records_`.
        inv::Log::removeListener(id_);
        inv::Log::setEchoToStderr(echo_);
    }
    // Returns copies in the order they were logged. Unlike the listener, which records every type,
    // this picks out one, so errors and warnings can be counted apart.
    std::vector<std::string> messages(inv::LogType type) const {
        std::vector<std::string> out;
        for (const auto& [t, m] : records_) {
            if (t == type) out.push_back(m);
        }
        return out;
    }

private:
    bool echo_;
    inv::Log::ListenerId id_{};
    std::vector<std::pair<inv::LogType, std::string>> records_;
};

// How a probe run ended. The defaults describe a run that has not finished: no exit, code -1 and
// no signal.
struct ProbeResult {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string out;
};

ProbeResult runProbe(const std::vector<std::string>& args) {
    harness::ChildProcess probe(PREFS_PROBE_PATH, args);
    ProbeResult result;
    // The output is read to its end before the wait. A child with more to write than a pipe holds
    // would otherwise block, and the wait would never return.
    result.out = probe.readAll();
    probe.wait();
    // Signal 0 means the probe ended by itself; only then does `exitCode` say anything about its
    // work.
    result.exited = probe.signal() == 0;
    result.exitCode = probe.exitCode();
    result.signal = probe.signal();
    return result;
}

// Root passes every permission check, so a read-only folder stops root only once
// the override capabilities are out of its effective set. They stay permitted, so
// they can be put back. Capabilities are per thread; the store runs on this one.
class WithoutPermissionOverride {
public:
    // An ordinary user has no override to drop, so the object counts as working and the destructor
    // has nothing to restore.
    WithoutPermissionOverride() {
        if (::geteuid() != 0) {
            works_ = true;
            return;
        }
        // Version 3 of the capability interface spreads the bits over two 32-bit blocks, hence the
        // arrays of two. Process id 0 means the calling thread.
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        // On failure `works_` stays false, and the tests skip themselves instead of passing for
        // the wrong reason.
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, saved_, sizeof reduced);
        // A capability's number gives its block and bit: number 2 is block 2 / 32 = 0, bit 2 % 32
        // = 2. Only the effective set is changed; clearing the permitted set would make the
        // restore impossible.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) reduced[cap / 32].effective &= ~(1u << (cap % 32));
        changed_ = works_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        // Runs only after a successful change, so `saved_` is known to hold the sets read in the
        // constructor.
        if (changed_) ::syscall(SYS_capset, &header_, saved_);
    }
    bool works() const { return works_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
    bool works_ = false;
};

using harness::FileSizeLimit;

// GoogleTest builds a new fixture for each test, so each starts with its own folder and no store
// in it.
class PrefsTest : public ::testing::Test {
protected:
    fs::path file() const { return folder.path() / "prefs.sqlite"; }

    // Files the store set aside, by the name it gives them.
    std::vector<fs::path> setAsideFiles() const {
        // The whole name has to match: eight digits, six digits and an optional counter. A "-wal"
        // file that was set aside beside its store therefore does not count as another store.
        static const std::regex name(R"(prefs\.sqlite\.corrupt-\d{8}-\d{6}(-\d+)?)");
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path());
        }
        // Directory iteration has no defined order, so the result is sorted to make indexes into
        // it repeatable.
        std::sort(found.begin(), found.end());
        return found;
    }

    TempFolder folder;
};

// ---------------------------------------------------------------- values

using Value = std::variant<int32_t, float, std::string>;

// Picks the setter by the alternative the variant holds; `get_if` returns null for the others.
void set(PreferenceStore& store, const std::string& key, const Value& value) {
    if (const auto* i = std::get_if<int32_t>(&value)) store.setInt(key, *i);
    else if (const auto* f = std::get_if<float>(&value)) store.setFloat(key, *f);
    else store.setString(key, std::get<std::string>(value));
}

// Defaults that no case stores, so "read the default" can't pass by accident.
constexpr int32_t kIntDefault = -777;
// -7.25 is exact in binary, so the default can be compared bit for bit.
constexpr float kFloatDefault = -7.25f;
const std::string kStringDefault = "<default>";

// Reads the key as all three kinds. With an int 42 stored, `getInt` must give 42, while `getFloat`
// gives -7.25 and `getString` gives "<default>".
void expectHolds(const PreferenceStore& store, const std::string& key, const Value& value) {
    EXPECT_TRUE(store.hasKey(key));
    const auto* i = std::get_if<int32_t>(&value);
    const auto* f = std::get_if<float>(&value);
    const auto* s = std::get_if<std::string>(&value);
    EXPECT_EQ(store.getInt(key, kIntDefault), i ? *i : kIntDefault);
    EXPECT_EQ(bitsOf(store.getFloat(key, kFloatDefault)), bitsOf(f ? *f : kFloatDefault));
    const std::string text = store.getString(key, kStringDefault);
    const std::string& want = s ? *s : kStringDefault;
    // Sizes are compared first and the contents through EXPECT_TRUE, so a failure with the 1 MiB
    // string does not print it twice.
    EXPECT_EQ(text.size(), want.size());
    EXPECT_TRUE(text == want) << "string differs";
}

// One value to store and read back; `name` only labels failures.
struct RoundTrip {
    const char* name;
    std::string key;
    Value value;
};

// Each key appears once, because the caller expects as many entries as cases. Strings with an
// embedded NUL pass their length explicitly: "before", the NUL and "after" make 6 + 1 + 5 = 12
// bytes, where a plain literal would stop after 6.
std::vector<RoundTrip> roundTrips() {
    return {
        {"int zero", "i.zero", int32_t{0}},
        {"int one", "i.one", int32_t{1}},
        {"int minus one", "i.minus", int32_t{-1}},
        {"int max", "i.max", std::numeric_limits<int32_t>::max()},
        {"int min", "i.min", std::numeric_limits<int32_t>::min()},
        {"float zero", "f.zero", 0.0f},
        {"float negative zero", "f.negzero", -0.0f},
        // Integral floats are where a REAL-affinity column would hand back an integer.
        {"float integral", "f.three", 3.0f},
        {"float third", "f.third", 1.0f / 3.0f},
        {"float smallest denormal", "f.denorm", std::numeric_limits<float>::denorm_min()},
        {"float max", "f.max", std::numeric_limits<float>::max()},
        {"float -min normal", "f.minnormal", -std::numeric_limits<float>::min()},
        {"float +inf", "f.inf", std::numeric_limits<float>::infinity()},
        {"float -inf", "f.neginf", -std::numeric_limits<float>::infinity()},
        {"string empty", "s.empty", std::string()},
        {"string plain", "s.plain", std::string("Runner")},
        {"string quotes and SQL", "s.sql", std::string("it's \"quoted\"'); DROP TABLE prefs; --")},
        {"string UTF-8", "s.utf8", std::string("Zo\xC3\xAB \xE2\x9C\x93 \xF0\x9F\x8F\x83 \xD0\xB1\xD0\xB5\xD0\xB3")},
        {"string embedded NUL", "s.nul", std::string("before\0after", 12)},
        {"string 1 MiB", "s.big", std::string(1 << 20, 'x') + "end"},
        {"empty key", "", int32_t{42}},
        {"key with quotes", "key 'with' \"quotes\"; --", 2.5f},
        {"UTF-8 key", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87", std::string("value")},
        {"key with NUL", std::string("k\0ey", 4), int32_t{7}},
    };
}

// ---------------------------------------------------------------- tests

TEST_F(PrefsTest, EveryKindReadsBackExactlyAndOtherKindsReadTheDefault) {
    const auto cases = roundTrips();
    {
        // The inner scope closes this store before the file is opened again below.
        PreferenceStore store(file());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The key must be absent before it is set, so a value found afterwards comes from this
            // case and not an earlier one.
            EXPECT_FALSE(store.hasKey(c.key));
            EXPECT_EQ(store.getInt(c.key, kIntDefault), kIntDefault);
            EXPECT_EQ(store.getString(c.key, kStringDefault), kStringDefault);
            set(store, c.key, c.value);
            expectHolds(store, c.key, c.value);
        }
    }
    // Again from disk: the in-memory copy hides nothing the file lost.
    PreferenceStore reopened(file());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " (reopened)");
        expectHolds(reopened, c.key, c.value);
    }
    const auto entries = reopened.entries();
    // Equal counts, together with the lookup of each entry below, rule out both lost and extra
    // rows.
    ASSERT_EQ(entries.size(), cases.size());
    // Strictly less, so the check covers ascending order and the absence of duplicates at once.
    for (size_t n = 1; n < entries.size(); ++n) EXPECT_LT(entries[n - 1].key, entries[n].key);
    for (const auto& e : entries) {
        // Entries come in key order and the cases in the order written above, so they are matched
        // by key.
        const auto c = std::find_if(cases.begin(), cases.end(), [&](const RoundTrip& r) { return r.key == e.key; });
        ASSERT_NE(c, cases.end());
        SCOPED_TRACE(c->name);
        // This relies on `Kind` listing Int, Float and String in the same order as the
        // alternatives of `Value`: 0, 1, 2. A new kind has to be added at the same place in both.
        EXPECT_EQ(static_cast<size_t>(e.kind), c->value.index());
        switch (e.kind) {
        case PreferenceStore::Entry::Kind::Int: EXPECT_EQ(e.i, std::get<int32_t>(c->value)); break;
        // By bits again, or a stored -0.0f that came back as 0.0f would pass.
        case PreferenceStore::Entry::Kind::Float: EXPECT_EQ(bitsOf(e.f), bitsOf(std::get<float>(c->value))); break;
        case PreferenceStore::Entry::Kind::String: EXPECT_TRUE(e.s == std::get<std::string>(c->value)); break;
        }
    }
}

TEST_F(PrefsTest, NaNIsRefusedAndLeavesTheOldValue) {
    {
        PreferenceStore store(file());
        store.setFloat("volume", 0.75f);
        // A quiet NaN, one with the sign flipped, and a signalling one whose exponent bits are all
        // set and whose fraction is 1. A check for a single NaN pattern would miss some of them.
        for (float nan : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                          floatFromBits(0x7f800001u) /* signalling */}) {
            EXPECT_THROW(store.setFloat("volume", nan), PrefsError);
            // A key that does not exist yet must not be created by the refused write; the line
            // above covers the key that does.
            EXPECT_THROW(store.setFloat("fresh", nan), PrefsError);
        }
        EXPECT_EQ(store.getFloat("volume"), 0.75f);
        EXPECT_FALSE(store.hasKey("fresh"));
    }
    // Checked again from the file, in case the refused value had been written there but not kept
    // in memory.
    PreferenceStore reopened(file());
    EXPECT_EQ(reopened.getFloat("volume"), 0.75f);
    EXPECT_FALSE(reopened.hasKey("fresh"));
}

TEST_F(PrefsTest, KeysAreRetypedDeletedAndClearedDurably) {
    {
        PreferenceStore store(file());
        store.setInt("coins", 5);
        store.setString("coins", "five"); // a key holds one value of one kind
        // The int 5 must be gone. Had the new kind been stored beside the old one, this read would
        // still find it.
        EXPECT_EQ(store.getInt("coins", kIntDefault), kIntDefault);
        EXPECT_EQ(store.getString("coins"), "five");
        store.setInt("best", 300);
        store.setFloat("volume", 0.5f);

        store.deleteKey("best");
        EXPECT_FALSE(store.hasKey("best"));
        EXPECT_EQ(store.getInt("best", kIntDefault), kIntDefault);
        // Deleting a key that is absent is an ordinary no-op, not an error.
        EXPECT_NO_THROW(store.deleteKey("never-set"));
        EXPECT_TRUE(store.hasKey("volume"));
    }
    {
        PreferenceStore store(file());
        EXPECT_EQ(store.getString("coins"), "five");
        EXPECT_FALSE(store.hasKey("best"));
        EXPECT_EQ(store.getFloat("volume"), 0.5f);
        // A write follows the clearing in the same session, so the reopening below shows that both
        // lasted, and in that order.
        store.deleteAll();
        EXPECT_TRUE(store.entries().empty());
        EXPECT_FALSE(store.hasKey("coins"));
        store.setInt("after-clear", 1);
    }
    PreferenceStore store(file());
    // Exactly one entry: none of the cleared keys came back from the file.
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(store.getInt("after-clear"), 1);
}

TEST_F(PrefsTest, FacadeReachesTheInstalledStoreAndRefusesWithoutOne) {
    // The facade's store is shared by the whole process, so the test first removes whatever may be
    // installed.
    inv::Prefs::use(nullptr);
    // A typed read, a write, a key query and the clearing call each have to refuse on their own.
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [] { inv::Prefs::getInt("k"); }, [] { inv::Prefs::setString("k", "v"); }, [] { inv::Prefs::hasKey("k"); },
             [] { inv::Prefs::deleteAll(); }}) {
        // A try block is used rather than EXPECT_THROW because the message is checked as well.
        try {
            call();
            ADD_FAILURE() << "no throw without a store";
        } catch (const PrefsError& e) {
            EXPECT_STREQ(e.what(), "no preference store in use");
        }
    }
    {
        PreferenceStore store(file());
        inv::Prefs::use(&store);
        EXPECT_EQ(inv::Prefs::current(), &store);
        inv::Prefs::setInt("coins", 12);
        inv::Prefs::setFloat("volume", 0.25f);
        inv::Prefs::setString("name", "Ada");
        EXPECT_EQ(store.getInt("coins"), 12);
        EXPECT_EQ(inv::Prefs::getFloat("volume"), 0.25f);
        EXPECT_EQ(inv::Prefs::getString("name"), "Ada");
        // The key holds a string, so the int read falls back to the default 3, as it does on the
        // store itself.
        EXPECT_EQ(inv::Prefs::getInt("name", 3), 3);
        inv::Prefs::deleteKey("coins");
        EXPECT_FALSE(inv::Prefs::hasKey("coins"));
    }
    // A store that goes away takes itself out of the facade rather than dangle.
    EXPECT_EQ(inv::Prefs::current(), nullptr);
    // With the store gone, the facade refuses again instead of answering from old values.
    EXPECT_THROW(inv::Prefs::getInt("coins"), PrefsError);
}

// None of the folders a, b and c exists yet, so opening the store has to create the whole chain.
TEST_F(PrefsTest, CreatesMissingFoldersAndFailsClearlyWhenItCannot) {
    const fs::path nested = folder.path() / "a" / "b" / "c" / "prefs.sqlite";
    {
        PreferenceStore store(nested);
        EXPECT_EQ(store.path(), nested);
        store.setInt("coins", 1);
    }
    EXPECT_EQ(PreferenceStore(nested).getInt("coins"), 1);

    // A regular file stands where a folder is needed. No folder can be created beneath it, so the
    // constructor has to throw.
    writeBytes(folder.path() / "plain-file", "not a folder");
    try {
        PreferenceStore store(folder.path() / "plain-file" / "prefs.sqlite");
        ADD_FAILURE() << "opened a store under a regular file";
    } catch (const PrefsError& e) {
        // The message must name the path, since the path is what a player needs to put things
        // right.
        EXPECT_NE(std::string(e.what()).find("plain-file"), std::string::npos) << e.what();
    }
}

TEST(PrefsDefaultPath, FollowsXdgDataHomeThenHome) {
    // Saves a variable and restores it on leaving the test, so later tests see the real
    // environment. An empty optional records that it was unset, which is not the same as set to an
    // empty string.
    struct Env {
        const char* name;
        std::optional<std::string> saved;
        explicit Env(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) saved = v;
        }
        ~Env() {
            if (saved) ::setenv(name, saved->c_str(), 1);
            else ::unsetenv(name);
        }
    } xdg("XDG_DATA_HOME"), home("HOME");

    // `nullopt` means the variable is removed, "" that it is set but empty. Each case gives `home`
    // a value, which the loop relies on when it dereferences it.
    struct Case {
        std::optional<std::string> xdg, home;
        fs::path expected;
    };
    const Case cases[] = {
        {"/data/xdg", "/home/player", "/data/xdg/invertia/prefs.sqlite"},
        {std::nullopt, "/home/player", "/home/player/.local/share/invertia/prefs.sqlite"},
        {"", "/home/player", "/home/player/.local/share/invertia/prefs.sqlite"},
        {"relative/xdg", "/home/player", "/home/player/.local/share/invertia/prefs.sqlite"}, // XDG says ignore
    };
    for (const auto& c : cases) {
        if (c.xdg) ::setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", c.home->c_str(), 1);
        EXPECT_EQ(PreferenceStore::defaultPath(), c.expected) << (c.xdg ? *c.xdg : "<unset>");
    }
}

// ---------------------------------------------------------------- two processes

TEST_F(PrefsTest, WhatTheProbeWritesThisProcessReads) {
    // Quotes of both kinds and non-ASCII letters have to pass through the argument list and the
    // database unchanged.
    const std::string name = "Zo\xC3\xAB \"the\" runner's";
    // The probe runs once per value, so each later run opens a store that another process has
    // already written and closed.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {file().string(), "set", "int", "coins", "1234"},
             {file().string(), "set", "float", "volume", hexBits(-0.0f)},
             {file().string(), "set", "float", "speed", hexBits(1.0f / 3.0f)},
             {file().string(), "set", "string", "name", name}}) {
        const ProbeResult r = runProbe(args);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << args[4] << " exit " << r.exitCode << " signal " << r.signal;
    }
    PreferenceStore store(file());
    EXPECT_EQ(store.getInt("coins"), 1234);
    // The default 1.0f keeps a missing value from passing as zero, and the bits show that the sign
    // was kept.
    EXPECT_EQ(bitsOf(store.getFloat("volume", 1.0f)), bitsOf(-0.0f));
    EXPECT_EQ(bitsOf(store.getFloat("speed")), bitsOf(1.0f / 3.0f));
    EXPECT_EQ(store.getString("name"), name);
}

TEST_F(PrefsTest, WhatThisProcessWritesTheProbeReadsWhileTheStoreIsOpen) {
    PreferenceStore store(file());
    store.setInt("coins", -42);
    store.setFloat("volume", std::numeric_limits<float>::denorm_min());
    store.setString("name", "Ada \"Lovelace\"");
    store.setInt("retyped", 1);
    // The second kind replaces the first, so the probe is expected to find no int under this key.
    store.setString("retyped", "now text");
    // No checkpoint yet: the values are only in the log, which the other process must read too.
    ASSERT_GT(fs::file_size(file().string() + "-wal"), 0u);

    // The expected text is the probe's exact output: numbers and "<absent>" end in a newline,
    // while a string comes back without one added.
    struct Expect {
        const char* kind;
        const char* key;
        std::string out;
    };
    for (const Expect& e : {Expect{"int", "coins", "-42\n"},
                            Expect{"float", "volume", hexBits(std::numeric_limits<float>::denorm_min()) + "\n"},
                            Expect{"string", "name", "Ada \"Lovelace\""}, Expect{"int", "retyped", "<absent>\n"},
                            Expect{"string", "retyped", "now text"}, Expect{"int", "never-set", "<absent>\n"}}) {
        const ProbeResult r = runProbe({file().string(), "get", e.kind, e.key});
        ASSERT_TRUE(r.exited && r.exitCode == 0) << e.key;
        EXPECT_EQ(r.out, e.out) << e.kind << " " << e.key;
    }
}

// The first store is closed normally, so 10 is in the main file when the probe adds 77 to a new
// log and dies.
TEST_F(PrefsTest, AValueSetRightBeforeKillNineSurvives) {
    {
        PreferenceStore store(file());
        store.setInt("coins", 10);
        store.setString("name", "before");
    }
    const ProbeResult r = runProbe({file().string(), "set", "int", "coins", "77", "--kill"});
    // A normal exit would fold the log and make the rest of the test prove nothing, so death by
    // the signal is required.
    ASSERT_EQ(r.signal, SIGKILL) << "the probe was to die by SIGKILL; exit " << r.exitCode;
    // It died holding an unfolded log: the value lives only there.
    ASSERT_TRUE(fs::exists(file().string() + "-wal"));

    // This opening has to read the leftover log: 77 comes from there and "before" from the earlier
    // session.
    PreferenceStore store(file());
    EXPECT_EQ(store.getInt("coins"), 77);
    EXPECT_EQ(store.getString("name"), "before");
    // A log left by a killed process is normal recovery, not damage, so nothing may be set aside.
    EXPECT_TRUE(setAsideFiles().empty());
}

TEST_F(PrefsTest, APurchaseKilledAtAnyStepOfItsSaveLeavesTheOldBalanceOrTheSkinPaidFor) {
    // The save's steps: BEGIN, the three rows in key order, COMMIT; 6 dies once it is done.
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        // Every step gets its own folder, so what one killed purchase left behind can't affect the
        // next.
        const fs::path store = folder.path() / ("step " + std::to_string(step)) / "prefs.sqlite";
        {
            PreferenceStore before(store);
            before.setInt("Coins", 100);
        }
        const ProbeResult r = runProbe({store.string(), "purchase", "Circle", "25", "--kill-at", std::to_string(step)});
        ASSERT_EQ(r.signal, SIGKILL) << "exit " << r.exitCode;
        PreferenceStore after(store);
        // Steps 1 to 5 all come before the commit takes effect. Killed before step 5, the three
        // rows are written but not committed, so the balance stays 100 and there is no skin. Only
        // at step 6 does the store hold 100 - 25 = 75 and the skin.
        const bool bought = step == 6;
        EXPECT_EQ(after.getInt("Coins"), bought ? 75 : 100);
        EXPECT_EQ(after.getInt("Circle"), bought ? 1 : 0);
        EXPECT_EQ(after.getString("Sprite"), bought ? "Circle" : "");
    }
}

// ---------------------------------------------------------------- stores this build can't save to

TEST_F(PrefsTest, AStoreOfAnotherVersionIsLeftByteForByteAndPlayedInMemory) {
    // Two rounds: in the second the main file still shows the old version, and only reading its
    // log reveals the new one.
    for (const bool onlyInTheLog : {false, true}) {
        SCOPED_TRACE(onlyInTheLog ? "the version in the log" : "the version in the file");
        const fs::path store = folder.path() / (onlyInTheLog ? "log" : "file") / "prefs.sqlite";
        {
            PreferenceStore mine(store);
            mine.setInt("Coins", 250);
            mine.setString("Sprite", "Heart");
        }
        // What another build of the game would leave: version 2 in the header, or only in a log
        // it had not folded yet when it stopped.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        // SQLite normally folds the log and deletes it when the last connection closes. This
        // setting keeps the log, so the version change stays there.
        if (onlyInTheLog) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const fs::path wal = store.string() + "-wal";
        // Confirms the setup: a log must be left in the second round and none in the first.
        ASSERT_EQ(fs::exists(wal), onlyInTheLog);
        // Copied before the store under test opens the file, as the reference for the byte
        // comparison.
        const std::string fileBefore = readBytes(store), walBefore = onlyInTheLog ? readBytes(wal) : "";

        LogCapture log;
        {
            PreferenceStore other(store);
            EXPECT_TRUE(other.readOnly());
            EXPECT_TRUE(other.entries().empty()) << "another version's rows are not guessed at";
            inv::Prefs::use(&other);
            inv::Prefs::setInt("Coins", 7);
            inv::Prefs::setString("Sprite", "Star");
            EXPECT_EQ(inv::Prefs::getInt("Coins"), 7) << "the run goes on in memory";
            // The facade accepts the change for this run, but the store's own setter throws, so a
            // direct caller learns that nothing can be saved.
            EXPECT_THROW(other.setInt("Coins", 8), PrefsError);
            // Called although there are unsaved changes, to show that a checkpoint writes nothing
            // into a store of another version.
            other.checkpoint();
        }
        const auto errors = log.messages(inv::LogType::Error);
        // One error covers the opening, the two facade writes, the refused setter, the checkpoint
        // and the closing.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("version 2"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("left as it is"), std::string::npos) << errors[0];
        // Compared through EXPECT_TRUE so that a failure does not print the binary content.
        EXPECT_TRUE(readBytes(store) == fileBefore) << "the store file changed";
        if (onlyInTheLog) {
            EXPECT_TRUE(readBytes(wal) == walBefore) << "its log changed";
        }
        for (const auto& entry : fs::directory_iterator(store.parent_path()))
            EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos) << entry.path();
    }
}

TEST_F(PrefsTest, AFullDiskAtLaunchPlaysWithTheSavedValuesInMemoryAndLogsOneError) {
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "a store with values" : "no store yet");
        const fs::path store = folder.path() / (stored ? "stored" : "new") / "prefs.sqlite";
        // The folder is made in both rounds, so they differ only in whether a store file exists.
        fs::create_directories(store.parent_path());
        if (stored) {
            PreferenceStore before(store);
            before.setInt("Coins", 40);
            before.setString("Sprite", "Heart");
        }
        // Closed cleanly: no log and no index beside it, which opening it must make first.
        ASSERT_FALSE(fs::exists(store.string() + "-shm"));
        const std::string bytesBefore = stored ? readBytes(store) : "";
        LogCapture log;
        {
            // With a limit of 0 no regular file can be written. It is declared before the store
            // and so outlives it, which means the store also closes on a full disk.
            FileSizeLimit full(0);
            PreferenceStore s(store);
            EXPECT_TRUE(s.readOnly());
            // The default -1 separates a missing key from a stored 0; with no store on disk it
            // must be returned.
            EXPECT_EQ(s.getInt("Coins", -1), stored ? 40 : -1);
            EXPECT_EQ(s.getString("Sprite"), stored ? "Heart" : "");
            inv::Prefs::use(&s);
            inv::Prefs::setInt("Coins", 41);
            inv::Prefs::setString("Sprite", "Star");
            EXPECT_EQ(inv::Prefs::getInt("Coins"), 41);
            s.checkpoint();
        }
        // Counted after the store is closed, so an additional error on the way out would show.
        EXPECT_EQ(log.messages(inv::LogType::Error).size(), 1u);
        EXPECT_TRUE(log.messages(inv::LogType::Warning).empty());
        if (stored) {
            EXPECT_TRUE(readBytes(store) == bytesBefore);
        }
        // Room again: the next launch reads and saves as ever.
        PreferenceStore next(store);
        EXPECT_FALSE(next.readOnly());
        // 40 and not 41: the change made on the full disk lived only in that run.
        EXPECT_EQ(next.getInt("Coins", -1), stored ? 40 : -1);
        next.setInt("Coins", 42);
    }
}

TEST_F(PrefsTest, AFifoOrADeviceWhereTheStoreBelongsIsLeftAsItIsAndTheRunPlaysInMemory) {
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    const fs::path device = folder.path() / "device.sqlite";
    // The link gives a device at the store's path without the rights needed to create one, and
    // shows that the link's target is what is judged.
    fs::create_symlink("/dev/null", device);
    for (const fs::path& store : {file(), device}) {
        SCOPED_TRACE(store.string());
        LogCapture log;
        {
            PreferenceStore s(store); // a FIFO opened for reading would wait for a writer for ever
            EXPECT_TRUE(s.readOnly());
            inv::Prefs::use(&s);
            inv::Prefs::setInt("Coins", 3);
            EXPECT_EQ(inv::Prefs::getInt("Coins"), 3);
        }
        ASSERT_EQ(log.messages(inv::LogType::Error).size(), 1u);
        EXPECT_NE(log.messages(inv::LogType::Error)[0].find("not a file; it is left as it is"), std::string::npos);
    }
    // Neither the pipe nor the device may have been replaced by a new store file.
    EXPECT_TRUE(fs::is_fifo(file()));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(setAsideFiles().empty());
}

// ---------------------------------------------------------------- unreadable stores

std::string randomBytes(size_t size, unsigned seed) {
    // The seed is fixed, so the same bytes come out on every run and a failure can be repeated.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// A real store big enough to span many pages, as bytes.
std::string realStoreBytes(const fs::path& scratch) {
    {
        PreferenceStore store(scratch);
        // `n % 26` cycles through the letters a to z. The values alone come to 2000 * 100 = 200000
        // bytes.
        for (int n = 0; n < 2000; ++n) store.setString("key." + std::to_string(n), std::string(100, 'a' + n % 26));
    }
    // Read after the scope has closed the store, when the log is folded and this one file holds
    // everything.
    return readBytes(scratch);
}

// The results of the SQLite calls are not checked here; the caller asserts that the returned bytes
// are not empty.
std::string foreignDatabaseBytes(const fs::path& scratch) {
    // Another program's database, even one with a table of the same name and
    // columns, is not ours to take over.
    sqlite3* db = nullptr;
    sqlite3_open(scratch.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value); INSERT INTO prefs VALUES('coins', 5);", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    return readBytes(scratch);
}

// One kind of file the store can't use. `bytes` returns its content and may build a real database
// at the scratch path to get it.
struct UnreadableCase {
    const char* name;
    std::function<std::string(const fs::path& scratch)> bytes;
    bool withoutReadPermission = false;
};

// GoogleTest finds this by its name and prints the case's name; without it a failure would show
// the object's raw bytes.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

// Adds the case parameter to the fixture, so the folder and the set-aside lookup work as in the
// other tests.
class UnreadableStore : public PrefsTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableStore, IsSetAsideIntactReportedAndReplacedByAWorkingStore) {
    const UnreadableCase& c = GetParam();
    // The scratch file shares the folder with the store, but its name does not match the set-aside
    // pattern, so it is not counted.
    const std::string original = c.bytes(folder.path() / "scratch.sqlite");
    ASSERT_FALSE(original.empty());
    writeBytes(file(), original);

    // Optional, so that the capabilities are dropped only in the permission case and can be put
    // back before the end of the test.
    std::optional<WithoutPermissionOverride> noOverride;
    if (c.withoutReadPermission) {
        fs::permissions(file(), fs::perms::none);
        // Without this root would read the file despite its empty mode, and the case would test
        // nothing.
        noOverride.emplace();
        if (!noOverride->works()) GTEST_SKIP() << "can't drop the permission override here";
    }
    LogCapture log;
    {
        PreferenceStore store(file());
        EXPECT_FALSE(store.readOnly());
        EXPECT_TRUE(store.entries().empty());
        // The foreign database does hold a "coins" row with 5, so this fails if its rows were
        // taken over.
        EXPECT_FALSE(store.hasKey("coins"));
        store.setInt("coins", 3);
    }
    noOverride.reset();

    const auto aside = setAsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    // A renamed file keeps its mode, so in the permission case it is still unreadable and has to
    // be opened up before the comparison.
    fs::permissions(aside[0], fs::perms::owner_read, fs::perm_options::add);
    EXPECT_TRUE(readBytes(aside[0]) == original) << "the set-aside file was changed";

    const auto errors = log.messages(inv::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The error has to name both paths, the original and the new one, so that the player can find
    // the old file.
    EXPECT_NE(errors[0].find(file().string()), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(aside[0].string()), std::string::npos) << errors[0];

    PreferenceStore reopened(file());
    EXPECT_EQ(reopened.getInt("coins"), 3);
    // The replacement is a proper store: opening it again sets nothing else aside.
    EXPECT_EQ(setAsideFiles().size(), 1u);
}

// The second case starts with the genuine 16-byte SQLite header, 15 characters and a NUL, so
// looking at the header alone would accept it; 16 + 8176 keeps it at the 8192 bytes of the first.
// The lambda at the end supplies test names, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Prefs, UnreadableStore,
    ::testing::Values(
        UnreadableCase{"random_bytes", [](const fs::path&) { return randomBytes(8192, 1); }},
        UnreadableCase{"random_bytes_behind_a_real_header",
                       [](const fs::path&) { return std::string("SQLite format 3", 16) + randomBytes(8176, 2); }},
        UnreadableCase{"truncated_store",
                       [](const fs::path& scratch) {
                           // Half of a real store keeps a valid header and valid first pages, so
                           // the damage lies in what is missing.
                           const std::string whole = realStoreBytes(scratch);
                           return whole.substr(0, whole.size() / 2);
                       }},
        UnreadableCase{"text_file", [](const fs::path&) { return std::string("volume=0.8\nname=Runner\ncoins=12\n"); }},
        UnreadableCase{"another_programs_database", foreignDatabaseBytes},
        UnreadableCase{"store_without_read_permission", realStoreBytes, true}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

TEST_F(PrefsTest, ASecondUnreadableStoreNeverOverwritesTheFirstSetAside) {
    // Different seeds give different contents, which lets the test tell the two set-aside files
    // apart.
    const std::string first = randomBytes(4096, 10), second = randomBytes(4096, 20);
    LogCapture log;
    writeBytes(file(), first);
    { PreferenceStore store(file()); }
    // Overwrites the new store that replaced the first file; it was closed in the line above, so
    // no log is left beside it.
    writeBytes(file(), second);
    { PreferenceStore store(file()); }

    // Most likely within the same second, so the second name needs its "-N".
    const auto aside = setAsideFiles();
    ASSERT_EQ(aside.size(), 2u);
    const std::string a = readBytes(aside[0]), b = readBytes(aside[1]);
    // Either order is accepted, because the test is about both contents surviving and not about
    // which name each received.
    EXPECT_TRUE((a == first && b == second) || (a == second && b == first));
    EXPECT_EQ(log.messages(inv::LogType::Error).size(), 2u);
}

TEST_F(PrefsTest, ALogLeftByACrashGoesAsideWithItsDamagedFile) {
    // A store folded at a clean exit, then a crash that leaves a change in the
    // log, then damage to the store file itself.
    {
        PreferenceStore store(file());
        store.setInt("coins", 10);
    }
    // A clean exit removes the log, so the one found later can only come from the killed probe.
    ASSERT_FALSE(fs::exists(file().string() + "-wal"));
    const ProbeResult r = runProbe({file().string(), "set", "int", "coins", "77", "--kill"});
    ASSERT_EQ(r.signal, SIGKILL);
    const fs::path wal = file().string() + "-wal";
    ASSERT_TRUE(fs::exists(wal));
    // Both contents are kept from before the store opens: this log and, below, the damaged file,
    // which has the size of the original.
    const std::string walBytes = readBytes(wal);
    const std::string damaged = randomBytes(fs::file_size(file()), 3);
    writeBytes(file(), damaged);

    LogCapture log;
    {
        PreferenceStore store(file());
        // Replaying the old log into the new file would bring back pages of a
        // different database: the fresh store must start empty and work.
        EXPECT_TRUE(store.entries().empty());
        store.setInt("coins", 1);
    }
    const auto aside = setAsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    // Folding that log into the damaged file on close would have changed both.
    EXPECT_TRUE(readBytes(aside[0]) == damaged);
    // The log takes the new name of its file plus "-wal", the name under which SQLite looks for
    // it, so the two still belong together.
    EXPECT_TRUE(readBytes(aside[0].string() + "-wal") == walBytes);
    EXPECT_EQ(PreferenceStore(file()).getInt("coins"), 1);
}

// ---------------------------------------------------------------- failed writes

TEST_F(PrefsTest, AReadOnlyFolderRefusesWritesAndKeepsWhatIsOnDisk) {
    {
        PreferenceStore store(file());
        store.setInt("coins", 5);
        store.setString("name", "Ada");
    }
    // Read and enter, but not write: the store file can be opened, while no log or index can be
    // created beside it.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    {
        WithoutPermissionOverride noOverride;
        if (!noOverride.works()) GTEST_SKIP() << "can't drop the permission override here";
        LogCapture log;
        PreferenceStore store(file());
        EXPECT_TRUE(store.readOnly());
        // A folder without write permission brings a warning and no error, since the saved values
        // can still be read.
        EXPECT_FALSE(log.messages(inv::LogType::Warning).empty());
        EXPECT_TRUE(log.messages(inv::LogType::Error).empty());
        EXPECT_EQ(store.getInt("coins"), 5);

        // Every setter and both kinds of deletion, so no path to a write is left that fails
        // silently.
        const std::vector<std::function<void()>> writes = {
            [&] { store.setInt("coins", 6); },      [&] { store.setFloat("volume", 1.0f); },
            [&] { store.setString("name", "Bo"); }, [&] { store.deleteKey("coins"); },
            [&] { store.deleteAll(); }};
        for (const auto& write : writes) EXPECT_THROW(write(), PrefsError);
        // A refused write must not alter the copy in memory either; otherwise reads would show
        // values that were not saved.
        EXPECT_EQ(store.getInt("coins"), 5);
        EXPECT_EQ(store.getString("name"), "Ada");
        EXPECT_FALSE(store.hasKey("volume"));
        EXPECT_EQ(store.entries().size(), 2u);
    }
    // Write permission has to come back before the store can open normally again.
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);
    PreferenceStore store(file());
    EXPECT_FALSE(store.readOnly());
    EXPECT_EQ(store.getInt("coins"), 5);
    EXPECT_EQ(store.getString("name"), "Ada");
    EXPECT_FALSE(store.hasKey("volume"));
    EXPECT_TRUE(setAsideFiles().empty());
}

TEST_F(PrefsTest, AFullDiskFailsTheWriteAndKeepsReadsEqualToTheDisk) {
    {
        PreferenceStore store(file());
        store.setInt("coins", 5);
        store.setString("name", "Ada");
        {
            // The limit equals the present size of the log, so what is there can still be read but
            // nothing can be appended.
            FileSizeLimit full(fs::file_size(file().string() + "-wal"));
            const std::vector<std::function<void()>> writes = {
                [&] { store.setInt("coins", 6); }, [&] { store.setString("big", std::string(100000, 'b')); },
                [&] { store.setFloat("volume", 1.0f); }, [&] { store.deleteKey("name"); }, [&] { store.deleteAll(); }};
            // Each one has to throw separately; a first failure must not turn the later ones into
            // silent successes.
            for (const auto& write : writes) EXPECT_THROW(write(), PrefsError);
            // Reads must match the disk after the failures, including the failed deletions: "name"
            // and "coins" are still there.
            EXPECT_EQ(store.getInt("coins"), 5);
            EXPECT_EQ(store.getString("name"), "Ada");
            EXPECT_FALSE(store.hasKey("big"));
            EXPECT_FALSE(store.hasKey("volume"));
        }
        // Space again: the same store writes on.
        store.setInt("after", 1);
    }
    // The writes that threw are not made up for later. Unlike changes made through the facade,
    // they are lost, and only "after" is added.
    PreferenceStore store(file());
    EXPECT_EQ(store.getInt("coins"), 5);
    EXPECT_EQ(store.getString("name"), "Ada");
    EXPECT_FALSE(store.hasKey("big"));
    EXPECT_FALSE(store.hasKey("volume"));
    EXPECT_EQ(store.getInt("after"), 1);
}

} // namespace
