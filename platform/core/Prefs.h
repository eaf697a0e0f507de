#pragma once
// The player's persisted state: key -> 32-bit int, 32-bit float or UTF-8 text,
// kept in one SQLite file. Reads come from an in-memory copy (they happen in
// frame handlers). The store's own setters commit before they return; the game's
// writes (Prefs::) commit before they return too unless another program holds the
// store's write lock, and then they wait in memory and are saved on a later frame,
// so no frame ever waits for a lock.
//
// The file is another program's to tamper with: triggers and views it holds never
// run, and a write that runs past a short deadline is stopped.
//
// Not thread-safe: the engine and the game use a store from the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace inv {

namespace detail {
struct OpenedStore; // a connection checked and loaded, before the store takes it over
struct StoreGuard;  // the deadline and the test fault of one connection
}

class PrefsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another game has the store open.
class StoreInUse : public PrefsError {
public:
    using PrefsError::PrefsError;
};

// One game at a time on a store: two games adding coins to one balance would each
// overwrite the other's. The lock is "<store>-lock" beside the file the store's path
// leads to (links followed), held with flock() while this object lives; flock locks
// belong to an open file, so two sessions of one process exclude each other too.
class StoreLock {
public:
    // Throws StoreInUse when another holds it. Where no lock file can be made (a
    // folder that can't be written) the store can't be saved to either, and the lock
    // is skipped.
    explicit StoreLock(const std::filesystem::path& store);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool held() const { return fd_ >= 0; }
    static std::filesystem::path fileFor(const std::filesystem::path& store);

private:
    int fd_ = -1;
};

class PreferenceStore {
public:
    // Opens or creates the store (and its parent folders).
    // - A file that is not a readable store is renamed to
    //   "<file>.corrupt-<YYYYmmdd-HHMMSS>[-N]" with its bytes untouched, logged as an
    //   error, and replaced by an empty store.
    // - A store of another version is left as it is: the values start at their
    //   defaults and nothing is saved this run (one error logged).
    // - A store in a folder that can't be written, or one that can't be opened for
    //   writing at all (a full disk), is read as it is and nothing is saved this run.
    // - Where even that fails, the values start at their defaults, kept in memory.
    // Throws PrefsError only for a path that can't name a store (empty, or under a
    // file that is not a folder).
    explicit PreferenceStore(std::filesystem::path file);
    ~PreferenceStore(); // saves what waits (waiting a few seconds for a lock), checkpoints and closes

    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    const std::filesystem::path& path() const { return file_; }
    // Nothing is saved to the file this run: it is read-only, or was found unusable.
    bool readOnly() const { return readOnly_; }

    bool hasKey(const std::string& key) const;
    // A key holding another kind of value reads as the default.
    int32_t getInt(const std::string& key, int32_t defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    // A text of at most `maxBytes`; a longer one (a name of 10 MB) reads as the default,
    // with one warning for the key.
    std::string getShortString(const std::string& key, std::size_t maxBytes, const std::string& defaultValue = "") const;

    // Committed before returning, waiting up to a second for another program's lock.
    // On failure (disk full, read-only store, locked) they throw PrefsError and what
    // reads return is unchanged, as on disk.
    void setInt(const std::string& key, int32_t value);
    // Floats read back bit for bit (-0.0, denormals, infinities). NaN is refused
    // with PrefsError: SQLite would turn it into NULL, and a NaN in saved state is
    // a bug upstream better caught where it happens.
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    void deleteAll();

    struct Entry {
        std::string key;
        enum class Kind { Int, Float, String } kind = Kind::Int;
        int32_t i = 0;
        float f = 0.0f;
        std::string s;
    };
    std::vector<Entry> entries() const; // sorted by key (byte order), for the headless report

    // ---- the game's writes, through Prefs:: ----
    // The change reads back at once and never throws. It is saved before the call
    // returns, in a transaction of its own (or with the rest of an open batch when
    // the batch ends), unless the store can't take it now: locked by another program,
    // it waits in memory and saveWaiting() saves it once the lock is gone; a full disk
    // keeps it in memory, tried again now and then. Nothing here waits for a lock.
    using Value = std::variant<int32_t, float, std::string>;
    void stage(const std::string& key, Value value);
    void stageDelete(const std::string& key);
    void stageDeleteAll();
    // Changes staged between these are saved in one transaction, all or none; batches nest.
    void beginBatch();
    void endBatch();
    // Tries again to save what waits, without waiting for a lock. The session calls it every frame.
    void saveWaiting();
    std::size_t waitingChanges() const;

    // Folds the write-ahead log into the store file. Automatic checkpoints are off
    // because one costs a few milliseconds of fsync: the engine calls this at
    // scene loads and at exit. A checkpoint that can't run now (another program
    // reads or writes) is logged and left for later, never waited for.
    void checkpoint();

    // $XDG_DATA_HOME/invertia/prefs.sqlite, else $HOME/.local/share/invertia/prefs.sqlite
    static std::filesystem::path defaultPath();

    // A save gives up on another program's lock after this long: 0 on the frame path,
    // a second for the store's own setters, a few seconds at exit.
    static constexpr int kFrameBusyTimeoutMs = 0;
    static constexpr int kSetterBusyTimeoutMs = 1000;
    static constexpr int kExitBusyTimeoutMs = 5000;
    // A save that runs longer than this (beyond any wait for a lock) is stopped: only a
    // schema another program added could make it that slow.
    static constexpr int kWriteDeadlineMs = 500;

    // For tests: called before each step of a save (BEGIN, each changed row, COMMIT),
    // numbered from 1 since it was set; a non-zero SQLite result code fails that step as
    // if SQLite had returned it. An empty function removes it.
    using WriteFault = std::function<int(int step)>;
    void setWriteFault(WriteFault fault);

private:
    // Changes not yet on disk: a clear of every key first, then one change per key
    // (no value: deleted).
    struct Changes {
        bool clearFirst = false;
        std::map<std::string, std::optional<Value>, std::less<>> rows;
        bool empty() const { return !clearFirst && rows.empty(); }
        std::size_t size() const { return rows.size() + (clearFirst ? 1 : 0); }
    };
    struct SaveResult {
        int code = 0; // SQLITE_OK
        std::string message;
    };
    enum class Waiting { No, Locked, Failing };

    void adopt(detail::OpenedStore&& opened);
    void playInMemory(const std::string& logged);
    void closeConnection() noexcept;
    SaveResult save(const Changes& changes, int busyTimeoutMs);
    void writeNow(Changes changes, const std::string& what);
    void trySaving(bool evenIfFailingLately);
    void requireWritable(const std::string& what) const;
    void warnWrongKind(const std::string& key, const Value& value, const char* expected) const;

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    std::unique_ptr<detail::StoreGuard> guard_;
    bool readOnly_ = false;
    std::map<std::string, Value, std::less<>> cache_;
    Changes waiting_;
    Waiting waitingFor_ = Waiting::No;
    bool failureLogged_ = false;
    double lastFailedSave_ = 0; // steady-clock seconds
    int batchDepth_ = 0;
    mutable std::vector<std::string> wrongKindLogged_; // keys already warned about, once each
};

// The game's code reads and writes the store in use through this facade; the
// engine installs it. With none installed every call throws PrefsError. A write never
// throws (NaN aside) and never waits: what the store can't save now is kept in memory,
// logged once, and saved when it can. A read of a key holding another kind of value
// (Coins stored as text) is logged once per key and gives the default.
namespace Prefs {
void use(PreferenceStore* store);
PreferenceStore* current();
bool hasKey(const std::string& key);
int32_t getInt(const std::string& key, int32_t defaultValue = 0);
float getFloat(const std::string& key, float defaultValue = 0.0f);
std::string getString(const std::string& key, const std::string& defaultValue = "");
// Texts that name something (a skin, a colour, a box position) are short; a longer one
// reads as the default, with one warning for the key.
inline constexpr std::size_t kMaxShortText = 256;
std::string getShortString(const std::string& key, const std::string& defaultValue = "");
void setInt(const std::string& key, int32_t value);
void setFloat(const std::string& key, float value);
void setString(const std::string& key, const std::string& value);
void deleteKey(const std::string& key);
void deleteAll();

// While one lives, the game's changes are held and then saved in one transaction:
// a purchase pays and owns the skin at once or not at all.
class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    PreferenceStore* store_;
};
} // namespace Prefs

} // namespace inv
