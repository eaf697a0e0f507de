// Sign-in, best-score reports and the leaderboard screen against the local game services.

#include "platform/services/GameServices.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/session/Session.h"
#include "platform/core/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Text.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include "services/GameServicesManager.h"

#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace inv;

namespace {

// A session on one scene with a fixed player, Ann (42), and one board. The sign-in setting decides
// how the local service answers, so each test picks success or a failure by name. The player and
// board ids here are the ones the tests expect in logs and scores.
struct ServicesScene : harness::TestSession {
    explicit ServicesScene(const std::string& signIn, const std::string& scene = "Services")
        : TestSession(options(signIn, scene)) {}
    // Static because it runs before the base session exists. Tests that need one more setting or
    // another language take these options, change them and build their own session.
    static harness::Options options(const std::string& signIn, const std::string& scene) {
        harness::Options o{scene};
        o.settings = {{"gameServices.signIn", signIn}, {"gameServices.playerName", "Ann"},
                      {"gameServices.playerId", "42"}, {"leaderboardId", "board"}};
        return o;
    }
    GameServices& services() { return GameServices::current(); }
    // Gathers the messages of one level in the order they were logged. Lines starting with
    // "[GameServices]" are left out, so tests can compare the whole list without the service's own
    // debug output.
    std::vector<std::string> lines(LogType type) {
        std::vector<std::string> out;
        for (const auto& r : Log::history())
            if (r.type == type && r.message.rfind("[GameServices]", 0) != 0) out.push_back(r.message);
        return out;
    }
};

TEST(GameServicesSignIn, ASuccessfulSignInLogsThePlayerOnceAndLaterWakesDoNothing) {
    ServicesScene s("success");
    EXPECT_TRUE(s.services().activated());
    EXPECT_TRUE(s.services().debugLogging());
    // Checked before any frame has been stepped: the scene's wake has sent the request, but its
    // answer has not been delivered.
    EXPECT_FALSE(GameServicesManager::loggedIn) << "the answer comes on a later frame";
    s.session->stepFrames(3);
    EXPECT_TRUE(GameServicesManager::loggedIn);
    EXPECT_EQ(s.lines(LogType::Info), std::vector<std::string>{"Game services signed in: Ann (42)"});

    // A reload after the sign-in: no request, no log line.
    const auto requests = s.services().requestCount();
    s.session->engine().loadSceneNow("Services");
    // As many frames as the first sign-in was given, so a second request or log line would have
    // had time to appear.
    s.session->stepFrames(3);
    EXPECT_EQ(s.services().requestCount(), requests);
    EXPECT_EQ(s.lines(LogType::Info).size(), 1u);
}

TEST(GameServicesSignIn, AFailedSignInWarnsWithTheStatusAndTheNextWakeTriesAgain) {
    // Pairs the setting's spelling with the status name expected in the warning: "canceled" must
    // be logged as "Canceled".
    for (const auto& [setting, name] : std::vector<std::pair<std::string, std::string>>{
             {"canceled", "Canceled"}, {"internalerror", "InternalError"}}) {
        ServicesScene s(setting);
        s.session->stepFrames(3);
        EXPECT_FALSE(GameServicesManager::loggedIn);
        EXPECT_EQ(s.lines(LogType::Warning), std::vector<std::string>{"Game services sign-in failed: " + name});
        s.session->engine().loadSceneNow("Services");
        // One request from the first load and one from the reload. No frame is needed in between,
        // since the request is counted as soon as the scene wakes.
        EXPECT_EQ(s.services().requestCount(), 2) << "each wake asks again until one succeeds";
    }
}

TEST(GameServicesLeaderboard, PressingWhileSignedOutOnlySignsInAndSignedInReportsTheBestAndOpens) {
    ServicesScene s("canceled");
    auto* manager = SceneObject::find("Game Services")->getComponent<GameServicesManager>();
    s.session->stepFrames(3);
    // The scene's own wake has already made a request, so the presses are measured against this
    // count and not against zero.
    const auto requests = s.services().requestCount();
    manager->ShowLeaderBoards();
    EXPECT_EQ(s.services().requestCount(), requests + 1);
    s.session->stepFrames(3);
    EXPECT_FALSE(s.services().leaderboardShowing());
    EXPECT_TRUE(s.services().topScores("board").empty());

    // Changed while the session runs; the next sign-in attempt reads the new value, so the same
    // manager now succeeds.
    Settings::set("gameServices.signIn", "success");
    manager->ShowLeaderBoards(); // signs in, still no screen
    s.session->stepFrames(3);
    EXPECT_TRUE(GameServicesManager::loggedIn);
    EXPECT_FALSE(s.services().leaderboardShowing());
    manager->ShowLeaderBoards(); // signed in: reports the stored best (0) and opens at once
    EXPECT_TRUE(s.services().leaderboardShowing());
    EXPECT_EQ(s.services().leaderboardShown(), "board");
    // The report sent by the press takes some frames to reach the board, although the screen
    // opened at once.
    s.session->stepFrames(6);
    auto top = s.services().topScores("board");
    ASSERT_EQ(top.size(), 1u);
    // A best score of 0 is still reported and gets its own entry; it is not treated as having no
    // score.
    EXPECT_EQ(top[0].score, 0);
    EXPECT_EQ(top[0].playerName, "Ann");

    // The report lands after the board opened (empty then): the screen on show takes it in, so the
    // first press already lists the best score. It closes with its button.
    const auto shownTexts = [] {
        // Finds the screen afresh on each call and returns an empty list when there is none, so it
        // can be used before and after the board is opened again.
        std::vector<std::string> texts;
        if (SceneObject* screen = SceneObject::find("Leaderboard Screen"))
            for (Text* t : screen->getComponentsInChildren<Text>()) texts.push_back(t->text());
        return texts;
    };
    const auto texts = shownTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Ann"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "0"), texts.end());
    EXPECT_TRUE(s.services().leaderboardShowing());
    manager->ShowLeaderBoards();
    s.session->stepFrames(1);
    // A second set of rows on top of the first would make this list longer, so equality also rules
    // out duplicates.
    EXPECT_EQ(shownTexts(), texts) << "opened again, the board lists the same";
    // Looked up after the second press, so the pointer belongs to the screen now on show.
    SceneObject* screen = SceneObject::find("Leaderboard Screen");
    ASSERT_NE(screen, nullptr);
    Button* close = screen->transform().find("Panel/Close")->sceneObject().getComponent<Button>();
    ASSERT_NE(close, nullptr);
    close->press();
    // The closed screen needs a frame to leave the scene before it can no longer be found.
    s.session->stepFrames(1);
    EXPECT_FALSE(s.services().leaderboardShowing());
    EXPECT_EQ(SceneObject::find("Leaderboard Screen"), nullptr);
}

// Each case sits in its own block, so its session is gone before the next one starts; the tests
// reach the service through a shared current() and the manager through static members.
TEST(GameServicesReports, AReportNeedsAnActivatedServiceAndAnAuthenticatedUser) {
    {
        // No manager has woken: the social front is not the game services yet.
        ServicesScene s("success", "Plain");
        GameServicesManager::ReportHighScore(90);
        s.session->stepFrames(6);
        EXPECT_TRUE(s.services().topScores("board").empty());
    }
    {
        ServicesScene s("success");
        // Both reports are made before a single frame is stepped, so sign-in is still unanswered.
        // They have to wait for it and then land, hence the longer wait of 8 frames.
        GameServicesManager::ReportHighScore(90);
        GameServicesManager::ReportHighScore(-5); // sign-extended; lower than the player's best
        s.session->stepFrames(8);
        auto top = s.services().topScores("board");
        ASSERT_EQ(top.size(), 1u) << "one entry per player";
        EXPECT_EQ(top[0].score, 90);
        // The session's own report must list the same score that the service returns.
        EXPECT_EQ(s.session->report()["state"]["leaderboard"][0]["score"], 90);
    }
    {
        // Authentication fails: the report is dropped without a word.
        ServicesScene s("canceled");
        s.session->stepFrames(3);
        // Drops what the failed sign-in and the start-up logged, so the check below sees only what
        // the report adds.
        Log::clearHistory();
        GameServicesManager::ReportHighScore(77);
        s.session->stepFrames(6);
        EXPECT_TRUE(s.services().topScores("board").empty());
        EXPECT_TRUE(s.lines(LogType::Info).empty());
    }
}

TEST(GameServicesReports, ANameAndIdOfMegabytesReachTheBoardAndTheLogAsTheDefaults) {
    harness::Options o{"Services"};
    // 10u << 20 is 10,485,760 characters, far above the limit of 256. Both values are replaced
    // whole by the defaults, not cut to length.
    o.settings = {{"gameServices.signIn", "success"}, {"gameServices.playerName", std::string(10u << 20, 'N')},
                  {"gameServices.playerId", std::string(10u << 20, '7')}, {"leaderboardId", "board"}};
    harness::TestSession s(o);
    s.session->stepFrames(3);
    ASSERT_TRUE(GameServicesManager::loggedIn);
    GameServicesManager::ReportHighScore(90);
    s.session->stepFrames(6);
    const auto top = GameServices::current().topScores("board");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].playerName, "Player");
    EXPECT_EQ(top[0].playerId, "local-1");
    int warnings = 0, signedIn = 0;
    for (const auto& r : Log::history()) {
        // Holds for each message in the history, so the huge name cannot slip into a log line that
        // the test does not look for by text.
        EXPECT_LT(r.message.size(), 1000u);
        // The comparison adds 1 for a match and 0 otherwise. Name and id are both too long and are
        // used for the sign-in and the report, yet one warning in all is expected.
        warnings += r.message.find("more than the 256 a player's name or id may have") != std::string::npos;
        signedIn += r.message == "Game services signed in: Player (local-1)";
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(signedIn, 1);
}

TEST(GameServicesReports, ATriggerAnotherProgramAddedToTheBoardNeverRunsAndAFifoInItsPlaceIsNoBoard) {
    harness::TempDir folder;
    const std::filesystem::path board = folder / "board.sqlite", fifo = folder / "fifo.sqlite";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(board.c_str(), &db), SQLITE_OK);
        // The table is made beforehand so that the trigger can hang on it. Its query counts a
        // recursive series with no end, so a single insert that fired it would not return and the
        // test would hang.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE best_scores(board TEXT NOT NULL, player_id TEXT NOT NULL,"
                               " player_name TEXT NOT NULL, score INTEGER NOT NULL, seq INTEGER NOT NULL,"
                               " PRIMARY KEY(board, player_id));"
                               "CREATE TRIGGER forever AFTER INSERT ON best_scores BEGIN SELECT count(*) FROM"
                               " (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closed before the session starts, so this connection holds no lock on the file.
        sqlite3_close(db);
    }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both files must give the same result: the session starts, and the report of 90 is listed.
    // For the first file the insert goes through without the trigger; for the FIFO the score has
    // to be kept without using that path as a database.
    for (const auto& file : {board, fifo}) {
        SCOPED_TRACE(file.string());
        harness::Options o = ServicesScene::options("success", "Services");
        o.settings.emplace_back("gameServices.leaderboardFile", file.string());
        harness::TestSession s(o); // a FIFO opened as the board would wait for a writer for ever
        s.session->stepFrames(3);
        GameServicesManager::ReportHighScore(90);
        s.session->stepFrames(6);
        const auto top = GameServices::current().topScores("board");
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0].score, 90);
    }
    // The service must also leave the FIFO where it was, neither deleting it nor putting a regular
    // file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

} // namespace

namespace {

TEST(GameServicesLeaderboard, OneEntryPerPlayerKeepsTheBestAndEachStoreKeepsItsOwnBoard) {
    harness::TempDir folder;
    // Starts the game as a new launch on the named preference store. The folder outlives every
    // session, so anything a later session finds must have come from its files. The caller's block
    // ends the session, which has to happen before the next one is made.
    auto sessionOn = [&](const std::string& store) {
        RunOptions o = harness::fixtureOptions(folder, "Services");
        o.prefs = folder / store;
        o.settings = {{"gameServices.signIn", "success"}, {"gameServices.playerName", "Ann"},
                      {"gameServices.playerId", "42"}, {"leaderboardId", "board"}};
        harness::freshLaunch();
        auto s = std::make_unique<Session>(o);
        s->stepFrames(4); // signed in
        return s;
    };
    struct Report {
        const char* id;
        const char* name;
        std::int64_t score;
    };
    {
        auto s = sessionOn("first.sqlite");
        auto& services = GameServices::current();
        // Player 42 goes 120, 80, 150 and ends at 150; player 7 goes 120, 60 and stays at 120.
        // Both hold 120 for a while, which shows that equal scores of two players do not merge.
        for (const Report& r : {Report{"42", "Ann", 120}, Report{"42", "Ann", 80}, Report{"7", "Bo", 120},
                                Report{"42", "Annie", 150}, Report{"7", "Bo", 60}}) {
            // The service takes the player from the settings, so changing them here makes the next
            // report come from someone else.
            Settings::set("gameServices.playerId", r.id);
            Settings::set("gameServices.playerName", r.name);
            services.reportScore(r.score, "board", {});
            // Lets each report land before the player changes; otherwise it could be stored under
            // the next name or id.
            s->stepFrames(4);
        }
        const auto top = services.topScores("board");
        ASSERT_EQ(top.size(), 2u);
        // The entries come highest first, so 150 stands before 120.
        EXPECT_EQ(top[0].playerId, "42");
        EXPECT_EQ(top[0].playerName, "Annie") << "the latest name";
        EXPECT_EQ(top[0].score, 150);
        EXPECT_EQ(top[1].playerId, "7");
        EXPECT_EQ(top[1].score, 120) << "a lower report leaves the best";
    }
    // The board's file name is derived from the preference store's: first.sqlite gives
    // first.leaderboard.sqlite beside it. That is why each store has a board of its own.
    EXPECT_TRUE(std::filesystem::exists(folder / "first.leaderboard.sqlite"));
    {
        auto s = sessionOn("second.sqlite");
        EXPECT_TRUE(GameServices::current().topScores("board").empty()) << "another store, another board";
    }
    {
        auto s = sessionOn("first.sqlite");
        EXPECT_EQ(GameServices::current().topScores("board").size(), 2u) << "kept across launches";
    }
}

// Relative luminance and contrast as the web's accessibility guidelines define them (4.5 reads as body text).
float luminance(const Color& c) {
    // Turns a gamma-encoded channel between 0 and 1 into linear light: a straight line near black,
    // a power curve above it. The weighted sum is only meaningful on linear values.
    auto channel = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
}
// The order of the two colours does not matter. The result runs from 1 for equal luminance to 21
// for black on white, as 1.05 / 0.05 = 21. Alpha is ignored, so the test below checks separately
// that panel and texts are opaque.
float contrast(const Color& a, const Color& b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

TEST(GameServicesLeaderboard, TheScreenIsOpaqueReadableAndSpeaksTheDevicesLanguage) {
    struct Case {
        const char* lang;
        bool withScores;
        const char* title;
        const char* empty; // null: the list has rows
    };
    // German has no texts of its own here and must fall back to English. The Spanish row with
    // scores checks that the title is translated while the empty notice is absent.
    const Case cases[] = {
        {"en", false, "Best Scores", "No scores yet"},
        {"es", false, "Mejores Puntuaciones", "Aun no hay puntuaciones"},
        {"es", true, "Mejores Puntuaciones", nullptr},
        {"de", false, "Best Scores", "No scores yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + (c.withScores ? " with scores" : " empty"));
        harness::Options o = ServicesScene::options("success", "Services");
        o.lang = c.lang;
        harness::TestSession s{o};
        s.session->stepFrames(3);
        if (c.withScores) {
            // The largest 32-bit score, ten digits long, gives the width check below its hardest
            // case.
            GameServicesManager::ReportHighScore(2147483647);
            s.session->stepFrames(6);
        }
        SceneObject::find("Game Services")->getComponent<GameServicesManager>()->ShowLeaderBoards();
        // A single frame on purpose: the press also reports the stored best of 0, and a few frames
        // later that report would put a row on a board expected to be empty.
        s.session->stepFrames(1);
        SceneObject* screen = SceneObject::find("Leaderboard Screen");
        ASSERT_NE(screen, nullptr);
        Transform* panel = screen->transform().find("Panel");
        const Color back = panel->sceneObject().getComponent<Image>()->color;
        EXPECT_EQ(back.a, 1.0f) << "nothing of the scene shows through the panel";
        EXPECT_EQ(screen->transform().find("Panel/Title")->sceneObject().getComponent<Text>()->text(), c.title);
        Transform* empty = screen->transform().find("Panel/Empty");
        EXPECT_EQ(empty != nullptr, c.empty != nullptr);
        // Both are tested because the check above does not stop the test: when the notice is
        // missing, its failure is recorded and nothing is read through a null pointer.
        if (c.empty && empty) {
            EXPECT_EQ(empty->sceneObject().getComponent<Text>()->text(), c.empty);
        }
        const Color header = screen->transform().find("Panel/Header")->sceneObject().getComponent<Image>()->color;
        const Color closeButton = screen->transform().find("Panel/Close")->sceneObject().getComponent<Image>()->color;
        for (Text* t : screen->getComponentsInChildren<Text>()) {
            const std::string& name = t->sceneObject().name();
            // Each text is measured against what lies directly behind it: the title on the header,
            // the X on the close button, everything else on the panel. A text placed on another
            // background needs its own case here.
            const Color under = name == "Title" ? header : name == "X" ? closeButton : back;
            EXPECT_GE(contrast(t->color, under), 4.5f) << t->sceneObject().name() << " '" << t->text() << "'";
            EXPECT_EQ(t->color.a, 1.0f) << t->sceneObject().name();
            // One line in its column, the largest score included.
            EXPECT_LE(t->preferredWidth(), t->sceneObject().getComponent<LayoutRect>()->screenRect().width + 0.5f)
                << "'" << t->text() << "'";
        }
    }
}

} // namespace
