#pragma once
// The player's persisted state: key -> 32-bit int, 32-bit float or UTF-8 text,
// kept in one SQLite file. Reads come from an in-memory copy (they happen in
// frame handlers); every write is its own committed transaction, so a value set
// is still there after a crash right after the call returns.
//
// Not thread-safe: the engine and the game use a store from the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace inv {

namespace detail {
struct OpenedStore; // a connection checked and loaded, before the store takes it over
}

class PrefsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PreferenceStore {
public:
    // Opens or creates the store (and its parent folders). A file that is not a
    // readable store is renamed to "<file>.corrupt-<YYYYmmdd-HHMMSS>[-N]" with its
    // bytes untouched, logged as an error, and replaced by an empty store.
    // A store in a folder that can't be written opens read-only: reads work,
    // writes throw PrefsError. Throws PrefsError when no store can be had at all.
    explicit PreferenceStore(std::filesystem::path file);
    ~PreferenceStore(); // checkpoints and closes

    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    const std::filesystem::path& path() const { return file_; }
    bool readOnly() const { return readOnly_; }

    bool hasKey(const std::string& key) const;
    // A key holding another kind of value reads as the default.
    int32_t getInt(const std::string& key, int32_t defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;

    // Committed before returning. On failure (disk full, read-only store) they
    // throw PrefsError and what reads return is unchanged, as on disk.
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

    // Folds the write-ahead log into the store file. Automatic checkpoints are off
    // because one costs a few milliseconds of fsync: the engine calls this at
    // scene loads and at exit. A checkpoint that can't run now is logged, not thrown.
    void checkpoint();

    // $XDG_DATA_HOME/invertia/prefs.sqlite, else $HOME/.local/share/invertia/prefs.sqlite
    static std::filesystem::path defaultPath();

    // For the game's facade (Prefs::), which goes on after a failed write: the value is
    // changed in memory for this run only, and the first failure of the store is logged.
    using Value = std::variant<int32_t, float, std::string>;
    void keepUnsaved(const std::string& key, Value value) { cache_.insert_or_assign(key, std::move(value)); }
    void forgetUnsaved(const std::string& key) { cache_.erase(key); }
    void forgetAllUnsaved() { cache_.clear(); }
    void noteFailedWrite(const std::string& message) const;

private:

    void adopt(detail::OpenedStore&& opened);
    void closeConnection() noexcept;
    void write(const std::string& key, Value value);
    void runWrite(sqlite3_stmt* statement, const std::string& what);
    void requireWritable(const std::string& what) const;
    void warnWrongKind(const std::string& key, const Value& value, const char* expected) const;

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    bool readOnly_ = false;
    std::map<std::string, Value, std::less<>> cache_;
    mutable bool failedWriteLogged_ = false;
    mutable std::vector<std::string> wrongKindLogged_; // keys already warned about, once each
};

// The game's code reads and writes the store in use through this facade; the
// engine installs it. With none installed every call throws PrefsError. A write the
// store refuses (read-only, disk full) never throws: it is logged once and the game
// goes on with the value in memory. A read of a key holding another kind of value
// (Coins stored as text) is logged once per key and gives the default.
namespace Prefs {
void use(PreferenceStore* store);
PreferenceStore* current();
bool hasKey(const std::string& key);
int32_t getInt(const std::string& key, int32_t defaultValue = 0);
float getFloat(const std::string& key, float defaultValue = 0.0f);
std::string getString(const std::string& key, const std::string& defaultValue = "");
void setInt(const std::string& key, int32_t value);
void setFloat(const std::string& key, float value);
void setString(const std::string& key, const std::string& value);
void deleteKey(const std::string& key);
void deleteAll();
} // namespace Prefs

} // namespace inv
