/*
 * Provides sign-in and leaderboards on the local machine, with the best scores kept in an SQLite
 * database. The constructor settles the file and opens it, falling back to a database in memory.
 * Answers to sign-in and score reports are queued with later() and delivered by beginFrame() some
 * frames on, so callers must not expect them during the call. Reporting a score needs activation,
 * a finished sign-in and an open database, while reading a board needs only the database.
 */
#include "platform/services/GameServices.h"

#include "platform/services/LeaderboardScreen.h"

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace inv {

namespace {

// Case is ignored, so "Cancelled" and "CANCELED" both cancel. A text that matches none of these, a
// misspelt one included, signs in successfully.
SignInStatus configuredOutcome() {
    std::string s = Settings::getString("gameServices.signIn", "success");
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (s == "canceled" || s == "cancelled") return SignInStatus::Canceled;
    if (s == "internalerror" || s == "error") return SignInStatus::InternalError;
    return SignInStatus::Success;
}
} // namespace

const char* signInStatusName(SignInStatus status) {
    switch (status) {
    case SignInStatus::Success: return "Success";
    case SignInStatus::Canceled: return "Canceled";
    case SignInStatus::InternalError: return "InternalError";
    }
    return "InternalError";
}

// Only the last extension is replaced and the folder stays: "saves/prefs.sqlite" gives
// "saves/prefs.leaderboard.sqlite".
std::filesystem::path GameServices::leaderboardFileFor(const std::filesystem::path& store) {
    std::filesystem::path file = store;
    file.replace_filename(store.stem().string() + ".leaderboard.sqlite");
    return file;
}

GameServices::GameServices(std::filesystem::path leaderboardFile) : file_(std::move(leaderboardFile)) {
    // A path passed in wins, then the setting, then a file beside the preference store. With none
    // of them file_ stays empty and the scores live in memory.
    if (file_.empty()) {
        if (!Settings::getString("gameServices.leaderboardFile").empty()) {
            file_ = Settings::getString("gameServices.leaderboardFile");
        } else if (PreferenceStore* prefs = Prefs::current()) {
            file_ = leaderboardFileFor(prefs->path());
        }
    }
    openStore();
}

GameServices::~GameServices() {
    // sqlite3_close() refuses while a prepared statement is still open, so the methods that
    // prepare one must finalize it before they return.
    if (db_) sqlite3_close(db_);
}

namespace {
// As for the preference store: a trigger or view another program added to the file (one that never
// ends) must not run on our reports, nor anything of its schema with side effects.
bool withoutForeignCode(sqlite3* db) {
    // An SQLite library that doesn't know one of these options returns an error, which openStore()
    // treats as a file it can't use.
    return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) == SQLITE_OK &&
           sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr) == SQLITE_OK &&
           sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK &&
           sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK;
}
} // namespace

void GameServices::openStore() {
    // The primary key on board and player is what the ON CONFLICT clause in reportScore() relies
    // on; changing one means changing the other. seq numbers the reports, to settle ties.
    static const char* schema =
        "CREATE TABLE IF NOT EXISTS best_scores(board TEXT NOT NULL, player_id TEXT NOT NULL,"
        " player_name TEXT NOT NULL, score INTEGER NOT NULL, seq INTEGER NOT NULL,"
        " PRIMARY KEY(board, player_id))";
    // The error_code overload doesn't throw for a path that is missing or can't be examined. A
    // missing file simply doesn't exist in the test below and goes on to be created.
    std::error_code special;
    const auto status = std::filesystem::status(file_, special);
    if (!file_.empty() && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // A FIFO would hang the first read; a folder or a device is no leaderboard.
        Log::warning("leaderboard store " + file_.string() + " is not a file; scores are kept for this run only");
    } else if (!file_.empty()) {
        // A failure here is not looked at, because opening the database in a folder that isn't
        // there fails next and is logged.
        std::error_code ec;
        std::filesystem::create_directories(file_.parent_path(), ec);
        // The order matters: sqlite3_open() doesn't yet read the file, so the switches are set
        // before the first statement meets its schema. A file that is no database passes the open
        // and fails at the statements that follow.
        if (sqlite3_open(file_.string().c_str(), &db_) == SQLITE_OK && withoutForeignCode(db_) &&
            sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) ==
                SQLITE_OK &&
            sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) == SQLITE_OK)
            return;
        // The leaderboard is not worth stopping the game for: it is kept in memory instead.
        Log::warning("leaderboard store " + file_.string() + " can't be used: " +
                     (db_ ? sqlite3_errmsg(db_) : "out of memory") + "; scores are kept for this run only");
        // A failed open usually still hands back a handle that has to be closed. The message above
        // is read first because it belongs to that handle.
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    // The last resort. If this fails too, db_ stays null, and then reportScore() answers false and
    // topScores() returns an empty list.
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK || sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
}

GameServices& GameServices::current() {
    GameServices* g = Engine::current().module<GameServices>();
    if (!g) throw std::logic_error("no game-services service in this engine");
    return *g;
}

void GameServices::debug(const std::string& message) const {
    if (debugLog_) Log::info("[GameServices] " + message);
}

// At least one frame always passes, so a callback never runs inside the call that queued it. With
// the default of 2, a request in frame 10 is answered in frame 12; a setting of 0 counts as 1.
// Score reports wait by the same setting as sign-in.
void GameServices::later(std::function<void()> fn) {
    const int delay = std::max(1, Settings::getInt("gameServices.signInDelayFrames", 2));
    pending_.push_back({Time::frameCount() + delay, std::move(fn)});
}

void GameServices::beginFrame() {
    if (pending_.empty()) return;
    const std::int64_t now = Time::frameCount();
    // Due callbacks are moved out before any of them runs, because a callback may call later() and
    // so grow pending_, which would invalidate the iterator. They keep the order they were queued
    // in.
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->dueFrame <= now) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : due) {
        // Caught one by one, so a callback that throws doesn't keep the rest from running.
        try {
            p.fn();
        } catch (const std::exception& e) {
            Log::exception(std::string("exception in a game-services callback: ") + e.what(), "");
        }
    }
}

void GameServices::activateAsSocialFront() {
    activated_ = true;
    debug("activated as the social front");
}

void GameServices::authenticateAutomatically(std::function<void(SignInStatus)> callback) {
    ++requests_;
    debug("automatic sign-in requested");
    later([this, callback = std::move(callback)] {
        // The outcome is read when the answer is due, so a setting changed during the wait still
        // counts. signedIn_ is set before the callback, which can therefore ask for the player's
        // id or report a score at once. A failed attempt doesn't sign out a player who was already
        // signed in.
        const SignInStatus status = configuredOutcome();
        if (status == SignInStatus::Success) signedIn_ = true;
        debug(std::string("sign-in finished: ") + signInStatusName(status));
        if (callback) callback(status);
    });
}

namespace {
// A player's name and id are shown on the leaderboard and written to the log: one of
// megabytes (a modded settings file) would choke both. Longer ones read as the defaults.
constexpr std::size_t kMaxPlayerText = 256;
} // namespace

std::string GameServices::playerSetting(const char* key, const char* fallback) const {
    // Before sign-in the id and the name are both empty, whatever the settings hold.
    if (!signedIn_) return "";
    std::string value = Settings::getString(key, fallback);
    if (value.size() <= kMaxPlayerText) return value;
    // One flag serves both keys: if the name and the id are both too long, each is replaced but
    // only the first one met is logged.
    if (!longNameLogged_) {
        longNameLogged_ = true;
        Log::warning(std::string("game services: the setting \"") + key + "\" holds " + std::to_string(value.size()) +
                     " bytes, more than the " + std::to_string(kMaxPlayerText) + " a player's name or id may have; \"" +
                     fallback + "\" is used instead");
    }
    return fallback;
}

std::string GameServices::playerId() const { return playerSetting("gameServices.playerId", "local-1"); }

std::string GameServices::playerDisplayName() const { return playerSetting("gameServices.playerName", "Player"); }

void GameServices::showLeaderboard(const std::string& leaderboardId) {
    debug("leaderboard " + leaderboardId + " shown");
    openScreen(leaderboardId);
}

// Replaces any open screen with one built from a fresh top ten. reportScore() comes through here
// too, to redraw a board already on display.
void GameServices::openScreen(const std::string& leaderboardId) {
    if (SceneObject* old = screen_.get()) destroy(old);
    showing_ = true;
    shownBoard_ = leaderboardId;
    screen_ = &LeaderboardScreen::open(topScores(leaderboardId, 10), [this] { showing_ = false; });
}

void GameServices::closeLeaderboard() {
    if (SceneObject* s = screen_.get()) destroy(s);
    // shownBoard_ keeps the last board's name after closing, so it means something only together
    // with showing_.
    showing_ = false;
}

void GameServices::sceneUnloading() {
    // The screen went with the old scene.
    showing_ = false;
}

// All three paths answer through later(), never directly. A player already signed in gets a yes
// without a new sign-in request, and a cancelled or failed sign-in both arrive as false.
void GameServices::authenticateLocalUser(std::function<void(bool)> callback) {
    if (!activated_) {
        // Without activation the social front is not this service: nothing answers yes.
        later([callback = std::move(callback)] {
            if (callback) callback(false);
        });
        return;
    }
    if (signedIn_) {
        later([callback = std::move(callback)] {
            if (callback) callback(true);
        });
        return;
    }
    authenticateAutomatically([callback = std::move(callback)](SignInStatus s) {
        if (callback) callback(s == SignInStatus::Success);
    });
}

void GameServices::reportScore(std::int64_t score, const std::string& leaderboardId, std::function<void(bool)> callback) {
    bool ok = false;
    if (activated_ && signedIn_ && db_) {
        // Ana reports 50 and gets seq 1, then Ben reports 50 and gets seq 2, so Ana leads. Her
        // later 40 changes neither score nor seq; a 60 would store 60 with seq 3. The assignments
        // all read the row as it was before the update, so the seq test compares with the old
        // score although score is set in the same statement.
        sqlite3_stmt* st = nullptr;
        // One entry per player and board: the best score reported, and when it was first reached
        // (ties go to whoever got there first); a lower report only refreshes the name.
        if (sqlite3_prepare_v2(db_,
                               "INSERT INTO best_scores(board, player_id, player_name, score, seq)"
                               " VALUES(?1, ?2, ?3, ?4, (SELECT coalesce(max(seq), 0) + 1 FROM best_scores))"
                               " ON CONFLICT(board, player_id) DO UPDATE SET player_name = excluded.player_name,"
                               " seq = CASE WHEN excluded.score > score THEN excluded.seq ELSE seq END,"
                               " score = max(score, excluded.score)",
                               -1,
                               &st, nullptr) == SQLITE_OK) {
            const std::string id = playerId(), name = playerDisplayName();
            sqlite3_bind_text(st, 1, leaderboardId.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 4, score);
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        // Finalizing a null statement does nothing, so this also fits the case where preparing
        // failed.
        sqlite3_finalize(st);
    }
    debug("score " + std::to_string(score) + " reported to " + leaderboardId + (ok ? "" : " (refused)"));
    // A board on screen shows a report that reaches it, as the platform's own screen does: the
    // menu's button reports the best score and opens the board at once, and the report lands after.
    if (ok && showing_ && shownBoard_ == leaderboardId && screen_.get()) openScreen(leaderboardId);
    // The score is already stored, or refused, by this point; only the answer waits.
    later([callback = std::move(callback), ok] {
        if (callback) callback(ok);
    });
}

// Equal scores are ordered by seq, the earlier first. SQLite reads a negative limit as no limit.
std::vector<LeaderboardEntry> GameServices::topScores(const std::string& leaderboardId, int limit) const {
    std::vector<LeaderboardEntry> out;
    if (!db_) return out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT player_name, player_id, score FROM best_scores WHERE board = ? "
                           "ORDER BY score DESC, seq ASC LIMIT ?",
                           -1, &st, nullptr) != SQLITE_OK)
        return out;
    sqlite3_bind_text(st, 1, leaderboardId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, limit);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // sqlite3_column_text() gives null for an SQL NULL, which can't be made into a string; the
        // schema's NOT NULL columns are what this relies on.
        out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                       reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_int64(st, 2)});
    }
    sqlite3_finalize(st);
    return out;
}

void GameServices::reportState(Json& state) const {
    Json board = Json::array();
    // The report covers the board named in the settings, which need not be the one on screen.
    const std::string id = Settings::getString("leaderboardId", "");
    for (const auto& e : topScores(id, 10))
        board.push_back({{"player", e.playerName}, {"id", e.playerId}, {"score", e.score}});
    state["leaderboard"] = std::move(board);
    state["gameServices"] = {{"activated", activated_}, {"signedIn", signedIn_}, {"leaderboardShowing", showing_}};
}

// Names the settled file even when openStore() fell back to memory; the list is empty only when no
// path was found.
std::vector<std::filesystem::path> GameServices::keptFiles() const {
    if (file_.empty()) return {};
    return {file_};
}

// Called once by the subsystem's registration.
void registerGameServicesModule() { Engine::registerModuleFactory(40, [](Engine&) { return std::make_unique<GameServices>(); }); }

} // namespace inv
