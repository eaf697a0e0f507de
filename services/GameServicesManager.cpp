/*
 * Signs the player in to the game services and passes scores to the leaderboard. onWake attempts
 * an automatic sign-in whose result reaches SignInCallBack, which sets the shared loggedIn flag on
 * success. Score reports don't rely on that flag: they authenticate the local user themselves
 * first.
 */
#include "platform/core/FieldReflection.h"
#include "services/GameServicesManager.h"

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/core/Settings.h"
#include "run/PreferenceKeys.h"

namespace {
std::string leaderboardId() { return inv::Settings::getString("leaderboardId"); }
} // namespace

void GameServicesManager::onWake() {
    // The flag is static, so once sign-in has succeeded a reloaded scene skips the set-up.
    if (loggedIn) return;
    inv::GameServices& services = inv::GameServices::current();
    services.setDebugLogging(true);
    services.activateAsSocialFront();
    if (services.isSignedIn()) return;
    services.authenticateAutomatically(&GameServicesManager::SignInCallBack);
}

void GameServicesManager::SignInCallBack(inv::SignInStatus status) {
    if (status == inv::SignInStatus::Success) {
        loggedIn = true;
        inv::GameServices& services = inv::GameServices::current();
        inv::Log::info("Game services signed in: " + services.playerDisplayName() + " (" + services.playerId() + ")");
    } else {
        inv::Log::warning(std::string("Game services sign-in failed: ") + inv::signInStatusName(status));
    }
}

void GameServicesManager::Login() { inv::GameServices::current().authenticateAutomatically(&GameServicesManager::SignInCallBack); }

void GameServicesManager::ShowLeaderBoards() {
    inv::GameServices& services = inv::GameServices::current();
    if (services.localUserAuthenticated()) {
        // The stored best is sent again before the board opens, which gives a report dropped
        // earlier another chance.
        ReportHighScore(inv::Prefs::getInt(PreferenceKeys::bestScore, 0));
        services.showLeaderboard(leaderboardId());
    } else {
        // Only starts the sign-in; the board doesn't open by itself afterwards, so the player has
        // to ask again.
        Login();
    }
}

void GameServicesManager::ReportHighScore(std::int32_t newHighScore) {
    inv::GameServices* services = inv::Engine::current().module<inv::GameServices>();
    // Without the services module the report is skipped, so Explode can call this unconditionally.
    if (!services) return;
    const std::int64_t widened = newHighScore; // sign-extended
    // The score is captured by value because the callback may run after this function has
    // returned.
    services->authenticateLocalUser([widened](bool success) {
        // A failed authentication drops the report: nothing is kept for later.
        if (!success) return;
        inv::GameServices::current().reportScore(widened, leaderboardId(), [](bool) {});
    });
}

void GameServicesManager::describe(inv::ComponentTypeBuilder<GameServicesManager>& type) {
    type.method("ShowLeaderBoards", &GameServicesManager::ShowLeaderBoards);
}

