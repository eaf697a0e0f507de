#include "run/MainSceneSetup.h"

#include "platform/core/Prefs.h"
#include "run/PreferenceKeys.h"

void MainSceneSetup::Awake() {
    if (!inv::Prefs::HasKey(PreferenceKeys::bestScore)) inv::Prefs::SetInt(PreferenceKeys::bestScore, 0);
}

