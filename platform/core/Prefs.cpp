#include "platform/core/FieldReflection.h"
#include "platform/core/Prefs.h"

#include "platform/core/Files.h"
#include "platform/core/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace inv {

namespace {

// Marks a file as ours, so another program's SQLite database is never taken
// for a store (and never written into). "InvP".
constexpr int32_t kApplicationId = 0x496E7650;
constexpr int kSchemaVersion = 1;

using StoredValue = std::variant<int32_t, float, std::string>;
using Cache = std::map<std::string, StoredValue, std::less<>>;

// Opening reads and checks the whole file: seconds are plenty for any store a player has.
constexpr int kOpenDeadlineMs = 10000;

// A save that failed for any reason but a lock (a full disk) is tried again on the next
// change, but not more often than this: each try costs a failed write.
constexpr double kRetryFailingSeconds = 1.0;

// Automatic checkpoints are off (one costs a frame's worth of fsync), but a
// session that writes often between scene loads must not grow the log without
// bound: past this many pages (about 16 MB) a write folds it anyway.
constexpr int kWalSafetyPages = 4096;

// The CHECK keeps every row readable as one of the three kinds, whoever wrote it.
// `value` has no declared type on purpose: no column affinity, so a REAL stays a
// REAL (3.0 would come back as an integer under REAL affinity) and text stays text.
constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS prefs("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  value NOT NULL CHECK ("
    "    (typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647)"
    "    OR typeof(value) IN ('real', 'text'))"
    ") WITHOUT ROWID;";

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

enum class Failure {
    Content, // not a readable store: set it aside
    Access,  // can't be opened for writing, or at all: try read-only, else set aside
    Version, // our store, of another version: leave it exactly as it is
    Other,   // busy, full, out of memory, I/O trouble unrelated to the file's bytes: leave it alone
};

struct OpenFailed {
    Failure failure;
    std::string reason;
};

Failure classify(int extendedCode) {
    switch (extendedCode & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return Failure::Content;
    case SQLITE_IOERR:
        return (extendedCode == SQLITE_IOERR_READ || extendedCode == SQLITE_IOERR_SHORT_READ) ? Failure::Content
                                                                                              : Failure::Other;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Failure::Access;
    default:
        return Failure::Other;
    }
}

bool isLockedOut(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

[[noreturn]] void failWith(sqlite3* db, int rc, const std::string& during) {
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw OpenFailed{classify(code), message + ", at " + during};
}

struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(handle); }
};

void prepare(sqlite3* db, const char* sql, Statement& out, unsigned flags = 0) {
    const int rc = sqlite3_prepare_v3(db, sql, -1, flags, &out.handle, nullptr);
    if (rc != SQLITE_OK) failWith(db, rc, std::string("preparing \"") + sql + "\"");
}

// Runs a statement whose single result (if any) is wanted as text.
std::string queryText(sqlite3* db, const char* sql) {
    Statement st;
    prepare(db, sql, st);
    std::string result;
    int rc = sqlite3_step(st.handle);
    if (rc == SQLITE_ROW) {
        if (const unsigned char* text = sqlite3_column_text(st.handle, 0)) result = reinterpret_cast<const char*>(text);
        while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
        }
    }
    if (rc != SQLITE_DONE) failWith(db, rc, sql);
    return result;
}

int64_t queryInt(sqlite3* db, const char* sql) {
    Statement st;
    prepare(db, sql, st);
    int rc = sqlite3_step(st.handle);
    int64_t result = 0;
    if (rc == SQLITE_ROW) {
        result = sqlite3_column_int64(st.handle, 0);
        rc = sqlite3_step(st.handle);
    }
    if (rc != SQLITE_DONE) failWith(db, rc, sql);
    return result;
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        sqlite3_free(error);
        failWith(db, rc, sql);
    }
}

std::string uriFor(const fs::path& file, const char* query) {
    // SQLite URIs decode %HH; escape everything but the plainest characters so a
    // '?' or '#' in a folder name can't end the path early.
    std::string uri = "file:";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : file.string()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?" + query;
}

enum class Mode { ReadWrite, ReadOnly, Immutable };

int walHook(void*, sqlite3* db, const char* schema, int pages) {
    if (pages >= kWalSafetyPages) sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

std::string describe(const fs::path& p) {
    std::string quoted = p.string();
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    return quoted;
}

bool existsNoThrow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Renames without ever replacing an existing file.
bool renameNoReplace(const fs::path& from, const fs::path& to, int& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS) return false;
    // The file system can't refuse atomically; good enough for a single game process.
    if (existsNoThrow(to)) {
        error = EEXIST;
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

// The WAL and a rollback journal belong to the file they sit next to: left
// beside a fresh store, SQLite would replay them into it.
constexpr const char* kCompanions[] = {"-wal", "-journal"};

fs::path withSuffix(const fs::path& p, const std::string& suffix) {
    fs::path result = p;
    result += suffix;
    return result;
}

fs::path setAside(const fs::path& file) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.string() + ".corrupt-" + stamp;

    for (int n = 0; n < 10000; ++n) {
        const fs::path aside = n == 0 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        bool companionTaken = false;
        for (const char* companion : kCompanions) companionTaken |= existsNoThrow(withSuffix(aside, companion));
        if (companionTaken) continue;
        int error = 0;
        if (!renameNoReplace(file, aside, error)) {
            if (error == EEXIST || error == ENOTEMPTY) continue;
            throw PrefsError("it could not be moved aside to " + describe(aside) + ": " + std::strerror(error));
        }
        for (const char* companion : kCompanions) {
            const fs::path from = withSuffix(file, companion);
            if (!existsNoThrow(from)) continue;
            if (!renameNoReplace(from, withSuffix(aside, companion), error)) {
                std::error_code ec;
                if (!fs::remove(from, ec) && existsNoThrow(from)) {
                    throw PrefsError("it was moved to " + describe(aside) + " but its " + companion +
                                     " file could not be moved or removed: " + std::strerror(error));
                }
            }
        }
        std::error_code ec;
        fs::remove(withSuffix(file, "-shm"), ec); // an index of the old log, rebuilt on demand
        return aside;
    }
    throw PrefsError("every name to move it aside to is taken");
}

} // namespace

namespace detail {

// What a connection's progress handler and saves look at. Heap-held, so the handler's
// pointer stays good while the connection moves from the opener to the store.
struct StoreGuard {
    double deadline = 0; // steady-clock seconds; 0: none
    PreferenceStore::WriteFault fault;
    int faultSteps = 0;
};

struct OpenedStore {
    sqlite3* db = nullptr;
    bool readOnly = false;
    Cache cache;
    Statement upsert, erase, eraseAll, begin, commit;
    std::unique_ptr<StoreGuard> guard = std::make_unique<StoreGuard>();

    OpenedStore() = default;
    OpenedStore(OpenedStore&& other) noexcept
        : db(std::exchange(other.db, nullptr)), readOnly(other.readOnly), cache(std::move(other.cache)),
          guard(std::move(other.guard)) {
        for (auto [mine, theirs] : {std::pair{&upsert, &other.upsert}, std::pair{&erase, &other.erase},
                                    std::pair{&eraseAll, &other.eraseAll}, std::pair{&begin, &other.begin},
                                    std::pair{&commit, &other.commit}})
            std::swap(mine->handle, theirs->handle);
    }
    ~OpenedStore() {
        // Statements first: a connection with live statements doesn't close.
        for (Statement* s : {&upsert, &erase, &eraseAll, &begin, &commit}) sqlite3_finalize(std::exchange(s->handle, nullptr));
        if (db) sqlite3_close_v2(db);
    }
};

} // namespace detail

namespace {

using detail::OpenedStore;
using detail::StoreGuard;

// A statement past its deadline is interrupted between two steps of SQLite's machine.
int onProgress(void* data) {
    const auto* guard = static_cast<const StoreGuard*>(data);
    return guard->deadline > 0 && steadySeconds() > guard->deadline ? 1 : 0;
}

void loadRows(sqlite3* db, const fs::path& file, Cache& cache) {
    Statement select;
    const int prc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &select.handle, nullptr);
    if (prc != SQLITE_OK) {
        // A missing table or columns is a wrong schema, whatever SQLite calls it.
        const int code = sqlite3_extended_errcode(db);
        const Failure failure = (code & 0xff) == SQLITE_ERROR ? Failure::Content : classify(code);
        throw OpenFailed{failure, std::string("reading the preference table: ") + sqlite3_errmsg(db)};
    }
    int rc;
    std::vector<std::string> skipped;
    while ((rc = sqlite3_step(select.handle)) == SQLITE_ROW) {
        if (sqlite3_column_type(select.handle, 0) != SQLITE_TEXT) {
            skipped.push_back("(a key that is not a text)");
            continue;
        }
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select.handle, 0));
        std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(select.handle, 0)));
        switch (sqlite3_column_type(select.handle, 1)) {
        case SQLITE_INTEGER: {
            const int64_t v = sqlite3_column_int64(select.handle, 1);
            if (v >= INT32_MIN && v <= INT32_MAX) {
                cache.insert_or_assign(std::move(key), static_cast<int32_t>(v));
                continue;
            }
            break;
        }
        case SQLITE_FLOAT:
            cache.insert_or_assign(std::move(key), static_cast<float>(sqlite3_column_double(select.handle, 1)));
            continue;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.handle, 1));
            cache.insert_or_assign(std::move(key),
                                   std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(select.handle, 1))));
            continue;
        }
        default:
            break;
        }
        // Only another program could have written this row past the CHECK; the
        // row stays on disk untouched and the rest of the store is still good.
        skipped.push_back("\"" + key.substr(0, 64) + (key.size() > 64 ? "...\"" : "\""));
    }
    if (rc != SQLITE_DONE) failWith(db, rc, "reading the preference table");
    if (!skipped.empty()) {
        std::string keys;
        for (std::size_t i = 0; i < skipped.size() && i < 10; ++i) keys += (i ? ", " : "") + skipped[i];
        if (skipped.size() > 10) keys += ", ...";
        Log::warning("Preferences: " + std::to_string(skipped.size()) + " row(s) of " + describe(file) +
                     " hold a value of no known kind and read as absent: " + keys);
    }
}

std::string versionMismatch(int64_t found) {
    return "a preference store of version " + std::to_string(found) + ", and this game reads version " +
           std::to_string(kSchemaVersion);
}

// The header of the file itself, read through SQLite without locks, journals or logs:
// whatever it says, nothing on disk changes. Empty when it is no database to SQLite.
std::optional<std::pair<int64_t, int64_t>> fileHeader(const fs::path& file) {
    sqlite3* db = nullptr;
    std::optional<std::pair<int64_t, int64_t>> header;
    if (sqlite3_open_v2(uriFor(file, "immutable=1").c_str(), &db, SQLITE_OPEN_URI | SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        try {
            const int64_t applicationId = queryInt(db, "PRAGMA application_id");
            header.emplace(applicationId, queryInt(db, "PRAGMA user_version"));
        } catch (const OpenFailed&) {
        }
    }
    sqlite3_close_v2(db);
    return header;
}

OpenedStore openAt(const fs::path& file, Mode mode) {
    OpenedStore opened;
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE;
    std::string name;
    switch (mode) {
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        name = uriFor(file, "mode=rwc");
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        name = uriFor(file, "mode=ro");
        break;
    case Mode::Immutable:
        flags |= SQLITE_OPEN_READONLY;
        name = uriFor(file, "immutable=1");
        break;
    }
    const int orc = sqlite3_open_v2(name.c_str(), &opened.db, flags, nullptr);
    if (orc != SQLITE_OK) failWith(opened.db, orc, "opening");
    sqlite3_extended_result_codes(opened.db, 1);
    sqlite3_busy_timeout(opened.db, PreferenceStore::kSetterBusyTimeoutMs);
    // Closing the last connection folds the log into the file. Until the file
    // has passed every check it may be damaged or not ours: folding would change
    // the bytes we set aside and empty the log that goes with them.
    sqlite3_db_config(opened.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The file may have been edited by another program: a trigger it added (one that
    // never ends, or empties the table) must not run on our writes, nor a view on our
    // reads; and nothing in its schema may run functions with side effects.
    sqlite3_db_config(opened.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(opened.db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(opened.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(opened.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    opened.guard->deadline = steadySeconds() + kOpenDeadlineMs / 1000.0;
    sqlite3_progress_handler(opened.db, 1000, onProgress, opened.guard.get());

    // A read-write open of a file we may not write falls back to read-only by itself.
    opened.readOnly = mode != Mode::ReadWrite || sqlite3_db_readonly(opened.db, "main") == 1;

    // Only reads until the file is known to be ours: even switching the journal
    // mode writes to the file, and another program's database is not ours to touch.
    // (A rollback journal left next to a foreign database is still rolled back by
    // the first read, as its own program would.)
    int64_t applicationId = queryInt(opened.db, "PRAGMA application_id");
    int64_t schemaVersion = queryInt(opened.db, "PRAGMA user_version");
    const int64_t objects = queryInt(opened.db, "SELECT count(*) FROM sqlite_schema");
    const bool blank = applicationId == 0 && schemaVersion == 0 && objects == 0;
    if (!blank) {
        if (applicationId != kApplicationId) {
            throw OpenFailed{Failure::Content, "an SQLite database that is not a preference store (application id " +
                                                   std::to_string(applicationId) + ")"};
        }
        if (schemaVersion != kSchemaVersion) throw OpenFailed{Failure::Version, versionMismatch(schemaVersion)};
    }

    if (!opened.readOnly) {
        const std::string journal = queryText(opened.db, "PRAGMA journal_mode=WAL");
        if (journal != "wal") {
            Log::warning("Preferences: " + describe(file) + " can't use a write-ahead log here (journal mode " +
                         journal + "); writes will be slower");
        }
        exec(opened.db, "PRAGMA synchronous=NORMAL");
        exec(opened.db, "PRAGMA wal_autocheckpoint=0");
        sqlite3_wal_hook(opened.db, walHook, nullptr);
    }
    exec(opened.db, "PRAGMA temp_store=MEMORY");

    if (blank && opened.readOnly) return opened; // an empty store we can't write: reads see nothing
    if (blank) {
        // IMMEDIATE so two processes creating the store at once take turns.
        exec(opened.db, "BEGIN IMMEDIATE");
        try {
            exec(opened.db, kCreateSchema);
            exec(opened.db, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
            exec(opened.db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
            exec(opened.db, "COMMIT");
        } catch (...) {
            sqlite3_exec(opened.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        applicationId = queryInt(opened.db, "PRAGMA application_id");
        schemaVersion = queryInt(opened.db, "PRAGMA user_version");
        if (applicationId != kApplicationId || schemaVersion != kSchemaVersion) {
            // Someone else created something else here in the meantime.
            throw OpenFailed{Failure::Content, "an SQLite database that is not a preference store"};
        }
    }

    // A truncated file can still answer the queries above from its first page;
    // the check walks every page (milliseconds for a store this size).
    // A row another program wrote past the CHECK is one bad row, not a damaged file: the
    // reader skips it, and the player keeps every other value.
    {
        Statement st;
        prepare(opened.db, "PRAGMA quick_check", st);
        int rc;
        while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
            const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(st.handle, 0));
            const std::string check = line ? line : "";
            const bool rowOnly = check.rfind("CHECK constraint failed", 0) == 0 || check.rfind("NULL value in", 0) == 0;
            if (check != "ok" && !rowOnly) throw OpenFailed{Failure::Content, "damaged (" + check + ")"};
        }
        if (rc != SQLITE_DONE) failWith(opened.db, rc, "PRAGMA quick_check");
    }

    loadRows(opened.db, file, opened.cache);

    if (!opened.readOnly) {
        prepare(opened.db,
                "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                opened.upsert, SQLITE_PREPARE_PERSISTENT);
        prepare(opened.db, "DELETE FROM prefs WHERE key = ?1", opened.erase, SQLITE_PREPARE_PERSISTENT);
        prepare(opened.db, "DELETE FROM prefs", opened.eraseAll, SQLITE_PREPARE_PERSISTENT);
        prepare(opened.db, "BEGIN IMMEDIATE", opened.begin, SQLITE_PREPARE_PERSISTENT);
        prepare(opened.db, "COMMIT", opened.commit, SQLITE_PREPARE_PERSISTENT);
    }
    sqlite3_db_config(opened.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    opened.guard->deadline = 0;
    return opened;
}

struct ReadOnlyOpen {
    OpenedStore opened;
    bool logSkipped = false; // changes in a write-ahead log that could not be read
};

ReadOnlyOpen openReadOnly(const fs::path& file, bool withoutIndex) {
    if (!withoutIndex) {
        try {
            return {openAt(file, Mode::ReadOnly), false};
        } catch (const OpenFailed& failed) {
            if (failed.failure != Failure::Access) throw;
        }
    }
    // Without a -shm next to it (and no way to make one) SQLite won't read a
    // WAL-mode file. A cleanly closed store has no log left, so reading the
    // file alone is exact; a log left by a crash would be skipped.
    std::error_code ec;
    const fs::path wal = withSuffix(file, "-wal");
    const bool unfoldedLog = existsNoThrow(wal) && fs::file_size(wal, ec) > 0 && !ec;
    return {openAt(file, Mode::Immutable), unfoldedLog};
}

} // namespace

// ---------------------------------------------------------------- the lock of a game

fs::path StoreLock::fileFor(const fs::path& store) { return withSuffix(Files::followLinks(store), "-lock"); }

StoreLock::StoreLock(const fs::path& store) {
    const fs::path file = fileFor(store);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // O_NONBLOCK: a FIFO put in its place must not hang the start.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ < 0) return; // can't be made: nor can the store be written
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return;
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
        throw StoreInUse("the preference store \"" + Files::printable(store.string(), 256) + "\"" +
                         " is in use by another game; close that one first (two games on one store would lose coins)");
    }
    // A file system without flock: nothing to hold, as where no lock file can be made.
}

StoreLock::~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
}

// ---------------------------------------------------------------- opening

PreferenceStore::PreferenceStore(fs::path file) : file_(std::move(file)) {
    if (file_.empty()) throw PrefsError("preference store: empty file name");
    if (file_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        // A path that can't be a folder is a mistake in the path; a folder that can't be
        // made (a full disk, no rights) is the disk's trouble, and the game plays on.
        if (ec == std::errc::not_a_directory || ec == std::errc::file_exists || ec == std::errc::too_many_symbolic_link_levels ||
            ec == std::errc::filename_too_long) {
            throw PrefsError("could not create the folder " + describe(file_.parent_path()) +
                             " for the preference store: " + ec.message());
        }
        if (ec) {
            playInMemory("the folder " + describe(file_.parent_path()) + " could not be made (" + ec.message() + ")");
            return;
        }
    }

    // A FIFO would hang the first read, and a device is no place for a store: neither is
    // opened, nor moved aside.
    if (struct stat st {}; ::stat(file_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        playInMemory(describe(file_) + " is " + Files::kindOf(st.st_mode) + ", not a file; it is left as it is");
        return;
    }

    // A store of another version is told from its header before SQLite opens it for
    // writing: that open could roll back a journal left beside it, and the file must stay
    // exactly as the other build left it.
    if (const auto header = fileHeader(file_);
        header && header->first == kApplicationId && header->second != 0 && header->second != kSchemaVersion) {
        playInMemory(describe(file_) + " is " + versionMismatch(header->second) + "; it is left as it is");
        return;
    }

    OpenFailed failed{Failure::Other, ""};
    try {
        adopt(openAt(file_, Mode::ReadWrite));
        if (readOnly_) Log::warning("Preferences: " + describe(file_) + " is read-only; changes will not be saved");
        return;
    } catch (const OpenFailed& f) {
        failed = f;
    }

    const bool present = existsNoThrow(file_);
    if (failed.failure == Failure::Version) {
        playInMemory(describe(file_) + " is " + failed.reason + "; it is left as it is");
        return;
    }
    if (present && (failed.failure == Failure::Access || failed.failure == Failure::Other)) {
        // Access: a file or folder we may not write. Other: a full disk or an I/O error,
        // where even the index of the log can't be made: read the file alone.
        try {
            ReadOnlyOpen ro = openReadOnly(file_, failed.failure == Failure::Other);
            adopt(std::move(ro.opened));
            if (failed.failure == Failure::Access) {
                Log::warning("Preferences: " + describe(file_) + " can't be written (" + failed.reason +
                             "); its values are read but changes will not be saved");
            } else {
                Log::error("Preferences: " + describe(file_) + " can't be opened for writing (" + failed.reason +
                           "); playing with its saved values, and changes are kept for this run only");
                failureLogged_ = true;
            }
            if (ro.logSkipped) {
                Log::warning("Preferences: " + describe(file_) +
                             " has changes in its write-ahead log that can't be read here; "
                             "showing the values saved before them");
            }
            return;
        } catch (const OpenFailed& f) {
            // Content: damaged as well. Access: not even readable, which is as
            // good as damaged to the player. Either way it goes aside.
            if (failed.failure == Failure::Other || f.failure == Failure::Other) {
                playInMemory(describe(file_) + " could not be opened (" + failed.reason + ")");
                return;
            }
            failed = f;
        }
    }
    if (!present || failed.failure == Failure::Other) {
        playInMemory((present ? "could not open " : "could not create ") + describe(file_) + " (" + failed.reason + ")");
        return;
    }

    fs::path aside;
    try {
        aside = setAside(file_);
    } catch (const PrefsError& e) {
        playInMemory(describe(file_) + " is not a readable preference store (" + failed.reason + ") and " + e.what() +
                     "; it is left as it is");
        return;
    }
    Log::error("Preferences: " + describe(file_) + " is not a readable preference store (" + failed.reason +
               "); it was moved to " + describe(aside) + " and a new empty store was made in its place");
    try {
        adopt(openAt(file_, Mode::ReadWrite));
    } catch (const OpenFailed& f) {
        playInMemory("no new preference store could be made at " + describe(file_) + " after moving the old one to " +
                     describe(aside) + " (" + f.reason + ")");
    }
}

// No file behind the store this run: the values start at their defaults and live in memory.
void PreferenceStore::playInMemory(const std::string& logged) {
    closeConnection();
    cache_.clear();
    readOnly_ = true;
    failureLogged_ = true;
    Log::error("Preferences: " + logged + "; playing with default values, and changes are kept for this run only");
}

PreferenceStore::~PreferenceStore() {
    if (Prefs::current() == this) Prefs::use(nullptr);
    if (db_ && !readOnly_ && !waiting_.empty()) {
        // Changes that waited for a lock: give the other program a few seconds more.
        const SaveResult r = save(waiting_, kExitBusyTimeoutMs);
        if (r.code == SQLITE_OK) {
            if (waitingFor_ != Waiting::No)
                Log::info("Preferences: " + std::to_string(waiting_.size()) + " waiting change(s) saved to " + describe(file_));
        } else {
            Log::error("Preferences: " + std::to_string(waiting_.size()) + " change(s) could not be saved to " +
                       describe(file_) + ": " + r.message);
        }
        waiting_ = {};
    }
    if (db_ && !readOnly_) {
        sqlite3_busy_timeout(db_, kSetterBusyTimeoutMs);
        const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        // A destructor has nobody to tell but the log; everything committed is in the log anyway.
        if (rc != SQLITE_OK && !isLockedOut(rc))
            Log::warning("Preferences: checkpoint of " + describe(file_) + " postponed: " + sqlite3_errmsg(db_));
    }
    closeConnection();
}

void PreferenceStore::adopt(detail::OpenedStore&& opened) {
    closeConnection();
    db_ = std::exchange(opened.db, nullptr);
    readOnly_ = opened.readOnly;
    cache_ = std::move(opened.cache);
    upsert_ = std::exchange(opened.upsert.handle, nullptr);
    delete_ = std::exchange(opened.erase.handle, nullptr);
    deleteAll_ = std::exchange(opened.eraseAll.handle, nullptr);
    begin_ = std::exchange(opened.begin.handle, nullptr);
    commit_ = std::exchange(opened.commit.handle, nullptr);
    guard_ = std::move(opened.guard);
}

void PreferenceStore::closeConnection() noexcept {
    for (sqlite3_stmt** s : {&upsert_, &delete_, &deleteAll_, &begin_, &commit_}) sqlite3_finalize(std::exchange(*s, nullptr));
    if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

// ---------------------------------------------------------------- reads

bool PreferenceStore::hasKey(const std::string& key) const { return cache_.find(key) != cache_.end(); }

namespace {
const char* kindName(const StoredValue& v) {
    return std::holds_alternative<int32_t>(v) ? "a whole number" : std::holds_alternative<float>(v) ? "a fraction" : "a text";
}
} // namespace

// A value of the wrong kind would read as the default and be overwritten at the next
// write without a word; say so, once for each key.
void PreferenceStore::warnWrongKind(const std::string& key, const Value& value, const char* expected) const {
    if (std::find(wrongKindLogged_.begin(), wrongKindLogged_.end(), key) != wrongKindLogged_.end()) return;
    wrongKindLogged_.push_back(key);
    Log::warning("Preferences: \"" + key + "\" holds " + kindName(value) + ", not " + expected +
                 "; it reads as the default");
}

int32_t PreferenceStore::getInt(const std::string& key, int32_t defaultValue) const {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return defaultValue;
    const auto* v = std::get_if<int32_t>(&it->second);
    if (!v) warnWrongKind(key, it->second, "a whole number");
    return v ? *v : defaultValue;
}

float PreferenceStore::getFloat(const std::string& key, float defaultValue) const {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return defaultValue;
    const auto* v = std::get_if<float>(&it->second);
    if (!v) warnWrongKind(key, it->second, "a fraction");
    return v ? *v : defaultValue;
}

std::string PreferenceStore::getString(const std::string& key, const std::string& defaultValue) const {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return defaultValue;
    const auto* v = std::get_if<std::string>(&it->second);
    if (!v) warnWrongKind(key, it->second, "a text");
    return v ? *v : defaultValue;
}

std::string PreferenceStore::getShortString(const std::string& key, std::size_t maxBytes,
                                            const std::string& defaultValue) const {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return defaultValue;
    const auto* v = std::get_if<std::string>(&it->second);
    if (!v) {
        warnWrongKind(key, it->second, "a text");
        return defaultValue;
    }
    if (v->size() <= maxBytes) return *v;
    // Never the text itself: it is what would choke the log and the console.
    if (std::find(wrongKindLogged_.begin(), wrongKindLogged_.end(), key) == wrongKindLogged_.end()) {
        wrongKindLogged_.push_back(key);
        Log::warning("Preferences: \"" + key.substr(0, 64) + "\" holds a text of " + std::to_string(v->size()) +
                     " bytes, more than the " + std::to_string(maxBytes) + " it may have; it reads as the default");
    }
    return defaultValue;
}

std::vector<PreferenceStore::Entry> PreferenceStore::entries() const {
    std::vector<Entry> result;
    result.reserve(cache_.size());
    for (const auto& [key, value] : cache_) {
        Entry e;
        e.key = key;
        if (const auto* i = std::get_if<int32_t>(&value)) {
            e.kind = Entry::Kind::Int;
            e.i = *i;
        } else if (const auto* f = std::get_if<float>(&value)) {
            e.kind = Entry::Kind::Float;
            e.f = *f;
        } else {
            e.kind = Entry::Kind::String;
            e.s = std::get<std::string>(value);
        }
        result.push_back(std::move(e));
    }
    return result;
}

// ---------------------------------------------------------------- saving

void PreferenceStore::setWriteFault(WriteFault fault) {
    if (!guard_) guard_ = std::make_unique<StoreGuard>();
    guard_->fault = std::move(fault);
    guard_->faultSteps = 0;
}

// Every change in one transaction: on any failure SQLite rolls all of it back, so the
// file holds either the state before or the state after, also after a kill at any step.
PreferenceStore::SaveResult PreferenceStore::save(const Changes& changes, int busyTimeoutMs) {
    SaveResult result;
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    guard_->deadline = steadySeconds() + (busyTimeoutMs + kWriteDeadlineMs) / 1000.0;
    auto step = [&](sqlite3_stmt* statement) {
        int rc = SQLITE_OK;
        if (guard_->fault) rc = guard_->fault(++guard_->faultSteps);
        if (rc == SQLITE_OK) rc = sqlite3_step(statement);
        else result.message = std::string(sqlite3_errstr(rc)) + " (injected)";
        if (rc != SQLITE_DONE && rc != SQLITE_ROW && result.message.empty()) result.message = sqlite3_errmsg(db_);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return rc == SQLITE_ROW ? SQLITE_DONE : rc;
    };
    auto bindValue = [&](const Value& value) {
        if (const auto* i = std::get_if<int32_t>(&value)) return sqlite3_bind_int(upsert_, 2, *i);
        if (const auto* f = std::get_if<float>(&value)) return sqlite3_bind_double(upsert_, 2, static_cast<double>(*f));
        const auto& s = std::get<std::string>(value);
        // SQLITE_STATIC: the statement runs and its bindings are cleared before the value goes.
        return sqlite3_bind_text64(upsert_, 2, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
    };

    int rc = step(begin_);
    if (rc == SQLITE_DONE && changes.clearFirst) rc = step(deleteAll_);
    for (auto it = changes.rows.begin(); rc == SQLITE_DONE && it != changes.rows.end(); ++it) {
        const std::string& key = it->first;
        sqlite3_stmt* statement = it->second ? upsert_ : delete_;
        int bound = sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (bound == SQLITE_OK && it->second) bound = bindValue(*it->second);
        if (bound != SQLITE_OK) {
            sqlite3_clear_bindings(statement);
            rc = bound;
            result.message = sqlite3_errstr(bound);
            break;
        }
        rc = step(statement);
    }
    if (rc == SQLITE_DONE) rc = step(commit_);
    guard_->deadline = 0;
    if (rc != SQLITE_DONE) {
        // Most failures roll the transaction back by themselves; make sure none is
        // left open to swallow the next save.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        result.code = rc;
        if (result.message.empty()) result.message = sqlite3_errstr(rc);
        return result;
    }
    return result;
}

void PreferenceStore::requireWritable(const std::string& what) const {
    if (readOnly_) {
        throw PrefsError("could not " + what + ": the preference store " + describe(file_) +
                         (db_ ? " is read-only (its file or folder can't be written)" : " could not be opened"));
    }
    if (!db_) throw PrefsError("could not " + what + ": the preference store " + describe(file_) + " is closed");
}

// The store's own setters: this change alone, now; the copy in memory changes only once it is on disk.
void PreferenceStore::writeNow(Changes changes, const std::string& what) {
    requireWritable(what);
    const SaveResult r = save(changes, kSetterBusyTimeoutMs);
    if (r.code != SQLITE_OK) throw PrefsError("could not " + what + " in " + describe(file_) + ": " + r.message);
    if (changes.clearFirst) {
        cache_.clear();
        waiting_ = {};
    }
    for (auto& [key, value] : changes.rows) {
        waiting_.rows.erase(key); // what waited for this key is older than what is on disk now
        if (value) cache_.insert_or_assign(key, std::move(*value));
        else cache_.erase(key);
    }
}

void PreferenceStore::setInt(const std::string& key, int32_t value) {
    Changes c;
    c.rows.emplace(key, Value{value});
    writeNow(std::move(c), "save \"" + key + "\"");
}

void PreferenceStore::setFloat(const std::string& key, float value) {
    if (std::isnan(value)) {
        throw PrefsError("could not save \"" + key + "\": NaN is not a value a preference can hold");
    }
    Changes c;
    c.rows.emplace(key, Value{value});
    writeNow(std::move(c), "save \"" + key + "\"");
}

void PreferenceStore::setString(const std::string& key, const std::string& value) {
    Changes c;
    c.rows.emplace(key, Value{value});
    writeNow(std::move(c), "save \"" + key + "\"");
}

void PreferenceStore::deleteKey(const std::string& key) {
    Changes c;
    c.rows.emplace(key, std::nullopt);
    writeNow(std::move(c), "delete \"" + key + "\"");
}

void PreferenceStore::deleteAll() {
    Changes c;
    c.clearFirst = true;
    writeNow(std::move(c), "delete all preferences");
}

void PreferenceStore::stage(const std::string& key, Value value) {
    cache_.insert_or_assign(key, value);
    if (readOnly_) return; // never saved: said once when the store opened
    waiting_.rows.insert_or_assign(key, std::move(value));
    if (batchDepth_ == 0) trySaving(false);
}

void PreferenceStore::stageDelete(const std::string& key) {
    cache_.erase(key);
    if (readOnly_) return;
    waiting_.rows.insert_or_assign(key, std::nullopt);
    if (batchDepth_ == 0) trySaving(false);
}

void PreferenceStore::stageDeleteAll() {
    cache_.clear();
    if (readOnly_) return;
    waiting_ = {};
    waiting_.clearFirst = true;
    if (batchDepth_ == 0) trySaving(false);
}

void PreferenceStore::beginBatch() { ++batchDepth_; }

void PreferenceStore::endBatch() {
    if (batchDepth_ > 0 && --batchDepth_ == 0) trySaving(false);
}

void PreferenceStore::saveWaiting() {
    if (batchDepth_ == 0 && !waiting_.empty()) trySaving(false);
}

std::size_t PreferenceStore::waitingChanges() const { return waiting_.size(); }

void PreferenceStore::trySaving(bool evenIfFailingLately) {
    if (readOnly_ || !db_ || waiting_.empty()) return;
    if (waitingFor_ == Waiting::Failing && !evenIfFailingLately && steadySeconds() - lastFailedSave_ < kRetryFailingSeconds)
        return;
    const SaveResult r = save(waiting_, kFrameBusyTimeoutMs);
    if (r.code == SQLITE_OK) {
        if (waitingFor_ != Waiting::No) {
            Log::info("Preferences: " + describe(file_) + " takes changes again; " + std::to_string(waiting_.size()) +
                      " waiting change(s) saved");
        }
        waiting_ = {};
        waitingFor_ = Waiting::No;
        return;
    }
    if (isLockedOut(r.code)) {
        // Another program holds the write lock: ask again next frame, never wait here.
        if (waitingFor_ != Waiting::Locked) {
            Log::warning("Preferences: " + describe(file_) +
                         " is locked by another program; changes wait in memory and are saved as soon as it is free");
        }
        waitingFor_ = Waiting::Locked;
        return;
    }
    if ((r.code & 0xff) == SQLITE_INTERRUPT) {
        // Only a schema another program added makes a save this slow, and every try would
        // cost as much again: stop saving for this run.
        Log::error("Preferences: a save to " + describe(file_) + " did not finish within " +
                   std::to_string(kWriteDeadlineMs) + " ms and was stopped; changes are kept for this run only");
        failureLogged_ = true;
        readOnly_ = true;
        waiting_ = {};
        waitingFor_ = Waiting::No;
        return;
    }
    waitingFor_ = Waiting::Failing;
    lastFailedSave_ = steadySeconds();
    if (!failureLogged_) {
        failureLogged_ = true;
        Log::error("Preferences: could not save changes to " + describe(file_) + " (" + r.message +
                   "); they are kept in memory and saved once the store takes writes again");
    }
}

void PreferenceStore::checkpoint() {
    if (!db_ || readOnly_) return;
    // A scene load is a quiet moment to save anything still waiting.
    trySaving(true);
    // On the frame path: a checkpoint never waits for another program.
    sqlite3_busy_timeout(db_, kFrameBusyTimeoutMs);
    // TRUNCATE leaves an empty log, so the next session starts small.
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // Busy (another process is reading) or an I/O hiccup: nothing is lost,
        // the log still holds every commit and the next checkpoint folds it.
        Log::warning("Preferences: checkpoint of " + describe(file_) + " postponed: " + sqlite3_errmsg(db_));
    }
}

fs::path PreferenceStore::defaultPath() {
    const fs::path tail = fs::path("invertia") / "prefs.sqlite";
    // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / tail;
    }
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
            home = found->pw_dir;
        }
    }
    if (home.empty()) throw PrefsError("no place for the preference store: neither XDG_DATA_HOME nor HOME is set");
    return fs::path(home) / ".local" / "share" / tail;
}

// ---------------------------------------------------------------- the game's facade

namespace Prefs {

namespace {
PreferenceStore* g_store = nullptr;

PreferenceStore& store() {
    if (!g_store) throw PrefsError("no preference store in use");
    return *g_store;
}
} // namespace

void use(PreferenceStore* s) { g_store = s; }
PreferenceStore* current() { return g_store; }
bool hasKey(const std::string& key) { return store().hasKey(key); }
int32_t getInt(const std::string& key, int32_t def) { return store().getInt(key, def); }
float getFloat(const std::string& key, float def) { return store().getFloat(key, def); }
std::string getString(const std::string& key, const std::string& def) { return store().getString(key, def); }
std::string getShortString(const std::string& key, const std::string& def) {
    return store().getShortString(key, kMaxShortText, def);
}

void setInt(const std::string& key, int32_t value) { store().stage(key, value); }
void setFloat(const std::string& key, float value) {
    // NaN stays refused: it is a bug in the caller, not a failing disk.
    if (std::isnan(value)) throw PrefsError("could not save \"" + key + "\": NaN is not a value a preference can hold");
    store().stage(key, value);
}
void setString(const std::string& key, const std::string& value) { store().stage(key, value); }
void deleteKey(const std::string& key) { store().stageDelete(key); }
void deleteAll() { store().stageDeleteAll(); }

Transaction::Transaction() : store_(&store()) { store_->beginBatch(); }
Transaction::~Transaction() {
    // The store may have gone with its session while a handler still held this.
    if (g_store == store_) store_->endBatch();
}

} // namespace Prefs

} // namespace inv
