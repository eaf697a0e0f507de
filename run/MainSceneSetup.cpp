/*
 * Seeds the best score on waking and leaves a stored one untouched.
 */
#include "run/MainSceneSetup.h"

#include "platform/core/Prefs.h"
#include "run/PreferenceKeys.h"

void MainSceneSetup::onWake() {
    if (!inv::Prefs::hasKey(PreferenceKeys::bestScore)) inv::Prefs::setInt(PreferenceKeys::bestScore, 0);
}

